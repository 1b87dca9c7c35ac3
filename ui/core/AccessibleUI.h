// Screen reader support for the drawn controls: each window answers WM_GETOBJECT (OBJID_CLIENT) with
// an MSAA IAccessible object whose children are the window's controls, and controls report focus,
// state, value and page changes as WinEvents.
//
// What a control is to a screen reader comes from its class and three optional skin attributes:
// "accname" (a name for a control without a text of its own, such as an image button), "accnamefrom"
// (the name of another control whose text names this one, such as a check box's label) and "accrole"
// ("link", "pushbutton", "statictext", "graphic", or "none" to leave the control out). The window
// attribute "accrole" = "dialog" makes the window itself a dialog.
//
// oleacc.dll is loaded from the system folder on the first request, never at start-up.
#pragma once

#include <windows.h>

#include "ui/core/UIDefines.h"

namespace SkinUI {

class CControlUI;
class CWindowManagerUI;
struct TAccessibleLink;

// Ids of the multi-language strings (CWindowManagerUI::SetLanguageText) that give the default
// actions their words; English words stand in where none is set.
enum AccessibleActionText : int {
  kAccActionPress = 90001,
  kAccActionCheck = 90002,
  kAccActionUncheck = 90003,
  kAccActionJump = 90004,
  kAccActionOpen = 90005,
  kAccActionClose = 90006,
  kAccActionSelect = 90007,
};

// One per window manager, among its window filters: answers WM_GETOBJECT and carries out default
// actions that a screen reader asked for, on the window's own thread. Objects handed out stay valid
// COM objects after the window is gone; they then answer CO_E_OBJNOTCONNECTED.
class CAccessibleHostUI : public IMessageFilterUI {
 public:
  explicit CAccessibleHostUI(CWindowManagerUI& manager);
  ~CAccessibleHostUI();
  CAccessibleHostUI(const CAccessibleHostUI&) = delete;
  CAccessibleHostUI& operator=(const CAccessibleHostUI&) = delete;

  LRESULT FilterMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  TAccessibleLink* m_link;
};

// Replaces the name a screen reader hears for a control (the "accname" attribute).
void SetAccessibleName(CControlUI* control, const wchar_t* name);

// Tells listening screen readers that something changed on a control (EVENT_OBJECT_FOCUS,
// EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_NAMECHANGE, ...), or on the
// window's content as a whole (EVENT_OBJECT_REORDER when a page changes). Nothing for a control that
// is not attached to a window or that screen readers do not see.
void RaiseAccessibleEvent(CControlUI* control, DWORD event);
void RaiseAccessibleWindowEvent(CWindowManagerUI* manager, DWORD event);

}  // namespace SkinUI
