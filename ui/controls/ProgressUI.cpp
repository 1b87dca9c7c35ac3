/*
 * Draws a progress bar as a label whose foreground image covers the share of the control given by
 * where the value sits between the minimum and maximum. The setters store the bounds, value,
 * orientation or image text and then invalidate. Painting calls FilledPart, which clamps that
 * state and computes the filled rectangle, and then draws the foreground image into it. A
 * horizontal bar fills from the left and a vertical one fills from the bottom up.
 */
#include "ui/controls/ProgressUI.h"

#include <climits>
#include <cwchar>

#include "ui/controls/AttributeValues.h"
#include "ui/core/AccessibleUI.h"

namespace SkinUI {

namespace {
// (part × length) / range in 64 bits: a 32-bit product overflows for large ranges.
LONG Scale(long long part, long long length, long long range) { return static_cast<LONG>(part * length / range); }
}  // namespace

CProgressUI::CProgressUI() {
  // Defaults to single-line centred text and a fixed height of 12.
  m_textStyle = kTextSingleLine | kTextCenter;
  m_fixedSize.cy = 12;
}

CProgressUI::~CProgressUI() = default;

void* CProgressUI::CastToInterface(const wchar_t* name) {
  if (wcscmp(name, L"Progress") == 0) return this;
  return CLabelUI::CastToInterface(name);
}

void CProgressUI::SetHorizontal(bool on) {
  if (m_horizontal == on) return;
  m_horizontal = on;
  Invalidate();
}

void CProgressUI::SetMinValue(int value) {
  m_min = value;
  Invalidate();
}

void CProgressUI::SetMaxValue(int value) {
  m_max = value;
  Invalidate();
}

void CProgressUI::SetValue(int value) {
  // The value is clamped before it is compared, so the accessibility event fires only when the
  // stored value moves; with bounds 0..100 and a stored 100, SetValue(150) repaints but raises no
  // event.
  if (value > m_max) value = m_max;
  if (value < m_min) value = m_min;
  const bool changed = value != m_value;
  m_value = value;
  Invalidate();
  if (changed) RaiseAccessibleEvent(this, EVENT_OBJECT_VALUECHANGE);
}

void CProgressUI::SetForegroundImage(const wchar_t* text) {
  // Returns early only when the text is unchanged and an image is already loaded; otherwise Clear
  // drops the cached image so the next paint parses the text again.
  if (m_foreground.text == text && m_foreground.image) return;
  m_foreground.Clear();
  m_foreground.text = text;
  Invalidate();
}

void CProgressUI::ApplyAttribute(const wchar_t* name, const wchar_t* value) {
  CUIString n(name);
  if (n == L"foreimage") SetForegroundImage(value);
  else if (n == L"hor") SetHorizontal(attr::IsTrue(value));
  else if (n == L"min") SetMinValue(attr::Int(value));
  else if (n == L"max") SetMaxValue(attr::Int(value));
  else if (n == L"value") SetValue(attr::Int(value));
  else CLabelUI::ApplyAttribute(name, value);
}

RECT CProgressUI::FilledPart() {
  // An empty or inverted range is widened to exactly 1, which keeps Scale from dividing by zero;
  // for example min 5, max 5 becomes max 6. The INT_MAX guard stops m_min + 1 from overflowing.
  if (m_min >= m_max) {
    if (m_min == INT_MAX) m_min = INT_MAX - 1;
    m_max = m_min + 1;
  }
  if (m_value > m_max) m_value = m_max;
  if (m_value < m_min) m_value = m_min;
  LONG w = m_item.right - m_item.left, h = m_item.bottom - m_item.top;
  long long range = static_cast<long long>(m_max) - m_min;
  // The result is relative to the item's origin. For example, with min 0, max 200, value 50 and
  // width 100, the filled part is {0, 0, 25, h}.
  if (m_horizontal) return RECT{0, 0, Scale(static_cast<long long>(m_value) - m_min, w, range), h};
  // A vertical bar fills upward from the bottom: with h 40, min 0, max 100 and value 75, the top
  // is 25 × 40 / 100 = 10, so the lower 30 pixels are filled.
  return RECT{0, Scale(static_cast<long long>(m_max) - m_value, h, range), w, h};
}

void CProgressUI::PaintStateImage(HDC dc) {
  RECT part = FilledPart();
  if (!m_foreground.parsed) CRenderer::ParseImageString(m_foreground);
  // "dest" is a skin length, drawn at the window's scale.
  m_foreground.dest = RECT{Unscaled(part.left), Unscaled(part.top), Unscaled(part.right), Unscaled(part.bottom)};
  DrawImageRecord(dc, m_foreground);
}

}  // namespace SkinUI
