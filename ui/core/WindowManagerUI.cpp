// Lifetime, the control tree, notifications, focus and timers of the window manager, and its
// process-wide settings.
#include "ui/core/WindowManagerUI.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cwchar>

#include "core/WriteLogFile.h"

#define LOG_SOURCE L"..\\ui\\core\\WindowManagerUI.cpp"
#include "ui/controls/ControlUI.h"
#include "ui/core/AccessibleUI.h"
#include "ui/core/FocusNavigation.h"
#include "ui/core/ManagerShared.h"
#include "ui/core/SkinFiles.h"

namespace SkinUI {

// One record per control and local id. The platform id is the one passed to SetTimer on the window
// held here. A stopped timer keeps its record with killed set, so it still holds its platform id
// and a restart reuses it.
struct CWindowManagerUI::TTimerInfo {
  CControlUI* control;
  UINT localId;
  HWND window;
  UINT platformId;
  bool killed;
};

// The object is created on the first call and never deleted, so the static accessors below can be
// used at any time during the program's run.
CManagerShared& Shared() {
  static CManagerShared* shared = new CManagerShared;  // lives to process exit, like the managers' users
  return *shared;
}

// ---------------------------------------------------------------- process-wide settings

void CWindowManagerUI::SetModuleInstance(HINSTANCE instance) { Shared().instance = instance; }
HINSTANCE CWindowManagerUI::ModuleInstance() { return Shared().instance; }
HINSTANCE CWindowManagerUI::ResourceModule() {
  // A null resource module falls back to the module instance.
  return Shared().resourceModule ? Shared().resourceModule : Shared().instance;
}
void CWindowManagerUI::SetResourceModule(HINSTANCE module) { Shared().resourceModule = module; }
const CUIString& CWindowManagerUI::SkinFolder() { return Shared().skinFolder; }
void CWindowManagerUI::SetSkinFolder(const wchar_t* folder) { Shared().skinFolder = folder; }
const CUIString& CWindowManagerUI::SkinArchiveName() { return Shared().archiveName; }
// Reports true whatever the archive state is.
bool CWindowManagerUI::IsSkinArchiveKept() { return true; }
void* CWindowManagerUI::SkinArchiveHandle() { return Shared().archiveHandle; }
const char* CWindowManagerUI::SkinArchivePassword() {
  // An empty stored password is reported as nullptr.
  return Shared().password[0] ? Shared().password : nullptr;
}

// The password is replaced first, even on the early return below. It is truncated to the buffer
// size less one and always terminated.
bool CWindowManagerUI::RegisterSkinArchive(const void* data, size_t length, const char* password) {
  CManagerShared& s = Shared();
  s.password[0] = 0;
  if (password) {
    strncpy(s.password, password, sizeof(s.password) - 1);
    s.password[sizeof(s.password) - 1] = 0;
  }
  // Once a memory archive is registered, later calls never reopen it; they only report whether the
  // kept handle is open.
  if (s.archiveName == L"membuffer") return s.archiveHandle != nullptr;
  // A handle opened under any other name is closed before the caller's buffer replaces it.
  if (s.archiveHandle) skin_archive::Close(s.archiveHandle);
  s.archiveName = L"membuffer";
  // Null data or zero length gives a null handle, but the name is still set. Later calls then take
  // the early return and report false until CloseSkinArchive clears the name.
  s.archiveHandle = (data && length) ? skin_archive::OpenMemory(data, length, SkinArchivePassword()) : nullptr;
  if (!s.archiveHandle) WRITE_LOG(L"skin archive: cannot open (%d bytes)", static_cast<int>(length));
  return s.archiveHandle != nullptr;
}

void CWindowManagerUI::CloseSkinArchive() {
  CManagerShared& s = Shared();
  if (s.archiveHandle) skin_archive::Close(s.archiveHandle);
  s.archiveHandle = nullptr;
  s.archiveName.Clear();
  s.password[0] = 0;
}

// Keys are the id written in decimal, so 7 and "7" are the same entry. Whatever Put returns for
// the key is deleted as a CUIString.
void CWindowManagerUI::SetLanguageText(int id, const wchar_t* text) {
  CUIString key;
  key.Printf(L"%d", id);
  auto* value = new CUIString(text);
  delete static_cast<CUIString*>(Shared().languageTexts.Put(key, value));
}

const wchar_t* CWindowManagerUI::LanguageText(int id) {
  CUIString key;
  key.Printf(L"%d", id);
  auto* value = static_cast<CUIString*>(Shared().languageTexts.Lookup(key));
  return value ? value->c_str() : nullptr;
}

// Copies the text and replaces each "%{digits}" with LanguageText of that number. For example, "Hi
// %{12}!" becomes "Hi there!" when text 12 is "there". If id 12 has no text, or the closing brace
// is missing, the '%' is copied as is and scanning resumes at the '{', so the token stays literal.
CUIString CWindowManagerUI::ExpandLanguageTokens(const wchar_t* text) {
  CUIString out;
  if (!text) return out;
  const wchar_t* p = text;
  while (*p) {
    if (p[0] == L'%' && p[1] == L'{' && iswdigit(p[2])) {
      const wchar_t* q = p + 2;
      while (iswdigit(*q)) ++q;
      if (*q == L'}') {
        const wchar_t* replacement = LanguageText(_wtoi(p + 2));
        if (replacement) {
          out += replacement;
          p = q + 1;
          continue;
        }
      }
    }
    out += *p++;
  }
  return out;
}

// The handlers' LRESULT is dropped here; only the handled flag is returned.
bool CWindowManagerUI::PreTranslate(MSG* msg) {
  CPtrArrayUI& managers = Shared().managers;
  LRESULT result = 0;
  bool child = (::GetWindowLongW(msg->hwnd, GWL_STYLE) & WS_CHILD) != 0;
  // For a child window, managers are tried newest first. Each one is matched against the message's
  // window and its ancestors. A match that handles nothing breaks only the ancestor walk, so an
  // older manager further out can still take the message.
  if (child) {
    for (int i = managers.Count() - 1; i >= 0; --i) {
      auto* manager = static_cast<CWindowManagerUI*>(managers[i]);
      for (HWND w = msg->hwnd; w; w = ::GetParent(w)) {
        if (manager->m_window != w) continue;
        if (manager->RunAcceleratorHandlers(msg)) return true;
        if (manager->HandleBeforeDispatch(msg->message, msg->wParam, msg->lParam, result)) return true;
        break;
      }
    }
    return false;
  }
  // For a top-level window, the first registered manager of that exact window alone decides.
  for (int i = 0; i < managers.Count(); ++i) {
    auto* manager = static_cast<CWindowManagerUI*>(managers[i]);
    if (manager->m_window != msg->hwnd) continue;
    return manager->RunAcceleratorHandlers(msg) ||
           manager->HandleBeforeDispatch(msg->message, msg->wParam, msg->lParam, result);
  }
  return false;
}

// ---------------------------------------------------------------- lifetime

CWindowManagerUI::CWindowManagerUI() {
  Gdiplus::GdiplusStartupInput input;
  // A failed startup leaves the token at 0, so the destructor skips GdiplusShutdown.
  if (Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr) != Gdiplus::Ok) m_gdiplusToken = 0;
  Shared().InitOnce();
  // The five shared colours are copied once, at construction; later edits to this manager's copy
  // touch only this manager.
  for (int i = 0; i < 5; ++i) m_colors[i] = Shared().colors[i];
  m_accessible = std::make_unique<CAccessibleHostUI>(*this);
  AddWindowFilter(m_accessible.get());
}

CWindowManagerUI::~CWindowManagerUI() {
  // The filter is removed before the host is destroyed, so no later message reaches a freed
  // filter.
  RemoveWindowFilter(m_accessible.get());
  m_accessible.reset();  // objects a screen reader still holds answer "not connected" from here on
  // Delayed controls go before the root, and the name map is emptied first, so nothing looks up a
  // control being deleted.
  DeleteDelayedControls();
  for (int i = 0; i < m_asyncNotify.Count(); ++i) delete static_cast<TNotifyMsg*>(m_asyncNotify[i]);
  m_asyncNotify.Clear();
  m_names.ClearAll();
  if (m_root) {
    CControlUI* root = m_root;
    // The root is cleared before deletion, so code reached from the root's destructor sees no
    // root.
    m_root = nullptr;
    delete root;
  }
  if (m_baseFont.font) ::DeleteObject(m_baseFont.font);
  RemoveWindowResources();
  DropAllTimers();
  if (m_toolTip) ::DestroyWindow(m_toolTip);
  DropOffscreen();
  if (m_layerBackground) ::DeleteObject(m_layerBackground);
  if (m_paintDC) ::ReleaseDC(m_window, m_paintDC);
  CPtrArrayUI& managers = Shared().managers;
  int index = managers.IndexOf(this);
  if (index >= 0) managers.RemoveRange(index, 1);
  // GDI+ is shut down last, after every font, image and bitmap above has been dropped.
  if (m_gdiplusToken) Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

// Drops what the skin markup loaded for this window. The base font and the paint buffers are not
// included; the destructor frees those itself.
void CWindowManagerUI::RemoveWindowResources() {
  DeleteFontMap(m_fonts);
  DeleteImageMap(m_images);
  DeleteStringMap(m_classDefaults);
  DeleteStringMap(m_customAttributes);
  DropOptionGroups();
  DropAllTimers();
}

// Names and window resources are reset even when the same window is attached again. The early
// return then keeps the current DC and DPI.
void CWindowManagerUI::Attach(HWND window, const wchar_t* name) {
  m_names.Rebuild(CStringMapUI::kDefaultBuckets);
  RemoveWindowResources();
  m_name = name;
  if (window == m_window) return;
  if (m_paintDC) ::ReleaseDC(m_window, m_paintDC);
  m_window = window;
  m_paintDC = ::GetDC(window);
  m_dpi = CDpiScale(WindowDpi(window));
  // Registers the manager once, so PreTranslate can route this window's messages to it.
  if (Shared().managers.IndexOf(this) < 0) Shared().managers.Push(this);
}

SIZE CWindowManagerUI::ClientSize() const {
  RECT rc = {0, 0, 0, 0};
  if (m_window) ::GetClientRect(m_window, &rc);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// ---------------------------------------------------------------- tree

namespace {
// Always returning nullptr keeps the search going, so every control under the start is pushed.
CControlUI* CollectEvery(CControlUI* control, void* data) {
  static_cast<CPtrArrayUI*>(data)->Push(control);
  return nullptr;
}
// Returns the first control the search offers. With ControlAt's flags, that is the topmost visible
// control under the point, which travels as the search data.
CControlUI* ReturnSelf(CControlUI* control, void*) { return control; }
}  // namespace

// Clearing the focus first sends the kill-focus event and notification to a control that is still
// alive.
bool CWindowManagerUI::SetRoot(CControlUI* root) {
  FocusControl(nullptr);
  m_keyDown = m_hover = m_pressed = m_toolTipControl = nullptr;
  if (m_root) {
    DeleteDelayedControls();
    // Queued notifications of the old tree are deleted undelivered.
    for (int i = 0; i < m_asyncNotify.Count(); ++i) delete static_cast<TNotifyMsg*>(m_asyncNotify[i]);
    m_asyncNotify.Clear();
    m_names.ClearAll();
    m_postPaint.Clear();
    m_hostedWindows.Clear();
    m_hostedControls.Clear();
    // The old root is not deleted here. It waits on the delayed list until the posted message is
    // drained, or until the destructor runs. The posted flag keeps at most one such message in
    // flight.
    m_delayedCleanup.Push(m_root);
    if (m_window && !m_asyncPosted && ::PostMessageW(m_window, kMsgAsyncNotify, 0, 0)) m_asyncPosted = true;
  }
  m_root = root;
  // These flags make the next paint lay out the new tree and move the focus onto its first tab
  // stop.
  m_updateNeeded = m_firstLayout = m_focusNeeded = true;
  return root ? AdoptControls(root, nullptr) : true;
}

// The whole subtree is bound to this manager before it is walked, so every control found is
// registered by name. Returns false only for a null control.
bool CWindowManagerUI::AdoptControls(CControlUI* control, CControlUI* parent) {
  if (!control) return false;
  control->BindToManager(this, parent, true);
  m_found.Clear();
  control->FindControl(CollectEvery, &m_found, kFindAll);
  // A later control with the same name replaces an earlier one.
  for (int i = 0; i < m_found.Count(); ++i) {
    auto* found = static_cast<CControlUI*>(m_found[i]);
    CUIString name = found->GetName();
    if (!name.IsBlank()) m_names.Put(name, found);
  }
  m_found.Clear();
  return true;
}

// Fails on a null or empty name, a control of another manager, or a name held by a different
// control. Renaming to the name the control already holds succeeds at once.
bool CWindowManagerUI::ChangeControlName(CControlUI* control, const wchar_t* name) {
  if (!control || !name || !*name || control->OwnerManager() != this) return false;
  void* current = m_names.Lookup(name, false);
  if (current == control) return true;
  if (current) return false;
  // Erases every key that maps to this control. For example, a control known as "ok" and renamed
  // "apply" loses "ok" before "apply" is added. The index advances only past keys that are kept,
  // so after an erase the same index is read again.
  for (int i = 0; const wchar_t* key = m_names.KeyAt(i);) {
    CUIString copy(key);
    if (m_names.Lookup(copy, false) == control) m_names.Erase(copy);
    else ++i;
  }
  m_names.Put(name, control);
  return true;
}

void CWindowManagerUI::ForgetControl(CControlUI* control) {
  if (!control) return;
  if (m_focus == control) m_focus = nullptr;
  if (m_hover == control) m_hover = nullptr;
  if (m_pressed == control) m_pressed = nullptr;
  if (m_keyDown == control) m_keyDown = nullptr;
  if (m_toolTipControl == control) m_toolTipControl = nullptr;
  if (m_root == control) m_root = nullptr;
  DropTimers(control);
  CUIString name = control->GetName();
  if (!name.IsBlank() && m_names.Lookup(name, false) == control) m_names.Erase(name);
  // Queued messages stay in the queue but lose their sender. DrainAsyncQueue then skips the
  // sender's own listeners and still tells the manager's listeners.
  for (int i = 0; i < m_asyncNotify.Count(); ++i) {
    auto* msg = static_cast<TNotifyMsg*>(m_asyncNotify[i]);
    if (msg->sender == control) msg->sender = nullptr;
  }
  // A deleted control must not stay on any list that later messages walk.
  RemoveLeaveWatcher(control);
  RemoveOverlayPainter(control);
  // Hosted windows and hosted controls are parallel arrays, so each match is removed from both at
  // the same index.
  for (int i = m_hostedControls.Count() - 1; i >= 0; --i) {
    if (m_hostedControls[i] != control) continue;
    m_hostedControls.RemoveRange(i, 1);
    m_hostedWindows.RemoveRange(i, 1);
  }
  // Taking the control off the delayed list keeps DeleteDelayedControls from deleting it a second
  // time.
  int delayed = m_delayedCleanup.IndexOf(control);
  if (delayed >= 0) m_delayedCleanup.RemoveRange(delayed, 1);
  for (int i = 0; const wchar_t* group = m_optionGroups.KeyAt(i); ++i) {
    auto* members = static_cast<CPtrArrayUI*>(m_optionGroups.Lookup(group, false));
    int index = members->IndexOf(control);
    if (index >= 0) members->RemoveRange(index, 1);
  }
}

// The control is unbound from its parent right away but deleted only when the posted message is
// drained, after the queued notifications.
void CWindowManagerUI::DeleteLater(CControlUI* control) {
  if (!control) return;
  control->BindToManager(this, nullptr, false);
  if (m_delayedCleanup.IndexOf(control) < 0) m_delayedCleanup.Push(control);
  if (m_window && !m_asyncPosted && ::PostMessageW(m_window, kMsgAsyncNotify, 0, 0)) m_asyncPosted = true;
}

void CWindowManagerUI::DeleteDelayedControls() {
  // Each control leaves the list before its delete, so a destructor that touches the list sees it
  // consistent. Controls queued during a deletion are deleted in the same loop.
  while (!m_delayedCleanup.IsBlank()) {
    auto* control = static_cast<CControlUI*>(m_delayedCleanup[0]);
    m_delayedCleanup.RemoveRange(0, 1);
    delete control;
  }
}

CControlUI* CWindowManagerUI::ControlAt(POINT pt) const {
  if (!m_root) return nullptr;
  return m_root->FindControl(ReturnSelf, &pt, kFindVisible | kFindHitTest | kFindTopFirst);
}

CControlUI* CWindowManagerUI::ControlByName(const wchar_t* name) const {
  return name ? static_cast<CControlUI*>(m_names.Lookup(name)) : nullptr;
}

// ---------------------------------------------------------------- notifications

bool CWindowManagerUI::AddListener(INotifyUI* listener) {
  // A listener already registered is refused, so none is called twice for one notification.
  if (!listener || m_notifiers.IndexOf(listener) >= 0) return false;
  return m_notifiers.Push(listener);
}

bool CWindowManagerUI::RemoveListener(INotifyUI* listener) {
  int index = m_notifiers.IndexOf(listener);
  return index >= 0 && m_notifiers.RemoveRange(index, 1);
}

void CWindowManagerUI::SendNotification(CControlUI* control, const wchar_t* type, WPARAM wParam, LPARAM lParam,
                                        bool async, bool allowDuplicate) {
  TNotifyMsg msg;
  msg.sender = control;
  msg.type = type;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotification(msg, async, allowDuplicate);
}

void CWindowManagerUI::SendNotification(TNotifyMsg& msg, bool async, bool allowDuplicate) {
  // The time and the last mouse position are stamped on every send; the virtual window name is
  // stamped only when virtual windows are on.
  msg.timestamp = ::GetTickCount();
  msg.mousePoint = m_lastMouse;
  if (m_virtualWindows && msg.sender) msg.virtualWindow = msg.sender->VirtualWindowName();
  if (!async) {
    // Synchronous delivery goes first to the sender's own listeners, then to the manager's
    // listeners in registration order.
    if (msg.sender) msg.sender->NotifyListeners(&msg);
    for (int i = 0; i < m_notifiers.Count(); ++i) static_cast<INotifyUI*>(m_notifiers[i])->OnNotification(msg);
    return;
  }
  // Without duplicates, a queued message with the same sender and type is updated in place and
  // keeps its queue position. For example, three async sends from one control collapse into one
  // delivery carrying the last wParam.
  if (!allowDuplicate) {
    for (int i = 0; i < m_asyncNotify.Count(); ++i) {
      auto* waiting = static_cast<TNotifyMsg*>(m_asyncNotify[i]);
      if (waiting->sender != msg.sender || waiting->type != msg.type) continue;
      waiting->virtualWindow = msg.virtualWindow;
      waiting->wParam = msg.wParam;
      waiting->lParam = msg.lParam;
      waiting->mousePoint = msg.mousePoint;
      waiting->timestamp = msg.timestamp;
      return;
    }
  }
  m_asyncNotify.Push(new TNotifyMsg(msg));
  if (m_window && !m_asyncPosted && ::PostMessageW(m_window, kMsgAsyncNotify, 0, 0)) m_asyncPosted = true;
}

void CWindowManagerUI::DrainAsyncQueue() {
  // The flag is cleared first, so a notification sent while draining posts a new message. Messages
  // queued during the drain are delivered by this same loop.
  m_asyncPosted = false;
  while (!m_asyncNotify.IsBlank()) {
    auto* msg = static_cast<TNotifyMsg*>(m_asyncNotify[0]);
    m_asyncNotify.RemoveRange(0, 1);
    if (msg->sender) msg->sender->NotifyListeners(msg);
    for (int i = 0; i < m_notifiers.Count(); ++i) static_cast<INotifyUI*>(m_notifiers[i])->OnNotification(*msg);
    delete msg;
  }
  // Deletion follows delivery, so a control queued for deletion is still alive while its
  // notifications are handled.
  DeleteDelayedControls();
}

// ---------------------------------------------------------------- focus

void CWindowManagerUI::SendEvent(CControlUI* control, int type, WPARAM wParam, LPARAM lParam, wchar_t key,
                                 WORD keyState) {
  if (!control) return;
  TEventMsg event;
  event.type = type;
  event.sender = control;
  event.timestamp = ::GetTickCount();
  event.mousePoint = m_lastMouse;
  event.key = key;
  // A zero key state means the live keyboard and mouse state is read.
  event.keyState = keyState ? keyState : CurrentKeyState();
  event.wParam = wParam;
  event.lParam = lParam;
  control->DispatchEvent(event);
}

WORD CWindowManagerUI::CurrentKeyState() const {
  WORD state = 0;
  // GetKeyState reports a held key with the high bit set, which makes the value negative.
  if (::GetKeyState(VK_LBUTTON) < 0) state |= kKeyLButton;
  if (::GetKeyState(VK_RBUTTON) < 0) state |= kKeyRButton;
  if (::GetKeyState(VK_SHIFT) < 0) state |= kKeyShift;
  if (::GetKeyState(VK_CONTROL) < 0) state |= kKeyControl;
  if (::GetKeyState(VK_MENU) < 0) state |= kKeyAlt;
  return state;
}

void CWindowManagerUI::FocusControl(CControlUI* control, bool activateWindow) {
  // The window is activated even when the control is already focused or is refused below. It is
  // skipped when the new control is already the focus or the window is no-activate.
  if (activateWindow && m_window && ::GetFocus() != m_window && control != m_focus && !m_noActivate) {
    ::SetFocus(m_window);
  }
  if (control == m_focus) return;
  if (m_focus) {
    CControlUI* old = m_focus;
    RedrawFocusRing(old);
    TEventMsg event;
    event.type = kEventKillFocus;
    // The kill-focus event names the control that takes the focus, which may be null.
    event.sender = control;
    event.timestamp = ::GetTickCount();
    event.mousePoint = m_lastMouse;
    old->DispatchEvent(event);
    SendNotification(old, L"killfocus");
    m_focus = nullptr;
  }
  // A control of another manager, or one that is hidden or disabled, is refused, and the focus is
  // left empty.
  if (control && control->OwnerManager() == this && control->IsVisible() && control->IsEnabled()) {
    m_focus = control;
    RedrawFocusRing(control);
    SendEvent(control, kEventSetFocus);
    RaiseAccessibleEvent(control, EVENT_OBJECT_FOCUS);
    SendNotification(control, L"setfocus");
  }
}

// The ring lies outside the control's rectangle, which the control's own repaint does not cover.
void CWindowManagerUI::RedrawFocusRing(CControlUI* control) {
  if (m_focusCues && control && control->IsVisible()) Redraw(FocusRingBounds(control));
}

void CWindowManagerUI::ShowFocusCues(bool on) {
  if (on == m_focusCues) return;
  m_focusCues = on;
  if (m_focus && m_focus->IsVisible()) Redraw(FocusRingBounds(m_focus));
}

bool CWindowManagerUI::MoveTabFocus(bool forward) {
  // While a layout is pending, a forward move is deferred to the next paint, and the call still
  // reports success. A backward move goes ahead at once.
  if (m_updateNeeded && forward) {
    m_focusNeeded = true;
    if (m_window) ::InvalidateRect(m_window, nullptr, FALSE);
    return true;
  }
  if (!m_root) return false;
  // No target leaves the focus where it is, yet the call returns true; only a missing root gives
  // false.
  CControlUI* target = NextTabStop(m_root, m_focus, forward);
  m_focusNeeded = false;
  if (target) FocusControl(target);
  return true;
}

void CWindowManagerUI::FocusOnNextPaint(CControlUI* control) {
  if (m_window && !m_noActivate) ::SetFocus(m_window);
  FocusControl(nullptr, false);
  // Remembered without events: the next paint moves the focus forward onto `control`.
  CControlUI* previous = m_root ? NextTabStop(m_root, control, false) : nullptr;
  // When the stop before the control is the control itself, the focus starts empty.
  m_focus = previous != control ? previous : nullptr;
  m_focusNeeded = true;
  if (m_root) m_root->RequestRelayout();
}

void CWindowManagerUI::CaptureMouse() {
  // The flag is set even with no window to capture for.
  if (m_window) ::SetCapture(m_window);
  m_captured = true;
}

void CWindowManagerUI::ReleaseMouse() {
  ::ReleaseCapture();
  m_captured = false;
}

bool CWindowManagerUI::AddLeaveWatcher(CControlUI* control) {
  if (!control || m_leaveWatchers.IndexOf(control) >= 0) return false;
  return m_leaveWatchers.Push(control);
}

bool CWindowManagerUI::RemoveLeaveWatcher(CControlUI* control) {
  int index = m_leaveWatchers.IndexOf(control);
  return index >= 0 && m_leaveWatchers.RemoveRange(index, 1);
}

// ---------------------------------------------------------------- timers

bool CWindowManagerUI::StartTimer(CControlUI* control, UINT localId, UINT elapseMs) {
  if (!control) return false;
  // A running timer for the pair is refused. A stopped one is set again with its old platform id,
  // on the current window and with the new interval.
  for (int i = 0; i < m_timers.Count(); ++i) {
    auto* timer = static_cast<TTimerInfo*>(m_timers[i]);
    if (timer->control != control || timer->localId != localId) continue;
    if (!timer->killed) return false;
    if (!m_window || !::SetTimer(m_window, timer->platformId, elapseMs, nullptr)) return false;
    timer->window = m_window;
    timer->killed = false;
    return true;
  }
  // Ids cycle through 0..254; one still held by a record of this manager is skipped.
  UINT id = m_nextTimerId;
  bool free = false;
  for (int attempt = 0; attempt < 255 && !free; ++attempt) {
    // The first search starts after m_nextTimerId. From its initial 4096, (4096 + 1) % 255 gives
    // 17. Stopped records still hold their ids.
    id = (id + 1) % 255;
    free = true;
    for (int i = 0; i < m_timers.Count() && free; ++i) {
      if (static_cast<TTimerInfo*>(m_timers[i])->platformId == id) free = false;
    }
  }
  // When all 255 ids are held, when there is no window, or when SetTimer fails, nothing is
  // recorded and m_nextTimerId keeps its old value.
  if (!free || !m_window || !::SetTimer(m_window, id, elapseMs, nullptr)) return false;
  m_nextTimerId = id;
  m_timers.Push(new TTimerInfo{control, localId, m_window, id, false});
  return true;
}

bool CWindowManagerUI::StopTimer(CControlUI* control, UINT localId) {
  for (int i = 0; i < m_timers.Count(); ++i) {
    auto* timer = static_cast<TTimerInfo*>(m_timers[i]);
    // The record is kept, marked killed, so StartTimer can restart it. KillTimer is called only
    // while the timer's window still exists.
    if (timer->control != control || timer->localId != localId || timer->killed) continue;
    if (::IsWindow(timer->window)) ::KillTimer(timer->window, timer->platformId);
    timer->killed = true;
    return true;
  }
  return false;
}

void CWindowManagerUI::DropTimers(CControlUI* control) {
  // The walk runs backwards, so removing a record does not skip the one after it.
  for (int i = m_timers.Count() - 1; i >= 0; --i) {
    auto* timer = static_cast<TTimerInfo*>(m_timers[i]);
    if (timer->control != control) continue;
    if (!timer->killed && ::IsWindow(timer->window)) ::KillTimer(timer->window, timer->platformId);
    delete timer;
    m_timers.RemoveRange(i, 1);
  }
}

void CWindowManagerUI::DropAllTimers() {
  for (int i = 0; i < m_timers.Count(); ++i) {
    auto* timer = static_cast<TTimerInfo*>(m_timers[i]);
    if (!timer->killed && ::IsWindow(timer->window)) ::KillTimer(timer->window, timer->platformId);
    delete timer;
  }
  m_timers.Clear();
}

void CWindowManagerUI::OnTimerMessage(WPARAM id, LPARAM lParam) {
  for (int i = 0; i < m_timers.Count(); ++i) {
    auto* timer = static_cast<TTimerInfo*>(m_timers[i]);
    // Records set on an earlier window, and killed ones, are ignored. A WM_TIMER that was already
    // queued before StopTimer is therefore dropped. The event's wParam is the control's local id.
    if (timer->window != m_window || timer->platformId != id || timer->killed) continue;
    SendEvent(timer->control, kEventTimer, timer->localId, lParam);
    return;
  }
}

}  // namespace SkinUI
