/*
 * Builds the Tab order from a single walk of the control tree, and draws the focus ring. Walk
 * lists visible, enabled controls in visit order, each with its parsed "taborder" value. TabStops
 * and NextTabStop keep only the tab stops and sort them by order value, then tree index.
 * NextTabStop still records the place of a current control that is not a tab stop, then
 * binary-searches the sorted stops for its neighbour. PaintFocusRing reads the manager's focus and
 * cue state on every paint.
 */
#include "ui/core/FocusNavigation.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "ui/controls/AttributeValues.h"
#include "ui/controls/ControlUI.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

namespace {

constexpr int kRingGap = 2;    // between the control and the ring
constexpr int kRingWidth = 2;  // thick enough to read at a glance on the dark panels
constexpr int kRingCorner = 8;

struct TStop {
  CControlUI* control;
  int order;
  int treeIndex;
  // Tree indexes are unique, so no two stops compare equal; upper_bound and lower_bound in
  // NextTabStop depend on this to step exactly past or before the current control.
  bool operator<(const TStop& other) const {
    return order != other.order ? order < other.order : treeIndex < other.treeIndex;
  }
};

int TabOrderOf(const CControlUI* control) {
  const wchar_t* value = control->ExtraAttribute(L"taborder");
  if (!value) return 0;
  wchar_t* end = nullptr;
  const long order = std::wcstol(value, &end, 10);
  // Only a whole-string decimal counts: "3" gives 3, while "3x", an empty value or a number
  // outside int range gives 0.
  if (end == value || *end != 0 || order < INT_MIN || order > INT_MAX) return 0;
  return static_cast<int>(order);
}

// FindControl callback: returning null keeps the search going, so every matching control is
// appended.
CControlUI* CollectInTreeOrder(CControlUI* control, void* data) {
  static_cast<std::vector<CControlUI*>*>(data)->push_back(control);
  return nullptr;
}

// Every visible, enabled control with its place in the walk; tab stops are marked by their traits.
std::vector<TStop> Walk(CControlUI* root) {
  std::vector<CControlUI*> controls;
  // The flags limit the walk to visible, enabled controls; a control's index in this list becomes
  // its tree index.
  if (root) root->FindControl(CollectInTreeOrder, &controls, kFindVisible | kFindEnabled | kFindMeFirst);
  std::vector<TStop> all;
  all.reserve(controls.size());
  for (size_t i = 0; i < controls.size(); ++i)
    all.push_back(TStop{controls[i], TabOrderOf(controls[i]), static_cast<int>(i)});
  return all;
}

// A control without area is nowhere on screen, such as the items of a closed drop-down list.
bool IsTabStop(const CControlUI* control) {
  return (control->ControlTraits() & kFlagTabStop) != 0 && !::IsRectEmpty(&control->GetPos());
}

}  // namespace

std::vector<CControlUI*> TabStops(CControlUI* root) {
  std::vector<TStop> stops = Walk(root);
  stops.erase(std::remove_if(stops.begin(), stops.end(), [](const TStop& s) { return !IsTabStop(s.control); }),
              stops.end());
  std::stable_sort(stops.begin(), stops.end());
  std::vector<CControlUI*> result;
  result.reserve(stops.size());
  for (const TStop& stop : stops) result.push_back(stop.control);
  return result;
}

CControlUI* NextTabStop(CControlUI* root, CControlUI* current, bool forward) {
  const std::vector<TStop> all = Walk(root);
  std::vector<TStop> stops;
  const TStop* place = nullptr;
  for (const TStop& entry : all) {
    // The current control is matched before the tab-stop test, so a clicked label still gets a
    // place; `place` points into `all`, which outlives the loop.
    if (entry.control == current) place = &entry;
    if (IsTabStop(entry.control)) stops.push_back(entry);
  }
  if (stops.empty()) return nullptr;
  std::stable_sort(stops.begin(), stops.end());
  if (!place) return forward ? stops.front().control : stops.back().control;
  if (forward) {
    auto next = std::upper_bound(stops.begin(), stops.end(), *place);
    // Example: stops (0, tree 2), (0, tree 5), (1, tree 1). From tree 5, forward gives tree 1;
    // from tree 1, it wraps to tree 2.
    return next != stops.end() ? next->control : stops.front().control;
  }
  auto first = std::lower_bound(stops.begin(), stops.end(), *place);
  // lower_bound finds the first stop not before `current`, and the stop ahead of it precedes; at
  // the front, it wraps to the last stop.
  return first != stops.begin() ? std::prev(first)->control : stops.back().control;
}

bool IsNavigationKey(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_TAB:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
      return true;
    default:
      return false;
  }
}

RECT FocusRingBounds(const CControlUI* control) {
  RECT ring = control->GetPos();
  ::InflateRect(&ring, kRingGap + kRingWidth, kRingGap + kRingWidth);
  return ring;
}

void PaintFocusRing(CWindowManagerUI& manager, HDC dc, const RECT& paint) {
  if (!manager.AreFocusCuesShown()) return;
  CControlUI* focus = manager.FocusedControl();
  if (!focus || !focus->IsVisible() || ::IsRectEmpty(&focus->GetPos())) return;
  const RECT ring = FocusRingBounds(focus);
  RECT overlap;
  // Nothing is drawn when the ring lies outside the area being painted.
  if (!::IntersectRect(&overlap, &ring, &paint)) return;
  const wchar_t* skinColor = manager.CustomWindowAttribute(L"focusringcolor");
  DWORD color = skinColor ? attr::OpaqueIfNoAlpha(attr::Color(skinColor)) : 0;
  // A colour of 0, as when the attribute is absent, falls back to the system highlight.
  if (color == 0) {
    const COLORREF system = ::GetSysColor(COLOR_HIGHLIGHT);
    // COLORREF keeps red in its low byte; this rebuilds it as opaque 0xAARRGGBB, so red 0x00,
    // green 0x78, blue 0xD7 becomes 0xFF0078D7.
    color = 0xFF000000 | (GetRValue(system) << 16) | (GetGValue(system) << 8) | GetBValue(system);
  }
  CRenderer::DrawRoundRect(dc, ring, kRingWidth, kRingCorner, kRingCorner, color);
}

}  // namespace SkinUI
