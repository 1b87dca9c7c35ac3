/*
 * Drives the real wizard window inside the test process and fakes the input a person would give
 * it. CWizard builds the window, looks up its controls by name and redirects the process exit into
 * RecordedExits. PostClick and PressKey feed mouse and keyboard messages, which act only while
 * Pump or PumpUntil keeps this thread's message loop turning. WhenWindowAppears and ClickBoxButton
 * work from thread timers, because a modal box's own loop blocks the test until the box closes;
 * their pending work lives in the file-level lists g_watches and g_boxClicks.
 * PrepareInProcessWizard registers the skin, sets g_workDir and clears the recorded exits.
 */
#include "tests/wizard/WizardTestSupport.h"

#include <algorithm>

#include <stb_image_write.h>

#include <cstring>
#include <memory>
#include <vector>

#include "setup/Startup.h"
#include "tests/support/TestSupport.h"
#include "ui/controls/ControlUI.h"
#include "ui/controls/LayoutUI.h"
#include "ui/controls/OptionUI.h"

namespace wizard_test {

std::vector<UINT>& RecordedExits() {
  // A function-local static, so the list exists before any wizard records into it and lasts across
  // tests until PrepareInProcessWizard clears it.
  static std::vector<UINT> exits;
  return exits;
}

namespace {
void RecordExit(UINT code) { RecordedExits().push_back(code); }
}  // namespace

CWizard::CWizard() : m_wnd(::GetModuleHandleW(nullptr)) {
  // Quitting calls RecordExit instead of ending the process, so a test can check the code
  // afterwards.
  m_wnd.SetProcessExit(&RecordExit);
  m_wnd.Create(nullptr, kWizardWindowTitle, 0x16000000, 0, 0, 0, 0, 0);
  m_wnd.CenterOnOwner();
  // Waits up to 5 s until the page tab control exists and the window has a handle, so the
  // accessors below find something.
  PumpUntil([&] { return Tab() != nullptr && m_wnd.GetHWND() != nullptr; }, 5000);
  Pump(200);
}

CWizard::~CWizard() {
  // The window may already be gone, for example when the wizard closed itself during the test.
  if (::IsWindow(m_wnd.Handle())) ::DestroyWindow(m_wnd.Handle());
  // Pumping lets the destroy messages be handled before the next test builds a window.
  Pump(50);
}

SkinUI::CControlUI* CWizard::Find(const wchar_t* name) { return Control(m_wnd.Manager(), name); }

SkinUI::COptionUI* CWizard::Option(const wchar_t* name) {
  SkinUI::CControlUI* c = Find(name);
  return c ? static_cast<SkinUI::COptionUI*>(c->CastToInterface(L"Option")) : nullptr;
}

SkinUI::CTabLayoutUI* CWizard::Tab() {
  SkinUI::CControlUI* c = Find(L"child_page_tab");
  return c ? static_cast<SkinUI::CTabLayoutUI*>(c->CastToInterface(L"TabLayout")) : nullptr;
}

// Gives -1 when the tab control cannot be found.
int CWizard::Page() { return Tab() ? Tab()->SelectedIndex() : -1; }

SIZE CWizard::ClientSize() {
  RECT r = {};
  ::GetClientRect(Window(), &r);
  // A client rectangle always starts at (0,0), so right and bottom are the width and height.
  return SIZE{r.right, r.bottom};
}

void CWizard::Click(const wchar_t* name) {
  PostClickOn(Window(), m_wnd.Manager(), name);
  // The click is only posted; it takes effect while the pump runs.
  Pump(150);
}

std::wstring CWizard::Text(const wchar_t* name) { return Find(name) ? Find(name)->GetText().c_str() : L"<none>"; }
std::wstring CWizard::Tip(const wchar_t* name) { return Find(name) ? Find(name)->GetToolTip().c_str() : L"<none>"; }

std::wstring CWizard::AccessibleName(const wchar_t* name) {
  const wchar_t* value = Find(name) ? Find(name)->ExtraAttribute(L"accname") : nullptr;
  return value ? value : L"<none>";
}

std::wstring CWizard::Focused() {
  SkinUI::CControlUI* focus = m_wnd.Manager().FocusedControl();
  return focus ? focus->GetName().c_str() : L"<none>";
}

namespace {

void Deliver(MSG msg) {
  // The framework may consume the message in PreTranslate (keyboard navigation, for example); only
  // then are translation and dispatch skipped, as in the program's loop.
  if (SkinUI::CWindowManagerUI::PreTranslate(&msg)) return;
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
}

LPARAM KeyData(WPARAM virtualKey, bool up) {
  const UINT scan = ::MapVirtualKeyW(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC);
  // Win32 key lParam: a repeat count of 1 in the low word and the scan code from bit 16. For a
  // key-up, bits 30 and 31 mark that the key was down and is being released.
  return static_cast<LPARAM>(1 | (scan << 16) | (up ? 0xC0000000u : 0u));
}

}  // namespace

void PressKey(HWND window, WPARAM virtualKey, bool shift) {
  HWND focus = ::GetFocus();
  // Focus outside this window's tree, or no focus at all, sends the key to the window itself.
  HWND target = focus && (focus == window || ::IsChild(window, focus)) ? focus : window;
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  // The Shift bit is set in the thread's key state, so GetKeyState sees Shift during handling. It
  // is cleared again afterwards so that later keys are not shifted.
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  ::SetKeyboardState(keys);
  // Delivered synchronously rather than posted, so the key is handled before the Shift state is
  // reset.
  Deliver(MSG{target, WM_KEYDOWN, virtualKey, KeyData(virtualKey, false)});
  Deliver(MSG{target, WM_KEYUP, virtualKey, KeyData(virtualKey, true)});
  keys[VK_SHIFT] = 0;
  ::SetKeyboardState(keys);
  Pump(60);
}

void PostKey(HWND window, WPARAM virtualKey) {
  ::PostMessageW(window, WM_KEYDOWN, virtualKey, KeyData(virtualKey, false));
  ::PostMessageW(window, WM_KEYUP, virtualKey, KeyData(virtualKey, true));
}

bool RegisterTestSkin() {
  // The lambda runs once per process and its result is cached, so a failed registration is not
  // retried.
  static const bool registered = [] {
    HMODULE module = ::GetModuleHandleW(nullptr);
    SkinUI::CWindowManagerUI::SetModuleInstance(module);
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(kSkinResourceId), kSkinResourceType);
    HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    const DWORD size = resource ? ::SizeofResource(module, resource) : 0;
    return bytes && size && SkinUI::CWindowManagerUI::RegisterSkinArchive(bytes, size, kSkinArchivePassword);
  }();
  return registered;
}

bool PrepareInProcessWizard() {
  if (!RegisterTestSkin()) return false;
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  // Shared with the rest of the tests through g_workDir; an existing folder is kept, since
  // CreateDirectoryW's failure is ignored.
  g_workDir = std::wstring(temp) + L"tovikWizardTests\\";
  ::CreateDirectoryW(g_workDir.c_str(), nullptr);
  RecordedExits().clear();
  return true;
}

SkinUI::CControlUI* Control(SkinUI::CWindowManagerUI& manager, const wchar_t* name) {
  return manager.ControlByName(name);
}

POINT CentreOf(SkinUI::CWindowManagerUI& manager, const wchar_t* name) {
  SkinUI::CControlUI* control = manager.ControlByName(name);
  // (-1,-1) marks a missing control; PostClickOn checks it.
  if (!control) return POINT{-1, -1};
  const RECT& r = control->GetPos();
  // For example, a control at {10,20,110,60} has its centre at (60,40).
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void PostClick(HWND window, POINT client) {
  // The real pointer goes there too: left elsewhere, Wine may send the window a real mouse-leave
  // between the posted press and release, and the click would be lost.
  POINT screen = client;
  ::ClientToScreen(window, &screen);
  ::SetCursorPos(screen.x, screen.y);
  // MAKELPARAM packs x into the low word and y into the high word, as mouse messages carry them.
  const LPARAM at = MAKELPARAM(client.x, client.y);
  ::PostMessageW(window, WM_MOUSEMOVE, 0, at);
  ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(window, WM_LBUTTONUP, 0, at);
}

bool PostClickOn(HWND window, SkinUI::CWindowManagerUI& manager, const wchar_t* name) {
  const POINT centre = CentreOf(manager, name);
  // Nothing is posted for a control that cannot be found.
  if (centre.x < 0) return false;
  PostClick(window, centre);
  return true;
}

void Pump(DWORD ms) {
  const DWORD start = ::GetTickCount();
  // The condition is the elapsed time, so this pumps for ms milliseconds. The extra second in the
  // timeout keeps WaitFor from timing out first, and unsigned subtraction survives a tick-count
  // wrap.
  testing_support::WaitFor([&] { return ::GetTickCount() - start >= ms; }, ms + 1000);
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) { return testing_support::WaitFor(done, timeoutMs); }

namespace {

// One pending WhenWindowAppears request; timer holds the id of the thread timer that polls for it.
struct TWatch {
  std::wstring className;
  std::function<void(HWND)> action;
  DWORD deadline;
  UINT_PTR timer;
};
std::vector<std::unique_ptr<TWatch>> g_watches;

void CALLBACK OnWatchTimer(HWND, UINT, UINT_PTR id, DWORD) {
  for (auto it = g_watches.begin(); it != g_watches.end(); ++it) {
    TWatch& watch = **it;
    // Each watch has a timer of its own; the firing id picks out which watch to check.
    if (watch.timer != id) continue;
    HWND found = ::FindWindowW(watch.className.c_str(), nullptr);
    // Ready once painted: the first paint lays the window out (and a box centres itself then);
    // a click posted before it would find no button under it.
    const bool ready = found && ::IsWindowVisible(found) && !::GetUpdateRect(found, nullptr, FALSE);
    // Not ready yet and still within the deadline: poll again on the next tick. Past the deadline
    // the watch is dropped and its action never runs.
    if (!ready && ::GetTickCount() < watch.deadline) return;
    ::KillTimer(nullptr, id);
    // The watch leaves the list before its action runs, and the loop returns right after. An
    // action that adds a watch therefore cannot disturb this iteration, and the moved-out watch
    // stays alive while it runs.
    std::unique_ptr<TWatch> done = std::move(*it);
    g_watches.erase(it);
    if (ready) done->action(found);
    return;
  }
}

}  // namespace

namespace {

// One box button still being clicked; attemptsLeft counts the retries remaining.
struct TBoxClick {
  HWND box;
  POINT at;
  int attemptsLeft;
};
// All box clicks share one thread timer; it runs while this list is non-empty.
std::vector<TBoxClick> g_boxClicks;

void CALLBACK OnBoxClickTimer(HWND, UINT, UINT_PTR id, DWORD) {
  for (TBoxClick& click : g_boxClicks) {
    // A box that was destroyed or hidden counts as closed by an earlier click, so its entry ends.
    if (click.attemptsLeft <= 0 || !::IsWindow(click.box) || !::IsWindowVisible(click.box)) {
      click.attemptsLeft = 0;
      continue;
    }
    --click.attemptsLeft;
    PostClick(click.box, click.at);
  }
  g_boxClicks.erase(std::remove_if(g_boxClicks.begin(), g_boxClicks.end(),
                                   [](const TBoxClick& c) { return c.attemptsLeft <= 0; }),
                    g_boxClicks.end());
  // The shared timer stops once no clicks are left; ClickBoxButton starts a new one for the next
  // click.
  if (g_boxClicks.empty()) ::KillTimer(nullptr, id);
}

}  // namespace

void ClickBoxButton(HWND box, POINT client) {
  PostClick(box, client);
  // A timer is started only when none is running, since a non-empty list means the shared one is
  // still live.
  if (g_boxClicks.empty()) ::SetTimer(nullptr, 0, 300, &OnBoxClickTimer);
  // 20 retries at 300 ms keep clicking for about 6 s after the first click.
  g_boxClicks.push_back(TBoxClick{box, client, 20});
}

void WhenWindowAppears(const wchar_t* className, std::function<void(HWND)> action, DWORD timeoutMs) {
  // The deadline is counted from the time of this call.
  auto watch = std::make_unique<TWatch>(TWatch{className, std::move(action), ::GetTickCount() + timeoutMs, 0});
  watch->timer = ::SetTimer(nullptr, 0, 50, &OnWatchTimer);
  g_watches.push_back(std::move(watch));
}

std::wstring ScreenshotFolder() {
  std::wstring folder = testing_support::EnvironmentPath("TOVIK_SCREENSHOT_DIR");
  // CreateDirectoryW's result is ignored, so an existing folder is simply reused.
  if (folder.empty()) folder = testing_support::EnvironmentPath("TOVIK_BINARY_DIR") + L"\\screenshots";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

bool SaveScreenshot(HWND window, const std::wstring& name) {
  RECT r = {};
  if (!::IsWindowVisible(window) || !::GetWindowRect(window, &r)) return false;
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;
  // What the person sees: the screen under the window, layered windows included.
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  ::GdiFlush();
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
  const auto* bgra = static_cast<const unsigned char*>(bits);
  // When the DIB could not be made, bits is null and the copy is skipped; the GDI objects are
  // still released before returning false.
  for (size_t i = 0; bits && i < rgba.size(); i += 4) {
    rgba[i] = bgra[i + 2];
    rgba[i + 1] = bgra[i + 1];
    rgba[i + 2] = bgra[i];
    // Screen pixels are opaque, so alpha is always written as 255.
    rgba[i + 3] = 255;
  }
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  if (!bits) return false;
  const std::wstring folder = ScreenshotFolder();
  std::string encoded;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
      },
      &encoded, width, height, 4, rgba.data(), width * 4);
  return !encoded.empty() &&
         testing_support::WriteFileBytes(folder + L"\\" + name + L".png", encoded);
}

}  // namespace wizard_test
