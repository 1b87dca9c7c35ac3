/*
 * Turns a label into a clickable button that keeps a small state bitmask (pushed, captured, hot,
 * focused, disabled) and draws an image and text colour for each state. HandleEvent updates the
 * bits from mouse and key events, sends "click", "menu", "mouseenter" and "mouseleave"
 * notifications through the window manager, and starts a fade timer on hover changes. OnFadeTimer
 * moves m_fadeAlpha between 0 and 255 by the fade step, and paint cross-fades the normal and hot
 * images by it. The focused and disabled bits are recomputed from the control at each paint. After
 * a notification that may delete the button, the handlers stop at once when Survives reports
 * false.
 */
#include "ui/controls/ButtonUI.h"

#include <cwchar>

#include "ui/controls/AttributeValues.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

namespace {
// Event types 9 through 18 count as mouse events here.
bool IsMouseEvent(int type) { return type > 8 && type < 19; }
}  // namespace

CButtonUI::CButtonUI() { m_textStyle = kTextCenter | kTextVCenter | kTextSingleLine; }

CButtonUI::~CButtonUI() {
  // When a caller is watching for deletion, its flag is raised so it knows the button is gone.
  if (m_deletedFlag) *m_deletedFlag = true;
}

void* CButtonUI::CastToInterface(const wchar_t* name) {
  if (wcscmp(name, L"Button") == 0) return this;
  return CLabelUI::CastToInterface(name);
}

UINT CButtonUI::ControlTraits() const {
  UINT traits = 0;
  // Only a button that accepts the keyboard is a tab stop; the cursor is set only while the button
  // is enabled.
  if (AcceptsKeyboard()) traits |= kFlagTabStop;
  if (IsEnabled()) traits |= kFlagSetCursor;
  return traits;
}

bool CButtonUI::Activate() {
  // A refused base activation sends no "click".
  if (!CControlUI::Activate()) return false;
  if (m_manager) m_manager->SendNotification(this, L"click");
  return true;
}

void CButtonUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  // Disabling clears every state bit, so a button disabled while held or hovered is not left
  // pushed, captured or hot.
  if (!IsEnabled()) m_state = 0;
}

void CButtonUI::SetImageRecord(TDrawInfo& record, const wchar_t* text) {
  // The same text with an image already loaded changes nothing and causes no repaint.
  if (record.text == text && record.image) return;
  record.Clear();
  record.text = text;
  Invalidate();
}

void CButtonUI::SetFiveStateImage(const wchar_t* text) {
  // Order matters: strip slot k goes to records[k], so the strip runs normal, pushed, hot,
  // focused, disabled from left to right.
  TDrawInfo* records[5] = {&m_normalImage, &m_pushedImage, &m_hotImage, &m_focusedImage, &m_disabledImage};
  for (TDrawInfo* record : records) {
    record->Clear();
    record->text = text;
    // Called with no DC only for its effect on the record; the width is read from
    // m_normalImage.image next.
    DrawImageRecord(nullptr, *record);
  }
  TImageInfo* image = m_normalImage.image;
  if (image) {
    // Parts of an image are named in skin lengths, as the markup would.
    const int fifth = Unscaled(image->width) / 5, height = Unscaled(image->height);
    // For example, an unscaled 500x40 strip gives slices of 100: normal {0,0,100,40}, pushed
    // {100,0,200,40}, up to disabled {400,0,500,40}.
    for (int k = 0; k < 5; ++k) records[k]->source = RECT{k * fifth, 0, (k + 1) * fifth, height};
    // A floating button with no fixed size takes the size of one slice.
    if (m_float && m_fixedSize.cx == 0 && m_fixedSize.cy == 0) m_fixedSize = SIZE{fifth, height};
  }
  Invalidate();
}

void CButtonUI::SetHotBackColor(DWORD color) {
  m_hotBackColor = color;
  Invalidate();
}
void CButtonUI::SetHotTextColor(DWORD color) {
  m_hotTextColor = color;
  Invalidate();
}
void CButtonUI::SetPushedTextColor(DWORD color) {
  m_pushedTextColor = color;
  Invalidate();
}
void CButtonUI::SetFocusedTextColor(DWORD color) {
  m_focusedTextColor = color;
  Invalidate();
}
void CButtonUI::SetFocusedBackColor(DWORD color) {
  m_focusedBackColor = color;
  Invalidate();
}

void CButtonUI::SetCursorName(const wchar_t* name) {
  m_cursor = name;
  if (!IsEnabled() || !m_manager) return;
  POINT pt;
  // The new cursor is shown at once only when the pointer is over this enabled button; otherwise
  // it applies at the next set-cursor event.
  if (!::GetCursorPos(&pt) || !::ScreenToClient(m_manager->PaintWindow(), &pt) || !::PtInRect(&m_item, pt)) return;
  ::SetCursor(::LoadCursorW(nullptr, m_cursor == L"arrow" ? IDC_ARROW : IDC_HAND));
}

void CButtonUI::ApplyAttribute(const wchar_t* name, const wchar_t* value) {
  CUIString n(name);
  if (n == L"normalimage") SetNormalImage(value);
  else if (n == L"hotimage") SetHotImage(value);
  else if (n == L"pushedimage") SetPushedImage(value);
  else if (n == L"focusedimage") SetFocusedImage(value);
  else if (n == L"disabledimage") SetDisabledImage(value);
  else if (n == L"foreimage") SetForeImage(value);
  else if (n == L"hotforeimage") SetHotForeImage(value);
  else if (n == L"fivestatusimage") SetFiveStateImage(value);
  else if (n == L"fadedelta") SetFadeStep(static_cast<BYTE>(attr::Int(value) & 0xFF));
  else if (n == L"hotbkcolor") SetHotBackColor(attr::Color(value));
  else if (n == L"hottextcolor") SetHotTextColor(attr::Color(value));
  else if (n == L"pushedtextcolor") SetPushedTextColor(attr::Color(value));
  else if (n == L"focusedtextcolor") SetFocusedTextColor(attr::Color(value));
  else if (n == L"focusedbkcolor") SetFocusedBackColor(attr::Color(value));
  else if (n == L"cursor") SetCursorName(value);
  else CLabelUI::ApplyAttribute(name, value);
}

void CButtonUI::HandleEvent(TEventMsg& event) {
  // With the mouse turned off, mouse events go to the parent, or to the label when there is none,
  // and the button's state is not touched.
  if (!m_mouseEnabled && IsMouseEvent(event.type)) {
    if (m_parent) m_parent->HandleEvent(event);
    else CLabelUI::HandleEvent(event);
    return;
  }
  // Worked out for every event, but used only where a mouse position matters.
  bool inside = ::PtInRect(&m_item, event.mousePoint) != 0;
  switch (event.type) {
    case kEventSetFocus:
    case kEventKillFocus:
      Invalidate();
      break;
    case kEventKeyDown:
      // Space or Enter activates a keyboard-enabled button and is not passed on to the label.
      if (AcceptsKeyboard() && IsEnabled() && (event.key == L' ' || event.key == L'\r')) {
        Activate();
        return;
      }
      break;
    case kEventButtonDown:
    case kEventDoubleClick:
      if (inside && IsEnabled()) {
        // Captured lets later moves and the release belong to this button even outside it.
        m_state |= kStatePushed | kStateCaptured;
        Invalidate();
      }
      return;
    case kEventMouseMove:
      if (m_state & kStateCaptured) {
        // While captured, the pushed look follows whether the pointer is inside, so dragging off a
        // button unpushes it.
        if (inside) m_state |= kStatePushed;
        else m_state &= ~kStatePushed;
        Invalidate();
      }
      return;
    case kEventButtonUp:
      if (m_state & kStateCaptured) {
        // A click that deletes the button ends here, before any member is touched. A release
        // outside only clears the bits, so it does not activate.
        if (inside && IsEnabled() && !Survives([&] { Activate(); })) return;
        m_state &= ~(kStatePushed | kStateCaptured);
        Invalidate();
      }
      return;
    case kEventContextMenu:
      if (m_contextMenu && IsEnabled() && m_manager) {
        m_manager->SendNotification(this, L"menu", event.wParam, event.lParam);
      }
      return;
    case kEventMouseEnter:
      if (!OnMouseEnter(event)) return;
      break;
    case kEventMouseLeave:
      // A leave reported while the pointer is still inside only registers a leave watcher; the hot
      // state stays.
      if (inside) {
        if (m_manager) m_manager->AddLeaveWatcher(this);
        return;
      }
      if (!OnMouseLeave(event)) return;
      break;
    case kEventSetCursor:
      ::SetCursor(::LoadCursorW(nullptr, m_cursor == L"arrow" ? IDC_ARROW : IDC_HAND));
      return;
    case kEventTimer:
      if (event.wParam == kFadeTimerId) {
        OnFadeTimer();
        return;
      }
      break;
    default:
      break;
  }
  CLabelUI::HandleEvent(event);
}

bool CButtonUI::OnMouseEnter(TEventMsg& event) {
  if (!::PtInRect(&m_item, event.mousePoint) || !IsEnabled() || (m_state & kStateHot) || !m_manager) return true;
  m_state |= kStateHot;
  Invalidate();
  if (!Survives([&] { m_manager->SendNotification(this, L"mouseenter"); })) return false;
  // Each hover change restarts the fade timer when fading is on.
  if (m_fadeStep) m_manager->StartTimer(this, kFadeTimerId, kFadeIntervalMs);
  return true;
}

bool CButtonUI::OnMouseLeave(TEventMsg&) {
  if (!IsEnabled() || !(m_state & kStateHot) || !m_manager) return true;
  m_state &= ~kStateHot;
  Invalidate();
  // The leave watcher is removed only after the notification, and only if the button still exists.
  if (!Survives([&] { m_manager->SendNotification(this, L"mouseleave"); })) return false;
  m_manager->RemoveLeaveWatcher(this);
  if (m_fadeStep) m_manager->StartTimer(this, kFadeTimerId, kFadeIntervalMs);
  return true;
}

void CButtonUI::OnFadeTimer() {
  if (m_state & kStateHot) {
    // Hot fades alpha toward 0 and otherwise toward 255. The tests keep the BYTE from wrapping.
    // For example, with step 64 from 255 it goes 191, 127, 63, then 0 and stops; back out it goes
    // 64, 128, 192, then 255.
    if (m_fadeStep >= m_fadeAlpha) {
      m_fadeAlpha = 0;
      if (m_manager) m_manager->StopTimer(this, kFadeTimerId);
    } else {
      m_fadeAlpha = static_cast<BYTE>(m_fadeAlpha - m_fadeStep);
    }
  } else {
    if (m_fadeAlpha > 255 - m_fadeStep) {
      m_fadeAlpha = 255;
      if (m_manager) m_manager->StopTimer(this, kFadeTimerId);
    } else {
      m_fadeAlpha = static_cast<BYTE>(m_fadeAlpha + m_fadeStep);
    }
  }
  Invalidate();
}

SIZE CButtonUI::MeasureDesiredSize(SIZE) {
  // A fixed height means the fixed size is used as it is, scaled. Otherwise the height is the
  // font's text height plus 8 scaled pixels, with the fixed width (possibly 0).
  if (m_fixedSize.cy != 0) return Scaled(m_fixedSize);
  return SIZE{Scaled(m_fixedSize.cx), FontTextHeight() + Scaled(8)};
}

void CButtonUI::PaintBackColor(HDC dc) {
  if (!IsEnabled()) {
    if (m_disabledBackColor != 0) {
      // A colour whose alpha byte is 0xFF fills m_paint; any other fills m_item.
      CRenderer::FillColor(dc, m_disabledBackColor >= 0xFF000000 ? m_paint : m_item,
                           HslAdjustedColor(m_disabledBackColor));
      return;
    }
  } else if (IsFocused() && m_focusedBackColor != 0) {
    CRenderer::FillColor(dc, m_focusedBackColor >= 0xFF000000 ? m_paint : m_item, HslAdjustedColor(m_focusedBackColor));
    return;
  }
  // A disabled button with no disabled colour, or a focused one with no focused colour, gets the
  // base background.
  CControlUI::PaintBackColor(dc);
}

void CButtonUI::RefreshFocusAndDisabledBits() {
  // Paint code sets these two bits from the control's live state, since no event handler keeps
  // them up to date.
  if (IsFocused()) m_state |= kStateFocused;
  else m_state &= ~kStateFocused;
  if (!IsEnabled()) m_state |= kStateDisabled;
  else m_state &= ~kStateDisabled;
}

bool CButtonUI::DrawWithFade(HDC dc, TDrawInfo& record, BYTE fade) {
  // Parsing first means kept holds the record's parsed fade, which is put back after the draw.
  if (!record.parsed) CRenderer::ParseImageString(record);
  BYTE kept = record.fade;
  record.fade = fade;
  bool drawn = DrawImageRecord(dc, record);
  record.fade = kept;
  return drawn;
}

void CButtonUI::DrawNormalWithFade(HDC dc) {
  // With fading off, or when fully faded back to normal, only the normal image is drawn.
  if (m_fadeStep == 0 || m_fadeAlpha == 255) {
    DrawImageRecord(dc, m_normalImage);
    return;
  }
  // The hot image is drawn under the normal one at the opposite weight. For example, alpha 127
  // draws hot at 128 and normal at 127.
  DrawWithFade(dc, m_hotImage, static_cast<BYTE>(255 - m_fadeAlpha));
  DrawWithFade(dc, m_normalImage, m_fadeAlpha);
}

void CButtonUI::PaintStateImage(HDC dc) {
  RefreshFocusAndDisabledBits();
  // The first matching state wins: disabled, then pushed, then hot, then focused, and normal last.
  if (m_state & kStateDisabled) {
    if (!DrawImageRecord(dc, m_disabledImage)) DrawNormalWithFade(dc);
  } else if (m_state & kStatePushed) {
    if (!DrawImageRecord(dc, m_pushedImage)) DrawImageRecord(dc, m_normalImage);
    // A drawn pushed fore image ends painting here, so the plain fore image is skipped.
    if (DrawImageRecord(dc, m_pushedForeImage)) return;
  } else if (m_state & kStateHot) {
    if (m_fadeStep != 0) {
      if (m_fadeAlpha != 0) DrawWithFade(dc, m_normalImage, m_fadeAlpha);
      // At alpha 0 the fade has finished, and the hot image is drawn alone at full strength.
      DrawWithFade(dc, m_hotImage, m_fadeAlpha == 0 ? 255 : static_cast<BYTE>(255 - m_fadeAlpha));
    } else if (!DrawImageRecord(dc, m_hotImage)) {
      DrawImageRecord(dc, m_normalImage);
    }
    if (DrawImageRecord(dc, m_hotForeImage)) return;
    // A hot fore image or a hot background colour ends painting and skips the plain fore image;
    // the colour is used only when there is no hot fore image.
    if (m_hotBackColor != 0) {
      CRenderer::FillColor(dc, m_paint, HslAdjustedColor(m_hotBackColor));
      return;
    }
  } else if (!((m_state & kStateFocused) && DrawImageRecord(dc, m_focusedImage))) {
    DrawNormalWithFade(dc);
  }
  DrawImageRecord(dc, m_foreImage);
}

void CButtonUI::PaintText(HDC dc) {
  RefreshFocusAndDisabledBits();
  TakeDefaultColors();
  // Default colours are taken before the blank-text check, so they are set even on a button
  // without text.
  if (m_text.IsBlank()) return;
  DWORD color = IsEnabled() ? m_textColor : m_disabledTextColor;
  // Zero means unset for these colours. Among those that are set, pushed wins over hot and hot
  // over focused.
  if ((m_state & kStatePushed) && m_pushedTextColor != 0) color = m_pushedTextColor;
  else if ((m_state & kStateHot) && m_hotTextColor != 0) color = m_hotTextColor;
  else if ((m_state & kStateFocused) && m_focusedTextColor != 0) color = m_focusedTextColor;
  RECT rc = TextRect();
  if (m_effects) DrawSolidEffectText(dc, rc, m_text, color, m_textStyle);
  else DrawTextThroughEngine(dc, rc, m_text, color, m_textStyle);
}

}  // namespace SkinUI
