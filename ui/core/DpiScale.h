// Display scale. The skin is written in 96-DPI pixels; a window on a display of another DPI draws
// every skin length multiplied by DPI / 96. CDpiScale is that factor as a value, exact for 96 DPI
// (lengths pass unchanged) and rounding halves away from zero otherwise, so that a length and its
// negative scale alike. WindowDpi gives a window's DPI, with the call that Windows 7 and 8 lack
// looked up at run time.
#pragma once

#include <windows.h>

namespace SkinUI {

class CDpiScale {
 public:
  static constexpr UINT kBaseDpi = 96;

  CDpiScale() = default;
  // A DPI of 0 (unknown) is taken as 96.
  explicit CDpiScale(UINT dpi) : m_dpi(dpi ? dpi : kBaseDpi) {}

  UINT Dpi() const { return m_dpi; }
  bool IsBase() const { return m_dpi == kBaseDpi; }
  // Percent of the base size, as Windows' display settings name it (100, 125, 150, ...).
  int Percent() const { return ::MulDiv(100, static_cast<int>(m_dpi), kBaseDpi); }

  int Scale(int length) const { return ::MulDiv(length, static_cast<int>(m_dpi), kBaseDpi); }
  SIZE Scale(SIZE size) const { return SIZE{Scale(size.cx), Scale(size.cy)}; }
  POINT Scale(POINT point) const { return POINT{Scale(point.x), Scale(point.y)}; }
  RECT Scale(const RECT& rect) const {
    return RECT{Scale(rect.left), Scale(rect.top), Scale(rect.right), Scale(rect.bottom)};
  }
  // Device length back to a skin length (rounded).
  int Unscale(int length) const { return ::MulDiv(length, kBaseDpi, static_cast<int>(m_dpi)); }
  SIZE Unscale(SIZE size) const { return SIZE{Unscale(size.cx), Unscale(size.cy)}; }

  bool operator==(const CDpiScale& other) const { return m_dpi == other.m_dpi; }
  bool operator!=(const CDpiScale& other) const { return m_dpi != other.m_dpi; }

 private:
  UINT m_dpi = kBaseDpi;
};

// The DPI the window is drawn at: its monitor's under per-monitor awareness (GetDpiForWindow,
// Windows 10 1607 and later), else the system DPI. A null window gives the system DPI.
UINT WindowDpi(HWND window);
// The DPI of the screen device context (what a system-aware program is given).
UINT SystemDpi();

}  // namespace SkinUI
