/*
 * Implements the base control. It keeps a rectangle, size limits, float anchors, colours, a border
 * and a background image. It turns markup attributes into setter calls and paints itself by
 * optionally clipping to rounded corners, then drawing background colour, image, state image, text
 * and border. Setters that change layout call RequestParentRelayout, and setters that change
 * appearance call Invalidate, which asks the window manager to redraw the item rectangle clipped
 * to visible ancestors. A control may own one cover control that is deleted, bound, positioned,
 * moved, searched and painted along with it, with the cover painted over the content. Lengths are
 * stored as skin lengths and scaled through the manager when read back; SetPos and SetBackImage
 * convert device lengths back with Unscaled.
 */
#include "ui/controls/ControlUI.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "ui/core/AccessibleUI.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

namespace {
// Only the exact lowercase text "true" counts, so "TRUE" or "1" read as false.
bool IsTrue(const wchar_t* value) { return wcscmp(value, L"true") == 0; }

// The array is zeroed first so that any entry ParseNumberList does not write reads as 0, giving
// left, top, right, bottom in that order.
RECT ReadRect(const wchar_t* value) {
  long v[4] = {};
  ParseNumberList(value, v, 4);
  return RECT{v[0], v[1], v[2], v[3]};
}

// Colours in attributes: blanks (1..32) skipped unless `keepBlanks`, one '#' skipped, hexadecimal.
DWORD ReadColor(const wchar_t* value, bool keepBlanks = false) {
  // Border colours pass keepBlanks as true, so their leading blanks reach ParseColorText
  // unskipped.
  if (!keepBlanks) {
    while (*value >= 1 && *value <= 32) ++value;
  }
  return ParseColorText(value);
}
}  // namespace

// The extra-attribute map starts with the same default bucket count that ClearExtraAttributes
// rebuilds it with.
CControlUI::CControlUI() : m_extraAttributes(CStringMapUI::kDefaultBuckets) {}

// Removes the control from the manager's leave watchers before deleting it, so a watcher added by
// TrackHotBit does not outlive the control. Covers are destroyed through this method rather than
// by a plain delete.
void CControlUI::DeleteSelf() {
  if (m_manager) m_manager->RemoveLeaveWatcher(this);
  delete this;
}

// m_cover is cleared before the cover is deleted, so nothing reached during that deletion sees the
// old pointer. Destroy listeners run while m_manager is still set and before the manager forgets
// the control.
CControlUI::~CControlUI() {
  if (m_cover) {
    CControlUI* cover = m_cover;
    m_cover = nullptr;
    cover->DeleteSelf();
  }
  ClearExtraAttributes();
  if (DestroyListeners.HasDelegates()) DestroyListeners(this);
  if (m_manager) m_manager->ForgetControl(this);
}

// An equal name returns early, so the manager's name lookup is updated only on a real change.
void CControlUI::SetName(const wchar_t* name) {
  if (m_name == name) return;
  m_name = name;
  if (m_manager) m_manager->ChangeControlName(this, name);
}

// Returns this only for the exact name "Control"; subclasses such as CEditUI test their own name
// first and then fall back here.
void* CControlUI::CastToInterface(const wchar_t* name) { return wcscmp(name, L"Control") == 0 ? this : nullptr; }

// Activation requires both own and inherited visibility and the enabled state.
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

// The cover is bound first, with this control as its parent. Init runs only when init is set and
// there is a parent, so a control bound without a parent is not initialised here.
void CControlUI::BindToManager(CWindowManagerUI* manager, CControlUI* parent, bool init) {
  if (m_cover) m_cover->BindToManager(manager, this, init);
  m_manager = manager;
  m_parent = parent;
  if (init && m_parent) Init();
}

// Passing the current cover does nothing, and passing null deletes the old cover and leaves none.
// A new cover is laid out with a visible owner; under a hidden owner it is marked as inheriting
// hidden so it does not show.
void CControlUI::SetCoverControl(CControlUI* control) {
  if (control == m_cover) return;
  if (m_cover) m_cover->DeleteSelf();
  m_cover = control;
  if (!m_cover) return;
  // During the build the control may not have a manager yet; the cover is adopted with it later.
  if (m_manager) m_manager->AdoptControls(m_cover, this);
  else m_cover->BindToManager(nullptr, this, false);
  if (IsVisible()) RequestRelayout();
  else m_cover->SetInheritedVisible(false);
}

// Only a changed text triggers a repaint; no relayout is requested even if the text's size
// changes.
void CControlUI::SetText(const wchar_t* text) {
  if (m_text == text) return;
  m_text = text;
  Invalidate();
}

// Converts the window-relative item rectangle to parent coordinates. For example, item
// (110,60,150,80) in a parent at (100,50,…) gives (10,10,50,30). Without a parent the result is an
// empty rectangle at 0.
RECT CControlUI::PosInParent() const {
  if (!m_parent) return RECT{0, 0, 0, 0};
  RECT rc = m_item;
  RECT parent = m_parent->GetPos();
  ::OffsetRect(&rc, -parent.left, -parent.top);
  return rc;
}

// Walks from the parent up to the root, narrowing rect by each ancestor's rectangle. It stops with
// false at the first hidden ancestor or empty intersection, which lets callers skip redrawing
// controls that cannot be seen.
bool CControlUI::ClipToAncestors(RECT& rect) const {
  for (CControlUI* p = m_parent; p; p = p->GetParent()) {
    if (!p->IsVisible()) return false;
    RECT clipped;
    if (!::IntersectRect(&clipped, &rect, &p->GetPos())) return false;
    rect = clipped;
  }
  return !::IsRectEmpty(&rect);
}

void CControlUI::SetPos(RECT rc, bool invalidate) {
  // An inverted rectangle is flattened, not swapped; for example, right 10 with left 20 becomes
  // right 20, giving zero width.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  // The old place is kept as the dirty area so that both the old and the new places are redrawn;
  // with no old place, the new one stands in.
  RECT dirty = ::IsRectEmpty(&m_item) ? rc : m_item;
  // A floating control receives rc relative to its parent and stores it in window coordinates. It
  // then works back the offset and fixed size that its anchors would reproduce. Example: parent
  // (100,100,300,200), rc (10,20,60,40), all anchors 0.5. The offsets are 100 and 50, xy is
  // (-90,-30), and the fixed size is (60-100+90, 40-50+30) = (50,20) before unscaling.
  if (m_float && m_parent) {
    RECT p = m_parent->GetPos();
    ::OffsetRect(&rc, p.left, p.top);
    m_item = rc;
    int w = p.right - p.left, h = p.bottom - p.top;
    int offL = static_cast<int>(w * m_floatPercent[0]), offT = static_cast<int>(h * m_floatPercent[1]);
    int offR = static_cast<int>(w * m_floatPercent[2]), offB = static_cast<int>(h * m_floatPercent[3]);
    RECT rel = {rc.left - p.left, rc.top - p.top, rc.right - p.left, rc.bottom - p.top};
    // Kept as skin lengths, as the markup gave them.
    const SIZE xy = {rel.left - offL, rel.top - offT};
    m_fixedXY = SIZE{Unscaled(xy.cx), Unscaled(xy.cy)};
    m_fixedSize = SIZE{Unscaled(rel.right - offR - xy.cx), Unscaled(rel.bottom - offB - xy.cy)};
  } else {
    m_item = rc;
  }
  // Without a manager, only the stored rectangle changes: no listeners fire, nothing is redrawn
  // and the cover is not placed.
  if (!m_manager) return;
  // m_placing blocks re-entry, so a size listener that calls SetPos again does not fire the
  // listeners a second time.
  if (!m_placing && SizeListeners.HasDelegates()) {
    m_placing = true;
    SizeListeners(this);
    m_placing = false;
  }
  // Clears the mark set by RequestRelayout, since the control now has its place.
  m_updateNeeded = false;
  if (invalidate && IsVisible()) {
    ::UnionRect(&dirty, &dirty, &m_item);
    if (ClipToAncestors(dirty)) m_manager->Redraw(dirty);
  }
  if (m_cover && m_cover->IsVisible()) {
    // A floating cover gets a rectangle relative to this control from its anchors, offset and
    // fixed size; its own SetPos then adds this control's origin.
    if (m_cover->IsFloating()) {
      int w = m_item.right - m_item.left, h = m_item.bottom - m_item.top;
      const double* f = m_cover->FloatAnchors();
      SIZE xy = m_cover->FloatOffset();
      RECT c = {static_cast<LONG>(w * f[0]) + xy.cx, static_cast<LONG>(h * f[1]) + xy.cy,
                static_cast<LONG>(w * f[2]) + xy.cx + m_cover->GetFixedWidth(),
                static_cast<LONG>(h * f[3]) + xy.cy + m_cover->GetFixedHeight()};
      m_cover->SetPos(c, false);
    } else {
      // A non-floating cover takes this control's top-left and its size clamped to the cover's own
      // limits. For example, a 200-wide control with a cover maximum of 150 gives a 150-wide
      // cover.
      int cw = rc.right - rc.left, ch = rc.bottom - rc.top;
      cw = std::max(m_cover->GetMinWidth(), std::min(cw, m_cover->GetMaxWidth()));
      ch = std::max(m_cover->GetMinHeight(), std::min(ch, m_cover->GetMaxHeight()));
      m_cover->SetPos(RECT{rc.left, rc.top, rc.left + cw, rc.top + ch}, false);
    }
  }
}

// Shifts the item without touching the float offset or fixed size and without firing size
// listeners; the cover is shifted by the same offset with no separate redraw.
void CControlUI::Move(SIZE offset, bool invalidate) {
  RECT old = m_item;
  ::OffsetRect(&m_item, offset.cx, offset.cy);
  if (invalidate && m_manager && IsVisible()) {
    RECT dirty;
    ::UnionRect(&dirty, &old, &m_item);
    if (ClipToAncestors(dirty)) m_manager->Redraw(dirty);
  }
  if (m_cover && m_cover->IsVisible()) m_cover->Move(offset, false);
}

// All four conversions leave lengths unchanged until the control is bound to a manager.
int CControlUI::Scaled(int length) const { return m_manager ? m_manager->Scale(length) : length; }
SIZE CControlUI::Scaled(SIZE size) const { return m_manager ? m_manager->Scale(size) : size; }
RECT CControlUI::Scaled(const RECT& rect) const { return m_manager ? m_manager->Scale(rect) : rect; }
int CControlUI::Unscaled(int length) const { return m_manager ? m_manager->Dpi().Unscale(length) : length; }

void CControlUI::SetPadding(RECT rect) {
  m_padding = rect;
  RequestParentRelayout();
}
void CControlUI::SetFloatOffset(SIZE size) {
  m_fixedXY = size;
  RequestParentRelayout();
}
void CControlUI::SetFloatAnchors(double l, double t, double r, double b) {
  m_floatPercent[0] = l;
  m_floatPercent[1] = t;
  m_floatPercent[2] = r;
  m_floatPercent[3] = b;
  RequestParentRelayout();
}
// A negative width or height is ignored. Zero is accepted, and SetBackImage treats a floating
// control with 0 by 0 as sized by its picture.
void CControlUI::SetFixedWidth(int cx) {
  if (cx < 0) return;
  m_fixedSize.cx = cx;
  RequestParentRelayout();
}
void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_fixedSize.cy = cy;
  RequestParentRelayout();
}
// Min and max setters ignore negative and unchanged values. A max below the min is stored, but
// GetMaxWidth and GetMaxHeight then report the min.
void CControlUI::SetMinWidth(int cx) {
  if (cx < 0 || cx == m_minSize.cx) return;
  m_minSize.cx = cx;
  RequestParentRelayout();
}
void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0 || cx == m_maxSize.cx) return;
  m_maxSize.cx = cx;
  RequestParentRelayout();
}
void CControlUI::SetMinHeight(int cy) {
  if (cy < 0 || cy == m_minSize.cy) return;
  m_minSize.cy = cy;
  RequestParentRelayout();
}
void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0 || cy == m_maxSize.cy) return;
  m_maxSize.cy = cy;
  RequestParentRelayout();
}

// Each "<n>" in the markup becomes a CR-LF line break, so "a<n>b" shows on two lines.
void CControlUI::SetToolTip(const wchar_t* text) {
  m_toolTip = text;
  m_toolTip.ReplaceAll(L"<n>", L"\r\n");
}

// Focus is cleared on any change, and the manager's focus is dropped when this control holds it
// and is being hidden. Parent relayout is requested only when effective visibility changes, so
// hiding a control that an ancestor already hides costs no layout. The cover follows the effective
// visibility.
void CControlUI::SetVisible(bool visible) {
  if (m_visible == visible) return;
  bool wasVisible = IsVisible();
  m_visible = visible;
  m_focused = false;
  if (!visible && m_manager && m_manager->FocusedControl() == this) m_manager->FocusControl(nullptr);
  if (IsVisible() != wasVisible) RequestParentRelayout();
  if (m_cover) m_cover->SetInheritedVisible(IsVisible());
}

// Unlike SetVisible, it does not return early on an unchanged value and requests no layout; it
// passes the result on down the cover chain.
void CControlUI::SetInheritedVisible(bool visible) {
  m_inheritedVisible = visible;
  if (!visible && m_manager && m_manager->FocusedControl() == this) m_manager->FocusControl(nullptr);
  if (m_cover) m_cover->SetInheritedVisible(IsVisible());
}

// Accessibility clients are told of the state change after the repaint has been requested.
void CControlUI::SetEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  m_enabled = enabled;
  Invalidate();
  RaiseAccessibleEvent(this, EVENT_OBJECT_STATECHANGE);
}

void CControlUI::SetFocus() {
  if (m_manager) m_manager->FocusControl(this, false);
}

void CControlUI::SetFloating(bool on) {
  if (m_float == on) return;
  m_float = on;
  RequestParentRelayout();
}

// The flag filters run first: a hidden or disabled control, or a hit-test point outside m_item,
// rejects both this control and its cover. For kFindHitTest, data must point to a POINT. A control
// that ignores the mouse still lets its cover be hit but is never returned itself. With
// kFindMeFirst, the predicate sees this control before the cover; otherwise the cover, which is
// painted on top, is asked first.
CControlUI* CControlUI::FindControl(FindPredicate predicate, void* data, UINT flags) {
  if ((flags & kFindVisible) && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) && !IsEnabled()) return nullptr;
  if ((flags & kFindHitTest) && !::PtInRect(&m_item, *static_cast<POINT*>(data))) return nullptr;
  if ((flags & kFindUpdateTest) && predicate(this, data)) return nullptr;
  auto tryMe = [&]() -> CControlUI* {
    if ((flags & kFindHitTest) && !m_mouseEnabled) return nullptr;
    return predicate(this, data);
  };
  CControlUI* result = nullptr;
  if (flags & kFindMeFirst) result = tryMe();
  if (!result && m_cover) result = m_cover->FindControl(predicate, data, flags);
  if (!result && !(flags & kFindMeFirst)) result = tryMe();
  return result;
}

// InitSelf runs before the init listeners, so the listeners see the subclass's setup already done.
void CControlUI::Init() {
  InitSelf();
  if (InitListeners.HasDelegates()) InitListeners(this);
}

// HandleEvent runs only when the listener list's call yields true, so a listener can stop an
// event.
void CControlUI::DispatchEvent(TEventMsg& event) {
  if (EventListeners(&event)) HandleEvent(event);
}

// Events handled here stop here. Every other event bubbles to the parent's HandleEvent, including
// a context menu on a control that does not want one.
void CControlUI::HandleEvent(TEventMsg& event) {
  switch (event.type) {
    case kEventSetCursor:
      ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
      return;
    case kEventSetFocus:
      m_focused = true;
      Invalidate();
      return;
    case kEventKillFocus:
      m_focused = false;
      Invalidate();
      return;
    case kEventTimer:
      if (m_manager) m_manager->SendNotification(this, L"timer", event.wParam, event.lParam);
      return;
    case kEventContextMenu:
      if (m_contextMenu) {
        if (m_manager) m_manager->SendNotification(this, L"menu", event.wParam, event.lParam);
        return;
      }
      break;
    default:
      break;
  }
  if (m_parent) m_parent->HandleEvent(event);
}

// Maps one markup attribute to its setter. Names it does not know are stored as extra attributes,
// so subclasses that fall back here keep unknown names as well.
void CControlUI::ApplyAttribute(const wchar_t* name, const wchar_t* value) {
  CUIString n(name);
  // "pos" lists left, top, right, bottom; for example, "10,20,110,50" sets offset (10,20), width
  // 100 and height 30.
  if (n == L"pos") {
    RECT r = ReadRect(value);
    SetFloatOffset(SIZE{r.left, r.top});
    SetFixedWidth(r.right - r.left);
    SetFixedHeight(r.bottom - r.top);
  } else if (n == L"padding") {
    SetPadding(ReadRect(value));
  } else if (n == L"bkcolor" || n == L"bkcolor1") {
    SetBackColor(ReadColor(value));
  } else if (n == L"bkcolor2") {
    SetBackColor2(ReadColor(value));
  } else if (n == L"bkcolor3") {
    SetBackColor3(ReadColor(value));
  } else if (n == L"bordercolor") {
    SetBorderColor(ReadColor(value, true));
  } else if (n == L"focusbordercolor") {
    SetFocusedBorderColor(ReadColor(value, true));
  } else if (n == L"colorhsl") {
    SetHslAdjust(IsTrue(value));
  } else if (n == L"bordersize") {
    // A comma selects per-side sizes such as "1,0,1,2"; a single number sets all four sides alike.
    if (wcschr(value, L',')) SetBorderSize(ReadRect(value));
    else SetBorderSize(_wtoi(value));
  } else if (n == L"borderstyle") {
    SetBorderLineStyle(_wtoi(value));
  } else if (n == L"borderround") {
    long v[2] = {};
    ParseNumberList(value, v, 2);
    SetCornerSize(v[0], v[1]);
  } else if (n == L"bkimage") {
    SetBackImage(value);
  } else if (n == L"width") {
    SetFixedWidth(_wtoi(value));
  } else if (n == L"height") {
    SetFixedHeight(_wtoi(value));
  } else if (n == L"minwidth") {
    SetMinWidth(_wtoi(value));
  } else if (n == L"minheight") {
    SetMinHeight(_wtoi(value));
  } else if (n == L"maxwidth") {
    SetMaxWidth(_wtoi(value));
  } else if (n == L"maxheight") {
    SetMaxHeight(_wtoi(value));
  } else if (n == L"name") {
    SetName(value);
  } else if (n == L"text") {
    SetText(value);
  } else if (n == L"tooltip") {
    SetToolTip(value);
  } else if (n == L"userdata") {
    SetUserText(value);
  } else if (n == L"tag") {
    SetUserTag(static_cast<UINT_PTR>(_wtoi(value)));
  } else if (n == L"enabled") {
    SetEnabled(IsTrue(value));
  } else if (n == L"mouse") {
    SetAcceptsMouse(IsTrue(value));
  } else if (n == L"keyboard") {
    SetAcceptsKeyboard(IsTrue(value));
  } else if (n == L"visible") {
    SetVisible(IsTrue(value));
  } else if (n == L"float") {
    // A comma means anchors: up to four numbers, with any not given staying 0. For example,
    // "0.5,0,0.5,0" anchors both horizontal edges to the parent's middle. Any comma form also
    // turns floating on.
    if (wcschr(value, L',')) {
      double f[4] = {};
      const wchar_t* p = value;
      for (int i = 0; i < 4; ++i) {
        wchar_t* end = nullptr;
        f[i] = wcstod(p, &end);
        p = end;
        if (!*p) break;
        ++p;
      }
      SetFloatAnchors(f[0], f[1], f[2], f[3]);
      SetFloating(true);
    } else {
      SetFloating(IsTrue(value));
    }
  } else if (n == L"shortcut") {
    // Only the first character is kept; an empty value gives 0.
    SetAccessKey(value[0]);
  } else if (n == L"menu") {
    SetWantsContextMenu(IsTrue(value));
  } else if (n == L"virtualwnd") {
    SetVirtualWindowName(value);
  } else {
    AddExtraAttribute(name, value);
  }
}

// Parses a list such as name="value" name2="value2", where each value runs to the next quote and
// pairs are separated by one space. Parsing stops silently at the first malformed spot and keeps
// the attributes already applied. For example, a="1",b="2" applies only a.
void CControlUI::ApplyAttributeText(const wchar_t* list) {
  const wchar_t* p = list;
  while (p && *p) {
    const wchar_t* eq = wcschr(p, L'=');
    if (!eq || eq[1] != L'"') return;
    CUIString name(p, static_cast<int>(eq - p));
    const wchar_t* valueStart = eq + 2;
    const wchar_t* close = wcschr(valueStart, L'"');
    if (!close) return;
    CUIString value(valueStart, static_cast<int>(close - valueStart));
    ApplyAttribute(name, value);
    p = close + 1;
    if (*p != L' ') return;
    ++p;
  }
}

// Returns false once stopControl is reached, so callers can stop painting there. A control outside
// the paint rectangle, or one vetoed by paint listeners, counts as done. m_paint keeps the
// intersection for the drawing helpers. The cover is painted last, over the content, with no stop
// control.
bool CControlUI::Paint(HDC dc, const RECT& paint, CControlUI* stopControl) {
  if (this == stopControl) return false;
  if (!::IntersectRect(&m_paint, &paint, &m_item)) return true;
  if (PaintListeners.HasDelegates() && !PaintListeners(this)) return true;
  if (!PaintContent(dc, paint, stopControl)) return false;
  return m_cover ? m_cover->Paint(dc, paint, nullptr) : true;
}

// With rounded corners, the clip is narrowed to the rounded item shape, widened by one pixel to
// the right and bottom and intersected with m_paint, while the layers draw. The clip is then reset
// to the clip box saved beforehand.
bool CControlUI::PaintContent(HDC dc, const RECT& paint, CControlUI* stopControl) {
  HRGN outer = nullptr, round = nullptr;
  bool rounded = m_borderRound.cx > 0 || m_borderRound.cy > 0;
  if (rounded) {
    RECT box;
    ::GetClipBox(dc, &box);
    outer = ::CreateRectRgnIndirect(&box);
    const SIZE corner = Scaled(m_borderRound);
    round = ::CreateRoundRectRgn(m_item.left, m_item.top, m_item.right + 1, m_item.bottom + 1, corner.cx, corner.cy);
    HRGN paintRegion = ::CreateRectRgnIndirect(&m_paint);
    ::CombineRgn(round, round, paintRegion, RGN_AND);
    ::DeleteObject(paintRegion);
    ::ExtSelectClipRgn(dc, round, RGN_AND);
  }
  // The call order sets the stacking: colour at the bottom, then background image, state image and
  // text, with the border on top.
  PaintBackColor(dc);
  PaintBackImage(dc);
  PaintStateImage(dc);
  PaintText(dc);
  PaintBorder(dc);
  if (rounded) {
    ::SelectClipRgn(dc, outer);
    ::DeleteObject(outer);
    ::DeleteObject(round);
  }
  return true;
}

// A zero first colour means no background. With all three colours set, the item is split at its
// vertical middle (for example, top 0 and bottom 101 split at 50), and the halves run colour 1 to
// 2 and colour 2 to 3. With two colours, one gradient spans the item. A single colour at or above
// 0xFF000000 fills only m_paint; one below it fills the whole item.
void CControlUI::PaintBackColor(HDC dc) {
  DWORD c1 = HslAdjustedColor(m_backColor[0]);
  if (m_backColor[0] == 0) return;
  DWORD c2 = HslAdjustedColor(m_backColor[1]), c3 = HslAdjustedColor(m_backColor[2]);
  if (m_backColor[1] != 0 && m_backColor[2] != 0) {
    RECT upper = m_item, lower = m_item;
    upper.bottom = lower.top = (m_item.top + m_item.bottom) / 2;
    CRenderer::FillGradient(dc, upper, c1, c2, true, 8);
    CRenderer::FillGradient(dc, lower, c2, c3, true, 8);
  } else if (m_backColor[1] != 0) {
    CRenderer::FillGradient(dc, m_item, c1, c2, true, 16);
  } else {
    CRenderer::FillColor(dc, c1 >= 0xFF000000 ? m_paint : m_item, c1);
  }
}

void CControlUI::PaintBackImage(HDC dc) {
  if (!m_backImage.text.IsBlank()) DrawImageRecord(dc, m_backImage);
}

// Nothing is drawn when no side is positive or both border colours are 0. The focused colour
// replaces the normal one only while the control is focused and that colour is set. Rounded
// corners draw one outline using the left width, and equal sides draw one rectangle. Otherwise
// each positive side is a line centred in its band: a left size of 3 at left 10 draws at x 11, and
// a right size of 3 at right 50 draws at x 48. Top and bottom lines run between the side bands.
void CControlUI::PaintBorder(HDC dc) {
  const RECT b = BorderSize();
  if (b.left <= 0 && b.top <= 0 && b.right <= 0 && b.bottom <= 0) return;
  if (m_borderColor == 0 && m_focusedBorderColor == 0) return;
  DWORD color = HslAdjustedColor((m_focused && m_focusedBorderColor != 0) ? m_focusedBorderColor : m_borderColor);
  if (m_borderRound.cx > 0 || m_borderRound.cy > 0) {
    const SIZE corner = Scaled(m_borderRound);
    CRenderer::DrawRoundRect(dc, m_item, b.left, corner.cx, corner.cy, color, m_borderStyle);
  } else if (b.top == b.left && b.right == b.left && b.bottom == b.left) {
    CRenderer::DrawRect(dc, m_item, b.left, color, m_borderStyle);
  } else {
    const RECT& r = m_item;
    if (b.left > 0) {
      LONG x = r.left + b.left / 2;
      CRenderer::DrawLine(dc, RECT{x, r.top, x, r.bottom}, b.left, color, m_borderStyle);
    }
    if (b.top > 0) {
      LONG y = r.top + b.top / 2;
      CRenderer::DrawLine(dc, RECT{r.left + b.left, y, r.right - b.right, y}, b.top, color, m_borderStyle);
    }
    if (b.right > 0) {
      LONG x = r.right - (b.right + 1) / 2;
      CRenderer::DrawLine(dc, RECT{x, r.top, x, r.bottom}, b.right, color, m_borderStyle);
    }
    if (b.bottom > 0) {
      LONG y = r.bottom - (b.bottom + 1) / 2;
      CRenderer::DrawLine(dc, RECT{r.left + b.left, y, r.right - b.right, y}, b.bottom, color, m_borderStyle);
    }
  }
}

void CControlUI::PostPaint(HDC dc, const RECT& paint) {
  if (PostPaintListeners.HasDelegates()) PostPaintListeners(this);
}

// Nothing is redrawn for a hidden control, a control clipped away by its ancestors, or a control
// without a manager.
void CControlUI::Invalidate() {
  if (!IsVisible()) return;
  RECT rc = m_item;
  if (!ClipToAncestors(rc)) return;
  if (m_manager) m_manager->Redraw(rc);
}

// Marks the control for layout and tells the manager; SetPos clears the mark. A hidden control is
// left unmarked.
void CControlUI::RequestRelayout() {
  if (!IsVisible()) return;
  m_updateNeeded = true;
  Invalidate();
  if (m_manager) m_manager->NeedUpdate();
}

// A size change affects the parent's arrangement, so the parent is marked and repainted, and a
// root marks itself. NeedUpdate is called here even when the marking step skipped a hidden
// control.
void CControlUI::RequestParentRelayout() {
  if (m_parent) {
    m_parent->RequestRelayout();
    m_parent->Invalidate();
  } else {
    RequestRelayout();
  }
  if (m_manager) m_manager->NeedUpdate();
}

// Draws within the item rectangle, limited by m_paint from the last Paint; SetBackImage calls it
// with a null DC only to load the picture.
bool CControlUI::DrawImageRecord(HDC dc, TDrawInfo& record) {
  return CRenderer::DrawImageSpec(dc, m_manager, m_item, m_paint, record);
}

// Colour and border setters repaint but request no layout; the colour setters also skip unchanged
// values.
void CControlUI::SetBackColor(DWORD color) {
  if (m_backColor[0] == color) return;
  m_backColor[0] = color;
  Invalidate();
}
void CControlUI::SetBackColor2(DWORD color) {
  if (m_backColor[1] == color) return;
  m_backColor[1] = color;
  Invalidate();
}
void CControlUI::SetBackColor3(DWORD color) {
  if (m_backColor[2] == color) return;
  m_backColor[2] = color;
  Invalidate();
}
void CControlUI::SetBorderColor(DWORD color) {
  if (m_borderColor == color) return;
  m_borderColor = color;
  Invalidate();
}
void CControlUI::SetFocusedBorderColor(DWORD color) {
  if (m_focusedBorderColor == color) return;
  m_focusedBorderColor = color;
  Invalidate();
}
void CControlUI::SetHslAdjust(bool on) {
  if (m_colorShift == on) return;
  m_colorShift = on;
  Invalidate();
}
void CControlUI::SetBorderLineStyle(int style) {
  m_borderStyle = style;
  Invalidate();
}
void CControlUI::SetBorderSize(int size) {
  m_borderSize = RECT{size, size, size, size};
  Invalidate();
}
void CControlUI::SetBorderSize(RECT rect) {
  m_borderSize = rect;
  Invalidate();
}
void CControlUI::SetCornerSize(int cx, int cy) {
  m_borderRound = SIZE{cx, cy};
  Invalidate();
}

// Returns early only when the text is unchanged and the picture is already loaded; otherwise the
// record is cleared and refilled. The picture's size is kept in skin lengths through Unscaled, so
// it matches fixed sizes set from markup.
void CControlUI::SetBackImage(const wchar_t* text) {
  if (m_backImage.text == text && m_backImage.image) return;
  m_backImage.Clear();
  m_backImage.text = text;
  // Only a floating control that takes its size from the picture needs it decoded now; any other
  // decodes it when first drawn, so that pages not yet shown cost nothing at start.
  const bool sizedByImage = m_float && m_fixedSize.cx == 0 && m_fixedSize.cy == 0;
  if (sizedByImage && DrawImageRecord(nullptr, m_backImage) && m_backImage.image) {
    m_fixedSize = SIZE{Unscaled(m_backImage.image->width), Unscaled(m_backImage.image->height)};
  }
  Invalidate();
}

// Refuses empty names or values and names already present, so the first value from the markup
// wins; SetExtraAttribute replaces instead. Each entry owns a heap CUIString.
bool CControlUI::AddExtraAttribute(const wchar_t* name, const wchar_t* value) {
  if (!name || !*name || !value || !*value) return false;
  if (m_extraAttributes.Lookup(name, false)) return false;
  return m_extraAttributes.AddNew(name, new CUIString(value));
}

// The old value is deleted and its entry erased before any new value is added, so the map never
// holds a freed string.
void CControlUI::SetExtraAttribute(const wchar_t* name, const wchar_t* value) {
  if (!name || !*name) return;
  delete static_cast<CUIString*>(m_extraAttributes.Lookup(name, false));
  m_extraAttributes.Erase(name);
  if (value && *value) m_extraAttributes.AddNew(name, new CUIString(value));
}

// Returns null when the name is absent. The pointer stays valid until the attribute is replaced or
// cleared.
const wchar_t* CControlUI::ExtraAttribute(const wchar_t* name) const {
  auto* value = static_cast<CUIString*>(m_extraAttributes.Lookup(name, false));
  return value ? value->c_str() : nullptr;
}

// Deletes each stored string, walking keys by index until KeyAt returns null, then rebuilds the
// map empty.
void CControlUI::ClearExtraAttributes() {
  for (int i = 0; const wchar_t* key = m_extraAttributes.KeyAt(i); ++i) {
    delete static_cast<CUIString*>(m_extraAttributes.Lookup(key, false));
  }
  m_extraAttributes.Rebuild(CStringMapUI::kDefaultBuckets);
}

// The nearest own or ancestor name wins; the result is an empty string when none of them sets one.
CUIString CControlUI::VirtualWindowName() const {
  if (!m_virtualWindow.IsBlank()) return m_virtualWindow;
  return m_parent ? m_parent->VirtualWindowName() : CUIString();
}

// Setting any name, even an empty one, turns virtual windows on in the manager.
void CControlUI::SetVirtualWindowName(const wchar_t* name) {
  m_virtualWindow = name;
  if (m_manager) m_manager->EnableVirtualWindows(true);
}

// Entering sets the bit only for an enabled control with the pointer inside and the bit clear, and
// it never stops the event. A real leave clears the bit of an enabled control and removes the
// leave watcher.
bool CControlUI::TrackHotBit(const TEventMsg& event, UINT& state, UINT hotBit) {
  if (event.type == kEventMouseEnter) {
    if (::PtInRect(&m_item, event.mousePoint) && IsEnabled() && !(state & hotBit)) {
      state |= hotBit;
      Invalidate();
    }
    return false;
  }
  if (event.type != kEventMouseLeave) return false;
  if (::PtInRect(&m_item, event.mousePoint)) {
    if (m_manager) m_manager->AddLeaveWatcher(this);
    return true;
  }
  if (IsEnabled() && (state & hotBit)) {
    state &= ~hotBit;
    Invalidate();
  }
  if (m_manager) m_manager->RemoveLeaveWatcher(this);
  return false;
}

}  // namespace SkinUI
