// Driving the real wizard windows in tests: the skin from this program's resources, posted mouse
// input at a control's centre, waiting while pumping messages, and screenshots under the build tree.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include <vector>

#include "setup/MainWnd.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {
class COptionUI;
class CTabLayoutUI;
}  // namespace SkinUI

namespace wizard_test {

// Exit codes the wizards of this process would have ended it with.
std::vector<UINT>& RecordedExits();

// The real wizard window in this process; quitting records the exit (RecordedExits) instead of
// ending the tests.
class CWizard {
 public:
  CWizard();
  ~CWizard();
  CWizard(const CWizard&) = delete;
  CWizard& operator=(const CWizard&) = delete;
  CMainWnd& Wnd() { return m_wnd; }
  HWND Window() { return m_wnd.Handle(); }
  SkinUI::CControlUI* Find(const wchar_t* name);
  SkinUI::COptionUI* Option(const wchar_t* name);
  SkinUI::CTabLayoutUI* Tab();
  int Page();
  SIZE ClientSize();
  // A posted mouse click at the control's centre, then a moment for it to arrive.
  void Click(const wchar_t* name);
  std::wstring Text(const wchar_t* name);
  std::wstring Tip(const wchar_t* name);
  std::wstring AccessibleName(const wchar_t* name);
  // The name of the control with the keyboard focus, or "<none>".
  std::wstring Focused();

 private:
  CMainWnd m_wnd;
};

// One key pressed and released as the keyboard would deliver it: to the window with the keyboard
// focus when it is this window or one inside it (an open folder box), else to this window, through
// the framework's message translation as the program's own message loop does. shift holds Shift down
// meanwhile.
void PressKey(HWND window, WPARAM virtualKey, bool shift = false);
// The same for a window of another process: posted, without Shift.
void PostKey(HWND window, WPARAM virtualKey);

// Hands the skin archive carried in this program's resources to the UI framework (once).
bool RegisterTestSkin();

// What every test of the in-process wizard starts from: the skin registered, a working folder of the
// tests' own in the temporary folder, no exits recorded. False when the skin cannot be registered.
bool PrepareInProcessWizard();

// The window manager's control of that name, or null.
SkinUI::CControlUI* Control(SkinUI::CWindowManagerUI& manager, const wchar_t* name);
// The centre of a control, in client coordinates.
POINT CentreOf(SkinUI::CWindowManagerUI& manager, const wchar_t* name);
// A left click as the window would get it from the mouse, posted at a client point.
void PostClick(HWND window, POINT client);
bool PostClickOn(HWND window, SkinUI::CWindowManagerUI& manager, const wchar_t* name);

// Processes this thread's messages for a while.
void Pump(DWORD ms);
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);

// Runs `action` from this thread's message loop once a window of that class is shown and painted (for
// modal boxes, whose loop does not return until they close). Polls every 50 ms for timeoutMs.
// Clicks a button of a box that the click closes, and clicks again every 300 ms while the box is still
// shown: the box may be visible a moment before its first layout gives the button its place.
void ClickBoxButton(HWND box, POINT client);

void WhenWindowAppears(const wchar_t* className, std::function<void(HWND)> action, DWORD timeoutMs = 10000);

// Where screenshots go: TOVIK_SCREENSHOT_DIR when set, else <build>/screenshots (made when missing).
std::wstring ScreenshotFolder();

// Writes the window as it is on the screen to <build>/screenshots/<name>.png. False when the
// window is not on screen or the file could not be written.
bool SaveScreenshot(HWND window, const std::wstring& name);

}  // namespace wizard_test
