/*
 * Hosts a windowless rich edit text-services object inside a skinned container, forwarding window
 * messages to it and painting it into the control's area. InitSelf creates the host through
 * CTxtWinHost from the style bits and text gathered from attributes, then registers the control as
 * a window filter so FilterMessage can route mouse, key, IME and context-menu messages through
 * SendToTextServices. Each setter stores its value in a field and also pushes it to the host when
 * one exists, so setters work both before and after InitSelf. SetPos and Move keep the host's
 * client rectangle in step with the padding and scroll bars. In layered windows a timer toggles a
 * caret that PaintContent draws by hand.
 */
#include "ui/controls/RichEditUI.h"

#include <imm.h>

#include <cwchar>
#include <vector>

#include "ui/controls/AttributeValues.h"
#include "ui/controls/ScrollBarUI.h"
#include "ui/controls/TxtWinHost.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

namespace {

// Code page passed to the length and text queries so that counts and text are in UTF-16 wchar_t
// units.
constexpr DWORD kCodePageUtf16 = 1200;

// Both ranges are inclusive; FilterMessage uses them to sort messages into mouse and key groups.
bool IsMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= 0x20D; }
bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= 0x108; }

// Shrinks each side by the matching field of by; for example, {0,0,100,50} deflated by {2,3,4,5}
// gives {2,3,96,45}.
RECT Deflate(RECT r, const RECT& by) {
  r.left += by.left;
  r.top += by.top;
  r.right -= by.right;
  r.bottom -= by.bottom;
  return r;
}

// Narrows a DC's clip region to a rectangle for the object's lifetime. The saved region is the
// DC's rectangular clip box, so the destructor restores that rectangle.
class CClip {
 public:
  CClip(HDC dc, const RECT& rect) : m_dc(dc) {
    RECT box;
    ::GetClipBox(dc, &box);
    // The clip box is saved before narrowing. The temporary region is deleted at once because
    // ExtSelectClipRgn uses a copy of it.
    m_outer = ::CreateRectRgnIndirect(&box);
    HRGN own = ::CreateRectRgnIndirect(&rect);
    ::ExtSelectClipRgn(dc, own, RGN_AND);
    ::DeleteObject(own);
  }
  ~CClip() {
    ::SelectClipRgn(m_dc, m_outer);
    ::DeleteObject(m_outer);
  }
  // Not copyable, so the saved region is restored and deleted exactly once.
  CClip(const CClip&) = delete;
  CClip& operator=(const CClip&) = delete;

 private:
  HDC m_dc;
  HRGN m_outer;
};

}  // namespace

CRichEditUI::CRichEditUI() = default;

CRichEditUI::~CRichEditUI() {
  // The host may be missing after a failed start: nothing was registered then.
  if (m_host) {
    m_host->Release();
    m_host = nullptr;
  }
  // The filter is removed only if AddWindowFilter reported success in InitSelf.
  if (m_filterAdded && m_manager) m_manager->RemoveWindowFilter(this);
}

void* CRichEditUI::CastToInterface(const wchar_t* name) {
  if (wcscmp(name, L"RichEdit") == 0) return this;
  // Returns the IWantsTabUI base pointer, whose address may differ from this.
  if (wcscmp(name, L"WantsTab") == 0) return static_cast<IWantsTabUI*>(this);
  return CContainerUI::CastToInterface(name);
}

// A disabled control is neither a tab stop nor asks to set the cursor.
UINT CRichEditUI::ControlTraits() const { return IsEnabled() ? (kFlagTabStop | kFlagSetCursor) : 0; }

// ---------------------------------------------------------------- setters

void CRichEditUI::SetTransparent(bool on) {
  m_transparent = on;
  if (m_host) m_host->ApplyTransparent(on);
}

void CRichEditUI::SetRichText(bool on) {
  m_rich = on;
  if (m_host) m_host->ApplyRichText(on);
}

void CRichEditUI::SetFont(int id) {
  m_font = id;
  if (m_host && m_manager) m_host->ApplyFont(m_manager->FontById(id));
}

void CRichEditUI::SetNormalTextColor(DWORD color) {
  // The stored value is what the host receives, and PaintContent also uses it as the colour of the
  // hand-drawn caret.
  m_textColor = attr::OpaqueIfNoAlpha(color);
  if (m_host) m_host->ApplyTextColor(m_textColor);
}

void CRichEditUI::SetCharLimit(int count) {
  m_charLimit = count;
  if (m_host) m_host->ApplyMaxLength(count);
}

int CRichEditUI::TextLength(DWORD flags) {
  // Returns 0 when there is no host, because SendToTextServices then leaves the pre-zeroed result
  // untouched.
  GETTEXTLENGTHEX query = {flags, kCodePageUtf16};
  LRESULT result = 0;
  SendToTextServices(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&query), 0, result);
  return static_cast<int>(result);
}

int CRichEditUI::SelectRange(int first, int last) {
  // SetText passes (0, -1), which selects the whole text.
  CHARRANGE range = {first, last};
  LRESULT result = 0;
  SendToTextServices(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range), result);
  return static_cast<int>(result);
}

int CRichEditUI::ReplaceSelection(const wchar_t* text, bool canUndo) {
  LRESULT result = 0;
  // Null is sent as an empty string, so the call simply deletes the selection.
  SendToTextServices(EM_REPLACESEL, canUndo ? TRUE : FALSE, reinterpret_cast<LPARAM>(text ? text : L""), result);
  return static_cast<int>(result);
}

void CRichEditUI::SetTextInset(RECT rect) {
  m_textPadding = rect;
  Invalidate();
}

void CRichEditUI::SetStyleBit(DWORD bit, bool on) {
  // Keeping the bit in m_style lets InitSelf pass it to a host that is created later.
  m_style = on ? (m_style | bit) : (m_style & ~bit);
  if (m_host) m_host->SetStyleBit(bit, on);
}

void CRichEditUI::SetMultiLine(bool on) {
  m_style = on ? (m_style | ES_MULTILINE) : (m_style & ~ES_MULTILINE);
  if (m_host) m_host->ApplyMultiLine(on);
}

// ES_DISABLENOSCROLL stays set while either scroll style is on and is cleared only when both are
// off; SetHorizontalScrollStyle mirrors this.
void CRichEditUI::SetVerticalScrollStyle(bool on) {
  SetStyleBit(WS_VSCROLL, on);
  if (on) SetStyleBit(ES_DISABLENOSCROLL, true);
  else if (!(m_style & WS_HSCROLL)) SetStyleBit(ES_DISABLENOSCROLL, false);
}

void CRichEditUI::SetHorizontalScrollStyle(bool on) {
  SetStyleBit(WS_HSCROLL, on);
  if (on) SetStyleBit(ES_DISABLENOSCROLL, true);
  else if (!(m_style & WS_VSCROLL)) SetStyleBit(ES_DISABLENOSCROLL, false);
}

void CRichEditUI::SetAutoVerticalScroll(bool on) { SetStyleBit(ES_AUTOVSCROLL, on); }
void CRichEditUI::SetAutoHorizontalScroll(bool on) { SetStyleBit(ES_AUTOHSCROLL, on); }

void CRichEditUI::SetImageRecord(TDrawInfo& record, const wchar_t* text) {
  if (record.text == text && record.image) return;
  record.Clear();
  record.text = text;
  Invalidate();
}

// ---------------------------------------------------------------- text

CUIString CRichEditUI::GetText() const {
  // Querying goes through the non-const message path, so constness is cast away.
  auto* self = const_cast<CRichEditUI*>(this);
  int length = self->TextLength(GTL_DEFAULT);
  if (length <= 0) return CUIString();
  // One extra element holds the terminator, and cb counts bytes; a length of 10 gives 11 elements
  // and cb 22.
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, 0);
  GETTEXTEX query = {};
  query.cb = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  query.flags = GT_DEFAULT;
  query.codepage = kCodePageUtf16;
  LRESULT result = 0;
  self->SendToTextServices(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&query), reinterpret_cast<LPARAM>(buffer.data()),
                           result);
  // Writing a terminator into the last element keeps the string terminated even if the services
  // fill the whole buffer.
  buffer.back() = 0;
  return CUIString(buffer.data());
}

void CRichEditUI::SetText(const wchar_t* text) {
  // The text is kept so that a host created later by InitSelf starts with it. With a host, the
  // whole content is replaced and the change is not added to undo.
  m_text = text ? text : L"";
  if (!m_host) return;
  SelectRange(0, -1);
  ReplaceSelection(m_text.c_str(), false);
}

// ---------------------------------------------------------------- attributes

void CRichEditUI::ApplyAttribute(const wchar_t* name, const wchar_t* value) {
  CUIString n(name);
  const bool on = attr::IsTrue(value);
  if (n == L"vscrollbar") {
    SetVerticalScrollStyle(on);
    // Only vscrollbar, autovscroll and hscrollbar are also passed on to the container base;
    // autohscroll and the later names are not.
    CContainerUI::ApplyAttribute(name, value);
  } else if (n == L"autovscroll") {
    SetAutoVerticalScroll(on);
    CContainerUI::ApplyAttribute(name, value);
  } else if (n == L"hscrollbar") {
    SetHorizontalScrollStyle(on);
    CContainerUI::ApplyAttribute(name, value);
  } else if (n == L"autohscroll") {
    SetAutoHorizontalScroll(on);
  } else if (n == L"wanttab") {
    SetTakesTab(on);
  } else if (n == L"wantreturn") {
    SetTakesReturn(on);
  } else if (n == L"wantctrlreturn") {
    SetTakesCtrlReturn(on);
  } else if (n == L"transparent") {
    SetTransparent(on);
  } else if (n == L"rich") {
    SetRichText(on);
  } else if (n == L"multiline") {
    // Multiline is on for any value other than exactly "false", including a null or empty value.
    SetMultiLine(!(value && wcscmp(value, L"false") == 0));
  } else if (n == L"readonly") {
    // readonly and password only ever add their bit, and the host is not told; they reach it only
    // through the style InitSelf reads.
    if (on) m_style |= ES_READONLY;
  } else if (n == L"password") {
    if (on) m_style |= ES_PASSWORD;
  } else if (n == L"align") {
    // The three checks run in order, so the last word that matches wins; "left right" ends up
    // right-aligned.
    if (attr::Contains(value, L"left")) m_style &= ~(ES_CENTER | ES_RIGHT);
    if (attr::Contains(value, L"center")) m_style = (m_style | ES_CENTER) & ~ES_RIGHT;
    if (attr::Contains(value, L"right")) m_style = (m_style | ES_RIGHT) & ~ES_CENTER;
  } else if (n == L"font") {
    SetFont(attr::Int(value));
  } else if (n == L"textcolor") {
    // Skips leading whitespace and an optional '#', then parses hex; text that is not hex gives 0.
    const wchar_t* p = value ? value : L"";
    while (*p && *p <= L' ') ++p;
    if (*p == L'#') ++p;
    SetNormalTextColor(static_cast<DWORD>(wcstoul(p, nullptr, 16)));
  } else if (n == L"textpadding") {
    SetTextInset(attr::Rect(value));
  } else if (n == L"maxchar") {
    SetCharLimit(attr::Int(value));
  } else if (n == L"focusedimage") {
    SetFocusedImage(value);
  } else if (n == L"disabledimage") {
    SetDisabledImage(value);
  } else {
    CContainerUI::ApplyAttribute(name, value);
  }
}

// ---------------------------------------------------------------- life

void CRichEditUI::InitSelf() {
  // Runs once. If host creation fails, m_host stays null, the control is still marked initialised,
  // and setters afterwards only store their values.
  if (m_initialised) return;
  TTextHostCreateInfo info;
  info.style = m_style;
  info.text = m_text.c_str();
  CTxtWinHost::CreateTextHost(this, info, m_host);
  if (m_host) {
    // Transparency is the one stored setting applied again here, after creation.
    if (m_transparent) m_host->ApplyTransparent(true);
    LRESULT ignored = 0;
    // Sends zero as the language options.
    m_host->Services()->TxSendMessage(EM_SETLANGOPTIONS, 0, 0, &ignored);
    m_host->ActivateInPlace(nullptr);
    if (m_manager) {
      m_filterAdded = m_manager->AddWindowFilter(this);
      // In a layered window PaintContent draws the caret itself, and this timer toggles its
      // visibility at the system blink interval.
      if (m_manager->IsLayered()) m_manager->StartTimer(this, kCaretTimerId, ::GetCaretBlinkTime());
    }
    LRESULT mask = 0;
    // Reads the current event mask and adds ENM_CHANGE so that EN_CHANGE reaches
    // OnTextServicesNotify without turning off the events already enabled.
    SendToTextServices(EM_GETEVENTMASK, 0, 0, mask);
    LRESULT done = 0;
    SendToTextServices(EM_SETEVENTMASK, 0, mask | ENM_CHANGE, done);
  }
  m_initialised = true;
}

// ---------------------------------------------------------------- services

HRESULT CRichEditUI::SendToTextServices(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Returns S_FALSE without writing result when there are no services, which is why callers zero
  // result first.
  if (!m_host || !m_host->Services()) return S_FALSE;
  // Enter is swallowed with S_OK and turned into a "return" notification when returns are
  // unwanted, or when Ctrl is held and Ctrl+Enter is unwanted. For example, with wantreturn on and
  // wantctrlreturn off, Ctrl+Enter notifies while plain Enter reaches the text.
  if (message == WM_KEYDOWN && LOWORD(wParam) == VK_RETURN) {
    bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    if (!m_wantReturn || (ctrl && !m_wantCtrlReturn)) {
      if (m_manager) m_manager->SendNotification(this, L"return");
      return S_OK;
    }
  }
  return m_host->Services()->TxSendMessage(message, wParam, lParam, &result);
}

void CRichEditUI::OnTextServicesNotify(DWORD code, void* data) {
  // EN_CHANGE becomes a "textchanged" notification. The listed codes fall through to be forwarded
  // as WM_NOTIFY, and every other code is dropped.
  switch (code) {
    case EN_CHANGE:
      if (m_manager) m_manager->SendNotification(this, L"textchanged");
      return;
    case EN_MSGFILTER:
    case EN_SELCHANGE:
    case EN_DROPFILES:
    case EN_PROTECTED:
    case EN_STOPNOUNDO:
    case EN_SAVECLIPBOARD:
    case EN_OLEOPFAILED:
    case EN_LINK:
    case EN_OBJECTPOSITIONS:
    case EN_DRAGDROPDONE:
      break;
    default:
      return;
  }
  if (!data || !m_manager) return;
  auto* header = static_cast<NMHDR*>(data);
  bool carriesMessage = code != EN_OBJECTPOSITIONS && code != EN_DRAGDROPDONE;
  // Every record of the first group starts with the header followed by the message it came from.
  if (carriesMessage && reinterpret_cast<MSGFILTER*>(data)->msg == WM_LBUTTONDOWN) {
    // A left-button press in any message-carrying record raises "link", and the record is still
    // forwarded afterwards.
    m_manager->SendNotification(this, L"link");
  }
  HWND window = m_manager->PaintWindow();
  if (!window) return;
  // The header is rewritten so the record appears to come from the paint window, carrying that
  // window's control ID.
  header->hwndFrom = window;
  header->idFrom = static_cast<UINT_PTR>(::GetWindowLongW(window, GWL_ID));
  header->code = code;
  ::SendMessageW(window, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(data));
}

// ---------------------------------------------------------------- window filter

bool CRichEditUI::MouseMessageHits(UINT message, LPARAM lParam) {
  // While the host holds capture, every mouse message counts as a hit. Otherwise a button message
  // also needs this control to be the one under the point, and every message needs the point
  // inside the host's client rectangle with the manager not capturing the mouse.
  const bool capturing = m_host->IsCapturing();
  POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  if (!capturing && message >= WM_LBUTTONDOWN && message <= WM_RBUTTONUP) {
    if (m_manager->ControlAt(pt) != this) return false;
  }
  if (capturing) return true;
  // WM_SETCURSOR carries no point, so the cursor position is read. That position and a wheel's
  // lParam are in screen coordinates and are converted to client coordinates.
  if (message == WM_SETCURSOR) ::GetCursorPos(&pt);
  if (message == WM_SETCURSOR || message == WM_MOUSEWHEEL) ::ScreenToClient(m_manager->PaintWindow(), &pt);
  return ::PtInRect(&m_host->ClientRect(), pt) && !m_manager->IsMouseCaptured();
}

void CRichEditUI::PlaceImeWindow() {
  HWND window = m_manager->PaintWindow();
  HIMC context = ::ImmGetContext(window);
  if (!context) return;
  POINT caret = {0, 0};
  ::GetCaretPos(&caret);
  COMPOSITIONFORM form = {};
  form.dwStyle = CFS_FORCE_POSITION;
  // Places the composition window just right of the caret, offset by the caret's width.
  form.ptCurrentPos = POINT{caret.x + m_host->CaretSize().cx, caret.y};
  ::ImmSetCompositionWindow(context, &form);
  LOGFONTW lf = {};
  // Uses the control's font for composition only when the ID resolves to a font that GetObjectW
  // can describe.
  if (HFONT font = m_manager->FontById(m_font); font && ::GetObjectW(font, sizeof(lf), &lf)) {
    ::ImmSetCompositionFontW(context, &lf);
  }
  ::ImmReleaseContext(window, context);
}

LRESULT CRichEditUI::FilterMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = false;
  // When hidden, disabled, without a host or without a manager, nothing is forwarded and the
  // message is left unhandled.
  if (!IsVisible() || !IsEnabled() || !m_host || !m_manager) return 0;
  if (!m_mouseEnabled && IsMouseMessage(message)) return 0;
  // A plain wheel is left for the container's scroll bars; only Ctrl+wheel reaches the text
  // services, and HandleEvent then ignores that event.
  if (message == WM_MOUSEWHEEL && !(LOWORD(wParam) & MK_CONTROL)) return 0;
  bool take = true;
  if (IsMouseMessage(message) || message == WM_SETCURSOR) {
    if (!MouseMessageHits(message, lParam)) return 0;
    if (message == WM_SETCURSOR) {
      // WM_SETCURSOR is forwarded but never marked handled.
      take = false;
    } else if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN) {
      // A click focuses the paint window, unless the manager is set not to activate, and then
      // focuses this control.
      if (!m_manager->IsNoActivate()) ::SetFocus(m_manager->PaintWindow());
      SetFocus();
    }
  } else if (IsKeyMessage(message)) {
    // Key messages go to the services only while this control has focus.
    if (!IsFocused()) return 0;
  } else if (message == WM_IME_STARTCOMPOSITION) {
    if (IsFocused()) PlaceImeWindow();
    // The IME start is not consumed; it only moves the composition window.
    return 0;
  } else if (message == WM_CONTEXTMENU) {
    POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ScreenToClient(m_manager->PaintWindow(), &pt);
    if (m_manager->ControlAt(pt) != this) return 0;
  } else if (message == WM_HELP) {
    take = false;
  } else {
    return 0;
  }
  LRESULT result = 0;
  HRESULT status = SendToTextServices(message, wParam, lParam, result);
  // On S_OK the message is handled unless it was marked not to be taken. On any other status, key
  // messages, IME characters and mouse messages during host capture are still marked handled.
  if (status == S_OK) handled = take;
  else handled = IsKeyMessage(message) || message == WM_IME_CHAR || (IsMouseMessage(message) && m_host->IsCapturing());
  return result;
}

// ---------------------------------------------------------------- events

bool CRichEditUI::HandleFocusEvent(TEventMsg& event) {
  const bool gaining = event.type == kEventSetFocus;
  if (m_host) {
    // The host is activated before it receives either the focus or the kill-focus message.
    m_host->ActivateInPlace(nullptr);
    LRESULT ignored = 0;
    m_host->Services()->TxSendMessage(gaining ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0, &ignored);
  }
  m_focused = gaining;
  Invalidate();
  return true;
}

void CRichEditUI::OnCaretTimer() {
  // Blinks only in a layered window, while this control has focus and the paint window has system
  // focus.
  if (!m_host || !m_manager || !m_manager->IsLayered() || !IsFocused()) return;
  if (::GetFocus() != m_manager->PaintWindow()) return;
  m_caretVisible = !m_caretVisible;
  POINT caret = {0, 0};
  ::GetCaretPos(&caret);
  SIZE size = m_host->CaretSize();
  // The caret rectangle is clipped to this item and then to every ancestor's position. If any
  // intersection is empty nothing is redrawn; otherwise only that small rectangle is.
  RECT rect = {caret.x, caret.y, caret.x + size.cx, caret.y + size.cy};
  if (!::IntersectRect(&rect, &rect, &m_item)) return;
  for (CControlUI* up = m_parent; up; up = up->GetParent()) {
    if (!::IntersectRect(&rect, &rect, &up->GetPos())) return;
  }
  m_manager->Redraw(rect);
}

void CRichEditUI::HandleEvent(TEventMsg& event) {
  // With mouse input off, events whose type lies strictly between 8 and 19 go to the parent, or to
  // the base handler when there is no parent.
  if (!m_mouseEnabled && event.type > 8 && event.type < 19) {
    if (m_parent) m_parent->HandleEvent(event);
    else CControlUI::HandleEvent(event);
    return;
  }
  switch (event.type) {
    case kEventSetCursor:
      // When the host sets the cursor at the point, the event is finished; otherwise the container
      // handles it.
      if (IsEnabled() && m_host && m_host->SetCursorAt(nullptr, event.mousePoint)) return;
      break;
    case kEventWindowSize:
      if (m_host) m_host->NoteWindowResized();
      break;
    case kEventSetFocus:
    case kEventKillFocus:
      HandleFocusEvent(event);
      return;
    case kEventTimer:
      // The caret timer is handled here. Every other timer ID goes to the text services as
      // WM_TIMER.
      if (event.wParam == kCaretTimerId) {
        OnCaretTimer();
      } else if (m_host) {
        LRESULT ignored = 0;
        m_host->Services()->TxSendMessage(WM_TIMER, event.wParam, event.lParam, &ignored);
      }
      return;
    case kEventScrollWheel:
      // Ctrl+wheel is dropped here because FilterMessage already sent it to the services.
      if (event.keyState & kKeyControl) return;
      break;
    case kEventButtonDown:
    case kEventDoubleClick:
    case kEventMouseMove:
    case kEventButtonUp:
    case kEventKeyDown:
    case kEventKeyUp:
    case kEventChar:
    case kEventSysKey:
      // These input events end here without the container seeing them, since the services receive
      // input through FilterMessage.
      return;
    default:
      break;
  }
  CContainerUI::HandleEvent(event);
}

// ---------------------------------------------------------------- placement

RECT CRichEditUI::TextArea() const { return Deflate(Deflate(m_item, ContentInset()), Scaled(m_textPadding)); }

// Asks the services for the height the text needs at the given width. It returns true only when
// the call succeeds and that height is greater than the given height, and false with no host or
// manager.
bool CRichEditUI::NaturalHeightExceeds(int width, int height) {
  if (!m_host || !m_manager) return false;
  SIZEL extent = {-1, -1};
  LONG w = width, h = 0;
  HRESULT hr = m_host->Services()->TxGetNaturalSize(DVASPECT_CONTENT, m_manager->PaintDC(), nullptr, nullptr,
                                                    TXTNS_FITTOCONTENT, &extent, &w, &h);
  return SUCCEEDED(hr) && h > height;
}

void CRichEditUI::SetPos(RECT rect, bool invalidate) {
  CControlUI::SetPos(rect, invalidate);
  RECT client = Deflate(m_item, ContentInset());
  RECT scroll = client;
  // Captured before the auto-show logic below, so a bar forced visible during this call does not
  // narrow client here.
  const bool vShownAtStart = IsBarShown(m_vBar);
  if (vShownAtStart) {
    // scroll is the whole scrollable content: shifted by the offset and lengthened by the extent.
    // A client spanning 0..100 with offset 30 and extent 200 gives scroll -30..270.
    scroll.top -= m_vBar->ScrollOffset();
    scroll.bottom -= m_vBar->ScrollOffset();
    scroll.bottom += m_vBar->ScrollExtent();
    scroll.right -= m_vBar->GetFixedWidth();
    client.right -= m_vBar->GetFixedWidth();
  }
  if (IsBarShown(m_hBar)) {
    scroll.left -= m_hBar->ScrollOffset();
    scroll.right -= m_hBar->ScrollOffset();
    scroll.right += m_hBar->ScrollExtent();
    scroll.bottom -= m_hBar->GetFixedHeight();
    client.bottom -= m_hBar->GetFixedHeight();
  }
  if (m_host) {
    m_host->SetClientRect(Deflate(client, Scaled(m_textPadding)));
    // The text is measured at its width plus the bar's width. If it is taller than the area, the
    // bar is shown, reset to the top and marked forced; a bar that was forced is hidden again once
    // the text fits.
    if (m_vBar && vShownAtStart && (!m_vBar->IsVisible() || m_barForced)) {
      RECT text = Deflate(scroll, Scaled(m_textPadding));
      if (NaturalHeightExceeds(text.right - text.left + m_vBar->GetFixedWidth(), text.bottom - text.top)) {
        m_vBar->SetVisible(true);
        m_vBar->SetScrollOffset(0, true);
        m_barForced = true;
      } else if (m_barForced) {
        m_vBar->SetVisible(false);
        m_barForced = false;
      }
    }
  }
  if (IsBarShown(m_vBar)) {
    PlaceBar(m_vBar, RECT{client.right, client.top, client.right + m_vBar->GetFixedWidth(), client.bottom});
  }
  if (IsBarShown(m_hBar)) {
    PlaceBar(m_hBar, RECT{client.left, client.bottom, client.right, client.bottom + m_hBar->GetFixedHeight()});
  }
  // Children are laid out in the scroll rectangle, so the scroll offsets move them.
  PlaceChildrenIn(scroll);
}

void CRichEditUI::Move(SIZE offset, bool invalidate) {
  CContainerUI::Move(offset, invalidate);
  if (!m_host) return;
  RECT rc = TextArea();
  // Rebuilds the host rectangle from TextArea minus any shown bars, without re-checking whether
  // the bar is needed as SetPos does.
  if (IsBarShown(m_vBar)) rc.right -= m_vBar->GetFixedWidth();
  if (IsBarShown(m_hBar)) rc.bottom -= m_hBar->GetFixedHeight();
  m_host->SetClientRect(rc);
}

// ---------------------------------------------------------------- painting

void CRichEditUI::PaintStateImage(HDC dc) {
  bool drawn = false;
  // The focused image comes first; the disabled image is tried only when nothing was drawn and the
  // control is disabled.
  if (IsFocused()) drawn = DrawImageRecord(dc, m_focusedImage);
  if (!drawn && !IsEnabled()) DrawImageRecord(dc, m_disabledImage);
}

bool CRichEditUI::PaintContent(HDC dc, const RECT& paint, CControlUI* stopControl) {
  RECT area;
  // Returning true when outside the item lets the caller go on painting siblings.
  if (!::IntersectRect(&area, &paint, &m_item)) return true;
  // The clip is restored when the scope ends, including on the early returns below.
  CClip clip(dc, area);
  CControlUI::PaintContent(dc, paint, stopControl);
  if (m_host) {
    RECTL bounds = {m_host->ClientRect().left, m_host->ClientRect().top, m_host->ClientRect().right,
                    m_host->ClientRect().bottom};
    RECT update = paint;
    // The text is drawn into the host's client rectangle, with the update area limited to the
    // paint rectangle.
    m_host->Services()->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, &update, nullptr,
                               0, TXTVIEW_ACTIVE);
    // A forced bar is checked again after drawing, and a relayout is requested once the text fits,
    // so that SetPos can hide the bar.
    if (m_barForced && m_vBar) {
      const RECT& c = m_host->ClientRect();
      if (!NaturalHeightExceeds(c.right - c.left + m_vBar->GetFixedWidth(), c.bottom - c.top)) RequestRelayout();
    }
  }
  RECT client = ClientRect(), inner;
  if (!m_items.IsBlank() && ::IntersectRect(&inner, &paint, &client)) {
    CClip innerClip(dc, inner);
    for (int i = 0; i < m_items.Count(); ++i) {
      auto* child = static_cast<CControlUI*>(m_items[i]);
      // Reaching stopControl returns false, which ends painting up the whole tree.
      if (child == stopControl) return false;
      RECT meet;
      if (!child->IsVisible() || !::IntersectRect(&meet, &paint, &child->GetPos())) continue;
      if (!child->Paint(dc, paint, stopControl)) return false;
    }
  }
  // In layered windows the caret is drawn here: a line from the caret's top down by its height, as
  // wide as the caret, in the text colour, and only during the visible half of the blink.
  if (m_host && m_host->IsCaretShown() && m_manager && m_manager->IsLayered() && IsFocused() && m_caretVisible) {
    POINT caret = {0, 0};
    ::GetCaretPos(&caret);
    if (::PtInRect(&m_item, caret)) {
      CRenderer::DrawLine(dc, RECT{caret.x, caret.y, caret.x, caret.y + m_host->CaretSize().cy},
                              m_host->CaretSize().cx, m_textColor, PS_SOLID);
    }
  }
  // The bars are painted last, above the text and children.
  for (CScrollBarUI* bar : {m_vBar, m_hBar}) {
    if (!bar) continue;
    if (bar == stopControl) return false;
    RECT meet;
    if (bar->IsVisible() && ::IntersectRect(&meet, &paint, &bar->GetPos()) && !bar->Paint(dc, paint, stopControl)) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- scrolling

void CRichEditUI::SendScroll(UINT message, WORD code, WORD position) {
  LRESULT ignored = 0;
  // The position travels in the high word of wParam, so only 16 bits of it are carried.
  SendToTextServices(message, MAKEWPARAM(code, position), 0, ignored);
}

// Plain text: the services may report a bar position short of where a step down should have
// led (they round to whole lines); the bar is then kept where it was, or sent to the end.

void CRichEditUI::ScrollLineDown() {
  const bool plain = !m_rich && m_host && IsBarShown(m_vBar);
  const int before = plain ? m_vBar->ScrollOffset() : 0;
  SendScroll(WM_VSCROLL, SB_LINEDOWN);
  // For example, if the offset was 90 before the step and is still 90 after it, the bar is moved
  // to its full extent.
  if (plain && m_vBar->ScrollOffset() <= before) m_vBar->SetScrollOffset(m_vBar->ScrollExtent(), true);
}

void CRichEditUI::SetScrollOffset(SIZE offset) {
  int dy = 0, dx = 0;
  const bool plain = !m_rich && m_host && IsBarShown(m_vBar);
  const int before = IsBarShown(m_vBar) ? m_vBar->ScrollOffset() : 0;
  if (IsBarShown(m_vBar)) {
    m_vBar->SetScrollOffset(offset.cy, true);
    // dy is taken after the bar has clamped and rounded the request, so the services are told
    // where the bar really went.
    dy = m_vBar->ScrollOffset() - before;
  }
  if (IsBarShown(m_hBar)) {
    int old = m_hBar->ScrollOffset();
    m_hBar->SetScrollOffset(offset.cx, true);
    dx = m_hBar->ScrollOffset() - old;
  }
  if (dy != 0) {
    int target = m_vBar->ScrollOffset();
    SendScroll(WM_VSCROLL, SB_THUMBPOSITION, static_cast<WORD>(target));
    // In plain text, a forward move that the services leave at or before the old offset puts the
    // bar back to that old offset.
    if (plain && dy > 0 && m_vBar->ScrollOffset() <= before) m_vBar->SetScrollOffset(before, true);
  }
  if (dx != 0) SendScroll(WM_HSCROLL, SB_THUMBPOSITION, static_cast<WORD>(m_hBar->ScrollOffset()));
}

}  // namespace SkinUI
