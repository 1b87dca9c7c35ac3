// What a skinned window drew, read back from its window manager's off-screen buffer: independent of
// the screen (its size, what lies under a layered window, the pointer), so two runs of the same
// drawing code give the same bytes. Kept as PNG files: reference images in the tests' fixtures and
// screenshots under the build tree.
#pragma once

#include <string>
#include <vector>

#include "ui/core/WindowManagerUI.h"

namespace wizard_test {

struct TPixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;  // 4 bytes a pixel, rows from the top
};

// The client area as last painted. An opaque window's pixels get alpha 255; a layered window keeps
// its pre-multiplied colour and alpha as painted. False when nothing has been painted yet.
bool CaptureRendering(SkinUI::CWindowManagerUI& manager, TPixels& out);

// Flattened over a plain background, for people to look at (a layered window's corners show it).
TPixels OverBackground(const TPixels& pixels, unsigned char grey);

bool WritePng(const std::wstring& path, const TPixels& pixels);
bool ReadPng(const std::wstring& path, TPixels& out);

// Empty when equal; else how many pixels differ, where the first one is, and the two values.
std::string DescribeDifference(const TPixels& expected, const TPixels& actual);

// Compares the rendering with tests/wizard/fixtures/<name>.png, or with <name>.<architecture>.png
// where this architecture has a reference of its own. With TOVIK_WRITE_REFERENCES=1 in the
// environment it writes the reference instead (and passes): the common one when there is none yet,
// else this architecture's own when it differs. A mismatch also leaves the rendering under
// <name>-actual.png in the screenshot folder for a look.
std::string CompareWithReference(SkinUI::CWindowManagerUI& manager, const std::wstring& name);

// Writes the rendering (flattened) to <name>.png in the screenshot folder (ScreenshotFolder()).
bool SaveRendering(SkinUI::CWindowManagerUI& manager, const std::wstring& name);

}  // namespace wizard_test
