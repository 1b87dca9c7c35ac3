// Keyboard focus for the drawn controls: the order in which Tab visits them and the ring that shows
// where the focus is once the keyboard is in use.
#pragma once

#include <windows.h>

#include <vector>

namespace SkinUI {

class CControlUI;
class CWindowManagerUI;

// The tab stops under root in the order Tab visits them: visible, enabled controls with an area on
// screen whose traits mark them a tab stop, ordered by their "taborder" skin attribute (a missing or unreadable value counts
// as 0), controls with equal values in tree order.
std::vector<CControlUI*> TabStops(CControlUI* root);

// The tab stop that follows (forward) or precedes `current` in that order, wrapping around at the
// ends. A `current` that is not a tab stop itself (a clicked label, a hidden control) is placed by
// its own order value and tree position; without a place (null, or not a visible, enabled control
// of the tree) the first or, backwards, the last tab stop. Null when there is no tab stop.
CControlUI* NextTabStop(CControlUI* root, CControlUI* current, bool forward);

// Keys that move the focus or the choice within a control; pressing one shows the focus ring.
bool IsNavigationKey(WPARAM virtualKey);

// Where the ring of a control is drawn: a little outside its rectangle, so that it never hides the
// control's own art.
RECT FocusRingBounds(const CControlUI* control);

// Draws the ring around the manager's focused control when the manager shows focus cues. The colour
// is the window attribute "focusringcolor" of the skin, else the system's highlight colour.
void PaintFocusRing(CWindowManagerUI& manager, HDC dc, const RECT& paint);

}  // namespace SkinUI
