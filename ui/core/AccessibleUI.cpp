/*
 * Exposes a window's client area to screen readers through IAccessible. When the window gets
 * WM_GETOBJECT for OBJID_CLIENT, CAccessibleHostUI hands out a CAccessibleObject whose children
 * are the window's exposed controls, numbered by their position in tree order. A combo's own
 * object in turn lists the combo's items. All objects for one window share a reference-counted
 * TAccessibleLink, which the host clears on destruction so that objects still held outside answer
 * CO_E_OBJNOTCONNECTED. Default actions are posted back to the window and run by FilterMessage on
 * its own thread, and the free functions raise WinEvents using the same child numbering.
 */
#include "ui/core/AccessibleUI.h"

#include <oleacc.h>

#include <cwchar>
#include <string>
#include <vector>

#include "core/SystemLibraries.h"
#include "core/WriteLogFile.h"

#define LOG_SOURCE L"..\\ui\\core\\AccessibleUI.cpp"
#include "ui/controls/ComboUI.h"
#include "ui/controls/ContainerUI.h"
#include "ui/controls/ControlUI.h"
#include "ui/controls/EditUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/ProgressUI.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

// What every object handed out for one window shares: the manager while the window lives.
struct TAccessibleLink {
  // Starts at 1 for the host. Each CAccessibleObject adds one and releases it in its destructor,
  // and the last release frees the link.
  LONG refs = 1;
  // Null once the host is destroyed; every object checks it before touching controls.
  CWindowManagerUI* manager = nullptr;
  void AddRef() { ::InterlockedIncrement(&refs); }
  void Release() {
    if (::InterlockedDecrement(&refs) == 0) delete this;
  }
};

namespace {

// ---------------------------------------------------------------- oleacc, loaded on first use

struct TOleAcc {
  // Each pointer stays null when oleacc.dll or the export is missing, and callers check before
  // use.
  LRESULT(WINAPI* lresultFromObject)(REFIID, WPARAM, LPUNKNOWN) = nullptr;
  HRESULT(WINAPI* createStdAccessibleObject)(HWND, LONG, REFIID, void**) = nullptr;
};

// Looks up the export by name and stores it, or null when the module lacks it.
template <class Fn>
void Resolve(HMODULE module, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Only from the system folder: oleacc.dll is not one of the DLLs Windows always takes from there, and
// a copy beside the setup program must not be loaded. The module stays loaded for the process, since
// objects handed out may be called until the process ends.
const TOleAcc& OleAcc() {
  // Resolved once, on the first call, and reused afterwards.
  static const TOleAcc loaded = [] {
    TOleAcc acc;
    if (HMODULE module = LoadSystemLibrary(L"oleacc.dll")) {
      Resolve(module, "LresultFromObject", acc.lresultFromObject);
      Resolve(module, "CreateStdAccessibleObject", acc.createStdAccessibleObject);
    }
    // Only a missing LresultFromObject is logged, since without it no object can be handed out.
    if (!acc.lresultFromObject) WRITE_LOG(L"accessibility: oleacc.dll unavailable (%lu)", ::GetLastError());
    return acc;
  }();
  return loaded;
}

// Registered by name once and kept; FilterMessage compares incoming messages against this id to
// find its own posted actions.
UINT DefaultActionMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"SkinUI.AccessibleDefaultAction");
  return message;
}

// ---------------------------------------------------------------- what a control is

std::wstring Trimmed(const CUIString& text) {
  // Cuts spaces, tabs and line breaks at both ends: L"  Next \n" gives L"Next", and
  // whitespace-only text gives an empty string.
  std::wstring value = text.c_str();
  const size_t first = value.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return std::wstring();
  return value.substr(first, value.find_last_not_of(L" \t\r\n") - first + 1);
}

// Zero means the control is not exposed. An explicit accrole attribute is checked first: "none"
// hides the control, and any other unknown value falls through to the type checks below.
long RoleOf(CControlUI* control) {
  if (const wchar_t* role = control->ExtraAttribute(L"accrole")) {
    if (wcscmp(role, L"link") == 0) return ROLE_SYSTEM_LINK;
    if (wcscmp(role, L"pushbutton") == 0) return ROLE_SYSTEM_PUSHBUTTON;
    if (wcscmp(role, L"statictext") == 0) return ROLE_SYSTEM_STATICTEXT;
    if (wcscmp(role, L"graphic") == 0) return ROLE_SYSTEM_GRAPHIC;
    if (wcscmp(role, L"none") == 0) return 0;
  }
  // The order of these checks decides the role of a control that answers several interfaces; a
  // combo is matched before anything else.
  if (control->CastToInterface(L"Combo")) return ROLE_SYSTEM_COMBOBOX;
  // An option without a group name acts as a check box, and one with a group as a radio button.
  // These two roles, like the combo box role, come only from their interface branches, so later
  // casts for them always find the interface.
  if (auto* option = static_cast<COptionUI*>(control->CastToInterface(L"Option")))
    return option->GroupName().IsBlank() ? ROLE_SYSTEM_CHECKBUTTON : ROLE_SYSTEM_RADIOBUTTON;
  if (control->CastToInterface(L"Edit") || control->CastToInterface(L"RichEdit")) return ROLE_SYSTEM_TEXT;
  if (control->CastToInterface(L"Progress")) return ROLE_SYSTEM_PROGRESSBAR;
  if (control->CastToInterface(L"Button")) return ROLE_SYSTEM_PUSHBUTTON;
  // A label with blank text is not exposed at all.
  if (control->CastToInterface(L"Label")) return Trimmed(control->GetText()).empty() ? 0 : ROLE_SYSTEM_STATICTEXT;
  // Any other control gets a role only when it has an explicit name, and then reads as a graphic.
  if (control->ExtraAttribute(L"accname")) return ROLE_SYSTEM_GRAPHIC;
  return 0;
}

// Controls under an invisible ancestor or inside a combo are left out of the window's children; a
// combo's items are reached through the combo's own object.
bool InsideHiddenOrCombo(const CControlUI* control) {
  for (const CControlUI* parent = control->GetParent(); parent; parent = parent->GetParent()) {
    if (!parent->IsVisible() || const_cast<CControlUI*>(parent)->CastToInterface(L"Combo")) return true;
  }
  return false;
}

// Appends each visited control to the vector passed as data and reports no match.
CControlUI* CollectAll(CControlUI* control, void* data) {
  static_cast<std::vector<CControlUI*>*>(data)->push_back(control);
  return nullptr;
}

// The window's children for a screen reader, in reading (tree) order: every control with a role
// that is not on a hidden page. A control hidden on its own stays, marked invisible.
std::vector<CControlUI*> ExposedControls(CWindowManagerUI& manager) {
  std::vector<CControlUI*> all, exposed;
  // Computed afresh on every call, so child ids follow the tree as it is now and shift when
  // controls appear or vanish.
  if (CControlUI* root = manager.Root()) root->FindControl(CollectAll, &all, kFindAll | kFindMeFirst);
  for (CControlUI* control : all) {
    // The root stands for the window object itself and is never one of its children.
    if (control != manager.Root() && RoleOf(control) != 0 && !InsideHiddenOrCombo(control)) exposed.push_back(control);
  }
  return exposed;
}

// Null when the control offers no IContainer interface.
IContainerUI* ListOf(CControlUI* combo) { return static_cast<IContainerUI*>(combo->CastToInterface(L"IContainer")); }

// A missing or empty translation falls back to the English text.
const wchar_t* ActionText(int id, const wchar_t* english) {
  const wchar_t* text = CWindowManagerUI::LanguageText(id);
  return text && *text ? text : english;
}

// One thing a child id names: the window itself (no control), a control, or an item of a combo's
// list (control = the combo).
struct TElement {
  // Null for the window itself; when item is set, it is the combo.
  CControlUI* control = nullptr;
  // Zero-based index into the combo's list, or -1 when the element is not a list item.
  int item = -1;
  bool IsWindow() const { return !control; }
  bool IsListItem() const { return control && item >= 0; }
  // Null unless this is a list item whose combo has a list.
  CControlUI* ItemControl() const {
    IContainerUI* list = IsListItem() ? ListOf(control) : nullptr;
    return list ? list->ItemAt(item) : nullptr;
  }
};

// Empty text yields a null BSTR rather than an empty one.
BSTR ToBstr(const std::wstring& text) {
  return text.empty() ? nullptr : ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// A null out pointer is rejected. S_FALSE means there is no text, or it could not be allocated.
HRESULT ReturnText(const std::wstring& text, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = ToBstr(text);
  return *out ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------- the object

class CAccessibleObject final : public IAccessible {
 public:
  // An object for the window's client area (container null) or for a combo with its list.
  CAccessibleObject(TAccessibleLink* link, HWND window, CControlUI* container)
      : m_link(link), m_window(window), m_container(container) {
    // Each object holds a link reference, dropped in its private destructor.
    m_link->AddRef();
  }
  CAccessibleObject(const CAccessibleObject&) = delete;
  CAccessibleObject& operator=(const CAccessibleObject&) = delete;

  // ---- IUnknown ----
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // IUnknown, IDispatch and IAccessible all return the same pointer.
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_refs)); }
  // Deletes at zero; the destructor is private, so only this path can free the object.
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&m_refs);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // ---- IDispatch: not offered; screen readers use the IAccessible methods ----
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // ---- IAccessible ----
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    // A combo object's parent is a fresh window object. The window object's parent is the system's
    // standard object for the window, or none when oleacc lacks CreateStdAccessibleObject.
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (HRESULT hr = CheckLive(); FAILED(hr)) return hr;
    if (m_container) {
      *parent = new CAccessibleObject(m_link, m_window, nullptr);
      return S_OK;
    }
    const TOleAcc& acc = OleAcc();
    if (!acc.createStdAccessibleObject) return S_FALSE;
    return acc.createStdAccessibleObject(m_window, OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent));
  }

  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    if (HRESULT hr = CheckLive(); FAILED(hr)) return hr;
    *count = static_cast<long>(ChildCount());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    TElement element;
    // Find runs first, so a dead object or a call from the wrong thread reports that error before
    // a self request is refused.
    if (HRESULT hr = Find(child, element); FAILED(hr)) return hr;
    if (IsSelf(child)) return E_INVALIDARG;
    // A combo carries its list: an object of its own. Every other child is a simple element.
    if (!m_container && element.control->CastToInterface(L"Combo")) {
      *out = new CAccessibleObject(m_link, m_window, element.control);
      return S_OK;
    }
    // Simple elements have no object; callers address them by id through this one.
    return S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (name) *name = nullptr;
    TElement element;
    if (HRESULT hr = Find(child, element); FAILED(hr)) return hr;
    return ReturnText(NameOf(element), name);
  }

  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (value) *value = nullptr;
    TElement element;
    if (HRESULT hr = Find(child, element); FAILED(hr)) return hr;
    return ReturnText(ValueOf(element), value);
  }

  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    if (description) *description = nullptr;
    TElement element;
    if (HRESULT hr = Find(child, element); FAILED(hr)) return hr;
    // The tool tip says why a control is unavailable (the install buttons before the agreement).
    if (element.IsWindow() || element.IsListItem()) return ReturnText(std::wstring(), description);
    // Language tokens in the tool tip are expanded before trimming.
    return ReturnText(Trimmed(m_link->manager->ExpandLanguageTokens(element.control->GetToolTip())), description);
  }

  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    // VariantInit first leaves role as VT_EMPTY on any failure below.
    if (!role) return E_POINTER;
    ::VariantInit(role);
    TElement element;
    if (HRESULT hr = Find(child, element); FAILED(hr)) return hr;
    role->vt = VT_I4;
    role->lVal = RoleOfElement(element);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!state) return E_POINTER;
    ::VariantInit(state);
    TElement element;
    if (HRESULT hr = Find(child, element); FAILED(hr)) return hr;
    state->vt = VT_I4;
    state->lVal = StateOf(element);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override {
    if (help) *help = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = -1;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* shortcut) override {
    if (shortcut) *shortcut = nullptr;
    return S_FALSE;
  }

  // Reports the focused control's child id, as an object for a combo. Failing that, it reports the
  // window itself when it has the system focus, and otherwise S_FALSE with VT_EMPTY. On a combo
  // object ChildIdOf is always 0, so it reports only itself or nothing.
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!focus) return E_POINTER;
    ::VariantInit(focus);
    if (HRESULT hr = CheckLive(); FAILED(hr)) return hr;
    CControlUI* focused = m_link->manager->FocusedControl();
    const long id = focused ? ChildIdOf(focused) : 0;
    if (id > 0) return ChildResult(id, focus);
    if (::GetFocus() != m_window) return S_FALSE;
    focus->vt = VT_I4;
    focus->lVal = CHILDID_SELF;
    return S_OK;
  }

  // Only a combo object has a selection, reported as child id index + 1: selected index 2 comes
  // back as child 3.
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (!selection) return E_POINTER;
    ::VariantInit(selection);
    if (HRESULT hr = CheckLive(); FAILED(hr)) return hr;
    auto* combo = m_container ? static_cast<CComboUI*>(m_container->CastToInterface(L"Combo")) : nullptr;
    if (!combo || combo->SelectedIndex() < 0) return S_FALSE;
    selection->vt = VT_I4;
    selection->lVal = combo->SelectedIndex() + 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (action) *action = nullptr;
    TElement element;
    if (HRESULT hr = Find(child, element); FAILED(hr)) return hr;
    return ReturnText(DefaultActionOf(element), action);
  }

  // For a list item, taking or adding selection selects that item, and any other flag is refused.
  // For a control, only SELFLAG_TAKEFOCUS on its own is accepted, and only for tab stops; success
  // means the focus really moved.
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    TElement element;
    if (HRESULT hr = Find(child, element); FAILED(hr)) return hr;
    if (element.IsWindow()) return DISP_E_MEMBERNOTFOUND;
    if (element.IsListItem()) {
      if (!(flags & (SELFLAG_TAKESELECTION | SELFLAG_ADDSELECTION))) return DISP_E_MEMBERNOTFOUND;
      auto* combo = static_cast<CComboUI*>(element.control->CastToInterface(L"Combo"));
      return combo && combo->SelectItem(element.item, false, true) ? S_OK : S_FALSE;
    }
    if (flags != SELFLAG_TAKEFOCUS) return DISP_E_MEMBERNOTFOUND;
    if (!(element.control->ControlTraits() & kFlagTabStop)) return S_FALSE;
    m_link->manager->FocusControl(element.control);
    return m_link->manager->FocusedControl() == element.control ? S_OK : S_FALSE;
  }

  // Returns screen coordinates. A list item whose combo has no list falls through to an empty rect
  // mapped from the window, giving the client origin with zero size.
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = *top = *width = *height = 0;
    TElement element;
    if (HRESULT hr = Find(child, element); FAILED(hr)) return hr;
    RECT rect = {};
    if (element.IsWindow()) {
      ::GetClientRect(m_window, &rect);
    } else if (CControlUI* control = element.IsListItem() ? element.ItemControl() : element.control) {
      rect = control->GetPos();
      // Items shown in the open list lie in the list's own window.
      HWND owner = control->OwnerManager() ? control->OwnerManager()->PaintWindow() : m_window;
      ::MapWindowPoints(owner, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
      *left = rect.left;
      *top = rect.top;
      *width = rect.right - rect.left;
      *height = rect.bottom - rect.top;
      return S_OK;
    }
    ::MapWindowPoints(m_window, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
    *left = rect.left;
    *top = rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_OK;
  }

  // Logical navigation only: first and last child from the object itself, next and previous
  // between child ids. With 5 children, NEXT from 5 or PREVIOUS from 1 gives S_FALSE, and so does
  // FIRSTCHILD from a child.
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    ::VariantInit(end);
    TElement element;
    if (HRESULT hr = Find(start, element); FAILED(hr)) return hr;
    const long count = static_cast<long>(ChildCount());
    const bool self = IsSelf(start);
    long target = 0;
    switch (direction) {
      case NAVDIR_FIRSTCHILD:
        target = self && count > 0 ? 1 : 0;
        break;
      case NAVDIR_LASTCHILD:
        target = self && count > 0 ? count : 0;
        break;
      case NAVDIR_NEXT:
        target = !self && start.lVal < count ? start.lVal + 1 : 0;
        break;
      case NAVDIR_PREVIOUS:
        target = !self && start.lVal > 1 ? start.lVal - 1 : 0;
        break;
      default:
        return DISP_E_MEMBERNOTFOUND;  // no spatial navigation; screen readers use the order
    }
    if (target == 0) return S_FALSE;
    return ChildResult(target, end);
  }

  // Walks up from the control under the point until it finds an exposed ancestor; when there is
  // none, the point belongs to the window itself. Points outside the client area give S_FALSE.
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    if (!child) return E_POINTER;
    ::VariantInit(child);
    if (HRESULT hr = CheckLive(); FAILED(hr)) return hr;
    POINT pt = {x, y};
    ::ScreenToClient(m_window, &pt);
    RECT client = {};
    ::GetClientRect(m_window, &client);
    if (!::PtInRect(&client, pt)) return S_FALSE;
    long id = 0;
    for (CControlUI* hit = m_link->manager->ControlAt(pt); hit && id == 0; hit = hit->GetParent()) id = ChildIdOf(hit);
    if (id > 0) return ChildResult(id, child);
    child->vt = VT_I4;
    child->lVal = CHILDID_SELF;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    TElement element;
    if (HRESULT hr = Find(child, element); FAILED(hr)) return hr;
    // The window itself and elements without an action have nothing to run.
    if (element.IsWindow() || DefaultActionOf(element).empty()) return DISP_E_MEMBERNOTFOUND;
    // Carried out later on the window's own thread: an action may open a modal box, which must not
    // run inside the screen reader's call.
    ::PostMessageW(m_window, DefaultActionMessage(), reinterpret_cast<WPARAM>(element.control),
                   static_cast<LPARAM>(element.item));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  ~CAccessibleObject() { m_link->Release(); }

  // The window is gone, or the call came on another thread than the window's (the tree is the
  // window thread's alone).
  HRESULT CheckLive() const {
    // Checked in this order: the host is gone or the window destroyed, then the call came from
    // another thread, then a combo object's combo is no longer exposed.
    if (!m_link->manager || !::IsWindow(m_window)) return CO_E_OBJNOTCONNECTED;
    if (::GetWindowThreadProcessId(m_window, nullptr) != ::GetCurrentThreadId()) return RPC_E_WRONG_THREAD;
    if (m_container && !IsExposed(m_container)) return CO_E_OBJNOTCONNECTED;
    return S_OK;
  }

  bool IsExposed(CControlUI* control) const { return WindowChildIdOf(control) > 0; }

  // The child id of a control among the window object's children; 0 when it is none of them.
  long WindowChildIdOf(CControlUI* control) const {
    // Ids are 1-based positions in a freshly computed list, so every lookup walks the whole tree.
    const std::vector<CControlUI*> exposed = ExposedControls(*m_link->manager);
    for (size_t i = 0; i < exposed.size(); ++i)
      if (exposed[i] == control) return static_cast<long>(i + 1);
    return 0;
  }

  static bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

  size_t ChildCount() const {
    // A combo object's children are the items of its list, and there are none when it has no list.
    if (!m_container) return ExposedControls(*m_link->manager).size();
    IContainerUI* list = ListOf(m_container);
    return list ? static_cast<size_t>(list->ItemCount()) : 0;
  }

  // The child id of a control among this object's children; 0 when it is none of them.
  long ChildIdOf(CControlUI* control) const { return m_container ? 0 : WindowChildIdOf(control); }

  // A child id as a screen reader wants it back: a combo as its own object, the rest as ids.
  HRESULT ChildResult(long id, VARIANT* out) {
    VARIANT child;
    child.vt = VT_I4;
    child.lVal = id;
    IDispatch* object = nullptr;
    // A combo comes back as VT_DISPATCH, carrying the new object's reference for the caller; every
    // other child comes back as its VT_I4 id. Always S_OK.
    if (get_accChild(child, &object) == S_OK && object) {
      out->vt = VT_DISPATCH;
      out->pdispVal = object;
    } else {
      out->vt = VT_I4;
      out->lVal = id;
    }
    return S_OK;
  }

  // Maps a child id to an element after the liveness check; only VT_I4 ids are accepted. On a
  // combo object, id 3 names item 2.
  HRESULT Find(const VARIANT& child, TElement& element) const {
    if (HRESULT hr = CheckLive(); FAILED(hr)) return hr;
    if (child.vt != VT_I4) return E_INVALIDARG;
    if (child.lVal == CHILDID_SELF) {
      element.control = m_container;
      return S_OK;
    }
    // CHILDID_SELF was handled above, so the ids accepted here run from 1 to ChildCount.
    if (child.lVal < 0 || static_cast<size_t>(child.lVal) > ChildCount()) return E_INVALIDARG;
    if (m_container) {
      element.control = m_container;
      element.item = child.lVal - 1;
    } else {
      element.control = ExposedControls(*m_link->manager)[static_cast<size_t>(child.lVal - 1)];
    }
    return S_OK;
  }

  long RoleOfElement(const TElement& element) const {
    if (element.IsWindow()) {
      // The window reads as a dialog only when its custom accrole attribute says "dialog".
      const wchar_t* role = m_link->manager->CustomWindowAttribute(L"accrole");
      return role && wcscmp(role, L"dialog") == 0 ? ROLE_SYSTEM_DIALOG : ROLE_SYSTEM_CLIENT;
    }
    return element.IsListItem() ? ROLE_SYSTEM_LISTITEM : RoleOf(element.control);
  }

  std::wstring NameOf(const TElement& element) const {
    if (element.IsWindow()) {
      // Titles longer than 255 characters are cut.
      wchar_t title[256] = {};
      ::GetWindowTextW(m_window, title, 256);
      return title;
    }
    if (element.IsListItem()) {
      CControlUI* item = element.ItemControl();
      return item ? Trimmed(item->GetText()) : std::wstring();
    }
    CControlUI* control = element.control;
    // An explicit accname wins. Next, accnamefrom names another control whose trimmed text is
    // used; if that control is missing, the name is empty and nothing else is tried.
    if (const wchar_t* name = control->ExtraAttribute(L"accname")) return name;
    if (const wchar_t* from = control->ExtraAttribute(L"accnamefrom")) {
      CControlUI* label = m_link->manager->ControlByName(from);
      return label ? Trimmed(label->GetText()) : std::wstring();
    }
    // A combo's and an edit's text is their value, not their name.
    const long role = RoleOf(control);
    if (role == ROLE_SYSTEM_COMBOBOX || role == ROLE_SYSTEM_TEXT || role == ROLE_SYSTEM_PROGRESSBAR) return std::wstring();
    return Trimmed(control->GetText());
  }

  std::wstring ValueOf(const TElement& element) const {
    // Only progress bars, edits and combos have a value. A rich edit, which has no Edit interface,
    // gets none.
    if (element.IsWindow() || element.IsListItem()) return std::wstring();
    CControlUI* control = element.control;
    if (auto* progress = static_cast<CProgressUI*>(control->CastToInterface(L"Progress"))) {
      const int range = progress->MaxValue() - progress->MinValue();
      // Percent of the span, truncated: min 0, max 200, value 50 gives 25%, and an empty span
      // gives 0%.
      const int percent = range > 0 ? (progress->Value() - progress->MinValue()) * 100 / range : 0;
      return std::to_wstring(percent) + L"%";
    }
    if (auto* edit = static_cast<CEditUI*>(control->CastToInterface(L"Edit"))) {
      // A password is never read out, only its length.
      return edit->IsPasswordMode() ? std::wstring(static_cast<size_t>(edit->GetText().Length()), L'*') : edit->GetText().c_str();
    }
    // A combo's value is its shown text.
    if (control->CastToInterface(L"Combo")) return control->GetText().c_str();
    return std::wstring();
  }

  long StateOf(const TElement& element) const {
    CWindowManagerUI& manager = *m_link->manager;
    if (element.IsWindow()) {
      long state = STATE_SYSTEM_FOCUSABLE;
      if (::GetFocus() == m_window) state |= STATE_SYSTEM_FOCUSED;
      if (!::IsWindowVisible(m_window)) state |= STATE_SYSTEM_INVISIBLE;
      if (!::IsWindowEnabled(m_window)) state |= STATE_SYSTEM_UNAVAILABLE;
      return state;
    }
    CControlUI* control = element.control;
    if (element.IsListItem()) {
      auto* combo = static_cast<CComboUI*>(control->CastToInterface(L"Combo"));
      long state = STATE_SYSTEM_SELECTABLE;
      if (combo && combo->SelectedIndex() == element.item) state |= STATE_SYSTEM_SELECTED;
      // Items count as invisible while the combo's list is closed.
      if (!combo || !combo->IsOpen()) state |= STATE_SYSTEM_INVISIBLE;
      return state;
    }
    long state = 0;
    if (!control->IsVisible()) state |= STATE_SYSTEM_INVISIBLE;
    // A disabled control is reported as unavailable and never as focusable.
    if (!control->IsEnabled()) state |= STATE_SYSTEM_UNAVAILABLE;
    else if (control->ControlTraits() & kFlagTabStop) state |= STATE_SYSTEM_FOCUSABLE;
    if (manager.FocusedControl() == control) state |= STATE_SYSTEM_FOCUSED;
    switch (RoleOf(control)) {
      case ROLE_SYSTEM_CHECKBUTTON:
      case ROLE_SYSTEM_RADIOBUTTON:
        // The role guarantees the Option interface, as RoleOf shows.
        if (static_cast<COptionUI*>(control->CastToInterface(L"Option"))->IsSelected()) state |= STATE_SYSTEM_CHECKED;
        break;
      case ROLE_SYSTEM_LINK:
        state |= STATE_SYSTEM_LINKED;
        break;
      case ROLE_SYSTEM_COMBOBOX: {
        auto* combo = static_cast<CComboUI*>(control->CastToInterface(L"Combo"));
        state |= combo && combo->IsOpen() ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED;
        break;
      }
      case ROLE_SYSTEM_TEXT: {
        auto* edit = static_cast<CEditUI*>(control->CastToInterface(L"Edit"));
        if (edit && edit->IsReadOnly()) state |= STATE_SYSTEM_READONLY;
        if (edit && edit->IsPasswordMode()) state |= STATE_SYSTEM_PROTECTED;
        break;
      }
      case ROLE_SYSTEM_STATICTEXT:
      case ROLE_SYSTEM_PROGRESSBAR:
      case ROLE_SYSTEM_GRAPHIC:
        state |= STATE_SYSTEM_READONLY;
        break;
      default:
        break;
    }
    return state;
  }

  // Empty for roles without an action, which makes accDoDefaultAction refuse them. A check box
  // names the action that would change its state, while a radio button always says Check.
  std::wstring DefaultActionOf(const TElement& element) const {
    if (element.IsWindow()) return std::wstring();
    if (element.IsListItem()) return ActionText(kAccActionSelect, L"Select");
    CControlUI* control = element.control;
    switch (RoleOf(control)) {
      case ROLE_SYSTEM_PUSHBUTTON:
        return ActionText(kAccActionPress, L"Press");
      case ROLE_SYSTEM_LINK:
        return ActionText(kAccActionJump, L"Jump");
      case ROLE_SYSTEM_CHECKBUTTON:
        return static_cast<COptionUI*>(control->CastToInterface(L"Option"))->IsSelected()
                   ? ActionText(kAccActionUncheck, L"Uncheck")
                   : ActionText(kAccActionCheck, L"Check");
      case ROLE_SYSTEM_RADIOBUTTON:
        return ActionText(kAccActionCheck, L"Check");
      case ROLE_SYSTEM_COMBOBOX:
        return static_cast<CComboUI*>(control->CastToInterface(L"Combo"))->IsOpen()
                   ? ActionText(kAccActionClose, L"Close")
                   : ActionText(kAccActionOpen, L"Open");
      default:
        return std::wstring();
    }
  }

  LONG m_refs = 1;
  TAccessibleLink* m_link;
  HWND m_window;
  // Null for the window object; for a combo object, it is the combo.
  CControlUI* m_container;
};

// The posted default action, once the window's thread gets to it: only for a control that is still
// one of the window's, and as a click would do it.
void RunDefaultAction(CWindowManagerUI& manager, CControlUI* target, int item) {
  // The posted pointer is only compared with the exposed controls, and used only once it is found
  // among them, since the control may have been destroyed after the message was posted.
  const std::vector<CControlUI*> exposed = ExposedControls(manager);
  bool known = false;
  for (CControlUI* control : exposed) known = known || control == target;
  if (!known) return;
  // item is the lParam from accDoDefaultAction: -1 for a control, or a list index for a combo
  // item.
  if (item >= 0) {
    if (auto* combo = static_cast<CComboUI*>(target->CastToInterface(L"Combo"))) combo->SelectItem(item, false, true);
    return;
  }
  target->Activate();
}

}  // namespace

// ---------------------------------------------------------------- the host

CAccessibleHostUI::CAccessibleHostUI(CWindowManagerUI& manager) : m_link(new TAccessibleLink) {
  // The link starts with the host's own reference.
  m_link->manager = &manager;
}

// Clearing the manager before the release makes every object still held outside report
// CO_E_OBJNOTCONNECTED.
CAccessibleHostUI::~CAccessibleHostUI() {
  m_link->manager = nullptr;
  m_link->Release();
}

// Returns 0 with handled untouched for any message it does not answer, so the window's default
// handling continues. The object id is compared on lParam's low 32 bits, since OBJID_CLIENT is a
// negative 32-bit value.
LRESULT CAccessibleHostUI::FilterMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  CWindowManagerUI* manager = m_link->manager;
  if (!manager || !manager->PaintWindow()) return 0;
  if (message == DefaultActionMessage()) {
    handled = true;
    RunDefaultAction(*manager, reinterpret_cast<CControlUI*>(wParam), static_cast<int>(lParam));
    return 0;
  }
  // Only the client area is ours; the frame, scroll bars and the rest stay with the system.
  if (message != WM_GETOBJECT || static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT) return 0;
  const TOleAcc& acc = OleAcc();
  if (!acc.lresultFromObject) return 0;
  // Created with one reference. LresultFromObject takes its own, so ours is released right after,
  // whatever the result.
  auto* object = new CAccessibleObject(m_link, manager->PaintWindow(), nullptr);
  const LRESULT result = acc.lresultFromObject(IID_IAccessible, wParam, object);
  object->Release();
  // A failed hand-out leaves the message unhandled.
  if (FAILED(static_cast<HRESULT>(result))) {
    WRITE_LOG(L"accessibility: object not handed out (0x%08lX)", static_cast<unsigned long>(result));
    return 0;
  }
  handled = true;
  return result;
}

// ---------------------------------------------------------------- names and events

void SetAccessibleName(CControlUI* control, const wchar_t* name) {
  // A null control does nothing, and setting the same non-null name again raises no event.
  if (!control) return;
  const wchar_t* current = control->ExtraAttribute(L"accname");
  if (current && name && wcscmp(current, name) == 0) return;
  control->SetExtraAttribute(L"accname", name);
  RaiseAccessibleEvent(control, EVENT_OBJECT_NAMECHANGE);
}

// Only an exposed control raises an event, with its child id as the window object numbers it; any
// other control raises none.
void RaiseAccessibleEvent(CControlUI* control, DWORD event) {
  CWindowManagerUI* manager = control ? control->OwnerManager() : nullptr;
  if (!manager || !manager->PaintWindow()) return;
  const std::vector<CControlUI*> exposed = ExposedControls(*manager);
  for (size_t i = 0; i < exposed.size(); ++i) {
    if (exposed[i] != control) continue;
    ::NotifyWinEvent(event, manager->PaintWindow(), OBJID_CLIENT, static_cast<LONG>(i + 1));
    return;
  }
}

// Raised for the client object itself, as CHILDID_SELF.
void RaiseAccessibleWindowEvent(CWindowManagerUI* manager, DWORD event) {
  if (manager && manager->PaintWindow()) ::NotifyWinEvent(event, manager->PaintWindow(), OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace SkinUI
