#include "setup/MessageBoxEx.h"

#include <shellapi.h>

#include <cwchar>

#include "setup/CaptionHitTest.h"
#include "setup/WizardTexts.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/ContainerUI.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/LayoutUI.h"
#include "ui/core/AccessibleUI.h"

using namespace SkinUI;

#ifndef TOVIK_WEB_HOST
#define TOVIK_WEB_HOST "https://www.tovik.net"
#endif

namespace {

#define TOVIK_WIDEN2(x) L##x
#define TOVIK_WIDEN(x) TOVIK_WIDEN2(x)
constexpr wchar_t kWebSiteUrl[] = TOVIK_WIDEN(TOVIK_WEB_HOST) L"/";
constexpr wchar_t kBodyFontName[] = L"微软雅黑";
constexpr int kBodyFontSize = 14;
constexpr wchar_t kTermsUrl[] = TOVIK_WIDEN(TOVIK_WEB_HOST) L"/content/6/39.html";
constexpr wchar_t kFocusRingColor[] = L"#FF4FC3FF";  // the skin's accent, as on the wizard

// Applies "name", "value" pairs in order, as markup would.
void Configure(CControlUI* control, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> attributes) {
  for (const auto& attribute : attributes) control->ApplyAttribute(attribute.first, attribute.second);
}

template <class TContainer>
TContainer* AddTo(CContainerUI* parent, TContainer* child) {
  parent->Add(child);
  return child;
}

constexpr wchar_t kGrayArt[] = L"gray", kGrayText[] = L"#FF000000";
constexpr wchar_t kAccentArt[] = L"color", kAccentText[] = L"#FFFFFFFF";

// One of the box's buttons: "gray" or "color" art, 110x36, in the box's font.
void AddBoxButton(CContainerUI* row, const wchar_t* name, const std::wstring& art, const wchar_t* textColor,
                  const wchar_t* text) {
  auto* button = AddTo(row, new CButtonUI());
  const std::wstring prefix = L"btn/popup_btn_" + art;
  Configure(button, {{L"name", name},
                     {L"width", L"110"},
                     {L"height", L"36"},
                     {L"normalimage", (prefix + L"_nor.png").c_str()},
                     {L"hotimage", (prefix + L"_hot.png").c_str()},
                     {L"pushedimage", (prefix + L"_push.png").c_str()},
                     {L"textcolor", textColor},
                     {L"font", L"0"}});
  button->SetText(text);
}

bool IsOpenWebSiteText(const CUIString& text) {
  return std::wcscmp(text.c_str(), WizardTexts::kOpenWebSiteButton.simplified) == 0 ||
         std::wcscmp(text.c_str(), WizardTexts::kOpenWebSiteButton.traditional) == 0;
}

}  // namespace

const wchar_t* ProductWebSiteUrl() { return kWebSiteUrl; }
const wchar_t* ProductTermsUrl() { return kTermsUrl; }

CMessageBoxExWnd::CMessageBoxExWnd(const wchar_t* text, int buttons, const wchar_t* okText, const wchar_t* cancelText,
                                   const wchar_t* retryText)
    : m_text(text ? text : L""),
      m_buttons(buttons),
      m_okText(okText ? okText : L""),
      m_cancelText(cancelText ? cancelText : L""),
      m_retryText(retryText ? retryText : L"") {}

LRESULT CMessageBoxExWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      HandleCreate();
      return 0;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCLBUTTONDBLCLK:
      return 0;
    case WM_NCHITTEST:
      return HandleHitTest(lParam);
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        PressCloseButton();
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        Close(0);
        return 0;
      }
      if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
      return CWindowWnd::ProcessMessage(message, wParam, lParam);
    default:
      break;
  }
  LRESULT result = 0;
  if (m_manager.HandleWindowMessage(message, wParam, lParam, result)) return result;
  return CWindowWnd::ProcessMessage(message, wParam, lParam);
}

void CMessageBoxExWnd::HandleCreate() {
  LONG style = ::GetWindowLongW(Handle(), GWL_STYLE);
  style = (style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  ::SetWindowLongW(Handle(), GWL_STYLE, style);
  m_manager.Attach(Handle(), L"");
  // The caller's size is in 96-DPI pixels, as the box's layout is.
  if (!m_manager.Dpi().IsBase()) {
    RECT window = {};
    ::GetWindowRect(Handle(), &window);
    ::SetWindowPos(Handle(), nullptr, 0, 0, m_manager.Scale(window.right - window.left),
                   m_manager.Scale(window.bottom - window.top), SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  m_manager.ApplyWindowAttribute(L"caption", L"0,0,0,50");
  m_manager.ApplyWindowAttribute(L"focusringcolor", kFocusRingColor);
  m_manager.ApplyWindowAttribute(L"accrole", L"dialog");
  // A box opened from the keyboard goes on showing where the focus is, as the wizard did.
  const HWND owner = ::GetWindow(Handle(), GW_OWNER);
  if (owner && !(::SendMessageW(owner, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS)) m_manager.ShowFocusCues(true);
  m_manager.SetPerPixelAlphaImage(L"");
  // The box has no markup of its own: its font 0 is the wizard's body font, so that Chinese text
  // never falls back to a system font without the glyphs.
  m_manager.RegisterFont(0, kBodyFontName, kBodyFontSize, false, false, false, false);
  m_manager.SetBaseFont(kBodyFontName, kBodyFontSize, false, false, false, false);
  m_manager.SetRoot(BuildLayout());
  m_manager.AddListener(this);
}

LRESULT CMessageBoxExWnd::HandleHitTest(LPARAM lParam) {
  return HitTestCaptionBand(Handle(), m_manager, lParam, {L"Button"});
}

CControlUI* CMessageBoxExWnd::BuildLayout() {
  auto* root = new CVerticalLayoutUI();
  Configure(root, {{L"bkimage", L"bkimage/popup_bk.png"}});

  auto* titleBar = AddTo(root, new CHorizontalLayoutUI());
  Configure(titleBar, {{L"height", L"40"}});
  AddTo(titleBar, new CLabelUI());
  auto* close = AddTo(titleBar, new CButtonUI());
  Configure(close, {{L"name", L"close_btn"},
                    {L"width", L"32"},
                    {L"height", L"32"},
                    {L"normalimage", L"btn/close_btn_nor.png"},
                    {L"hotimage", L"btn/close_btn_hot.png"},
                    {L"pushedimage", L"btn/close_btn_push.png"},
                    {L"visible", L"true"},
                    {L"padding", L"0,10,10,0"},
                    // Reached with Esc, as a system box's title-bar close; Tab visits the other
                    // buttons, and the box opens with the focus on the first, as a system box does.
                    {L"keyboard", L"false"}});

  // The box is told no language; its OK button's words show which script the wizard speaks.
  const bool traditional = std::wcscmp(m_okText.c_str(), WizardTexts::kOkButton.traditional) == 0;
  SetAccessibleName(close, WizardTexts::kCloseButtonName.Pick(!traditional));

  auto* body = AddTo(root, new CHorizontalLayoutUI());
  Configure(body, {{L"inset", L"10,0,10,0"}});
  auto* content = AddTo(body, new CLabelUI());
  // Plain GDI text rather than the effect renderer: Wine's GDI+ does not find the substituted CJK
  // face and would draw empty boxes.
  Configure(content, {{L"name", L"content_lab"},
                      {L"multiline", L"true"},
                      {L"rhaa", L"5"},
                      {L"textcolor", L"#FFBAB4CE"},
                      {L"font", L"0"},
                      {L"align", L"center"}});
  content->SetText(m_text.c_str());

  auto* bottom = AddTo(root, new CHorizontalLayoutUI());
  Configure(bottom, {{L"name", L"bottom_hor"}, {L"height", L"36"}});
  AddTo(bottom, new CControlUI());
  // Retrying is the one thing to do next, so it alone has the accent, comes first and takes the focus
  // when the box opens (as Retry does in the system's retry box). Made only for such a box: a hidden
  // button would still be listed to a screen reader.
  const bool offersRetry = m_buttons == kMessageBoxWithRetry;
  if (offersRetry) {
    AddBoxButton(bottom, L"retry_btn", kAccentArt, kAccentText, m_retryText.c_str());
    Configure(AddTo(bottom, new CControlUI()), {{L"width", L"20"}});
  }
  AddBoxButton(bottom, L"ok_btn", kGrayArt, kGrayText, m_okText.c_str());
  auto* gap = AddTo(bottom, new CControlUI());
  Configure(gap, {{L"width", L"20"}});
  AddBoxButton(bottom, L"cancel_btn", offersRetry ? kGrayArt : kAccentArt, offersRetry ? kGrayText : kAccentText,
               m_cancelText.c_str());
  AddTo(bottom, new CControlUI());

  auto* margin = AddTo(root, new CControlUI());
  Configure(margin, {{L"height", L"40"}});
  return root;
}

void CMessageBoxExWnd::PressCloseButton() {
  if (CControlUI* close = m_manager.ControlByName(L"close_btn")) close->Activate();
}

void CMessageBoxExWnd::ShowButtons() {
  const bool withRetry = m_buttons == kMessageBoxWithRetry;
  if (CControlUI* ok = m_manager.ControlByName(L"ok_btn")) ok->SetVisible(m_buttons == 1 || m_buttons == 2 || withRetry);
  if (CControlUI* cancel = m_manager.ControlByName(L"cancel_btn")) cancel->SetVisible(m_buttons == 2 || withRetry);
}

void CMessageBoxExWnd::OnNotification(TNotifyMsg& msg) {
  if (msg.type == L"windowinit") {
    CenterOnOwner();
    ShowButtons();
    return;
  }
  if (msg.type != L"click" || !msg.sender) return;
  const CUIString name = msg.sender->GetName();
  if (name == L"close_btn") {
    Close(0);
  } else if (name == L"ok_btn") {
    Close(1);
  } else if (name == L"retry_btn") {
    Close(kMessageBoxRetry);
  } else if (name == L"cancel_btn") {
    // Opening the site is a courtesy; the box closes whatever the shell says.
    if (IsOpenWebSiteText(msg.sender->GetText()))
      ::ShellExecuteW(nullptr, L"open", kWebSiteUrl, L"", L"", SW_SHOW);
    Close(0);
  }
}

int ShowMessageBoxEx(HWND owner, const wchar_t* text, int buttons, const wchar_t* okText, const wchar_t* cancelText,
                     int width, int height, const wchar_t* retryText) {
  CMessageBoxExWnd box(text, buttons, okText, cancelText, retryText);
  if (!box.Create(owner, WizardTexts::kWindowTitle, 0x16C00000, WS_EX_TOOLWINDOW, 0, 0, width, height)) return 0;
  // Centred now, not only at its first layout: otherwise it shows for a moment in the screen's corner.
  box.CenterOnOwner();
  // Activated, so that the keyboard reaches the box: its owner is disabled while it runs.
  const UINT result = box.RunModal(true, true);
  if (result == 1) return 1;
  return result == kMessageBoxRetry && buttons == kMessageBoxWithRetry ? kMessageBoxRetry : 0;
}
