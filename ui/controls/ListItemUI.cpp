/*
 * Implements one text row of a list. It finds its owner through the IListOwner interface, reports
 * selection to it and forwards unhandled events to it. Input sets the hot and selected flags and
 * raises "itemclick" and "itemactivate" notifications. MeasureDesiredSize caches a text estimate
 * and redoes it after the text, the DPI or, for multi-line styles, the available size changes.
 * Painting draws background, text and border from the owner's shared item style.
 */
#include "ui/controls/ListItemUI.h"

#include <cwchar>

#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

void* CListLabelElementUI::CastToInterface(const wchar_t* name) {
  if (wcscmp(name, L"ListLabelElement") == 0 || wcscmp(name, L"ListElement") == 0) return this;
  // The cast adjusts the pointer to the IListItemUI base, which differs from this.
  if (wcscmp(name, L"IListItem") == 0) return static_cast<IListItemUI*>(this);
  return CControlUI::CastToInterface(name);
}

void CListLabelElementUI::SetOwner(CControlUI* owner) {
  // An owner that does not expose IListOwner is dropped, and m_ownerControl is cleared with it so
  // both pointers stay consistent.
  m_owner = owner ? static_cast<IListOwnerUI*>(owner->CastToInterface(L"IListOwner")) : nullptr;
  m_ownerControl = m_owner ? owner : nullptr;
}

CWindowManagerUI* CListLabelElementUI::FontSource() const {
  CWindowManagerUI* manager = m_ownerControl ? m_ownerControl->OwnerManager() : nullptr;
  return manager ? manager : m_manager;
}

void CListLabelElementUI::SetText(const wchar_t* text) {
  CControlUI::SetText(text);
  // New text invalidates the cached size estimate.
  m_estimateNeeded = true;
}

void CListLabelElementUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  // A disabled item never keeps the hot flag, so it cannot paint hot colours.
  if (!IsEnabled()) m_hot = false;
}

bool CListLabelElementUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_manager) m_manager->SendNotification(this, L"itemactivate");
  return true;
}

// Disabled items refuse; setting the same value returns true silently. Only selecting reaches the
// owner's SelectItem, with takeFocus false; deselecting just repaints.
bool CListLabelElementUI::Select(bool select, bool notify) {
  if (!IsEnabled()) return false;
  if (select == m_selected) return true;
  m_selected = select;
  if (select && m_owner) m_owner->SelectItem(m_index, false, notify);
  Invalidate();
  return true;
}

void CListLabelElementUI::HandleEvent(TEventMsg& event) {
  // When m_mouseEnabled is off, events in this type range go to the owner instead of the item.
  bool mouseEvent = event.type > 8 && event.type < 19;
  if (!m_mouseEnabled && mouseEvent) {
    if (m_owner) m_owner->HandleEvent(event);
    else CControlUI::HandleEvent(event);
    return;
  }
  switch (event.type) {
    case kEventButtonDown:
    case kEventRButtonDown:
      if (IsEnabled()) {
        // "itemclick" is sent before selection changes.
        if (m_manager) m_manager->SendNotification(this, L"itemclick");
        Select(true, true);
        Invalidate();
      }
      return;
    case kEventDoubleClick:
      if (IsEnabled()) Activate();
      return;
    case kEventKeyDown:
      if (IsEnabled() && event.key == VK_RETURN) {
        Activate();
        return;
      }
      break;
    case kEventMouseEnter:
      if (IsEnabled() && !m_hot) {
        m_hot = true;
        Invalidate();
      }
      return;
    case kEventMouseLeave:
      // A leave reported while the pointer is still inside m_item registers a leave watcher and
      // keeps the hot look; only a real exit clears it.
      if (::PtInRect(&m_item, event.mousePoint)) {
        if (m_manager) m_manager->AddLeaveWatcher(this);
        return;
      }
      if (m_hot) {
        m_hot = false;
        Invalidate();
      }
      if (m_manager) m_manager->RemoveLeaveWatcher(this);
      return;
    case kEventButtonUp:
    case kEventMouseMove:
    case kEventSetCursor:
    // These events are swallowed and never reach the owner.
    case kEventTimer:
      return;
    default:
      break;
  }
  // Everything else, including keys other than Return, goes to the owner when there is one.
  if (m_owner) m_owner->HandleEvent(event);
  else CControlUI::HandleEvent(event);
}

SIZE CListLabelElementUI::MeasureDesiredSize(SIZE available) {
  TListItemStyle* style = m_owner ? m_owner->ItemStyle() : nullptr;
  const SIZE fixed = Scaled(m_fixedSize);
  const int itemHeight = style ? Scaled(style->itemHeight) : 0;
  // Fixed size in both dimensions wins outright. A fixed width pairs with the style's item height.
  // Without style or manager the fixed size is returned, which may be zero.
  if (fixed.cx > 0 && fixed.cy > 0) return fixed;
  if (fixed.cx > 0 && itemHeight > 0) return SIZE{fixed.cx, itemHeight};
  if (!style || !m_manager) return fixed;
  bool singleLine = (style->textStyle & DT_SINGLELINE) != 0;
  // A single-line estimate does not depend on the available size, so only multi-line styles
  // re-measure when it changes.
  if (!singleLine && (available.cx != m_lastAvailable.cx || available.cy != m_lastAvailable.cy)) m_estimateNeeded = true;
  if (m_manager->Dpi().Dpi() != m_estimateDpi) {
    m_estimateNeeded = true;
    m_estimateDpi = m_manager->Dpi().Dpi();
  }
  if (!m_estimateNeeded) return m_estimate;
  m_estimateNeeded = false;
  m_lastAvailable = available;
  const RECT pad = Scaled(style->textPadding);
  CWindowManagerUI* fonts = FontSource();
  TFontInfo* font = fonts->FontRecordById(style->font);
  if (!font) font = fonts->BaseFontRecord();
  // Row height is the style's item height if set, else font height plus a scaled margin of 8 plus
  // vertical padding.
  LONG h = itemHeight > 0 ? itemHeight : font->metrics.tmHeight + Scaled(8) + pad.top + pad.bottom;
  // Single-line text is measured in a very wide rect so it never wraps; multi-line text wraps at
  // the available width less padding.
  RECT rc = {0, 0, singleLine ? 9999 : available.cx - pad.left - pad.right, 9999};
  // Horizontal alignment bits are dropped so DT_CALCRECT measures from the left edge.
  UINT measure = (style->textStyle & ~(DT_CENTER | DT_RIGHT)) | DT_CALCRECT;
  if (HDC dc = m_manager->PaintDC()) {
    if (style->showHtml) {
      int links = 0;
      CRenderer::DrawFormattedText(dc, fonts, rc, m_text, 0, nullptr, nullptr, links, measure);
    } else {
      CRenderer::DrawPlainText(dc, fonts, rc, m_text, 0, style->font, measure);
    }
  } else {
    // Without a paint DC the text extent counts as zero.
    rc.right = rc.bottom = 0;
  }
  // Single-line gives text width plus padding by h. Multi-line takes the full available width, and
  // its height comes from the text, not h.
  if (singleLine) m_estimate = SIZE{rc.right - rc.left + pad.left + pad.right, h};
  else m_estimate = SIZE{available.cx, rc.bottom - rc.top + pad.top + pad.bottom};
  if (fixed.cx > 0) m_estimate.cx = fixed.cx;
  return m_estimate;
}

void CListLabelElementUI::PaintItemBackground(HDC dc) {
  // Called only from PaintContent after it has checked m_owner.
  TListItemStyle* style = m_owner->ItemStyle();
  // Colour priority is disabled, then selected, then hot, then base; odd rows of an alternating
  // style have no base colour or base image. For images the first that draws wins: disabled,
  // selected, hot, own back image, style background.
  bool odd = style->alternateBk && (m_paintIndex % 2) == 1;
  DWORD color = odd ? 0 : style->bkColor;
  if (m_hot) color = style->hotBkColor;
  if (m_selected) color = style->selectedBkColor;
  if (!IsEnabled()) color = style->disabledBkColor;
  if (color != 0) CRenderer::FillColor(dc, m_item, HslAdjustedColor(color));
  if (!IsEnabled() && DrawImageRecord(dc, style->disabledImage)) return;
  if (m_selected && DrawImageRecord(dc, style->selectedImage)) return;
  if (m_hot && DrawImageRecord(dc, style->hotImage)) return;
  if (!m_backImage.text.IsBlank() && DrawImageRecord(dc, m_backImage)) return;
  if (!odd) DrawImageRecord(dc, style->bkImage);
}

void CListLabelElementUI::PaintItemText(HDC dc, const RECT& rect) {
  if (m_text.IsBlank() || !m_owner || !m_manager) return;
  TListItemStyle* style = m_owner->ItemStyle();
  // Text colour follows the same priority as the background.
  DWORD color = style->textColor;
  if (m_hot) color = style->hotTextColor;
  if (m_selected) color = style->selectedTextColor;
  if (!IsEnabled()) color = style->disabledTextColor;
  const RECT pad = Scaled(style->textPadding);
  RECT rc = {rect.left + pad.left, rect.top + pad.top, rect.right - pad.right, rect.bottom - pad.bottom};
  if (style->showHtml) {
    int links = 0;
    CRenderer::DrawFormattedText(dc, FontSource(), rc, m_text, color, nullptr, nullptr, links, style->textStyle);
  } else {
    CRenderer::DrawPlainText(dc, FontSource(), rc, m_text, color, style->font, style->textStyle);
  }
}

bool CListLabelElementUI::PaintContent(HDC dc, const RECT&, CControlUI*) {
  // Without an owner there is no style, so nothing is drawn.
  if (!m_owner) return true;
  PaintItemBackground(dc);
  PaintItemText(dc, m_item);
  PaintBorder(dc);
  return true;
}

}  // namespace SkinUI
