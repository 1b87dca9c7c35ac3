/*
 * Implements the base container: children sit in m_items in paint order, SetPos places them over
 * the client area, PaintContent paints them inside nested clip regions, FindControl searches them
 * and two optional owned bars scroll them. Layout and scrolling feed each other: SetPos shifts and
 * stretches the child area by each shown bar's offset and extent, while UpdateScrollBars, given
 * the size the content needs, shows, hides or resizes the bars and calls Relayout to place the
 * children again. m_scrollProcessing is true during such a nested pass so that it cannot undo the
 * bar just shown. Children are deleted only when m_autoDestroy is set, either at once or through
 * the window manager.
 */
#include "ui/controls/ContainerUI.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "ui/controls/ScrollBarUI.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

namespace {
// Only the exact lowercase text "true" counts; "TRUE" or "1" read as false.
bool IsTrue(const wchar_t* value) { return wcscmp(value, L"true") == 0; }
// True when the rectangles share some area; rectangles that only touch along an edge give an empty
// intersection and do not meet.
bool Meets(const RECT& a, const RECT& b) {
  RECT overlap;
  return ::IntersectRect(&overlap, &a, &b) != FALSE;
}

// A clip to a rectangle intersected into the device context's current clip, released on every exit.
// The outer clip can be restored for a while (floating children paint outside the client area).
class CClipScope {
 public:
  // GetClipBox gives the bounding rectangle of the current clip, so the outer region restored
  // later is that rectangle.
  CClipScope(HDC dc, const RECT& rect) : m_dc(dc) {
    RECT box;
    ::GetClipBox(dc, &box);
    m_outer = ::CreateRectRgnIndirect(&box);
    m_own = ::CreateRectRgnIndirect(&rect);
    ::ExtSelectClipRgn(dc, m_own, RGN_AND);
  }
  // The device context keeps its own copy of a selected clip region, so both handles can be
  // deleted right after the outer one is reselected.
  ~CClipScope() {
    ::SelectClipRgn(m_dc, m_outer);
    ::DeleteObject(m_outer);
    ::DeleteObject(m_own);
  }
  // A copy would delete the same two region handles twice.
  CClipScope(const CClipScope&) = delete;
  CClipScope& operator=(const CClipScope&) = delete;
  HRGN Outer() const { return m_outer; }
  void UseOuter() { ::SelectClipRgn(m_dc, m_outer); }
  // Starts again from the outer region rather than the current clip, so it also works after
  // UseOuter.
  void UseOwn() {
    ::SelectClipRgn(m_dc, m_outer);
    ::ExtSelectClipRgn(m_dc, m_own, RGN_AND);
  }

 private:
  HDC m_dc;
  HRGN m_outer;
  HRGN m_own;
};
}  // namespace

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  // Done first so the manager cannot call PostPaint on a container that is being destroyed.
  if (m_manager) m_manager->RemoveOverlayPainter(this);
  m_delayedDestroy = false;
  // No relayout requests from a container that is going away: the children just go.
  CPtrArrayUI items(m_items);
  // The list is emptied before any child is deleted, so m_items never holds a pointer to a deleted
  // child.
  m_items.Clear();
  if (m_autoDestroy) {
    // Deleted directly rather than through DisposeChild, so no deletion is deferred here.
    for (int i = 0; i < items.Count(); ++i) static_cast<CControlUI*>(items[i])->DeleteSelf();
  }
  // The bars are always owned by the container and are destroyed whatever m_autoDestroy says.
  DestroyBar(m_vBar);
  DestroyBar(m_hBar);
}

void* CContainerUI::CastToInterface(const wchar_t* name) {
  // Returns the IContainerUI base pointer, which under multiple inheritance can differ from this;
  // the caller must cast the result back to IContainerUI*, not CContainerUI*.
  if (wcscmp(name, L"IContainer") == 0) return static_cast<IContainerUI*>(this);
  if (wcscmp(name, L"Container") == 0) return this;
  return CControlUI::CastToInterface(name);
}

// ---------------------------------------------------------------- children

CControlUI* CContainerUI::ItemAt(int index) const {
  // Out-of-range indexes give nullptr, which RemoveAt relies on.
  if (index < 0 || index >= m_items.Count()) return nullptr;
  return static_cast<CControlUI*>(m_items[index]);
}

int CContainerUI::IndexOfItem(CControlUI* control) const { return m_items.IndexOf(control); }

bool CContainerUI::MoveItem(CControlUI* control, int index) {
  int current = m_items.IndexOf(control);
  if (current < 0) return false;
  // Checked before the child is taken out, so a bad index can never lose it.
  if (index < 0 || index >= m_items.Count()) return false;
  RequestRelayout();
  m_items.RemoveRange(current, 1);
  if (!m_items.InsertBefore(index, control)) {
    // A failed insertion puts the child back at its old index.
    m_items.InsertBefore(current, control);
    return false;
  }
  return true;
}

bool CContainerUI::MoveItems(CControlUI* first, int count, int newIndex) {
  // newIndex counts positions in the list after the run is removed. Example: A B C D E,
  // MoveItems(B, 2, 3) takes out B C, leaving A D E, and inserts them at 3 and 4, giving A D E B
  // C.
  if (!first || count < 0 || newIndex < 0) return false;
  int current = m_items.IndexOf(first);
  if (current < 0) return false;
  // Moving to the same place succeeds without a relayout.
  if (newIndex == current) return true;
  // Both ends of the run must fit in the list; a count of 0 passes and only requests a relayout.
  if (count + current > m_items.Count() || count + newIndex > m_items.Count()) return false;
  CPtrArrayUI run;
  for (int i = 0; i < count; ++i) run.Push(m_items[current + i]);
  m_items.RemoveRange(current, count);
  for (int i = 0; i < count; ++i) m_items.InsertBefore(newIndex + i, run[i]);
  RequestRelayout();
  return true;
}

// The qualified call skips any derived AddAt override, so Add always appends through this class's
// logic.
bool CContainerUI::Add(CControlUI* control) { return CContainerUI::AddAt(control, m_items.Count()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
  // index may equal Count to append; a null child or any other index is rejected before the child
  // is touched.
  if (!control || index < 0 || index > m_items.Count()) return false;
  // A detached container only records itself as the parent: the child keeps whatever manager it
  // has until the container's own subtree is attached.
  if (m_manager) m_manager->AdoptControls(control, this);
  else control->BindToManager(control->OwnerManager(), this, false);
  // A hidden container passes its hidden state on to the new child instead of asking for a layout.
  if (IsVisible()) RequestRelayout();
  else control->SetInheritedVisible(false);
  return m_items.InsertBefore(index, control);
}

void CContainerUI::DisposeChild(CControlUI* child) {
  // Deferral needs a manager; without one the child is deleted at once even when deferral is on.
  if (m_delayedDestroy && m_manager) m_manager->DeleteLater(child);
  else child->DeleteSelf();
}

// With doNotDestroy, or when the container does not own its items, the child is only unlinked and
// stays alive.
bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy) {
  int index = m_items.IndexOf(control);
  if (index < 0) return false;
  RequestRelayout();
  m_items.RemoveRange(index, 1);
  if (!doNotDestroy && m_autoDestroy) DisposeChild(control);
  return true;
}

bool CContainerUI::RemoveAt(int index, bool doNotDestroy) {
  CControlUI* control = ItemAt(index);
  return control ? Remove(control, doNotDestroy) : false;
}

void CContainerUI::RemoveAll() {
  // Same copy-then-clear order as the destructor, but here deletion goes through DisposeChild, so
  // deferral applies.
  CPtrArrayUI items(m_items);
  m_items.Clear();
  if (m_autoDestroy) {
    for (int i = 0; i < items.Count(); ++i) DisposeChild(static_cast<CControlUI*>(items[i]));
  }
  RequestRelayout();
}

int CContainerUI::FindSelectableItem(int index, bool forward) const {
  int count = m_items.Count();
  if (count == 0) return -1;
  // An index past either end is clamped, so 9 in a five-item list starts at 4.
  index = std::max(0, std::min(index, count - 1));
  auto selectable = [this](int i) {
    auto* child = static_cast<CControlUI*>(m_items[i]);
    // Only children that expose IListItem and are visible and enabled can be picked.
    return child->CastToInterface(L"IListItem") && child->IsVisible() && child->IsEnabled();
  };
  if (forward) {
    for (int i = index; i < count; ++i)
      if (selectable(i)) return i;
    // A forward search never wraps round to the start.
    return -1;
  }
  for (int i = index; i >= 0; --i)
    if (selectable(i)) return i;
  // A failed backward search turns into a forward search from 0. Example: five items with only
  // index 3 selectable, FindSelectableItem(1, false) checks 1 and 0, then returns 3.
  return FindSelectableItem(0, true);
}

// ---------------------------------------------------------------- state

void CContainerUI::BindToManager(CWindowManagerUI* manager, CControlUI* parent, bool init) {
  // Children and both bars are bound with this container as their parent before the container
  // binds itself.
  for (int i = 0; i < m_items.Count(); ++i) static_cast<CControlUI*>(m_items[i])->BindToManager(manager, this, init);
  if (m_vBar) m_vBar->BindToManager(manager, this, init);
  if (m_hBar) m_hBar->BindToManager(manager, this, init);
  CControlUI::BindToManager(manager, parent, init);
}

void CContainerUI::SetVisible(bool visible) {
  if (m_visible == visible) return;
  CControlUI::SetVisible(visible);
  // Children receive this container's IsVisible() result, not the argument.
  for (int i = 0; i < m_items.Count(); ++i) static_cast<CControlUI*>(m_items[i])->SetInheritedVisible(IsVisible());
}

void CContainerUI::SetInheritedVisible(bool visible) {
  CControlUI::SetInheritedVisible(visible);
  for (int i = 0; i < m_items.Count(); ++i) static_cast<CControlUI*>(m_items[i])->SetInheritedVisible(IsVisible());
}

void CContainerUI::SetAcceptsMouse(bool on) {
  // Only the bars follow this setting; children are governed by m_mouseChildEnabled in
  // FindControl.
  if (m_vBar) m_vBar->SetAcceptsMouse(on);
  if (m_hBar) m_hBar->SetAcceptsMouse(on);
  CControlUI::SetAcceptsMouse(on);
}

void CContainerUI::SetContentInset(RECT rect) {
  m_inset = rect;
  RequestRelayout();
}
void CContainerUI::SetChildGap(int padding) {
  // A negative gap is stored as 0.
  m_childPadding = std::max(padding, 0);
  RequestRelayout();
}
void CContainerUI::SetChildHorizontalAlign(UINT align) {
  m_childAlign = align;
  RequestRelayout();
}
void CContainerUI::SetChildVerticalAlign(UINT align) {
  m_childVAlign = align;
  RequestRelayout();
}

void CContainerUI::ApplyAttribute(const wchar_t* name, const wchar_t* value) {
  CUIString n(name);
  if (n == L"inset") {
    // v starts zeroed, so entries the parser leaves unset stay 0; "4,2,4,2" gives left 4, top 2,
    // right 4, bottom 2.
    long v[4] = {};
    ParseNumberList(value, v, 4);
    SetContentInset(RECT{v[0], v[1], v[2], v[3]});
  } else if (n == L"mousechild") {
    SetChildrenAcceptMouse(IsTrue(value));
  } else if (n == L"vscrollbar") {
    // Passes whether the horizontal bar exists now, so that bar is kept as it is.
    EnableScrollBars(IsTrue(value), m_hBar != nullptr);
  } else if (n == L"vscrollbarstyle") {
    // Applies only to an existing bar, so "vscrollbar" must be applied before "vscrollbarstyle".
    if (m_vBar) m_vBar->ApplyAttributeText(value);
  } else if (n == L"hscrollbar") {
    EnableScrollBars(m_vBar != nullptr, IsTrue(value));
  } else if (n == L"hscrollbarstyle") {
    if (m_hBar) m_hBar->ApplyAttributeText(value);
  } else if (n == L"childpadding") {
    SetChildGap(_wtoi(value));
  } else if (n == L"childalign") {
    // n is reused to hold the value; an unknown keyword leaves the alignment unchanged.
    if (n = value; n == L"left") SetChildHorizontalAlign(0);
    else if (n == L"center") SetChildHorizontalAlign(1);
    else if (n == L"right") SetChildHorizontalAlign(2);
  } else if (n == L"childvalign") {
    if (n = value; n == L"top") SetChildVerticalAlign(0);
    else if (n == L"vcenter") SetChildVerticalAlign(4);
    else if (n == L"bottom") SetChildVerticalAlign(8);
  } else {
    CControlUI::ApplyAttribute(name, value);
  }
}

// ---------------------------------------------------------------- placement

bool CContainerUI::IsBarShown(const CScrollBarUI* bar) const { return bar && bar->IsVisible(); }
// Keyboard and wheel scrolling need a bar that is both shown and enabled.
bool CContainerUI::IsBarActive(const CScrollBarUI* bar) const { return IsBarShown(bar) && bar->IsEnabled(); }

RECT CContainerUI::ContentPos() const { return ClientRect(); }

// Example: item 0,0,200,100 with an inset of 5 on every side and a shown vertical bar 10 wide
// gives 5,5,185,95.
RECT CContainerUI::ClientRect() const {
  RECT rc = {m_item.left + ContentInset().left, m_item.top + ContentInset().top, m_item.right - ContentInset().right,
             m_item.bottom - ContentInset().bottom};
  if (IsBarShown(m_vBar)) rc.right -= m_vBar->GetFixedWidth();
  if (IsBarShown(m_hBar)) rc.bottom -= m_hBar->GetFixedHeight();
  return rc;
}

void CContainerUI::SetPos(RECT rect, bool invalidate) {
  CControlUI::SetPos(rect, invalidate);
  // With m_items.IsBlank() true only the container's own rectangle is updated.
  if (m_items.IsBlank()) return;
  RECT rc = {m_item.left + ContentInset().left, m_item.top + ContentInset().top, m_item.right - ContentInset().right,
             m_item.bottom - ContentInset().bottom};
  if (IsBarShown(m_vBar)) {
    // Example: item 0,0,200,100 without inset, vertical bar 10 wide at offset 30 with extent 120:
    // the child area becomes 0,-30,190,190, so children are 220 tall and start 30 above the
    // visible top.
    rc.top -= m_vBar->ScrollOffset();
    rc.bottom -= m_vBar->ScrollOffset();
    rc.bottom += m_vBar->ScrollExtent();
    rc.right -= m_vBar->GetFixedWidth();
  }
  if (IsBarShown(m_hBar)) {
    rc.left -= m_hBar->ScrollOffset();
    rc.right -= m_hBar->ScrollOffset();
    rc.right += m_hBar->ScrollExtent();
    rc.bottom -= m_hBar->GetFixedHeight();
  }
  PlaceChildrenIn(rc);
}

void CContainerUI::PlaceChildrenIn(const RECT& area) {
  for (int i = 0; i < m_items.Count(); ++i) {
    auto* child = static_cast<CControlUI*>(m_items[i]);
    if (!child->IsVisible()) continue;
    if (child->IsFloating()) {
      PlaceFloatingChild(i);
      continue;
    }
    // Every child is placed at the area's top-left, so children stack. ClampSize example: width
    // 300 with min 50 and max 200 gives 200; with max 40 and min 50 it gives 50.
    int w = ClampSize(area.right - area.left, child->GetMinWidth(), child->GetMaxWidth());
    int h = ClampSize(area.bottom - area.top, child->GetMinHeight(), child->GetMaxHeight());
    child->SetPos(RECT{area.left, area.top, area.left + w, area.top + h}, false);
  }
}

void CContainerUI::PlaceFloatingChild(int index) {
  CControlUI* child = ItemAt(index);
  if (!child || !child->IsVisible() || !child->IsFloating()) return;
  int w = m_item.right - m_item.left, h = m_item.bottom - m_item.top;
  const double* f = child->FloatAnchors();
  SIZE xy = child->FloatOffset();
  // Anchors scale the container's size and the offset and fixed size are added. Example: size
  // 200x100, anchors 0.5,0,0.5,0, offset 10,5, fixed 40x20 give 110,5,150,25. Only the size is
  // used, not m_item's origin.
  RECT rc = {static_cast<LONG>(w * f[0]) + xy.cx, static_cast<LONG>(h * f[1]) + xy.cy,
             static_cast<LONG>(w * f[2]) + xy.cx + child->GetFixedWidth(),
             static_cast<LONG>(h * f[3]) + xy.cy + child->GetFixedHeight()};
  child->SetPos(rc, false);
}

void CContainerUI::Move(SIZE offset, bool invalidate) {
  // Bars and children are moved without invalidating, so only the container's own Move decides on
  // repainting; hidden children are left for the next SetPos.
  CControlUI::Move(offset, invalidate);
  if (IsBarShown(m_vBar)) m_vBar->Move(offset, false);
  if (IsBarShown(m_hBar)) m_hBar->Move(offset, false);
  for (int i = 0; i < m_items.Count(); ++i) {
    auto* child = static_cast<CControlUI*>(m_items[i]);
    if (child->IsVisible()) child->Move(offset, false);
  }
}

// ---------------------------------------------------------------- scrolling

void CContainerUI::CreateBar(CScrollBarUI*& bar, bool horizontal) {
  bar = new CScrollBarUI();
  // A new bar starts with no scroll range; the manager's class defaults are applied only when the
  // container is attached.
  bar->SetScrollExtent(0);
  if (horizontal) bar->SetHorizontal(true);
  bar->SetOwner(this);
  if (!m_manager) {
    bar->BindToManager(nullptr, this, false);
    return;
  }
  bar->BindToManager(m_manager, this, false);
  const wchar_t* defaults = m_manager->ClassDefaults(horizontal ? L"HScrollBar" : L"VScrollBar");
  if (defaults) bar->ApplyAttributeText(defaults);
}

void CContainerUI::DestroyBar(CScrollBarUI*& bar) {
  if (!bar) return;
  CScrollBarUI* doomed = bar;
  // The member is cleared before DeleteSelf, so nothing reached during the deletion sees a pointer
  // to the dying bar.
  bar = nullptr;
  doomed->DeleteSelf();
}

void CContainerUI::EnableScrollBars(bool vertical, bool horizontal) {
  // Creates or destroys only on a change, but always requests a relayout.
  if (vertical && !m_vBar) CreateBar(m_vBar, false);
  else if (!vertical && m_vBar) DestroyBar(m_vBar);
  if (horizontal && !m_hBar) CreateBar(m_hBar, true);
  else if (!horizontal && m_hBar) DestroyBar(m_hBar);
  RequestRelayout();
}

SIZE CContainerUI::ScrollOffset() const {
  // A hidden bar reports 0 whatever offset it still holds.
  return SIZE{IsBarShown(m_hBar) ? m_hBar->ScrollOffset() : 0, IsBarShown(m_vBar) ? m_vBar->ScrollOffset() : 0};
}

SIZE CContainerUI::ScrollExtent() const {
  return SIZE{IsBarShown(m_hBar) ? m_hBar->ScrollExtent() : 0, IsBarShown(m_vBar) ? m_vBar->ScrollExtent() : 0};
}

void CContainerUI::SetScrollOffset(SIZE offset) {
  SIZE old = ScrollOffset();
  if (IsBarShown(m_vBar)) m_vBar->SetScrollOffset(offset.cy, true);
  if (IsBarShown(m_hBar)) m_hBar->SetScrollOffset(offset.cx, true);
  // The offsets are read back after setting them, so children move only by the change the bars
  // accepted; a hidden bar ignores its part of the request.
  SIZE now = ScrollOffset();
  int dx = now.cx - old.cx, dy = now.cy - old.cy;
  if (dx == 0 && dy == 0) return;
  for (int i = 0; i < m_items.Count(); ++i) {
    auto* child = static_cast<CControlUI*>(m_items[i]);
    // Example: vertical offset going from 0 to 30 moves each non-floating visible child up by 30;
    // floating children stay put.
    if (child->IsVisible() && !child->IsFloating()) child->Move(SIZE{-dx, -dy}, false);
  }
  Invalidate();
}

void CContainerUI::ScrollLineUp() {
  int step = 8;
  // Attached containers step by the base font height plus 8, e.g. 16 + 8 = 24; a bar ScrollUnit
  // above 1 overrides both defaults.
  if (m_manager) step = m_manager->BaseFontRecord()->metrics.tmHeight + 8;
  if (m_vBar && m_vBar->ScrollUnit() > 1) step = m_vBar->ScrollUnit();
  SIZE at = ScrollOffset();
  SetScrollOffset(SIZE{at.cx, at.cy - step});
}

void CContainerUI::ScrollLineDown() {
  int step = 8;
  if (m_manager) step = m_manager->BaseFontRecord()->metrics.tmHeight + 8;
  if (m_vBar && m_vBar->ScrollUnit() > 1) step = m_vBar->ScrollUnit();
  SIZE at = ScrollOffset();
  SetScrollOffset(SIZE{at.cx, at.cy + step});
}

void CContainerUI::ScrollPageUp() {
  SIZE at = ScrollOffset();
  // A page is the height inside the vertical insets and above a shown horizontal bar: 300 - 10 -
  // 10 - 12 = 268.
  int page = GetHeight() - ContentInset().top - ContentInset().bottom - (IsBarShown(m_hBar) ? m_hBar->GetFixedHeight() : 0);
  SetScrollOffset(SIZE{at.cx, at.cy - page});
}

void CContainerUI::ScrollPageDown() {
  SIZE at = ScrollOffset();
  int page = GetHeight() - ContentInset().top - ContentInset().bottom - (IsBarShown(m_hBar) ? m_hBar->GetFixedHeight() : 0);
  SetScrollOffset(SIZE{at.cx, at.cy + page});
}

void CContainerUI::ScrollToTop() { SetScrollOffset(SIZE{ScrollOffset().cx, 0}); }

void CContainerUI::ScrollToBottom() {
  // The range is only right after the next layout, which runs before the paint: served in PostPaint.
  if (m_manager) {
    // The flag and the overlay registration are both undone in PostPaint.
    m_scrollToBottomPending = true;
    m_manager->AddOverlayPainter(this);
  } else {
    SetScrollOffset(SIZE{ScrollOffset().cx, ScrollExtent().cy});
  }
}

void CContainerUI::ScrollLineLeft() {
  // Horizontal steps have no font-based default: 8, or the bar's ScrollUnit when above 1.
  int step = (m_hBar && m_hBar->ScrollUnit() > 1) ? m_hBar->ScrollUnit() : 8;
  SIZE at = ScrollOffset();
  SetScrollOffset(SIZE{at.cx - step, at.cy});
}

void CContainerUI::ScrollLineRight() {
  int step = (m_hBar && m_hBar->ScrollUnit() > 1) ? m_hBar->ScrollUnit() : 8;
  SIZE at = ScrollOffset();
  SetScrollOffset(SIZE{at.cx + step, at.cy});
}

void CContainerUI::ScrollPageLeft() {
  SIZE at = ScrollOffset();
  int page = GetWidth() - ContentInset().left - ContentInset().right - (IsBarShown(m_vBar) ? m_vBar->GetFixedWidth() : 0);
  SetScrollOffset(SIZE{at.cx - page, at.cy});
}

void CContainerUI::ScrollPageRight() {
  SIZE at = ScrollOffset();
  int page = GetWidth() - ContentInset().left - ContentInset().right - (IsBarShown(m_vBar) ? m_vBar->GetFixedWidth() : 0);
  SetScrollOffset(SIZE{at.cx + page, at.cy});
}

void CContainerUI::ScrollToLeft() { SetScrollOffset(SIZE{0, ScrollOffset().cy}); }
// The extent is the largest offset, so scrolling to it reaches the right end.
void CContainerUI::ScrollToRight() { SetScrollOffset(SIZE{ScrollExtent().cx, ScrollOffset().cy}); }

// Passes SetPos the same kind of rectangle it got last time.
void CContainerUI::Relayout(bool invalidate) { SetPos(m_float ? PosInParent() : m_item, invalidate); }

void CContainerUI::PlaceBar(CScrollBarUI* bar, const RECT& rect) { bar->SetPos(rect, false); }

void CContainerUI::UpdateScrollBars(RECT rect, int cxRequired, int cyRequired) {
  // rect is the child area and the required sizes are the content size; with neither bar nothing
  // happens.
  if (m_hBar && !m_vBar) UpdateHorizontalOnly(rect, cxRequired);
  else if (m_vBar && !m_hBar) UpdateVerticalOnly(rect, cyRequired);
  else if (m_vBar && m_hBar) UpdateBothBars(rect, cxRequired, cyRequired);
}

void CContainerUI::UpdateHorizontalOnly(RECT rc, int cxRequired) {
  // Example: 200 wide with content 260 wide gives an excess of 60.
  int excess = cxRequired - (rc.right - rc.left);
  if (excess > 0 && !m_hBar->IsVisible()) {
    m_hBar->SetVisible(true);
    m_hBar->SetScrollExtent(excess);
    m_hBar->SetScrollOffset(0);
    // While the nested relayout runs with the bar now taking room, a pass that finds no excess
    // keeps the bar instead of hiding it, so it does not flip back and forth.
    m_scrollProcessing = true;
    Relayout(true);
    m_scrollProcessing = false;
    return;
  }
  if (!m_hBar->IsVisible()) return;
  // Content that fits hides the bar, clears its range and lays out again with the freed strip.
  if (excess <= 0 && !m_scrollProcessing) {
    m_hBar->SetVisible(false);
    m_hBar->SetScrollOffset(0);
    m_hBar->SetScrollExtent(0);
    Relayout(true);
    return;
  }
  // SetPos already raised rc.bottom by the bar height, so the bar fills the strip just below the
  // child area.
  PlaceBar(m_hBar, RECT{rc.left, rc.bottom, rc.right, rc.bottom + m_hBar->GetFixedHeight()});
  if (m_hBar->ScrollExtent() == excess) return;
  int old = m_hBar->ScrollOffset();
  m_hBar->SetScrollExtent(std::abs(excess));
  // A range that comes out as 0 hides the bar and resets its offset.
  if (m_hBar->ScrollExtent() == 0) {
    m_hBar->SetVisible(false);
    m_hBar->SetScrollOffset(0);
  }
  // Children were placed with the old offset, so they are placed again only when the offset came
  // out lower, e.g. offset 90 with the range falling to 50.
  if (m_hBar->ScrollOffset() < old) Relayout(false);
}

void CContainerUI::UpdateVerticalOnly(RECT rc, int cyRequired) {
  int excess = cyRequired - (rc.bottom - rc.top);
  if (excess > 0 && !m_vBar->IsVisible()) {
    m_vBar->SetVisible(true);
    m_vBar->SetScrollExtent(excess);
    m_vBar->SetScrollOffset(0);
    m_scrollProcessing = true;
    Relayout(true);
    m_scrollProcessing = false;
    return;
  }
  if (!m_vBar->IsVisible()) return;
  if (excess <= 0 && !m_scrollProcessing) {
    m_vBar->SetVisible(false);
    m_vBar->SetScrollOffset(0);
    m_vBar->SetScrollExtent(0);
    Relayout(true);
    return;
  }
  PlaceBar(m_vBar, RECT{rc.right, rc.top, rc.right + m_vBar->GetFixedWidth(), rc.bottom});
  if (m_vBar->ScrollExtent() == excess) return;
  int old = m_vBar->ScrollOffset();
  m_vBar->SetScrollExtent(std::abs(excess));
  if (m_vBar->ScrollExtent() == 0) {
    m_vBar->SetVisible(false);
    m_vBar->SetScrollOffset(0);
  }
  if (m_vBar->ScrollOffset() < old) Relayout(false);
}

void CContainerUI::UpdateBothBars(RECT rc, int cxRequired, int cyRequired) {
  // hChanged records any change to the horizontal bar so one relayout at the end can account for
  // it.
  bool hChanged = false;
  const int hHeight = m_hBar->GetFixedHeight(), vWidth = m_vBar->GetFixedWidth();
  auto placeHorizontal = [&]() {
    PlaceBar(m_hBar, RECT{rc.left, rc.bottom, rc.right, rc.bottom + hHeight});
  };
  // Horizontal is decided first because showing it shortens the height the vertical test uses.
  // Example: 200x100 area, 12-high bar, content 260x90: the horizontal bar shows, height drops to
  // 88 and the vertical excess becomes 2.
  if (cxRequired > rc.right - rc.left) {
    if (!m_hBar->IsVisible()) {
      m_hBar->SetVisible(true);
      m_hBar->SetScrollOffset(0);
      rc.bottom -= hHeight;
      hChanged = true;
    }
    placeHorizontal();
    // The extent is the content width less the width available.
    if (m_hBar->ScrollExtent() != cxRequired - (rc.right - rc.left)) {
      m_hBar->SetScrollExtent(cxRequired - (rc.right - rc.left));
      hChanged = true;
    }
  } else if (m_hBar->IsVisible()) {
    m_hBar->SetVisible(false);
    // Hiding the bar gives its height back to the vertical test.
    rc.bottom += hHeight;
    hChanged = true;
  }
  int excess = cyRequired - (rc.bottom - rc.top);
  if (excess > 0 && !m_vBar->IsVisible()) {
    m_vBar->SetVisible(true);
    m_vBar->SetScrollExtent(excess);
    m_vBar->SetScrollOffset(0);
    // The new vertical bar narrows the area, so the horizontal range is measured again, e.g. 260 -
    // 190 = 70.
    rc.right -= vWidth;
    if (m_hBar->IsVisible()) {
      placeHorizontal();
      m_hBar->SetScrollExtent(cxRequired - (rc.right - rc.left));
    }
    m_scrollProcessing = true;
    Relayout(true);
    m_scrollProcessing = false;
    return;
  }
  if (!m_vBar->IsVisible()) {
    // Neither bar needs the vertical space, so layout runs again only if the horizontal bar
    // changed.
    if (hChanged) Relayout(true);
    return;
  }
  if (excess <= 0 && !m_scrollProcessing) {
    m_vBar->SetVisible(false);
    m_vBar->SetScrollOffset(0);
    m_vBar->SetScrollExtent(0);
    // Hiding the vertical bar widens the area, so a shown horizontal bar gets a smaller range.
    rc.right += vWidth;
    if (m_hBar->IsVisible()) {
      placeHorizontal();
      m_hBar->SetScrollExtent(cxRequired - (rc.right - rc.left));
    }
    Relayout(true);
    return;
  }
  PlaceBar(m_vBar, RECT{rc.right, rc.top, rc.right + vWidth, rc.bottom});
  // Relayout without invalidating when the horizontal bar changed or the vertical offset dropped.
  bool relayout = hChanged;
  if (m_vBar->ScrollExtent() != excess) {
    int old = m_vBar->ScrollOffset();
    m_vBar->SetScrollExtent(std::abs(excess));
    if (m_vBar->ScrollExtent() == 0) {
      m_vBar->SetVisible(false);
      m_vBar->SetScrollOffset(0);
    }
    relayout = relayout || m_vBar->ScrollOffset() < old;
  }
  if (relayout) Relayout(false);
}

// ---------------------------------------------------------------- input

void CContainerUI::HandleEvent(TEventMsg& event) {
  // While the container ignores the mouse, event types strictly between 8 and 19 go to the parent,
  // or to the base handler at the root.
  if (!m_mouseEnabled && event.type > 8 && event.type < 19) {
    if (m_parent) m_parent->HandleEvent(event);
    else CControlUI::HandleEvent(event);
    return;
  }
  switch (event.type) {
    // Focus changes only record state; the base handler does not see them.
    case kEventSetFocus:
      m_focused = true;
      return;
    case kEventKillFocus:
      m_focused = false;
      return;
    case kEventKeyDown:
      // Keys are ignored while keyboard input or the control is disabled and fall through to the
      // base handler.
      if (!m_keyboardEnabled || !m_enabled) break;
      // The vertical bar takes precedence; with only a horizontal bar active the same keys scroll
      // sideways, Up and Down becoming left and right.
      if (IsBarActive(m_vBar)) {
        switch (event.key) {
          case VK_PRIOR: ScrollPageUp(); return;
          case VK_NEXT: ScrollPageDown(); return;
          case VK_END: ScrollToBottom(); return;
          case VK_HOME: ScrollToTop(); return;
          case VK_UP: ScrollLineUp(); return;
          case VK_DOWN: ScrollLineDown(); return;
          default: break;
        }
      } else if (IsBarActive(m_hBar)) {
        switch (event.key) {
          case VK_PRIOR: ScrollPageLeft(); return;
          case VK_NEXT: ScrollPageRight(); return;
          case VK_END: ScrollToRight(); return;
          case VK_HOME: ScrollToLeft(); return;
          case VK_UP: ScrollLineLeft(); return;
          case VK_DOWN: ScrollLineRight(); return;
          default: break;
        }
      }
      break;
    case kEventScrollWheel: {
      // A low word of 1 counts as downward.
      bool down = LOWORD(event.wParam) == 1;
      bool overHorizontal = IsBarActive(m_hBar) && ::PtInRect(&m_hBar->GetPos(), event.mousePoint);
      // The wheel scrolls sideways over the horizontal bar, or when that is the only active bar.
      if (overHorizontal || (!IsBarActive(m_vBar) && IsBarActive(m_hBar))) {
        down ? ScrollLineRight() : ScrollLineLeft();
        return;
      }
      if (IsBarActive(m_vBar)) {
        down ? ScrollLineDown() : ScrollLineUp();
        return;
      }
      break;
    }
    default:
      break;
  }
  CControlUI::HandleEvent(event);
}

// ---------------------------------------------------------------- search

CControlUI* CContainerUI::FindControl(FindPredicate predicate, void* data, UINT flags) {
  // For hit tests data must point to a POINT.
  const bool hit = (flags & kFindHitTest) != 0;
  if ((flags & kFindVisible) && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) && !IsEnabled()) return nullptr;
  if (hit && !::PtInRect(&m_item, *static_cast<POINT*>(data))) return nullptr;
  // A match on the container itself ends the whole search with nullptr, so its subtree is skipped.
  if ((flags & kFindUpdateTest) && predicate(this, data)) return nullptr;
  // In hit tests a container that ignores the mouse cannot itself be the result, though its
  // children can.
  auto tryMe = [&]() -> CControlUI* { return (hit && !m_mouseEnabled) ? nullptr : predicate(this, data); };
  CControlUI* result = nullptr;
  if (flags & kFindMeFirst) result = tryMe();
  // Order: the container when asked first, m_cover, the bars, then the children, then the
  // container last.
  if (!result && m_cover && (!hit || m_mouseChildEnabled)) result = m_cover->FindControl(predicate, data, flags);
  if (!result && m_vBar && (!hit || m_mouseEnabled)) result = m_vBar->FindControl(predicate, data, flags);
  if (!result && m_hBar && (!hit || m_mouseEnabled)) result = m_hBar->FindControl(predicate, data, flags);
  if (result) return result;
  if (!hit || m_mouseChildEnabled) {
    RECT client = ClientRect();
    int count = m_items.Count();
    for (int n = 0; n < count; ++n) {
      // kFindTopFirst walks from the last child painted back to the first.
      int i = (flags & kFindTopFirst) ? count - 1 - n : n;
      auto* child = static_cast<CControlUI*>(m_items[i]);
      CControlUI* found = child->FindControl(predicate, data, flags);
      if (!found) continue;
      // A non-floating child found by a hit test also needs the point inside the client area, so
      // points over the inset or a bar do not reach children scrolled beneath them.
      if (!hit || found->IsFloating() || ::PtInRect(&client, *static_cast<POINT*>(data))) return found;
    }
  }
  if (!(flags & kFindMeFirst) && (!hit || m_mouseEnabled)) result = predicate(this, data);
  return result;
}

// ---------------------------------------------------------------- painting

bool CContainerUI::PaintContent(HDC dc, const RECT& paint, CControlUI* stopControl) {
  RECT area;
  // Returning true lets the caller go on painting when this container is outside the paint area.
  if (!::IntersectRect(&area, &paint, &m_item)) return true;
  CClipScope clip(dc, area);
  // The base content is painted inside the clip to the container, before the children.
  CControlUI::PaintContent(dc, paint, stopControl);
  if (!m_items.IsBlank()) {
    RECT client = ClientRect(), inner;
    if (::IntersectRect(&inner, &paint, &client)) {
      CClipScope innerClip(dc, inner);
      for (int i = 0; i < m_items.Count(); ++i) {
        auto* child = static_cast<CControlUI*>(m_items[i]);
        // Reaching stopControl returns false before it is painted, and the false propagates to
        // stop the caller too.
        if (child == stopControl) return false;
        if (!child->IsVisible() || !Meets(paint, child->GetPos())) continue;
        if (child->IsFloating()) {
          if (!Meets(m_item, child->GetPos())) continue;
          // Floating children may lie over the inset or bar strips, so the clip is widened for
          // them and narrowed again afterwards.
          innerClip.UseOuter();
          bool go = child->Paint(dc, paint, stopControl);
          innerClip.UseOwn();
          if (!go) return false;
        } else if (Meets(client, child->GetPos())) {
          if (!child->Paint(dc, paint, stopControl)) return false;
        }
      }
    } else {
      // The paint area misses the client area, so only floating children inside the item rectangle
      // can need painting.
      for (int i = 0; i < m_items.Count(); ++i) {
        auto* child = static_cast<CControlUI*>(m_items[i]);
        if (child == stopControl) return false;
        if (!child->IsVisible() || !child->IsFloating() || !Meets(m_item, child->GetPos())) continue;
        if (!Meets(paint, child->GetPos())) continue;
        if (!child->Paint(dc, paint, stopControl)) return false;
      }
    }
  }
  // Bars are painted after the children so they stay on top; a bar can also be the stopControl.
  for (CScrollBarUI* bar : {m_vBar, m_hBar}) {
    if (!bar) continue;
    if (bar == stopControl) return false;
    if (bar->IsVisible() && Meets(paint, bar->GetPos()) && !bar->Paint(dc, paint, stopControl)) return false;
  }
  return true;
}

void CContainerUI::PostPaint(HDC dc, const RECT& paint) {
  if (m_scrollToBottomPending) {
    // The flag is cleared first so the scroll runs once per request; the overlay registration is
    // removed afterwards.
    m_scrollToBottomPending = false;
    SetScrollOffset(SIZE{ScrollOffset().cx, ScrollExtent().cy});
    if (m_manager) m_manager->RemoveOverlayPainter(this);
  }
  CControlUI::PostPaint(dc, paint);
}

}  // namespace SkinUI
