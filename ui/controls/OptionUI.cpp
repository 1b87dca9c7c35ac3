/*
 * Implements a button that stays selected, either alone or as one member of a named group kept by
 * the window manager. Selecting a grouped option deselects every other member of that group, while
 * activating an ungrouped option toggles it. Group membership follows the manager: it is joined on
 * an init bind or a rename, and left on rename or destruction. While selected, painting uses the
 * selected images and colours; the pushed state is never shown.
 */
#include "ui/controls/OptionUI.h"

#include <cwchar>

#include "ui/controls/AttributeValues.h"
#include "ui/core/AccessibleUI.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

COptionUI::COptionUI() = default;

COptionUI::~COptionUI() {
  // Leaves the group so the manager keeps no pointer to a destroyed option.
  if (m_manager && !m_group.IsBlank()) m_manager->LeaveOptionGroup(m_group, this);
}

void* COptionUI::CastToInterface(const wchar_t* name) {
  if (wcscmp(name, L"Option") == 0) return this;
  return CButtonUI::CastToInterface(name);
}

void COptionUI::SetGroupName(const wchar_t* name) {
  CUIString next(name ? name : L"");
  if (next == m_group) return;
  // The old group is left before the new one is joined, so an option is in at most one group.
  if (m_manager && !m_group.IsBlank()) m_manager->LeaveOptionGroup(m_group, this);
  m_group = next;
  if (m_manager) {
    if (!m_group.IsBlank()) m_manager->JoinOptionGroup(m_group, this);
    else m_manager->LeaveOptionGroup(m_group, this);
  }
  SetSelected(m_selected, true);
}

void COptionUI::SetSelected(bool select, bool notify) {
  if (m_selected == select) return;
  m_selected = select;
  // The state bit mirrors m_selected for the button painter.
  if (select) m_state |= kStateSelected;
  else m_state &= ~kStateSelected;
  RaiseAccessibleEvent(this, EVENT_OBJECT_STATECHANGE);
  if (m_manager) {
    if (!m_group.IsBlank()) {
      // A grouped option being deselected only repaints and sends no "selectchanged", so a group
      // change notifies only for the newly selected member.
      if (!select) {
        Invalidate();
        return;
      }
      if (CPtrArrayUI* members = m_manager->OptionGroupMembers(m_group)) {
        // Deselecting a member can run code that changes the group: walk a copy.
        CPtrArrayUI others(*members);
        for (int i = 0; i < others.Count(); ++i) {
          auto* member = static_cast<CControlUI*>(others[i]);
          auto* other = static_cast<COptionUI*>(member->CastToInterface(L"Option"));
          if (other && other != this) other->SetSelected(false, notify);
        }
      }
    }
    // If Survives reports false, the method returns without touching members.
    if (notify && !Survives([&] { m_manager->SendNotification(this, L"selectchanged"); })) return;
  }
  Invalidate();
}

bool COptionUI::Activate() {
  bool activated = false;
  // The click handler may delete the option; then it selects nothing.
  if (!Survives([&] { activated = CButtonUI::Activate(); })) return true;
  if (!activated) return false;
  // A grouped option always selects on activation; it can be cleared only by selecting another
  // member.
  if (!m_group.IsBlank()) SetSelected(true, true);
  else SetSelected(!m_selected, true);
  return true;
}

void COptionUI::BindToManager(CWindowManagerUI* manager, CControlUI* parent, bool init) {
  CControlUI::BindToManager(manager, parent, init);
  // Joins only on an init bind with a manager; SetGroupName handles joins when the group changes.
  if (init && !m_group.IsBlank() && m_manager) m_manager->JoinOptionGroup(m_group, this);
}

void COptionUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  // Disabling drops hot and pushed bits and keeps only selection.
  if (!IsEnabled()) m_state = m_selected ? static_cast<UINT>(kStateSelected) : 0u;
}

void COptionUI::SetSelectedBackColor(DWORD color) {
  m_selectedBackColor = color;
  Invalidate();
}

void COptionUI::SetSelectedTextColor(DWORD color) {
  m_selectedTextColor = color;
  Invalidate();
}

void COptionUI::ApplyAttribute(const wchar_t* name, const wchar_t* value) {
  CUIString n(name);
  if (n == L"group") SetGroupName(value);
  else if (n == L"selected") SetSelected(attr::IsTrue(value), true);
  else if (n == L"selectedimage") SetSelectedImage(value);
  else if (n == L"selectedhotimage") SetSelectedHotImage(value);
  else if (n == L"foreimage") SetOptionForeImage(value);
  else if (n == L"selectedbkcolor") SetSelectedBackColor(attr::Color(value));
  else if (n == L"selectedtextcolor") SetSelectedTextColor(attr::Color(value));
  else CButtonUI::ApplyAttribute(name, value);
}

void COptionUI::PaintStateImage(HDC dc) {
  if (m_selected) {
    // The hot selected image is tried first, then the plain selected image. If neither draws, the
    // selected back colour is used; if that is 0, painting falls through to the button path.
    bool drawn = ((m_state & kStateHot) && DrawImageRecord(dc, m_selectedHotImage)) || DrawImageRecord(dc, m_selectedImage);
    if (drawn) {
      DrawImageRecord(dc, m_optionForeImage);
      return;
    }
    if (m_selectedBackColor != 0) {
      CRenderer::FillColor(dc, m_paint, HslAdjustedColor(m_selectedBackColor));
      DrawImageRecord(dc, m_optionForeImage);
      return;
    }
  }
  // An option never shows its pushed image.
  UINT kept = m_state;
  // The pushed bit is hidden from the base painter, then restored while keeping any other bits it
  // changed.
  m_state &= ~kStatePushed;
  CButtonUI::PaintStateImage(dc);
  m_state = (m_state & ~kStatePushed) | (kept & kStatePushed);
  DrawImageRecord(dc, m_optionForeImage);
}

void COptionUI::PaintText(HDC dc) {
  if (!m_selected) {
    UINT kept = m_state;
    m_state &= ~kStatePushed;
    CButtonUI::PaintText(dc);
    m_state = (m_state & ~kStatePushed) | (kept & kStatePushed);
    return;
  }
  // A selected text colour of 0 falls back to the normal text colour.
  TakeDefaultColors();
  if (m_text.IsBlank()) return;
  DWORD normal = m_selectedTextColor != 0 ? m_selectedTextColor : m_textColor;
  DWORD color = IsEnabled() ? normal : m_disabledTextColor;
  RECT rc = TextRect();
  if (m_effects) DrawSolidEffectText(dc, rc, m_text, color, m_textStyle);
  else DrawTextThroughEngine(dc, rc, m_text, color, m_textStyle);
}

// Answers to "CheckBox" and otherwise to everything an option answers to.
void* CCheckBoxUI::CastToInterface(const wchar_t* name) {
  if (wcscmp(name, L"CheckBox") == 0) return this;
  return COptionUI::CastToInterface(name);
}

}  // namespace SkinUI
