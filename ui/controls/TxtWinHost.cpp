// Hosts a windowless rich edit text services object inside a CRichEditUI control by implementing
// the ITextHost callbacks. CreateTextHost builds the host. StartTextServices fills default
// character and paragraph formats from the owner, and LoadServices loads the services library and
// creates the services with this host. Afterwards the owner pushes changes through the Apply and
// Set methods, which update host state and then signal the matching property bits so the services
// query the host again. The services in turn call the Tx methods to draw through the window
// manager's paint DC, drive the owner's skinned scroll bars, caret, timers and focus, and report
// notifications.
#define LOG_SOURCE L"..\\ui\\controls\\TxtWinHost.cpp"
#include "ui/controls/TxtWinHost.h"

#include <imm.h>

#include <cwchar>

#include "core/SystemLibraries.h"
#include "core/WriteLogFile.h"
#include "ui/controls/RichEditUI.h"
#include "ui/controls/ScrollBarUI.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

namespace {

// {13E670F4-1A5A-11CF-ABEB-00AA00B65EA1}
const IID kTextHostId = {0x13E670F4, 0x1A5A, 0x11CF, {0xAB, 0xEB, 0x00, 0xAA, 0x00, 0xB6, 0x5E, 0xA1}};
// {8D33F740-CF58-11CE-A89D-00AA006CADC5}: what the library exports when it exports nothing else.
const IID kTextServicesIdFallback = {0x8D33F740, 0xCF58, 0x11CE, {0xA8, 0x9D, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};

const wchar_t* g_servicesLibrary = L"msftedit.dll";

// Handed to the services as the dwMask of the default character and paragraph formats built in
// StartTextServices.
constexpr DWORD kCharFormatMask = 0xF800000F;
constexpr DWORD kParaFormatMask = 0x8001003F;

// Falls back to 96 dots per inch when there is no DC or the device reports no density, so the unit
// conversions below never divide by zero.
int LogPixelsY(HDC dc) {
  int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 0;
  return dpi > 0 ? dpi : 96;
}
int LogPixelsX(HDC dc) {
  int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSX) : 0;
  return dpi > 0 ? dpi : 96;
}

}  // namespace

// Converts an ARGB value to a COLORREF by dropping the alpha byte: 0xFF336699 gives RGB(0x33,
// 0x66, 0x99).
COLORREF TextServicesColor(DWORD argb) {
  // Zero and opaque black are both mapped to RGB(0, 0, 1) before the conversion.
  if (argb == 0 || argb == 0xFF000000) argb = 0xFF000001;
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// A null name restores the default library. The pointer is stored, not copied, so the string must
// outlive every later LoadServices call.
void CTxtWinHost::SetServicesLibrary(const wchar_t* name) { g_servicesLibrary = name ? name : L"msftedit.dll"; }

// host stays null on failure. On success the caller owns the single reference set by
// StartTextServices and gives it up with Release.
bool CTxtWinHost::CreateTextHost(CRichEditUI* owner, const TTextHostCreateInfo& info, CTxtWinHost*& host) {
  host = nullptr;
  auto* made = new CTxtWinHost();
  // Release drops that one reference to zero and deletes the half-built host, whose destructor
  // also tears down services that were already created.
  if (!made->StartTextServices(owner, info)) {
    made->Release();
    return false;
  }
  host = made;
  return true;
}

// Services are deactivated before their last reference is dropped; a host whose services never
// loaded has nothing to tear down.
CTxtWinHost::~CTxtWinHost() {
  if (!m_services) return;
  m_services->OnTxInPlaceDeactivate();
  m_services->Release();
}

// Null when the owner or its manager is missing; the caret and coordinate calls below all use this
// window.
HWND CTxtWinHost::PaintWindow() const {
  CWindowManagerUI* manager = m_owner ? m_owner->OwnerManager() : nullptr;
  return manager ? manager->PaintWindow() : nullptr;
}

// changed names the property bits that moved and value holds their new state; nothing happens
// until the services exist.
void CTxtWinHost::Signal(DWORD changed, DWORD value) {
  if (m_services) m_services->OnTxPropertyBitsChange(changed, value);
}

// Leaves the format untouched for a null font or one GetObjectW cannot describe.
void CTxtWinHost::FillCharFormatFromFont(HFONT font) {
  LOGFONTW lf = {};
  if (!font || !::GetObjectW(font, sizeof(lf), &lf)) return;
  CWindowManagerUI* manager = m_owner ? m_owner->OwnerManager() : nullptr;
  // Pixel height to twips: lfHeight -16 at 96 dpi gives 16 * 1440 / 96 = 240 twips, a 12 point
  // font.
  m_charFormat.yHeight = lf.lfHeight * -1440 / LogPixelsY(manager ? manager->PaintDC() : nullptr);
  m_charFormat.yOffset = 0;
  m_charFormat.dwEffects = 0;
  // FW_BOLD is 700, so weights below it stay regular.
  if (lf.lfWeight >= FW_BOLD) m_charFormat.dwEffects |= CFE_BOLD;
  if (lf.lfItalic) m_charFormat.dwEffects |= CFE_ITALIC;
  if (lf.lfUnderline) m_charFormat.dwEffects |= CFE_UNDERLINE;
  if (lf.lfStrikeOut) m_charFormat.dwEffects |= CFE_STRIKEOUT;
  m_charFormat.bCharSet = lf.lfCharSet;
  m_charFormat.bPitchAndFamily = lf.lfPitchAndFamily;
  // Copies at most LF_FACESIZE - 1 characters and terminates explicitly, because wcsncpy does not
  // terminate a truncated copy.
  wcsncpy(m_charFormat.szFaceName, lf.lfFaceName, LF_FACESIZE - 1);
  m_charFormat.szFaceName[LF_FACESIZE - 1] = 0;
}

// Requires a non-null owner. Formats, flags and style are all settled before the services are
// created; the character limit and the initial text are pushed to them afterwards.
bool CTxtWinHost::StartTextServices(CRichEditUI* owner, const TTextHostCreateInfo& info) {
  m_owner = owner;
  // The creating caller holds this one reference.
  m_refs = 1;
  m_charFormat = {};
  m_charFormat.cbSize = sizeof(m_charFormat);
  m_charFormat.dwMask = kCharFormatMask;
  CWindowManagerUI* manager = owner->OwnerManager();
  if (manager) FillCharFormatFromFont(manager->FontById(owner->GetFont()));
  // The owner's colour goes through the same conversion as ApplyTextColor; FillCharFormatFromFont
  // leaves crTextColor alone.
  m_charFormat.crTextColor = TextServicesColor(owner->NormalTextColor());

  m_paraFormat = {};
  m_paraFormat.cbSize = sizeof(m_paraFormat);
  m_paraFormat.dwMask = kParaFormatMask;
  m_paraFormat.wAlignment = PFA_LEFT;
  // One default tab stop at 720 twips, half an inch.
  m_paraFormat.cTabCount = 1;
  m_paraFormat.rgxTabs[0] = 720;

  if (owner->IsRichText()) m_flags |= kRichText;
  m_maxLength = owner->GetCharLimit();
  m_style = info.style;
  // Lines wrap only when neither horizontal auto-scrolling nor a horizontal scroll bar is
  // requested.
  if (!(m_style & (ES_AUTOHSCROLL | WS_HSCROLL))) m_flags |= kWordWrap;
  // ES_CENTER wins when both alignment styles are set.
  if (m_style & ES_CENTER) m_paraFormat.wAlignment = PFA_CENTER;
  else if (m_style & ES_RIGHT) m_paraFormat.wAlignment = PFA_RIGHT;
  // Set before the services exist; SetCursorAt and ActivateInPlace read this flag.
  m_flags |= kInPlaceActive;

  if (!LoadServices()) return false;
  PushMaxLength();
  // Null or empty initial text skips TxSetText. Refused text fails creation, and CreateTextHost
  // then discards the host.
  if (info.text && *info.text && FAILED(m_services->TxSetText(info.text))) {
    WRITE_LOG(L"rich edit: the text services refused the initial text");
    return false;
  }
  return true;
}

// Returns false with a log line at each failing step. On success m_services holds the only
// reference this host keeps.
bool CTxtWinHost::LoadServices() {
  // The module stays loaded for the life of the process: services may outlive any one control.
  HMODULE module = LoadSystemLibrary(g_servicesLibrary);
  if (!module) {
    WRITE_LOG(L"rich edit: %s cannot be loaded (error %lu)", g_servicesLibrary, ::GetLastError());
    return false;
  }
  auto create = reinterpret_cast<PCreateTextServices>(reinterpret_cast<void*>(::GetProcAddress(module, "CreateTextServices")));
  if (!create) {
    WRITE_LOG(L"rich edit: %s has no CreateTextServices", g_servicesLibrary);
    return false;
  }
  // The services interface id comes from the library's own export when it has one, otherwise from
  // kTextServicesIdFallback.
  auto exported = reinterpret_cast<const IID*>(::GetProcAddress(module, "IID_ITextServices"));
  const IID& servicesId = exported ? *exported : kTextServicesIdFallback;
  IUnknown* unknown = nullptr;
  // No outer object; this host is passed as the ITextHost the services will call back.
  HRESULT hr = create(nullptr, this, &unknown);
  if (FAILED(hr) || !unknown) {
    WRITE_LOG(L"rich edit: CreateTextServices failed (0x%08lX)", static_cast<unsigned long>(hr));
    return false;
  }
  // The query adds its own reference, so the creation reference on unknown is released straight
  // after, whatever the result.
  hr = unknown->QueryInterface(servicesId, reinterpret_cast<void**>(&m_services));
  unknown->Release();
  if (FAILED(hr) || !m_services) {
    m_services = nullptr;
    WRITE_LOG(L"rich edit: the text services lack ITextServices (0x%08lX)", static_cast<unsigned long>(hr));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- setters

void CTxtWinHost::SetClientRect(const RECT& rect) {
  m_client = rect;
  CWindowManagerUI* manager = m_owner ? m_owner->OwnerManager() : nullptr;
  HDC dc = manager ? manager->PaintDC() : nullptr;
  // Extent in HIMETRIC, 2540 per inch: a 200 pixel wide rect at 96 dpi gives MulDiv(200, 2540, 96)
  // = 5292.
  m_extent.cx = ::MulDiv(rect.right - rect.left, 2540, LogPixelsX(dc));
  m_extent.cy = ::MulDiv(rect.bottom - rect.top, 2540, LogPixelsY(dc));
  // Tells the services to ask again for the client rect and extent.
  Signal(TXTBIT_VIEWINSETCHANGE, TXTBIT_VIEWINSETCHANGE);
}

// Returns E_FAIL without services. The flag is raised before the call and taken back when
// activation fails.
HRESULT CTxtWinHost::ActivateInPlace(const RECT* rect) {
  m_flags |= kInPlaceActive;
  HRESULT hr = m_services ? m_services->OnTxInPlaceActivate(rect) : E_FAIL;
  if (FAILED(hr)) m_flags &= ~kInPlaceActive;
  return hr;
}

// Returns false without calling the services when there are no services, or when the point lies
// outside the given rect (or outside the client rect if none is given).
bool CTxtWinHost::SetCursorAt(const RECT* rect, POINT pt) {
  RECT r = rect ? *rect : m_client;
  if (!::PtInRect(&r, pt) || !m_services) return false;
  // An in-place active host with no explicit rect passes null bounds instead of its own client
  // rect.
  const RECT* bounds = (!rect && (m_flags & kInPlaceActive)) ? nullptr : &r;
  CWindowManagerUI* manager = m_owner->OwnerManager();
  m_services->OnTxSetCursor(DVASPECT_CONTENT, -1, nullptr, nullptr, manager ? manager->PaintDC() : nullptr, nullptr,
                            bounds, pt.x, pt.y);
  return true;
}

// A null font is ignored without a signal. Otherwise the services re-read the format through
// TxGetCharFormat.
void CTxtWinHost::ApplyFont(HFONT font) {
  if (!font) return;
  FillCharFormatFromFont(font);
  Signal(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
}

void CTxtWinHost::ApplyTextColor(DWORD color) {
  m_charFormat.crTextColor = TextServicesColor(color);
  Signal(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
}

void CTxtWinHost::ApplyMaxLength(int length) {
  // Values below 1 become 32767: ApplyMaxLength(0) stores 32767.
  m_maxLength = length < 1 ? 32767 : length;
  Signal(TXTBIT_MAXLENGTHCHANGE, TXTBIT_MAXLENGTHCHANGE);
  PushMaxLength();
}

// Some text services (Wine's) never ask TxGetMaxLength, neither at start nor after the change
// signal; the limit is therefore also set on them directly, which the others take as the same.
void CTxtWinHost::PushMaxLength() {
  LRESULT ignored = 0;
  if (m_services) m_services->TxSendMessage(EM_EXLIMITTEXT, 0, m_maxLength, &ignored);
}

// Rich text is a host flag and multiline a style bit; after the signal both are reported through
// TxGetPropertyBits.
void CTxtWinHost::ApplyRichText(bool on) {
  m_flags = on ? (m_flags | kRichText) : (m_flags & ~kRichText);
  Signal(TXTBIT_RICHTEXT, on ? TXTBIT_RICHTEXT : 0);
}

void CTxtWinHost::ApplyMultiLine(bool on) {
  SetStyleBit(ES_MULTILINE, on);
  Signal(TXTBIT_MULTILINE, on ? TXTBIT_MULTILINE : 0);
}

void CTxtWinHost::ApplyTransparent(bool on) {
  m_flags = on ? (m_flags | kTransparent) : (m_flags & ~kTransparent);
  // The back style change bit carries no value; the services read the new style from
  // TxGetBackStyle.
  Signal(TXTBIT_BACKSTYLECHANGE, 0);
}

// Only changes host state; callers signal the services themselves, as ApplyMultiLine does.
void CTxtWinHost::SetStyleBit(DWORD bit, bool on) { m_style = on ? (m_style | bit) : (m_style & ~bit); }

// ---------------------------------------------------------------- IUnknown

HRESULT CTxtWinHost::QueryInterface(REFIID id, void** out) {
  // Answers only IUnknown and ITextHost, both with the same pointer.
  if (!out) return E_POINTER;
  if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, kTextHostId)) {
    *out = static_cast<ITextHost*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG CTxtWinHost::AddRef() { return static_cast<ULONG>(++m_refs); }

// Deletes at zero. The returned count is clamped, so a surplus Release reports 0 rather than
// wrapping.
ULONG CTxtWinHost::Release() {
  LONG left = --m_refs;
  if (left <= 0) delete this;
  return static_cast<ULONG>(left < 0 ? 0 : left);
}

// ---------------------------------------------------------------- ITextHost

HDC CTxtWinHost::TxGetDC() {
  // Hands out the manager's shared paint DC, so TxReleaseDC has nothing to free.
  CWindowManagerUI* manager = m_owner->OwnerManager();
  return manager ? manager->PaintDC() : nullptr;
}

INT CTxtWinHost::TxReleaseDC(HDC) { return 1; }

// Only existing bars are touched, and SB_BOTH covers both. show must equal TRUE exactly to count
// as shown. Always reports success.
WINBOOL CTxtWinHost::TxShowScrollBar(INT bar, WINBOOL show) {
  CScrollBarUI* vertical = m_owner->VerticalScrollBar();
  CScrollBarUI* horizontal = m_owner->HorizontalScrollBar();
  if ((bar == SB_VERT || bar == SB_BOTH) && vertical) vertical->SetVisible(show == TRUE);
  if ((bar == SB_HORZ || bar == SB_BOTH) && horizontal) horizontal->SetVisible(show == TRUE);
  return TRUE;
}

// The named bar is created through EnableScrollBars while the other keeps its current presence.
// The bar is then shown unless both arrows are disabled. Any other bars value does nothing.
WINBOOL CTxtWinHost::TxEnableScrollBar(INT bars, INT arrows) {
  bool shown = arrows != ESB_DISABLE_BOTH;
  if (bars == SB_VERT) {
    m_owner->EnableScrollBars(true, m_owner->HorizontalScrollBar() != nullptr);
    m_owner->VerticalScrollBar()->SetVisible(shown);
  } else if (bars == SB_HORZ) {
    m_owner->EnableScrollBars(m_owner->VerticalScrollBar() != nullptr, true);
    m_owner->HorizontalScrollBar()->SetVisible(shown);
  } else if (bars == SB_BOTH) {
    m_owner->EnableScrollBars(true, true);
    m_owner->VerticalScrollBar()->SetVisible(shown);
    m_owner->HorizontalScrollBar()->SetVisible(shown);
  }
  return TRUE;
}

WINBOOL CTxtWinHost::TxSetScrollRange(INT bar, LONG minPos, INT maxPos, WINBOOL) {
  // The services ask for ranges of bars the markup never created; those requests are skipped.
  CScrollBarUI* target = bar == SB_VERT ? m_owner->VerticalScrollBar()
                         : bar == SB_HORZ ? m_owner->HorizontalScrollBar()
                                          : nullptr;
  if (!target) return TRUE;
  LONG view = bar == SB_VERT ? m_client.bottom - m_client.top : m_client.right - m_client.left;
  // The range left to scroll after the visible part: content 0..1000 in a 300 pixel tall view
  // gives 700 and a visible bar, while 0..250 gives a negative range and hides the bar.
  LONG range = maxPos - minPos - view;
  if (range > 0) {
    target->SetVisible(true);
    target->SetScrollExtent(range);
  } else {
    target->SetVisible(false);
  }
  return TRUE;
}

// Requests for missing or unknown bars are ignored but still reported as done.
WINBOOL CTxtWinHost::TxSetScrollPos(INT bar, INT pos, WINBOOL) {
  CScrollBarUI* target = bar == SB_VERT ? m_owner->VerticalScrollBar()
                         : bar == SB_HORZ ? m_owner->HorizontalScrollBar()
                                          : nullptr;
  if (target) target->SetScrollOffset(pos, true);
  return TRUE;
}

// A null rect redraws the whole client rect.
void CTxtWinHost::TxInvalidateRect(LPCRECT rect, WINBOOL) {
  CWindowManagerUI* manager = m_owner->OwnerManager();
  if (manager) manager->Redraw(rect ? *rect : m_client);
}

// Repaints the owner only when it asks for that.
void CTxtWinHost::TxViewChange(WINBOOL) {
  if (m_owner->RepaintOnViewChange()) m_owner->Invalidate();
}

// The size is kept so TxSetCaretPos can redraw the area the caret covers.
WINBOOL CTxtWinHost::TxCreateCaret(HBITMAP bitmap, INT width, INT height) {
  m_caretWidth = width;
  m_caretHeight = height;
  return ::CreateCaret(PaintWindow(), bitmap, width, height);
}

WINBOOL CTxtWinHost::TxShowCaret(WINBOOL show) {
  m_flags = show ? (m_flags | kCaretShown) : (m_flags & ~kCaretShown);
  return show ? ::ShowCaret(PaintWindow()) : ::HideCaret(PaintWindow());
}

// Redraws the caret's old area, sized by the caret before it, then moves the system caret. In a
// layered window both the old and the new area are redrawn on every move. Otherwise the old area
// is redrawn only once after kWindowResized was set, and the flag is then cleared.
WINBOOL CTxtWinHost::TxSetCaretPos(INT x, INT y) {
  POINT old = {0, 0};
  ::GetCaretPos(&old);
  RECT oldRect = {old.x, old.y, old.x + m_prevCaretWidth, old.y + m_prevCaretHeight};
  CWindowManagerUI* manager = m_owner->OwnerManager();
  if (manager) {
    bool layered = manager->IsLayered();
    if (layered || (m_flags & kWindowResized)) manager->Redraw(oldRect);
    if (!layered) m_flags &= ~kWindowResized;
    if (layered) manager->Redraw(RECT{x, y, x + m_caretWidth, y + m_caretHeight});
  }
  // Remembered so the next move clears an area of the size the caret had here.
  m_prevCaretWidth = m_caretWidth;
  m_prevCaretHeight = m_caretHeight;
  return ::SetCaretPos(x, y);
}

// Timers are keyed to the owner control. Reports failure when there is no manager, though the flag
// is set anyway.
WINBOOL CTxtWinHost::TxSetTimer(UINT id, UINT timeout) {
  m_flags |= kTimerStarted;
  CWindowManagerUI* manager = m_owner->OwnerManager();
  return manager && manager->StartTimer(m_owner, id, timeout);
}

// The flag is cleared even when there is no manager to stop the timer.
void CTxtWinHost::TxKillTimer(UINT id) {
  CWindowManagerUI* manager = m_owner->OwnerManager();
  if (manager) manager->StopTimer(m_owner, id);
  m_flags &= ~kTimerStarted;
}

void CTxtWinHost::TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) {}

// Mouse capture goes through the manager; the flag records the request even without a manager.
void CTxtWinHost::TxSetCapture(WINBOOL capture) {
  CWindowManagerUI* manager = m_owner->OwnerManager();
  if (manager) capture ? manager->CaptureMouse() : manager->ReleaseMouse();
  m_flags = capture ? (m_flags | kCapturing) : (m_flags & ~kCapturing);
}

// Focus goes to the owner control, not to a window.
void CTxtWinHost::TxSetFocus() { m_owner->SetFocus(); }
void CTxtWinHost::TxSetCursor(HCURSOR cursor, WINBOOL) { ::SetCursor(cursor); }
WINBOOL CTxtWinHost::TxScreenToClient(LPPOINT pt) { return ::ScreenToClient(PaintWindow(), pt); }
WINBOOL CTxtWinHost::TxClientToScreen(LPPOINT pt) { return ::ClientToScreen(PaintWindow(), pt); }
HRESULT CTxtWinHost::TxActivate(LONG*) { return S_OK; }
HRESULT CTxtWinHost::TxDeactivate(LONG) { return S_OK; }

HRESULT CTxtWinHost::TxGetClientRect(LPRECT rect) {
  *rect = m_client;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetViewInset(LPRECT rect) {
  *rect = RECT{0, 0, 0, 0};
  return S_OK;
}

// Hands out a pointer into the host, valid for its lifetime. The services read it again after a
// TXTBIT_CHARFORMATCHANGE signal from ApplyFont or ApplyTextColor.
HRESULT CTxtWinHost::TxGetCharFormat(const CHARFORMATW** format) {
  *format = reinterpret_cast<const CHARFORMATW*>(&m_charFormat);
  return S_OK;
}

HRESULT CTxtWinHost::TxGetParaFormat(const PARAFORMAT** format) {
  *format = reinterpret_cast<const PARAFORMAT*>(&m_paraFormat);
  return S_OK;
}

COLORREF CTxtWinHost::TxGetSysColor(int index) { return ::GetSysColor(index); }

HRESULT CTxtWinHost::TxGetBackStyle(TXTBACKSTYLE* style) {
  *style = (m_flags & kTransparent) ? TXTBACK_TRANSPARENT : TXTBACK_OPAQUE;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetMaxLength(DWORD* length) {
  *length = static_cast<DWORD>(m_maxLength);
  return S_OK;
}

// Only the scroll-related style bits are reported.
HRESULT CTxtWinHost::TxGetScrollBars(DWORD* bars) {
  *bars = m_style & (WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_DISABLENOSCROLL);
  return S_OK;
}

HRESULT CTxtWinHost::TxGetPasswordChar(TCHAR* ch) {
  *ch = static_cast<TCHAR>(m_passwordChar);
  return S_OK;
}

HRESULT CTxtWinHost::TxGetAcceleratorPos(LONG* pos) {
  *pos = m_acceleratorPos;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetExtent(LPSIZEL extent) {
  *extent = m_extent;
  return S_OK;
}

HRESULT CTxtWinHost::OnTxCharFormatChange(const CHARFORMATW*) { return S_OK; }
HRESULT CTxtWinHost::OnTxParaFormatChange(const PARAFORMAT*) { return S_OK; }

// Builds every bit the host knows, then keeps only those the caller asked for. For example, mask
// TXTBIT_RICHTEXT | TXTBIT_WORDWRAP on a plain, wrapping host yields TXTBIT_WORDWRAP alone.
HRESULT CTxtWinHost::TxGetPropertyBits(DWORD mask, DWORD* bits) {
  DWORD all = 0;
  if (m_flags & kRichText) all |= TXTBIT_RICHTEXT;
  if (m_style & ES_MULTILINE) all |= TXTBIT_MULTILINE;
  if (m_style & ES_READONLY) all |= TXTBIT_READONLY;
  if (m_style & ES_PASSWORD) all |= TXTBIT_USEPASSWORD;
  // Selection is hidden unless ES_NOHIDESEL is set.
  if (!(m_style & ES_NOHIDESEL)) all |= TXTBIT_HIDESELECTION;
  if (m_flags & kWordWrap) all |= TXTBIT_WORDWRAP;
  *bits = mask & all;
  return S_OK;
}

// A resize request is answered by the host itself and not forwarded; every other notification goes
// to the owner.
HRESULT CTxtWinHost::TxNotify(DWORD code, void* data) {
  if (code == EN_REQUESTRESIZE) {
    const auto* resize = static_cast<const REQRESIZE*>(data);
    if (resize) {
      // Keeps the top-left corner and takes the requested width and height: a client rect at (10,
      // 10) with a 200 by 40 request becomes (10, 10, 210, 50).
      SetClientRect(RECT{m_client.left, m_client.top, m_client.left + resize->rc.right,
                         m_client.top + resize->rc.bottom});
    }
    return S_OK;
  }
  m_owner->OnTextServicesNotify(code, data);
  return S_OK;
}

// No input context is supplied.
HIMC CTxtWinHost::TxImmGetContext() { return nullptr; }
void CTxtWinHost::TxImmReleaseContext(HIMC) {}

HRESULT CTxtWinHost::TxGetSelectionBarWidth(LONG* width) {
  *width = m_selBarWidth;
  return S_OK;
}

}  // namespace SkinUI
