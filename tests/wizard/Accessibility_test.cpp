// The wizard as a screen reader sees it: another thread asks the window for its accessible object
// (AccessibleObjectFromWindow, as a reader in another process would) and reads the tree, while this
// thread runs the window; WinEvents are caught with a hook.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ScopedHandle.h"
#include "core/SystemLibraries.h"
#include "setup/MainWnd.h"
#include "setup/MessageBoxEx.h"
#include "setup/Startup.h"
#include "setup/WizardTexts.h"
#include "tests/support/TestSupport.h"
#include "tests/wizard/WizardTestSupport.h"
#include "ui/controls/ComboUI.h"
#include "ui/controls/ControlUI.h"
#include "ui/controls/LayoutUI.h"

using namespace wizard_test;

namespace {

// A reader's side of oleacc, looked up as the program looks up its own (linking its import library
// would define IID_IAccessible a second time beside libuuid's in the 64-bit build).
struct TReaderApi {
  HRESULT(WINAPI* objectFromWindow)(HWND, DWORD, REFIID, void**) = nullptr;
  HRESULT(WINAPI* children)(IAccessible*, LONG, LONG, VARIANT*, LONG*) = nullptr;
  HRESULT(WINAPI* objectFromLresult)(LRESULT, REFIID, WPARAM, void**) = nullptr;
};

const TReaderApi& Reader() {
  static const TReaderApi api = [] {
    TReaderApi found;
    HMODULE oleacc = LoadSystemLibrary(L"oleacc.dll");
    auto look = [oleacc](const char* name) {
      return oleacc ? reinterpret_cast<void*>(::GetProcAddress(oleacc, name)) : nullptr;
    };
    found.objectFromWindow = reinterpret_cast<decltype(found.objectFromWindow)>(look("AccessibleObjectFromWindow"));
    found.children = reinterpret_cast<decltype(found.children)>(look("AccessibleChildren"));
    found.objectFromLresult = reinterpret_cast<decltype(found.objectFromLresult)>(look("ObjectFromLresult"));
    return found;
  }();
  return api;
}

// Runs `read` on a thread of its own (COM multithreaded) while this thread pumps the window's
// messages, as the window's thread does for a real screen reader.
void OnReaderThread(const std::function<void()>& read) {
  struct TJob {
    const std::function<void()>* read;
    static DWORD WINAPI Run(void* param) {
      CComInitializer com(COINIT_MULTITHREADED);
      (*static_cast<TJob*>(param)->read)();
      return 0;
    }
  } job{&read};
  CScopedHandle thread(::CreateThread(nullptr, 0, &TJob::Run, &job, 0, nullptr));
  ASSERT_TRUE(thread);
  PumpUntil([&] { return ::WaitForSingleObject(thread.Get(), 0) == WAIT_OBJECT_0; }, 30000);
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread.Get(), 0)) << "the reader did not finish";
}

// One element as a reader reports it.
struct TRow {
  long role;
  std::wstring name;
  long state;
  bool operator==(const TRow& o) const { return role == o.role && name == o.name && state == o.state; }
};

std::ostream& operator<<(std::ostream& out, const TRow& row) {
  return out << "{role " << row.role << ", \"" << testing_support::WideToUtf8Text(row.name) << "\", state 0x" << std::hex
             << row.state << std::dec << "}";
}

// The states these tests look at; others (hot tracking and the like) depend on the pointer.
constexpr long kStates = STATE_SYSTEM_FOCUSED | STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_CHECKED |
                         STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_LINKED |
                         STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_SELECTED;

std::wstring TakeBstr(BSTR text) {
  std::wstring value = text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
  ::SysFreeString(text);
  return value;
}

TRow ReadRow(IAccessible* object, long child) {
  VARIANT id;
  id.vt = VT_I4;
  id.lVal = child;
  VARIANT role, state;
  ::VariantInit(&role);
  ::VariantInit(&state);
  BSTR name = nullptr;
  object->get_accRole(id, &role);
  object->get_accState(id, &state);
  object->get_accName(id, &name);
  return TRow{role.vt == VT_I4 ? role.lVal : -1, TakeBstr(name), state.vt == VT_I4 ? (state.lVal & kStates) : -1};
}

std::wstring ReadValue(IAccessible* object, long child) {
  VARIANT id;
  id.vt = VT_I4;
  id.lVal = child;
  BSTR value = nullptr;
  object->get_accValue(id, &value);
  return TakeBstr(value);
}

// The client object's children in order, each as a row; a child that is an object of its own
// (the language list) is followed by its own children's rows.
std::vector<TRow> ReadTree(IAccessible* root) {
  std::vector<TRow> rows;
  long count = 0;
  if (FAILED(root->get_accChildCount(&count)) || count <= 0) return rows;
  std::vector<VARIANT> children(static_cast<size_t>(count));
  long obtained = 0;
  if (FAILED(Reader().children(root, 0, count, children.data(), &obtained))) return rows;
  for (long i = 0; i < obtained; ++i) {
    VARIANT& child = children[static_cast<size_t>(i)];
    if (child.vt == VT_I4) {
      rows.push_back(ReadRow(root, child.lVal));
    } else if (child.vt == VT_DISPATCH && child.pdispVal) {
      CScopedComPtr<IAccessible> object;
      if (SUCCEEDED(child.pdispVal->QueryInterface(IID_IAccessible, object.ReceiveVoid()))) {
        rows.push_back(ReadRow(object.Get(), CHILDID_SELF));
        for (const TRow& item : ReadTree(object.Get())) rows.push_back(item);
      }
    }
    ::VariantClear(&child);
  }
  return rows;
}

// The accessible object of the window's client area, asked for as a reader asks.
CScopedComPtr<IAccessible> ClientObject(HWND window, HRESULT* result = nullptr) {
  CScopedComPtr<IAccessible> object;
  const HRESULT hr = Reader().objectFromWindow(window, OBJID_CLIENT, IID_IAccessible, object.ReceiveVoid());
  if (result) *result = hr;
  return object;
}

// The child id of the first of the client object's children that fits; 0 when none does.
long FirstChild(IAccessible* root, const std::function<bool(const TRow&)>& fits) {
  long count = 0;
  root->get_accChildCount(&count);
  for (long id = 1; id <= count; ++id)
    if (fits(ReadRow(root, id))) return id;
  return 0;
}

long ChildNamed(IAccessible* root, const std::wstring& name) {
  return FirstChild(root, [&](const TRow& row) { return row.name == name; });
}

long ChildWithRole(IAccessible* root, long role) {
  return FirstChild(root, [&](const TRow& row) { return row.role == role; });
}

// WinEvents raised by this process, recorded as (event, object id, child id).
struct TEventRecord {
  DWORD event;
  HWND window;
  LONG object;
  LONG child;
};
std::vector<TEventRecord> g_events;

void CALLBACK RecordEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  g_events.push_back(TEventRecord{event, window, object, child});
}

class CEventHook {
 public:
  CEventHook(DWORD first, DWORD last)
      : m_hook(::SetWinEventHook(first, last, nullptr, &RecordEvent, ::GetCurrentProcessId(), 0,
                                 WINEVENT_OUTOFCONTEXT)) {
    g_events.clear();
  }
  ~CEventHook() {
    if (m_hook) ::UnhookWinEvent(m_hook);
  }
  bool Installed() const { return m_hook != nullptr; }
  static bool Seen(DWORD event, HWND window, LONG child) {
    for (const TEventRecord& e : g_events)
      if (e.event == event && e.window == window && e.object == OBJID_CLIENT && e.child == child) return true;
    return false;
  }

 private:
  HWINEVENTHOOK m_hook;
};

class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PrepareInProcessWizard());
    ASSERT_TRUE(m_com.Succeeded());
    ASSERT_TRUE(Reader().objectFromWindow && Reader().children && Reader().objectFromLresult) << "no oleacc.dll";
    ::SetCursorPos(0, 0);
  }
  // The window's thread is an apartment of its own, as in the program.
  CComInitializer m_com{COINIT_APARTMENTTHREADED};
};

constexpr long kFocusable = STATE_SYSTEM_FOCUSABLE;

std::vector<TRow> StartPageRows(bool simplified) {
  auto pick = [simplified](const wchar_t* s, const wchar_t* t) { return std::wstring(simplified ? s : t); };
  return {
      {ROLE_SYSTEM_STATICTEXT, L"岚鹊加速器", 0},
      {ROLE_SYSTEM_COMBOBOX, pick(L"语言", L"語言"), kFocusable | STATE_SYSTEM_COLLAPSED},
      {ROLE_SYSTEM_LISTITEM, L"简体中文", STATE_SYSTEM_INVISIBLE | (simplified ? STATE_SYSTEM_SELECTED : 0)},
      {ROLE_SYSTEM_LISTITEM, L"繁體中文", STATE_SYSTEM_INVISIBLE | (simplified ? 0 : STATE_SYSTEM_SELECTED)},
      {ROLE_SYSTEM_PUSHBUTTON, L"最小化", kFocusable},
      {ROLE_SYSTEM_PUSHBUTTON, pick(L"关闭", L"關閉"), kFocusable},
      {ROLE_SYSTEM_STATICTEXT, L"岚鹊加速器", 0},
      {ROLE_SYSTEM_STATICTEXT, L"GAME NETWORK ACCELERATOR", 0},
      {ROLE_SYSTEM_PUSHBUTTON, pick(L"立即安装", L"立即安裝"), STATE_SYSTEM_UNAVAILABLE},
      {ROLE_SYSTEM_CHECKBUTTON, L"同意", kFocusable | STATE_SYSTEM_FOCUSED},
      {ROLE_SYSTEM_STATICTEXT, L"同意", 0},
      {ROLE_SYSTEM_LINK, pick(L"<<用户许可协议>>", L"<<用戶許可協議>>"), kFocusable | STATE_SYSTEM_LINKED},
      {ROLE_SYSTEM_PUSHBUTTON, pick(L"自定义", L"自定義"), kFocusable},
  };
}

}  // namespace

TEST_F(AccessibilityTest, StartPageTreeListsEveryControlInBothScripts) {
  CWizard wizard;
  auto* languages = static_cast<SkinUI::CComboUI*>(wizard.Find(L"lang_select_combo")->CastToInterface(L"Combo"));
  ASSERT_TRUE(languages);
  for (bool simplified : {true, false}) {
    languages->SelectItem(simplified ? 0 : 1);
    wizard.Wnd().Manager().FocusControl(wizard.Find(L"agree_opt"));
    Pump(100);
    ASSERT_EQ(simplified, wizard.Wnd().IsSimplified());
    std::vector<TRow> rows;
    std::wstring installWhy, windowName, languageValue;
    long windowRole = 0;
    HRESULT got = E_FAIL;
    OnReaderThread([&] {
      CScopedComPtr<IAccessible> root = ClientObject(wizard.Window(), &got);
      if (!root) return;
      rows = ReadTree(root.Get());
      const TRow self = ReadRow(root.Get(), CHILDID_SELF);
      windowRole = self.role;
      windowName = self.name;
      VARIANT install;
      install.vt = VT_I4;
      install.lVal = ChildNamed(root.Get(), simplified ? L"立即安装" : L"立即安裝");
      BSTR description = nullptr;
      root->get_accDescription(install, &description);
      installWhy = TakeBstr(description);
      languageValue = ReadValue(root.Get(), ChildNamed(root.Get(), simplified ? L"语言" : L"語言"));
    });
    ASSERT_EQ(S_OK, got) << "no accessible object from the window";
    EXPECT_EQ(ROLE_SYSTEM_CLIENT, windowRole);
    EXPECT_EQ(kWizardWindowTitle, windowName);
    EXPECT_EQ(StartPageRows(simplified), rows) << (simplified ? "simplified" : "traditional");
    // The disabled install button says why, in the wizard's script.
    EXPECT_EQ(simplified ? L"请先勾选服务协议" : L"請先勾選服務協議", installWhy);
    EXPECT_EQ(simplified ? L"简体中文" : L"繁體中文", languageValue);
  }
}

TEST_F(AccessibilityTest, CheckingTheAgreementChangesItsStateAndRaisesTheEvent) {
  CWizard wizard;
  CEventHook hook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_STATECHANGE);
  ASSERT_TRUE(hook.Installed());
  long agreement = 0, install = 0;
  TRow before{}, after{};
  OnReaderThread([&] {
    CScopedComPtr<IAccessible> root = ClientObject(wizard.Window());
    if (!root) return;
    install = ChildNamed(root.Get(), L"立即安装");
    agreement = ChildWithRole(root.Get(), ROLE_SYSTEM_CHECKBUTTON);
    before = ReadRow(root.Get(), agreement);
  });
  ASSERT_GT(agreement, 0);
  wizard.Click(L"agree_opt");
  PumpUntil([&] { return CEventHook::Seen(EVENT_OBJECT_STATECHANGE, wizard.Window(), agreement); }, 2000);
  OnReaderThread([&] {
    CScopedComPtr<IAccessible> root = ClientObject(wizard.Window());
    if (root) after = ReadRow(root.Get(), agreement);
  });
  EXPECT_EQ(0, before.state & STATE_SYSTEM_CHECKED);
  EXPECT_EQ(STATE_SYSTEM_CHECKED, after.state & STATE_SYSTEM_CHECKED);
  EXPECT_TRUE(CEventHook::Seen(EVENT_OBJECT_STATECHANGE, wizard.Window(), agreement)) << "the check";
  EXPECT_TRUE(CEventHook::Seen(EVENT_OBJECT_STATECHANGE, wizard.Window(), install)) << "the install button's lock";
  EXPECT_TRUE(CEventHook::Seen(EVENT_OBJECT_FOCUS, wizard.Window(), agreement)) << "the click's focus";
}

TEST_F(AccessibilityTest, TheProgressBarsValueFollowsTheInstallProgress) {
  CWizard wizard;
  wizard.Wnd().ResizeForPage(false);
  wizard.Tab()->SelectItem(CMainWnd::kPageProgress, false);
  Pump(200);
  CEventHook hook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE);
  // The install's own progress: step 2 moves the bar on every timer tick; step 3 has no cap of its
  // own and holds it where it is while it is read.
  wizard.Wnd().SetStep(2);
  PumpUntil([&] { return wizard.Wnd().ProgressValue() >= 8; }, 10000);
  wizard.Wnd().SetStep(3);
  Pump(300);
  const int shown = wizard.Wnd().ProgressValue();
  ASSERT_GT(shown, 0);
  long bar = 0;
  std::wstring value;
  long role = 0;
  OnReaderThread([&] {
    CScopedComPtr<IAccessible> root = ClientObject(wizard.Window());
    if (!root) return;
    bar = ChildNamed(root.Get(), L"正在安装中，请稍后...");
    role = ReadRow(root.Get(), bar).role;
    value = ReadValue(root.Get(), bar);
  });
  ASSERT_GT(bar, 0) << "the bar is named by the status line under it";
  EXPECT_EQ(ROLE_SYSTEM_PROGRESSBAR, role);
  EXPECT_EQ(std::to_wstring(shown) + L"%", value);
  EXPECT_TRUE(CEventHook::Seen(EVENT_OBJECT_VALUECHANGE, wizard.Window(), bar));
}

// A default action asked for by a reader runs on the window's thread as a click would.
TEST_F(AccessibilityTest, DefaultActionChecksTheAgreement) {
  CWizard wizard;
  HRESULT done = E_FAIL;
  std::wstring action;
  OnReaderThread([&] {
    CScopedComPtr<IAccessible> root = ClientObject(wizard.Window());
    if (!root) return;
    VARIANT id;
    id.vt = VT_I4;
    id.lVal = ChildWithRole(root.Get(), ROLE_SYSTEM_CHECKBUTTON);
    BSTR text = nullptr;
    root->get_accDefaultAction(id, &text);
    action = TakeBstr(text);
    done = root->accDoDefaultAction(id);
  });
  EXPECT_EQ(S_OK, done);
  EXPECT_EQ(L"选中", action);
  EXPECT_TRUE(PumpUntil([&] { return wizard.Find(L"immediate_install_btn")->IsEnabled(); }, 2000));
}

// An object kept after its window is gone answers, but says it is no longer connected.
TEST_F(AccessibilityTest, AnObjectOutlivingItsWindowFailsCleanly) {
  CScopedComPtr<IAccessible> kept;
  {
    CWizard wizard;
    const LRESULT result = ::SendMessageW(wizard.Window(), WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
    ASSERT_GT(result, 0);
    ASSERT_EQ(S_OK, Reader().objectFromLresult(result, IID_IAccessible, 0, kept.ReceiveVoid()));
    long count = 0;
    EXPECT_EQ(S_OK, kept->get_accChildCount(&count));
    EXPECT_GT(count, 5);
  }
  long count = -1;
  EXPECT_EQ(CO_E_OBJNOTCONNECTED, kept->get_accChildCount(&count));
  EXPECT_EQ(0, count);
}

// The message box answers for itself too: a dialog whose children are its close button, its text and
// its two buttons, in the wizard's script.
TEST_F(AccessibilityTest, MessageBoxIsADialogWithItsTextAndButtons) {
  CWizard wizard;
  std::vector<TRow> rows;
  TRow self{};
  bool read = false;
  WhenWindowAppears(CMessageBoxExWnd::kClassName, [&](HWND box) {
    const LRESULT result = ::SendMessageW(box, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
    CScopedComPtr<IAccessible> object;
    if (result > 0 && SUCCEEDED(Reader().objectFromLresult(result, IID_IAccessible, 0, object.ReceiveVoid()))) {
      rows = ReadTree(object.Get());
      self = ReadRow(object.Get(), CHILDID_SELF);
      read = true;
    }
    PostKey(box, VK_ESCAPE);
  });
  wizard.Click(L"close_btn");
  PumpUntil([&] { return read; }, 10000);
  Pump(300);
  ASSERT_TRUE(read);
  EXPECT_EQ(ROLE_SYSTEM_DIALOG, self.role);
  EXPECT_EQ(kWizardWindowTitle, self.name);
  const std::vector<TRow> expected = {
      {ROLE_SYSTEM_PUSHBUTTON, L"关闭", 0},  // reached with Esc, not with Tab
      {ROLE_SYSTEM_STATICTEXT, L"安装尚未完成，确定退出吗？", 0},
      {ROLE_SYSTEM_PUSHBUTTON, L"确定", kFocusable},
      {ROLE_SYSTEM_PUSHBUTTON, L"取消", kFocusable},
  };
  // Whether OK holds the focus yet depends on the box's second paint; the focus is not compared.
  for (TRow& row : rows) row.state &= ~STATE_SYSTEM_FOCUSED;
  EXPECT_EQ(expected, rows);
  EXPECT_TRUE(RecordedExits().empty()) << "Esc kept the wizard";
}

// The install error box that offers a retry: its three buttons, in the order Tab visits them, in the
// wizard's script.
TEST_F(AccessibilityTest, TheRetryBoxListsItsThreeButtonsInBothScripts) {
  for (bool simplified : {true, false}) {
    std::vector<TRow> rows;
    bool read = false;
    WhenWindowAppears(CMessageBoxExWnd::kClassName, [&](HWND box) {
      const LRESULT result = ::SendMessageW(box, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
      CScopedComPtr<IAccessible> object;
      if (result > 0 && SUCCEEDED(Reader().objectFromLresult(result, IID_IAccessible, 0, object.ReceiveVoid()))) {
        rows = ReadTree(object.Get());
        read = true;
      }
      PostKey(box, VK_ESCAPE);
    });
    EXPECT_EQ(0, ShowMessageBoxEx(nullptr, WizardTexts::kErrorRequestConfig, kMessageBoxWithRetry,
                                  WizardTexts::kOkButton.Pick(simplified), WizardTexts::kOpenWebSiteButton.Pick(simplified),
                                  444, 266, WizardTexts::kRetryButton.Pick(simplified)));
    ASSERT_TRUE(read);
    const std::vector<TRow> expected = {
        {ROLE_SYSTEM_PUSHBUTTON, simplified ? L"关闭" : L"關閉", 0},
        {ROLE_SYSTEM_STATICTEXT, WizardTexts::kErrorRequestConfig, 0},
        {ROLE_SYSTEM_PUSHBUTTON, simplified ? L"重试" : L"重試", kFocusable},
        {ROLE_SYSTEM_PUSHBUTTON, simplified ? L"确定" : L"確定", kFocusable},
        {ROLE_SYSTEM_PUSHBUTTON, simplified ? L"打开官网" : L"開啟官網", kFocusable},
    };
    // As above, the focus is not compared (the keyboard tests of the box follow it).
    for (TRow& row : rows) row.state &= ~STATE_SYSTEM_FOCUSED;
    EXPECT_EQ(expected, rows) << (simplified ? "simplified" : "traditional");
  }
}

// Where a reader says a control is, and what it finds at a point, match the screen.
TEST_F(AccessibilityTest, LocationAndHitTestMatchTheScreen) {
  CWizard wizard;
  RECT expected = wizard.Find(L"self_install_btn")->GetPos();
  ::MapWindowPoints(wizard.Window(), HWND_DESKTOP, reinterpret_cast<POINT*>(&expected), 2);
  RECT located = {};
  long hit = -1, id = 0;
  OnReaderThread([&] {
    CScopedComPtr<IAccessible> root = ClientObject(wizard.Window());
    if (!root) return;
    id = ChildNamed(root.Get(), L"自定义");
    VARIANT child;
    child.vt = VT_I4;
    child.lVal = id;
    long x = 0, y = 0, w = 0, h = 0;
    if (SUCCEEDED(root->accLocation(&x, &y, &w, &h, child))) located = RECT{x, y, x + w, y + h};
    VARIANT at;
    ::VariantInit(&at);
    if (root->accHitTest((expected.left + expected.right) / 2, (expected.top + expected.bottom) / 2, &at) == S_OK &&
        at.vt == VT_I4)
      hit = at.lVal;
  });
  ASSERT_GT(id, 0);
  EXPECT_TRUE(::EqualRect(&expected, &located));
  EXPECT_EQ(id, hit);
}

// Typing into the folder box changes the value a reader hears, and says so.
TEST_F(AccessibilityTest, TypingInTheFolderBoxChangesItsValue) {
  CWizard wizard;
  wizard.Wnd().ShowPage(CMainWnd::kPageCustom);
  Pump(200);
  SkinUI::CControlUI* folder = wizard.Find(L"path_edit");
  wizard.Wnd().Manager().FocusControl(folder);
  HWND typing = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (typing = folder->NativeWindowHandle()) != nullptr; }, 2000));
  CEventHook hook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE);
  ::SendMessageW(typing, WM_CHAR, L'x', 1);
  const std::wstring typed = folder->GetText().c_str();
  long id = 0;
  std::wstring name, value;
  OnReaderThread([&] {
    CScopedComPtr<IAccessible> root = ClientObject(wizard.Window());
    if (!root) return;
    id = ChildWithRole(root.Get(), ROLE_SYSTEM_TEXT);
    name = ReadRow(root.Get(), id).name;
    value = ReadValue(root.Get(), id);
  });
  ASSERT_GT(id, 0);
  EXPECT_EQ(L"安装路径：", name) << "named by its caption";
  EXPECT_EQ(typed, value);
  EXPECT_EQ(L'x', typed.back());
  EXPECT_TRUE(CEventHook::Seen(EVENT_OBJECT_VALUECHANGE, wizard.Window(), id));
}
