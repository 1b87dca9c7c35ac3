// Skin art for a display scale. The build renders every piece of art at more than one scale into
// the skin archive ("btn/x.png", "btn/x@1.5x.png", "btn/x@2x.png"); a window at another DPI than 96
// draws the smallest rendition that is at least as large as it needs, resampled to exactly its
// scale, so that no art is ever drawn as an enlarged bitmap while a larger one exists, and the
// nine-part drawing then copies corners 1:1.
#pragma once

#include <string>

#include "ui/core/RenderEngine.h"

namespace SkinUI {

struct TRendition {
  const wchar_t* suffix;  // inserted before the name's extension
  UINT dpi;
};

// The renditions the build makes, smallest first; the first is the name itself, at 96 DPI.
const TRendition* SkinRenditions(int& count);

// "btn/x.png" with "@1.5x" gives "btn/x@1.5x.png"; a name without an extension gets the suffix at
// its end.
std::wstring RenditionName(const wchar_t* name, const wchar_t* suffix);

// The image for a window at `dpi`: at 96 DPI exactly LoadSkinImage(name, type, mask). Otherwise the
// chosen rendition, resampled to the base size scaled to `dpi` unless it is already that size. A
// program resource has one rendition, resampled the same way; a colour stays one pixel. Null when
// nothing can be loaded.
TImageInfo* LoadSkinImageForDpi(const wchar_t* name, const wchar_t* type, DWORD mask, UINT dpi);

// A new image of the given size from pre-multiplied pixels: area-averaged when shrinking, bilinear
// when growing, in integer arithmetic (the same bytes on every machine). Null on a bad size.
TImageInfo* ResampleImage(const TImageInfo& image, int width, int height);

}  // namespace SkinUI
