/*
 * Lays out children for three container kinds and lets a stack layout be resized by dragging a
 * strip along one of its edges. Vertical and horizontal layouts work in two passes. The first pass
 * measures visible, non-floating children, totals their fixed extents and counts the flexible
 * ones, meaning those with no desired extent on the main axis. The second pass places the
 * children, gives each flexible one an equal share and gives the last one the leftover, then
 * reports the needed size to UpdateScrollBars. A separator drag runs from button-down through
 * mouse moves to button-up in HandleEvent. The tab layout places only its selected child and keeps
 * m_selected consistent through add, remove and select.
 */
#include "ui/controls/LayoutUI.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "ui/controls/ScrollBarUI.h"
#include "ui/core/AccessibleUI.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

namespace {
// Only the exact lowercase text "true" counts; "TRUE" or "1" give false.
bool IsTrue(const wchar_t* value) { return wcscmp(value, L"true") == 0; }
int Height(const RECT& r) { return r.bottom - r.top; }
int Width(const RECT& r) { return r.right - r.left; }
}  // namespace

// ---------------------------------------------------------------- separator

CStackLayoutUI::~CStackLayoutUI() = default;

// Asks for cursor handling only when the kEventSetCursor branch of HandleEvent could act, that is,
// when the layout is enabled and the separator size is nonzero.
UINT CStackLayoutUI::ControlTraits() const { return (IsEnabled() && m_sepSize != 0) ? kFlagSetCursor : 0u; }

void CStackLayoutUI::SetSeparatorImmediate(bool immediate) {
  if (immediate == m_sepImmediate) return;
  // Button-down registers the overlay painter only in preview mode, and release only removes it if
  // preview mode is still on. Switching to immediate mid-drag must therefore remove it here.
  if (IsDraggingSeparator() && !m_sepImmediate && m_manager) m_manager->RemoveOverlayPainter(this);
  m_sepImmediate = immediate;
}

// Returns a strip |m_sepSize| pixels thick: a positive size hugs the bottom (vertical) or right
// edge, a negative size hugs the top or left edge, and zero gives an empty rect. Example: a
// vertical item spanning 100..300 with size 4 gives 296..300, and size -4 gives 100..104. Only the
// vertical case is clamped so the strip stays inside the item.
RECT CStackLayoutUI::SeparatorRect(bool dragged) const {
  RECT rc = (dragged && IsDraggingSeparator()) ? m_newPos : m_item;
  const int s = m_sepSize;
  if (m_vertical) {
    if (s > 0) return RECT{rc.left, std::max(rc.top, rc.bottom - s), rc.right, rc.bottom};
    if (s < 0) return RECT{rc.left, rc.top, rc.right, std::min(rc.bottom, rc.top - s)};
  } else {
    if (s > 0) return RECT{rc.right - s, rc.top, rc.right, rc.bottom};
    if (s < 0) return RECT{rc.left, rc.top, rc.left - s, rc.bottom};
  }
  return RECT{0, 0, 0, 0};
}

// Caps each axis by the child's fixed extent when it is positive, otherwise by its max. Example:
// available 500x200, fixed width 120, no fixed height, max height 80 gives 120x80.
SIZE CStackLayoutUI::LimitToChild(SIZE available, const CControlUI* child) {
  int fw = child->GetFixedWidth(), fh = child->GetFixedHeight();
  available.cx = std::min<LONG>(available.cx, fw > 0 ? fw : child->GetMaxWidth());
  available.cy = std::min<LONG>(available.cy, fh > 0 ? fh : child->GetMaxHeight());
  return available;
}

void CStackLayoutUI::OnSeparatorDrag(POINT pt) {
  // Written for the vertical layout; the horizontal one reads x for y and widths for heights.
  const bool v = m_vertical;
  // d is measured from the last accepted point. m_lastMouse advances only when a move is applied,
  // so rejected moves add up until the pointer returns.
  const int d = v ? pt.y - m_lastMouse.y : pt.x - m_lastMouse.x;
  const int at = v ? pt.y : pt.x;
  RECT thumb = SeparatorRect(true);
  LONG& nearEdge = v ? m_newPos.top : m_newPos.left;
  LONG& farEdge = v ? m_newPos.bottom : m_newPos.right;
  const int minSize = v ? GetMinHeight() : GetMinWidth();
  const int maxSize = v ? GetMaxHeight() : GetMaxWidth();
  const int current = farEdge - nearEdge;
  int start = nearEdge, end = farEdge;
  if (m_sepSize > 0) {
    // A far-edge strip moves the end and a near-edge strip moves the start. Moves away from the
    // edge are ignored while the pointer is still on the other side of it, so the edge follows
    // only once the pointer is back over it.
    if ((d > 0 && at < (v ? thumb.top : thumb.left)) || (d < 0 && at > farEdge)) return;
    end += d;
  } else {
    if ((d < 0 && at > (v ? thumb.bottom : thumb.right)) || (d > 0 && at < nearEdge)) return;
    start += d;
  }
  auto resize = [&](int size) {
    if (m_sepSize > 0) end = start + size;
    else start = end - size;
  };
  // Example: min 50, current 60, d -20 gives 40, so the extent is snapped to 50. If the extent is
  // already at min, the move is dropped and m_lastMouse is not updated.
  if (end - start <= minSize) {
    if (current <= minSize) return;
    resize(minSize);
  }
  if (end - start >= maxSize) {
    if (current >= maxSize) return;
    resize(maxSize);
  }
  m_lastMouse = pt;
  RECT oldThumb = thumb;
  nearEdge = start;
  farEdge = end;
  // The dragged extent becomes the fixed size, converted by Unscaled, while m_newPos stays in
  // pixels.
  if (v) m_fixedSize.cy = Unscaled(end - start);
  else m_fixedSize.cx = Unscaled(end - start);
  // Immediate mode commits and relays out the parent on every move. Preview mode only repaints the
  // old, new and original strips, which PostPaint draws over the content.
  if (m_sepImmediate) {
    m_item = m_newPos;
    RequestParentRelayout();
    return;
  }
  if (!m_manager) return;
  m_manager->Redraw(oldThumb);
  m_manager->Redraw(SeparatorRect(true));
  m_manager->Redraw(SeparatorRect(false));
}

void CStackLayoutUI::OnSeparatorRelease() {
  // Commits the preview rect and relays out the parent so siblings take the new fixed size.
  m_sepState &= ~kDragging;
  m_item = m_newPos;
  if (!m_sepImmediate && m_manager) m_manager->RemoveOverlayPainter(this);
  RequestParentRelayout();
}

void CStackLayoutUI::HandleEvent(TEventMsg& event) {
  // With a zero separator size every event goes straight to the container.
  if (m_sepSize != 0) {
    switch (event.type) {
      case kEventButtonDown:
        if (IsEnabled()) {
          RECT thumb = SeparatorRect(false);
          // A drag starts only when the button goes down on the current strip. m_newPos starts as
          // a copy of m_item, and returning keeps the container from seeing the press.
          if (::PtInRect(&thumb, event.mousePoint)) {
            m_sepState |= kDragging;
            m_lastMouse = event.mousePoint;
            m_newPos = m_item;
            if (!m_sepImmediate && m_manager) m_manager->AddOverlayPainter(this);
            return;
          }
        }
        break;
      case kEventMouseMove:
        if (IsDraggingSeparator()) {
          OnSeparatorDrag(event.mousePoint);
          return;
        }
        break;
      case kEventButtonUp:
        if (IsDraggingSeparator()) {
          OnSeparatorRelease();
          return;
        }
        break;
      case kEventSetCursor:
        if (IsEnabled()) {
          RECT thumb = SeparatorRect(false);
          if (::PtInRect(&thumb, event.mousePoint)) {
            ::SetCursor(::LoadCursorW(nullptr, m_vertical ? IDC_SIZENS : IDC_SIZEWE));
            return;
          }
        }
        break;
      default:
        break;
    }
  }
  // Events the separator did not consume, including moves and releases when no drag is active.
  CContainerUI::HandleEvent(event);
}

void CStackLayoutUI::PostPaint(HDC dc, const RECT& paint) {
  // The preview strip is drawn at the dragged position in a fixed translucent colour, only in
  // preview mode.
  if (IsDraggingSeparator() && !m_sepImmediate) CRenderer::FillColor(dc, SeparatorRect(true), 0xAA000000);
  CContainerUI::PostPaint(dc, paint);
}

void CStackLayoutUI::ApplyAttribute(const wchar_t* name, const wchar_t* value) {
  // The attribute name follows the orientation, so a vertical layout ignores "sepwidth" and passes
  // it on. _wtoi yields 0 for non-numeric text, which disables the separator.
  if (wcscmp(name, m_vertical ? L"sepheight" : L"sepwidth") == 0) SetSeparatorSize(_wtoi(value));
  else if (wcscmp(name, L"sepimm") == 0) SetSeparatorImmediate(IsTrue(value));
  else CContainerUI::ApplyAttribute(name, value);
}

// ---------------------------------------------------------------- vertical

void* CVerticalLayoutUI::CastToInterface(const wchar_t* name) {
  return wcscmp(name, L"VerticalLayout") == 0 ? this : CContainerUI::CastToInterface(name);
}

void CVerticalLayoutUI::SetPos(RECT rect, bool invalidate) {
  CControlUI::SetPos(rect, invalidate);
  RECT rc = ClientRect();
  // With no children the scroll bars are reset to zero content size.
  if (m_items.IsBlank()) {
    UpdateScrollBars(rc, 0, 0);
    return;
  }
  const bool vShown = IsBarShown(m_vBar), hShown = IsBarShown(m_hBar);
  // Each axis adds the ScrollExtent of its shown bar, so children are laid out against that larger
  // extent.
  const SIZE avail = {Width(rc) + (hShown ? m_hBar->ScrollExtent() : 0),
                      Height(rc) + (vShown ? m_vBar->ScrollExtent() : 0)};
  // First pass: what the fixed children take and how many share the rest.
  int fixedTally = 0, flexible = 0, estimated = 0, neededWidth = 0;
  for (int i = 0; i < m_items.Count(); ++i) {
    auto* child = static_cast<CControlUI*>(m_items[i]);
    if (!child->IsVisible() || child->IsFloating()) continue;
    RECT pad = child->GetPadding();
    // Width offered is the available width less horizontal padding, capped by the child's fixed or
    // max size.
    SIZE sz = child->MeasureDesiredSize(LimitToChild(SIZE{avail.cx - pad.left - pad.right, avail.cy}, child));
    // A desired height of 0 marks the child flexible; its padding still enters fixedTally.
    if (sz.cy == 0) ++flexible;
    else sz.cy = ClampSize(sz.cy, child->GetMinHeight(), child->GetMaxHeight());
    fixedTally += sz.cy + pad.top + pad.bottom;
    // neededWidth is the widest child plus its padding, clamped to min and max width.
    sz.cx = ClampSize(std::max<LONG>(sz.cx, 0), child->GetMinWidth(), child->GetMaxWidth());
    neededWidth = std::max<int>(neededWidth, sz.cx + pad.left + pad.right);
    ++estimated;
  }
  // Gaps fall only between children; three children with gap 5 add 10.
  if (estimated > 1) fixedTally += (estimated - 1) * ChildGap();
  // Example: avail 300, fixedTally 120, two flexible children give 90 each. A negative leftover
  // gives 0.
  const int share = flexible ? std::max<int>(0, (avail.cy - fixedTally) / flexible) : 0;

  // Second pass: place; the last flexible child absorbs the rounding.
  int y = rc.top - (vShown ? m_vBar->ScrollOffset() : 0);
  // remaining is the space from the current child down to the bottom. remainingFixed is what later
  // children still need: fixed heights, paddings and gaps.
  int remaining = avail.cy, remainingFixed = fixedTally, seen = 0, flexSeen = 0, neededHeight = 0;
  for (int i = 0; i < m_items.Count(); ++i) {
    auto* child = static_cast<CControlUI*>(m_items[i]);
    // Floating children are placed on their own and take no space in the flow.
    if (!child->IsVisible()) continue;
    if (child->IsFloating()) {
      PlaceFloatingChild(i);
      continue;
    }
    RECT pad = child->GetPadding();
    remaining -= pad.top;
    SIZE room = LimitToChild(SIZE{avail.cx - pad.left - pad.right, remaining}, child);
    remainingFixed -= pad.top + pad.bottom;
    // A gap is owed before every child except the first.
    if (seen++ > 0) remainingFixed -= ChildGap();
    SIZE sz = child->MeasureDesiredSize(room);
    int h;
    if (sz.cy != 0) {
      h = ClampSize(sz.cy, child->GetMinHeight(), child->GetMaxHeight());
      remainingFixed -= h;
    } else {
      // The last flexible child gets what is left after its bottom padding and later needs.
      // Example: avail 301, fixed child C of 120 after flexible A and B, share 90: A gets 90,
      // remaining becomes 211, and B gets 211-120=91.
      h = (++flexSeen == flexible) ? std::max(0, remaining - static_cast<int>(pad.bottom) - remainingFixed) : share;
      h = ClampSize(h, child->GetMinHeight(), child->GetMaxHeight());
    }
    // A max width of 0 means the full available width less padding. The result is capped by
    // room.cx and floored at the min width.
    int w = child->GetMaxWidth();
    if (w == 0) w = avail.cx - pad.left - pad.right;
    w = std::max(child->GetMinWidth(), std::min<int>(std::max(w, 0), room.cx));
    const int top = y + pad.top;
    RECT placed;
    // With m_childAlign 1 the child is centred on the client midpoint, shifted by the scroll; odd
    // widths put the extra pixel on the right (w=5 spans c-2..c+3). With 2 it sits against the
    // right edge; any other value is left-aligned.
    if (m_childAlign == 1) {
      int c = (rc.left + rc.right) / 2 + (hShown ? m_hBar->ScrollExtent() / 2 - m_hBar->ScrollOffset() : 0);
      placed = RECT{c - w / 2, top, c + w - w / 2, top + h};
    } else if (m_childAlign == 2) {
      int e = rc.right + (hShown ? m_hBar->ScrollExtent() - m_hBar->ScrollOffset() : 0);
      placed = RECT{e - pad.right - w, top, e - pad.right, top + h};
    } else {
      int x = rc.left - (hShown ? m_hBar->ScrollOffset() : 0) + pad.left;
      placed = RECT{x, top, x + w, top + h};
    }
    // Placed without invalidation; the caller's own SetPos already passed invalidate.
    child->SetPos(placed, false);
    y += h + ChildGap() + pad.top + pad.bottom;
    neededHeight += h + pad.top + pad.bottom;
    remaining -= h + ChildGap() + pad.bottom;
  }
  // Adds the gaps so the scroll bars see the full stacked height.
  if (estimated > 1) neededHeight += (estimated - 1) * ChildGap();
  UpdateScrollBars(rc, neededWidth, neededHeight);
}

// ---------------------------------------------------------------- horizontal

void* CHorizontalLayoutUI::CastToInterface(const wchar_t* name) {
  return wcscmp(name, L"HorizontalLayout") == 0 ? this : CContainerUI::CastToInterface(name);
}

void CHorizontalLayoutUI::SetPos(RECT rect, bool invalidate) {
  CControlUI::SetPos(rect, invalidate);
  RECT rc = ClientRect();
  if (m_items.IsBlank()) {
    UpdateScrollBars(rc, 0, 0);
    return;
  }
  const bool vShown = IsBarShown(m_vBar), hShown = IsBarShown(m_hBar);
  const SIZE avail = {Width(rc) + (hShown ? m_hBar->ScrollExtent() : 0),
                      Height(rc) + (vShown ? m_vBar->ScrollExtent() : 0)};
  int fixedTally = 0, flexible = 0, estimated = 0, neededHeight = 0;
  for (int i = 0; i < m_items.Count(); ++i) {
    auto* child = static_cast<CControlUI*>(m_items[i]);
    if (!child->IsVisible() || child->IsFloating()) continue;
    RECT pad = child->GetPadding();
    ++estimated;
    // A child with fixed width 0 is flexible without being measured, and only its fixed height
    // counts toward neededHeight.
    SIZE sz = {0, child->GetFixedHeight()};
    if (child->GetFixedWidth() == 0) {
      ++flexible;
    } else {
      sz = child->MeasureDesiredSize(LimitToChild(SIZE{avail.cx, avail.cy - pad.top - pad.bottom}, child));
      if (sz.cx == 0) ++flexible;
      else sz.cx = ClampSize(sz.cx, child->GetMinWidth(), child->GetMaxWidth());
    }
    fixedTally += sz.cx + pad.left + pad.right;
    sz.cy = ClampSize(std::max<LONG>(sz.cy, 0), child->GetMinHeight(), child->GetMaxHeight());
    neededHeight = std::max<int>(neededHeight, sz.cy + pad.top + pad.bottom);
  }
  if (estimated > 1) fixedTally += (estimated - 1) * ChildGap();
  const int share = flexible ? std::max<int>(0, (avail.cx - fixedTally) / flexible) : 0;

  int x = rc.left - (hShown ? m_hBar->ScrollOffset() : 0);
  int remaining = avail.cx, remainingFixed = fixedTally, seen = 0, flexSeen = 0, neededWidth = 0;
  for (int i = 0; i < m_items.Count(); ++i) {
    auto* child = static_cast<CControlUI*>(m_items[i]);
    if (!child->IsVisible()) continue;
    if (child->IsFloating()) {
      PlaceFloatingChild(i);
      continue;
    }
    RECT pad = child->GetPadding();
    remaining -= pad.left;
    SIZE room = LimitToChild(SIZE{remaining, avail.cy - pad.top - pad.bottom}, child);
    remainingFixed -= pad.left + pad.right;
    if (seen++ > 0) remainingFixed -= ChildGap();
    SIZE sz = {0, 0};
    // Unlike the vertical layout, measuring happens only for children with a fixed width.
    if (child->GetFixedWidth() != 0) sz = child->MeasureDesiredSize(room);
    int w;
    if (child->GetFixedWidth() != 0 && sz.cx != 0) {
      w = ClampSize(sz.cx, child->GetMinWidth(), child->GetMaxWidth());
      remainingFixed -= w;
    } else {
      // The last flexible child absorbs the rounding, as in the vertical layout.
      w = (++flexSeen == flexible) ? std::max(0, remaining - static_cast<int>(pad.right) - remainingFixed) : share;
      w = ClampSize(w, child->GetMinWidth(), child->GetMaxWidth());
    }
    int h = child->GetMaxHeight();
    if (h == 0) h = avail.cy - pad.top - pad.bottom;
    h = std::max(child->GetMinHeight(), std::min<int>(std::max(h, 0), room.cy));
    const int left = x + pad.left;
    RECT placed;
    // With m_childVAlign 4 the child is centred vertically, with 8 it sits against the bottom, and
    // any other value aligns it to the top.
    if (m_childVAlign == 4) {
      int c = (rc.top + rc.bottom) / 2 + (vShown ? m_vBar->ScrollExtent() / 2 - m_vBar->ScrollOffset() : 0);
      placed = RECT{left, c - h / 2, left + w, c + h - h / 2};
    } else if (m_childVAlign == 8) {
      int e = rc.bottom + (vShown ? m_vBar->ScrollExtent() - m_vBar->ScrollOffset() : 0);
      placed = RECT{left, e - pad.bottom - h, left + w, e - pad.bottom};
    } else {
      int top = rc.top - (vShown ? m_vBar->ScrollOffset() : 0) + pad.top;
      placed = RECT{left, top, left + w, top + h};
    }
    child->SetPos(placed, false);
    x += w + ChildGap() + pad.left + pad.right;
    neededWidth += w + pad.left + pad.right;
    remaining -= w + ChildGap() + pad.right;
  }
  if (estimated > 1) neededWidth += (estimated - 1) * ChildGap();
  UpdateScrollBars(rc, neededWidth, neededHeight);
}

// ---------------------------------------------------------------- tab

void* CTabLayoutUI::CastToInterface(const wchar_t* name) {
  return wcscmp(name, L"TabLayout") == 0 ? this : CContainerUI::CastToInterface(name);
}

void CTabLayoutUI::SetPos(RECT rect, bool invalidate) {
  CControlUI::SetPos(rect, invalidate);
  // The content rect is m_item inset by ContentInset; no scroll offsets apply.
  RECT rc = {m_item.left + ContentInset().left, m_item.top + ContentInset().top, m_item.right - ContentInset().right,
             m_item.bottom - ContentInset().bottom};
  for (int i = 0; i < m_items.Count(); ++i) {
    auto* child = static_cast<CControlUI*>(m_items[i]);
    // Visible floating children are placed whatever the selection. Among the rest only the
    // selected child is moved; others keep their old position.
    if (child->IsFloating()) {
      if (child->IsVisible()) PlaceFloatingChild(i);
      continue;
    }
    if (i != m_selected) continue;
    RECT pad = child->GetPadding();
    RECT room = {rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
    SIZE sz = child->MeasureDesiredSize(SIZE{Width(room), Height(room)});
    // A zero desired extent fills the padded room. The result is clamped and anchored at the
    // room's top-left.
    int w = sz.cx ? sz.cx : std::max(0, Width(room));
    int h = sz.cy ? sz.cy : std::max(0, Height(room));
    w = ClampSize(w, child->GetMinWidth(), child->GetMaxWidth());
    h = ClampSize(h, child->GetMinHeight(), child->GetMaxHeight());
    child->SetPos(RECT{room.left, room.top, room.left + w, room.top + h}, false);
  }
}

void CTabLayoutUI::ApplyAttribute(const wchar_t* name, const wchar_t* value) {
  // An index outside the current children makes SelectItem return false and change nothing. The
  // attribute still reaches the container.
  if (wcscmp(name, L"selectedid") == 0) SelectItem(_wtoi(value), true);
  CContainerUI::ApplyAttribute(name, value);
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, m_items.Count()); }

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  // The child's own wish counts, not what an invisible tab layout imposes on it while being added.
  const bool wanted = control && control->IsVisible();
  if (!CContainerUI::AddAt(control, index)) return false;
  // The first visible child added while nothing is selected becomes the selection and stays
  // visible. Every other child is hidden. Inserting at or before the selection shifts it: selected
  // 2, insert at 1 gives 3.
  if (m_selected < 0 && wanted) {
    m_selected = index;
    return true;
  }
  if (m_selected >= 0 && index <= m_selected) ++m_selected;
  control->SetVisible(false);
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* control, bool doNotDestroy) {
  int index = m_items.IndexOf(control);
  if (index < 0 || !CContainerUI::Remove(control, doNotDestroy)) return false;
  // Removing the selected child falls back to the first remaining one and shows it. Removing an
  // earlier child shifts the index down.
  if (index == m_selected) {
    m_selected = m_items.IsBlank() ? -1 : 0;
    if (m_selected == 0) ItemAt(0)->SetVisible(true);
    RequestParentRelayout();
  } else if (index < m_selected) {
    --m_selected;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  // Reset before removal so m_selected never names a removed child.
  m_selected = -1;
  CContainerUI::RemoveAll();
  RequestParentRelayout();
}

// Shows and focuses only the chosen child and hides the rest. It relays out the parent, raises a
// reorder event, moves tab focus and, if asked, sends "tabselect" with the new and previous index
// (previous may be -1). Reselecting the current index returns true and does nothing.
bool CTabLayoutUI::SelectItem(int index, bool notify) {
  if (index < 0 || index >= m_items.Count()) return false;
  if (index == m_selected) return true;
  int previous = m_selected;
  m_selected = index;
  for (int i = 0; i < m_items.Count(); ++i) {
    auto* child = static_cast<CControlUI*>(m_items[i]);
    if (i == index) {
      child->SetVisible(true);
      child->SetFocus();
    } else {
      child->SetVisible(false);
    }
  }
  RequestParentRelayout();
  RaiseAccessibleWindowEvent(m_manager, EVENT_OBJECT_REORDER);
  if (m_manager) {
    m_manager->MoveTabFocus(true);
    if (notify) m_manager->SendNotification(this, L"tabselect", index, previous);
  }
  return true;
}

}  // namespace SkinUI
