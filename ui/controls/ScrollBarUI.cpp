/*
 * Implements a scroll bar with optional start and end buttons, a thumb sized to the range, and a
 * rail drawn over the thumb. LayoutAlong recomputes these parts along the bar's length whenever
 * the size, range, position or buttons change. Attributes set per-part, per-state images, colours,
 * orientation, range and step sizes. A press starts a repeating timer: buttons and track clicks
 * scroll at once and then repeat after a few ticks, while a thumb drag is measured in OnMouseMove
 * and applied on each tick. Scrolling goes to the owning container when one is set; otherwise the
 * bar moves its own offset and sends a "scroll" notification.
 */
#include "ui/controls/ScrollBarUI.h"

#include <algorithm>
#include <cwchar>

#include "ui/controls/ContainerUI.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

namespace {
// Only the exact text "true" is true; "True" or "1" count as false.
bool IsTrue(const wchar_t* value) { return wcscmp(value, L"true") == 0; }
bool IsMouseEvent(int type) { return type > 8 && type < 19; }

// Builds a rectangle from coordinates along the bar and across it.
RECT MakeRect(bool horizontal, int along0, int along1, int cross0, int cross1) {
  return horizontal ? RECT{along0, cross0, along1, cross1} : RECT{cross0, along0, cross1, along1};
}
}  // namespace

// A new bar is vertical and 16 wide.
CScrollBarUI::CScrollBarUI() { m_fixedSize.cx = 16; }

CScrollBarUI::~CScrollBarUI() = default;

void* CScrollBarUI::CastToInterface(const wchar_t* name) {
  return wcscmp(name, L"ScrollBar") == 0 ? this : CControlUI::CastToInterface(name);
}

void CScrollBarUI::SetVisible(bool visible) {
  // The owner places its bars; showing or hiding one must not ask the tree for a new layout.
  m_visible = visible;
  // Showing or hiding also clears the focused flag.
  m_focused = false;
}

void CScrollBarUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  // Disabling clears the hot and pushed state of both buttons and the thumb.
  if (!enabled) m_button[0].state = m_button[1].state = m_thumb.state = 0;
}

void CScrollBarUI::SetFocus() {
  // An owned bar passes focus requests to its owner.
  if (m_owner) m_owner->SetFocus();
  else CControlUI::SetFocus();
}

void CScrollBarUI::SetHorizontal(bool horizontal) {
  if (m_horizontal == horizontal) return;
  m_horizontal = horizontal;
  // A new orientation with a zero thickness across the bar gets 16. The relayout is then requested
  // from the owner, or from the parent when there is no owner.
  if (m_horizontal && m_fixedSize.cy == 0) m_fixedSize = SIZE{0, 16};
  else if (!m_horizontal && m_fixedSize.cx == 0) m_fixedSize = SIZE{16, 0};
  if (m_owner) m_owner->RequestRelayout();
  else RequestParentRelayout();
}

void CScrollBarUI::SetScrollExtent(int range) {
  if (m_range == range) return;
  // A negative range is stored as 0, and the position is pulled inside the new range.
  m_range = std::max(range, 0);
  if (m_position > m_range) m_position = m_range;
  LayoutParts();
  Invalidate();
}

void CScrollBarUI::SetScrollOffset(int position, bool notify) {
  // The request is compared before clamping and rounding, so asking for the stored value returns
  // at once.
  if (m_position == position) return;
  if (position < 0) position = 0;
  if (m_scrollUnit > 1) {
    // Rounds to the nearest multiple of the scroll unit, with halves going up: with unit 10, 34
    // becomes 30 and 35 becomes 40. The range clamp that follows can leave the end position off a
    // multiple.
    int rest = position % m_scrollUnit;
    position = rest < m_scrollUnit / 2 ? position - rest : position + m_scrollUnit - rest;
  }
  position = std::min(position, m_range);
  int old = m_position;
  if (position == old) return;
  m_position = position;
  LayoutParts();
  Invalidate();
  // The notification carries the new position and then the old one.
  if (notify && m_manager) m_manager->SendNotification(this, L"scroll", m_position, old, true, false);
}

void CScrollBarUI::SetLineStep(int size) {
  // Negative sizes are ignored, as are negative units in SetScrollUnit.
  if (size >= 0) m_lineSize = size;
}

void CScrollBarUI::SetScrollUnit(int unit) {
  if (unit >= 0) m_scrollUnit = unit;
}

void CScrollBarUI::SetShowStartButton(bool show) {
  m_button[0].shown = show;
  LayoutParts();
  Invalidate();
}

void CScrollBarUI::SetShowEndButton(bool show) {
  m_button[1].shown = show;
  LayoutParts();
  Invalidate();
}

void CScrollBarUI::SetStartButtonColor(DWORD color) {
  if (m_button[0].color == color) return;
  m_button[0].color = color;
  Invalidate();
}
void CScrollBarUI::SetEndButtonColor(DWORD color) {
  if (m_button[1].color == color) return;
  m_button[1].color = color;
  Invalidate();
}
void CScrollBarUI::SetThumbColor(DWORD color) {
  if (m_thumb.color == color) return;
  m_thumb.color = color;
  Invalidate();
}

// ---------------------------------------------------------------- placement

void CScrollBarUI::SetPos(RECT rect, bool invalidate) {
  CControlUI::SetPos(rect, invalidate);
  LayoutParts();
}

void CScrollBarUI::LayoutParts() {
  LayoutAlong(m_item, m_horizontal ? GetFixedHeight() : GetFixedWidth(), m_horizontal);
}

void CScrollBarUI::LayoutAlong(const RECT& item, int thickness, bool flip) {
  const int start = flip ? item.left : item.top;
  const int end = flip ? item.right : item.bottom;
  const int cross = flip ? item.top : item.left;
  const int length = end - start;
  const int shownButtons = (m_button[0].shown ? 1 : 0) + (m_button[1].shown ? 1 : 0);
  // room is the length left after the shown buttons. The normal layout runs only while thickness <
  // room; otherwise the bar collapses below.
  const int room = length - thickness * shownButtons;
  if (thickness < room) {
    int firstEnd = m_button[0].shown ? start + thickness : start;
    int secondStart = m_button[1].shown ? end - thickness : end;
    m_button[0].rect = m_button[0].shown ? MakeRect(flip, start, firstEnd, cross, cross + thickness)
                                         : MakeRect(flip, start, start, cross, cross);
    m_button[1].rect = m_button[1].shown ? MakeRect(flip, secondStart, end, cross, cross + thickness)
                                         : MakeRect(flip, end, end, cross, cross);
    int thumbStart = firstEnd, thumbEnd = secondStart;
    // With a range of 0 the thumb fills the whole track between the buttons.
    if (m_range > 0) {
      // 64-bit products: a long bar with a huge range must not overflow.
      int thumb = static_cast<int>(static_cast<long long>(length) * room / (length + static_cast<long long>(m_range)));
      thumb = std::max(thumb, thickness);
      thumbStart = static_cast<int>(static_cast<long long>(room - thumb) * m_position / m_range) + firstEnd;
      thumbEnd = thumbStart + thumb;
      // Pulls the thumb back so that it never overlaps the end button.
      if (thumbEnd > secondStart) {
        thumbStart -= thumbEnd - secondStart;
        thumbEnd = secondStart;
      }
    }
    m_thumb.rect = MakeRect(flip, thumbStart, thumbEnd, cross, cross + thickness);
    return;
  }
  // When the bar is too short, the buttons share the length and the thumb gets an empty rectangle,
  // which PaintContent skips.
  int button = std::min(length / 2, thickness);
  m_button[0].rect = m_button[0].shown ? MakeRect(flip, start, start + button, cross, cross + thickness)
                                       : MakeRect(flip, start, start, cross, cross);
  m_button[1].rect = m_button[1].shown ? MakeRect(flip, end - button, end, cross, cross + thickness)
                                       : MakeRect(flip, end, end, cross, cross);
  m_thumb.rect = RECT{0, 0, 0, 0};
}

// ---------------------------------------------------------------- attributes

void CScrollBarUI::SetPartImage(TDrawInfo& record, const wchar_t* text) {
  // Unlike the rich edit version, this returns early on unchanged text even when no image is
  // loaded.
  if (record.text == text) return;
  record.Clear();
  record.text = text;
  Invalidate();
}

// Splits a name such as "thumbhotimage" into a part prefix and a state suffix. Indexes 0 to 3 are
// normal, hot, pushed and disabled, the order DrawForState expects.
bool CScrollBarUI::ApplyPartImage(const wchar_t* name, const wchar_t* value) {
  static const wchar_t* const kStates[4] = {L"normalimage", L"hotimage", L"pushedimage", L"disabledimage"};
  struct Family {
    const wchar_t* prefix;
    TDrawInfo* images;
  };
  const Family families[] = {{L"button1", m_button[0].images}, {L"button2", m_button[1].images},
                             {L"thumb", m_thumb.images},       {L"rail", m_railImages},
                             {L"bk", m_backImages}};
  for (const Family& family : families) {
    size_t prefix = wcslen(family.prefix);
    if (wcsncmp(name, family.prefix, prefix) != 0) continue;
    for (int i = 0; i < 4; ++i) {
      if (wcscmp(name + prefix, kStates[i]) == 0) {
        SetPartImage(family.images[i], value);
        return true;
      }
    }
  }
  return false;
}

void CScrollBarUI::ApplyAttribute(const wchar_t* name, const wchar_t* value) {
  if (ApplyPartImage(name, value)) return;
  CUIString n(name);
  if (n == L"button1color") SetStartButtonColor(ParseColorText(value));
  else if (n == L"button2color") SetEndButtonColor(ParseColorText(value));
  else if (n == L"thumbcolor") SetThumbColor(ParseColorText(value));
  else if (n == L"hor") SetHorizontal(IsTrue(value));
  else if (n == L"linesize") SetLineStep(_wtoi(value));
  else if (n == L"range") SetScrollExtent(_wtoi(value));
  else if (n == L"value") SetScrollOffset(_wtoi(value), true);
  else if (n == L"scrollunit") SetScrollUnit(_wtoi(value));
  else if (n == L"showbutton1") SetShowStartButton(IsTrue(value));
  else if (n == L"showbutton2") SetShowEndButton(IsTrue(value));
  else CControlUI::ApplyAttribute(name, value);
}

// ---------------------------------------------------------------- painting

namespace {
// The image for a state: disabled, else pushed, else hot; the normal one when none applies or draws.
template <typename Draw>
void DrawForState(TDrawInfo* images, UINT state, Draw draw) {
  TDrawInfo* chosen = nullptr;
  if (state & CScrollBarUI::kStateDisabled) chosen = &images[3];
  else if (state & CScrollBarUI::kStatePushed) chosen = &images[2];
  else if (state & CScrollBarUI::kStateHot) chosen = &images[1];
  // Falls back to the normal image when the chosen one is blank or fails to draw.
  if (chosen && !chosen->text.IsBlank() && draw(*chosen)) return;
  if (!images[0].text.IsBlank()) draw(images[0]);
}
}  // namespace

void CScrollBarUI::PaintPart(HDC dc, TPart& part, TDrawInfo* images, UINT state, const RECT& rect) {
  // A colour of 0 means no fill.
  if (part.color != 0) CRenderer::FillColor(dc, rect, part.color);
  // The part's rectangle is already in device pixels: drawn into directly, not through "dest".
  DrawForState(images, state, [&](TDrawInfo& record) {
    if (!record.parsed) CRenderer::ParseImageString(record);
    record.dest = RECT{0, 0, 0, 0};
    return CRenderer::DrawImageSpec(dc, m_manager, rect, m_paint, record);
  });
}

void CScrollBarUI::PaintRail(HDC dc) {
  const RECT& t = m_thumb.rect;
  RECT band;
  if (m_horizontal) {
    // The rail band is centred on the thumb's midpoint, as long along the bar as the bar is thick,
    // and as wide across as the thumb. A thumb spanning 50..90 in a bar 16 wide gives 62..78.
    int thickness = GetFixedHeight(), centre = (t.left + t.right) / 2;
    band = RECT{centre - thickness / 2, t.top, centre + thickness - thickness / 2, t.bottom};
  } else {
    int thickness = GetFixedWidth(), centre = (t.top + t.bottom) / 2;
    band = RECT{t.left, centre - thickness / 2, t.right, centre + thickness - thickness / 2};
  }
  // The rail has no fill colour and uses the thumb's state images.
  TPart none;
  none.color = 0;
  PaintPart(dc, none, m_railImages, m_thumb.state, band);
}

bool CScrollBarUI::PaintContent(HDC dc, const RECT& paint, CControlUI* stopControl) {
  PaintBackColor(dc);
  PaintBackImage(dc);
  UINT disabled = IsEnabled() ? 0u : kStateDisabled;
  // The disabled bit is refreshed from IsEnabled on every paint, keeping the hot and pushed bits.
  m_thumb.state = (m_thumb.state & ~kStateDisabled) | disabled;
  DrawForState(m_backImages, m_thumb.state, [&](TDrawInfo& record) { return DrawImageRecord(dc, record); });
  for (TPart& button : m_button) {
    if (!button.shown) continue;
    button.state = (button.state & ~kStateDisabled) | disabled;
    PaintPart(dc, button, button.images, button.state, button.rect);
  }
  if (!::IsRectEmpty(&m_thumb.rect)) {
    PaintPart(dc, m_thumb, m_thumb.images, m_thumb.state, m_thumb.rect);
    PaintRail(dc);
  }
  PaintBorder(dc);
  return true;
}

// ---------------------------------------------------------------- input

void CScrollBarUI::PassToOwner(TEventMsg& event) {
  if (m_owner) m_owner->HandleEvent(event);
  else CControlUI::HandleEvent(event);
}

void CScrollBarUI::LineBack() {
  if (!m_owner) SetScrollOffset(m_position - LineStep(), true);
  else if (m_horizontal) m_owner->ScrollLineLeft();
  else m_owner->ScrollLineUp();
}

void CScrollBarUI::LineForward() {
  if (!m_owner) SetScrollOffset(m_position + LineStep(), true);
  else if (m_horizontal) m_owner->ScrollLineRight();
  else m_owner->ScrollLineDown();
}

void CScrollBarUI::PageTowards(POINT pt) {
  int at = Along(pt);
  int thumbStart = m_horizontal ? m_thumb.rect.left : m_thumb.rect.top;
  int thumbEnd = m_horizontal ? m_thumb.rect.right : m_thumb.rect.bottom;
  int page = m_horizontal ? GetWidth() : GetHeight();
  if (at < thumbStart) {
    if (!m_owner) SetScrollOffset(m_position - page, true);
    else if (m_horizontal) m_owner->ScrollPageLeft();
    else m_owner->ScrollPageUp();
  } else if (at >= thumbEnd) {
    if (!m_owner) SetScrollOffset(m_position + page, true);
    else if (m_horizontal) m_owner->ScrollPageRight();
    else m_owner->ScrollPageDown();
  }
}

void CScrollBarUI::ScrollOwnerTo(int position) {
  if (!m_owner) {
    SetScrollOffset(position, true);
    return;
  }
  SIZE offset = m_owner->ScrollOffset();
  if (m_horizontal) offset.cx = position;
  else offset.cy = position;
  m_owner->SetScrollOffset(offset);
}

void CScrollBarUI::StartPress(TEventMsg& event) {
  m_dragOffset = 0;
  m_repeatCount = 0;
  // The timer starts on every press; OnTimer uses it to repeat button and page steps or to apply a
  // thumb drag.
  if (m_manager) m_manager->StartTimer(this, kRepeatTimer, kRepeatMs);
  POINT pt = event.mousePoint;
  if (m_button[0].shown && ::PtInRect(&m_button[0].rect, pt)) {
    m_button[0].state |= kStatePushed;
    LineBack();
  } else if (m_button[1].shown && ::PtInRect(&m_button[1].rect, pt)) {
    m_button[1].state |= kStatePushed;
    LineForward();
  } else if (::PtInRect(&m_thumb.rect, pt)) {
    m_thumb.state |= kStatePushed | kStateCaptured;
    m_lastMouse = pt;
    m_dragStartPosition = m_position;
  } else {
    PageTowards(pt);
  }
  Invalidate();
}

void CScrollBarUI::EndPress() {
  m_dragOffset = 0;
  m_repeatCount = 0;
  if (m_manager) m_manager->StopTimer(this, kRepeatTimer);
  if (m_thumb.state & kStateCaptured) {
    m_thumb.state &= ~(kStatePushed | kStateCaptured);
  } else {
    m_button[0].state &= ~kStatePushed;
    m_button[1].state &= ~kStatePushed;
  }
  Invalidate();
}

void CScrollBarUI::OnMouseMove(TEventMsg& event) {
  if (m_thumb.state & kStateCaptured) {
    int thumbLength = m_horizontal ? m_thumb.rect.right - m_thumb.rect.left : m_thumb.rect.bottom - m_thumb.rect.top;
    int buttons = 0;
    for (const TPart& button : m_button) {
      if (button.shown) buttons += m_horizontal ? button.rect.right - button.rect.left : button.rect.bottom - button.rect.top;
    }
    // The track is the bar's length minus the thumb and the shown buttons. Mouse travel is scaled
    // by range / track: with track 100 and range 400, a 10-pixel move gives an offset of 40.
    int track = (m_horizontal ? GetWidth() : GetHeight()) - thumbLength - buttons;
    if (track != 0) {
      long long moved = Along(event.mousePoint) - Along(m_lastMouse);
      // m_lastMouse stays at the press point, so the offset is the total since the press; OnTimer
      // applies it on the next tick.
      m_dragOffset = static_cast<int>(moved * m_range / track);
    }
    return;
  }
  if (!IsEnabled()) return;
  UINT hot = ::PtInRect(&m_thumb.rect, event.mousePoint) ? kStateHot : 0u;
  if ((m_thumb.state & kStateHot) == hot) return;
  m_thumb.state = (m_thumb.state & ~kStateHot) | hot;
  Invalidate();
}

void CScrollBarUI::OnTimer() {
  ++m_repeatCount;
  if (m_thumb.state & kStateCaptured) {
    ScrollOwnerTo(m_dragStartPosition + m_dragOffset);
    Invalidate();
    return;
  }
  // The first five ticks after a press are skipped, so a quick click scrolls once before any
  // repeating begins.
  if (m_repeatCount <= 5) return;
  if (m_button[0].state & kStatePushed) {
    LineBack();
  } else if (m_button[1].state & kStatePushed) {
    LineForward();
  } else {
    POINT pt;
    if (!m_manager || !::GetCursorPos(&pt)) return;
    ::ScreenToClient(m_manager->PaintWindow(), &pt);
    // Paging repeats only until the thumb reaches the cursor.
    if (!::PtInRect(&m_thumb.rect, pt)) PageTowards(pt);
  }
}

void CScrollBarUI::OnMouseEnter(TEventMsg& event) {
  // Both buttons turn hot on entry, but the thumb turns hot only when it is under the pointer.
  if (!IsEnabled() || !::PtInRect(&m_item, event.mousePoint)) return;
  m_button[0].state |= kStateHot;
  m_button[1].state |= kStateHot;
  if (::PtInRect(&m_thumb.rect, event.mousePoint)) m_thumb.state |= kStateHot;
  Invalidate();
}

void CScrollBarUI::OnMouseLeave(TEventMsg& event) {
  // While the pointer is still inside the item, the hot state is kept and the bar goes on watching
  // for the leave.
  if (::PtInRect(&m_item, event.mousePoint)) {
    if (m_manager) m_manager->AddLeaveWatcher(this);
    return;
  }
  if (IsEnabled()) {
    m_button[0].state &= ~kStateHot;
    m_button[1].state &= ~kStateHot;
    m_thumb.state &= ~kStateHot;
  }
  Invalidate();
  if (m_manager) m_manager->RemoveLeaveWatcher(this);
}

void CScrollBarUI::HandleEvent(TEventMsg& event) {
  // With mouse input off, mouse-range events go to the owner.
  if (!m_mouseEnabled && IsMouseEvent(event.type)) {
    PassToOwner(event);
    return;
  }
  switch (event.type) {
    case kEventSetFocus:
    case kEventKillFocus:
    // Focus and context-menu events are swallowed.
    case kEventContextMenu:
      return;
    case kEventButtonDown:
    case kEventDoubleClick:
      if (IsEnabled()) StartPress(event);
      return;
    case kEventButtonUp:
      EndPress();
      return;
    case kEventMouseMove:
      OnMouseMove(event);
      return;
    case kEventTimer:
      // Other timer IDs fall through to the owner.
      if (event.wParam != kRepeatTimer) break;
      OnTimer();
      return;
    case kEventMouseEnter:
      OnMouseEnter(event);
      return;
    case kEventMouseLeave:
      OnMouseLeave(event);
      return;
    default:
      break;
  }
  PassToOwner(event);
}

}  // namespace SkinUI
