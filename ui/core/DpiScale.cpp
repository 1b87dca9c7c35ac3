/*
 * Resolves the DPI a window is drawn at, preferring the per-window value where the running system
 * offers it and otherwise the screen device context, with 96 whenever neither yields a usable
 * value.
 */
#include "ui/core/DpiScale.h"

namespace SkinUI {

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

// Present from Windows 10 1607 on: looked up once, so that the program still starts on Windows 7.
GetDpiForWindowFn GetDpiForWindowFunction() {
  // The lambda runs only once, on first use; a null result sends every later WindowDpi call
  // straight to SystemDpi.
  static const GetDpiForWindowFn function = [] {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<GetDpiForWindowFn>(
                        reinterpret_cast<void*>(::GetProcAddress(user32, "GetDpiForWindow")))
                  : nullptr;
  }();
  return function;
}

}  // namespace

UINT SystemDpi() {
  HDC screen = ::GetDC(nullptr);
  // Without a screen device context, or with a non-positive answer, the base 96 DPI is used.
  if (!screen) return CDpiScale::kBaseDpi;
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : CDpiScale::kBaseDpi;
}

UINT WindowDpi(HWND window) {
  if (window && GetDpiForWindowFunction()) {
    // A zero answer falls through to the system DPI as well.
    if (const UINT dpi = GetDpiForWindowFunction()(window)) return dpi;
  }
  return SystemDpi();
}

}  // namespace SkinUI
