#include "setup/TaskbarPin.h"

#include <gtest/gtest.h>

#include <shobjidl.h>

#include <map>
#include <set>
#include <vector>

#include "core/SystemHelpers.h"
#include "setup/RegistryKey.h"
#include "setup/ShellLinks.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/setup/SetupTestHelpers.h"
#include "tests/support/TestSupport.h"

using log_capture::CLogCapture;
using setup_test::DeleteKeyTree;
using setup_test::KeyExists;
using setup_test::KeyValues;

namespace {

constexpr wchar_t kUserClasses[] = L"Software\\Classes";
constexpr wchar_t kLinkName[] = L"岚鹊加速器.lnk";
// A class id of the tests' own: the stand-in pin command below, or nothing at all.
constexpr wchar_t kStandInHandler[] = L"{7A5C4B2E-0000-4000-8000-746F76696B00}";

using TRegistryTree = std::map<std::wstring, std::map<std::wstring, std::string>>;

// Every key below path with its values.
void ReadTree(HKEY root, const std::wstring& path, TRegistryTree& tree) {
  // The path gets its entry before the key is opened, so a key that cannot be opened still appears
  // in the tree, just without children.
  tree[path] = KeyValues(root, path);
  CScopedRegKey key;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return;
  std::vector<std::wstring> names;
  wchar_t name[256];
  // Enumeration stops at the first index that does not return ERROR_SUCCESS, normally
  // ERROR_NO_MORE_ITEMS. All names are gathered before any recursion starts.
  for (DWORD i = 0;; ++i) {
    // The call overwrites length with the name's length, so it is reset to the buffer size on
    // every index.
    DWORD length = 256;
    if (::RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  for (const std::wstring& child : names) ReadTree(root, path + L"\\" + child, tree);
}

// A snapshot of HKCU\Software\Classes and everything below it; the tests compare two snapshots for
// equality, values included.
TRegistryTree UserClasses() {
  TRegistryTree tree;
  ReadTree(HKEY_CURRENT_USER, kUserClasses, tree);
  return tree;
}

// The result includes "." and "..". A search that cannot start gives an empty set, which still
// compares equal to an earlier empty set.
std::set<std::wstring> FolderEntries(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW entry;
  CScopedFind find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (!find) return names;
  do names.insert(entry.cFileName);
  while (::FindNextFileW(find.Get(), &entry));
  return names;
}

// The search restarts one character past each match, so overlapping matches count: "aaa" and "aa"
// match at 0 and 1, giving 2.
size_t CountOf(const std::wstring& text, const std::wstring& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A null array or a failed count gives an empty list. An item without a file-system path becomes
// "(no path)", so the positions still line up with the items.
std::vector<std::wstring> Paths(IShellItemArray* items) {
  std::vector<std::wstring> paths;
  DWORD count = 0;
  if (!items || FAILED(items->GetCount(&count))) return paths;
  for (DWORD i = 0; i < count; ++i) {
    CScopedComPtr<IShellItem> item;
    wchar_t* path = nullptr;
    if (FAILED(items->GetItemAt(i, item.Receive())) || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      paths.push_back(L"(no path)");
      continue;
    }
    paths.push_back(path);
    ::CoTaskMemFree(path);
  }
  return paths;
}

// What the stand-in pin command does and what it saw.
struct TStandInRecord {
  HRESULT invokeResult = S_OK;
  EXPCMDSTATE state = ECS_ENABLED;
  TRegistryTree userClassesBefore;

  int created = 0;
  std::vector<std::wstring> selection;               // handed over through IObjectWithSelection
  std::vector<std::vector<std::wstring>> invokedOn;  // the items of each Invoke
  // Set by any Invoke whose fresh snapshot differs from userClassesBefore, so even a temporary
  // entry that is removed before the pin returns is caught.
  bool userClassesChangedWhileInvoked = false;
};

// A pin command handler as the shell's command store names one: an Explorer command that takes its
// selection. Invoked, it looks at the user's classes, where the pin used to leave the command for
// the shell to run while it waited.
class CStandInPinCommand : public IExplorerCommand, public IObjectWithSelection {
 public:
  // The count tells how many instances CreateInstance made; the object starts with one reference,
  // held by its creator.
  explicit CStandInPinCommand(TStandInRecord& record) : m_record(record) { ++record.created; }
  virtual ~CStandInPinCommand() = default;

  // IUnknown is answered through the IExplorerCommand base, so every request for IUnknown yields
  // the same pointer.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IExplorerCommand)
      *object = static_cast<IExplorerCommand*>(this);
    else if (iid == IID_IObjectWithSelection)
      *object = static_cast<IObjectWithSelection*>(this);
    else
      return *object = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  // The record is only referenced, so it has to outlive the last Release.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

  // Each out pointer is cleared before E_NOTIMPL, so a caller never sees a stale value.
  STDMETHODIMP GetTitle(IShellItemArray*, LPWSTR* name) override { return *name = nullptr, E_NOTIMPL; }
  STDMETHODIMP GetIcon(IShellItemArray*, LPWSTR* icon) override { return *icon = nullptr, E_NOTIMPL; }
  STDMETHODIMP GetToolTip(IShellItemArray*, LPWSTR* tip) override { return *tip = nullptr, E_NOTIMPL; }
  STDMETHODIMP GetCanonicalName(GUID* name) override { return *name = GUID_NULL, E_NOTIMPL; }
  // Returning ECS_DISABLED from here is how the "not offered" case is staged.
  STDMETHODIMP GetState(IShellItemArray*, BOOL, EXPCMDSTATE* state) override {
    *state = m_record.state;
    return S_OK;
  }
  STDMETHODIMP Invoke(IShellItemArray* items, IBindCtx*) override {
    m_record.invokedOn.push_back(Paths(items));
    if (UserClasses() != m_record.userClassesBefore) m_record.userClassesChangedWhileInvoked = true;
    return m_record.invokeResult;
  }
  STDMETHODIMP GetFlags(EXPCMDFLAGS* flags) override {
    *flags = ECF_DEFAULT;
    return S_OK;
  }
  STDMETHODIMP EnumSubCommands(IEnumExplorerCommand** commands) override { return *commands = nullptr, E_NOTIMPL; }

  STDMETHODIMP SetSelection(IShellItemArray* items) override {
    m_record.selection = Paths(items);
    return S_OK;
  }
  STDMETHODIMP GetSelection(REFIID, void** object) override { return *object = nullptr, E_NOTIMPL; }

 private:
  TStandInRecord& m_record;
  ULONG m_references = 1;
};

// Made available to CoCreateInstance in this process (in-process, as the pin asks for) for as long
// as it lives.
class CStandInFactory : public IClassFactory {
 public:
  // CoRegisterClassObject needs COM initialised; the fixture's com member is built before the
  // factory in the test body. REGCLS_MULTIPLEUSE lets any number of creations in this process
  // reach the factory until the destructor revokes it.
  explicit CStandInFactory(TStandInRecord& record) : m_record(record) {
    CLSID id{};
    m_registered = SUCCEEDED(::IIDFromString(kStandInHandler, &id)) &&
                   SUCCEEDED(::CoRegisterClassObject(id, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie));
  }
  virtual ~CStandInFactory() {
    if (m_registered) ::CoRevokeClassObject(m_cookie);
  }
  bool Registered() const { return m_registered; }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return *object = nullptr, E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // Fixed counts: the object lives exactly as long as its stack scope, and no Release from COM
  // ever deletes it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Aggregation is refused. The command starts at 1, a successful QueryInterface raises it to 2,
  // and the Release drops it back to 1, held only by the caller. A failed QueryInterface leaves 1,
  // and the Release deletes the object.
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* command = new CStandInPinCommand(m_record);
    HRESULT result = command->QueryInterface(iid, object);
    command->Release();
    return result;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  TStandInRecord& m_record;
  DWORD m_cookie = 0;
  bool m_registered = false;
};

class TaskbarPinTest : public ::testing::Test {
 protected:
  // Every test starts with the shortcut pointing at C:\app\tvgate.exe in the taskbar folder,
  // creating the folder tree first if needed.
  void SetUp() override {
    folder = GetTaskbarFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(CreateDirectoryTree(folder));
    ASSERT_TRUE(CreateShortcut(L"C:\\app\\tvgate.exe", folder + L"\\" + kLinkName));
  }
  void TearDown() override {
    ::DeleteFileW((folder + L"\\" + kLinkName).c_str());
    // The machine's command key is removed only when this test created it, so a key already
    // present on the machine is left alone.
    if (registeredCommand) DeleteKeyTree(HKEY_LOCAL_MACHINE, kTaskbarPinCommandKey);
  }
  // Names a pin command handler in the machine's command store, the way Windows does.
  void RegisterPinCommand(const wchar_t* handler) {
    CRegistryKey command;
    ASSERT_EQ(ERROR_SUCCESS, command.Create(HKEY_LOCAL_MACHINE, kTaskbarPinCommandKey, nullptr, 0, KEY_ALL_ACCESS, nullptr));
    // Set before the value is written, so TearDown removes the key even if the write assertion
    // below fails.
    registeredCommand = true;
    ASSERT_EQ(ERROR_SUCCESS, command.WriteString(kCommandHandlerValue, handler));
  }

  CComInitializer com;
  std::wstring folder;
  bool registeredCommand = false;
};

}  // namespace

// Wine has no Explorer and so no command store: no Windows.taskbarpin command, no handler to create.
// This test speaks for every system without one.
TEST_F(TaskbarPinTest, WithoutAPinCommandThePinIsSkippedWithALogLineAndNothingWritten) {
  // The test only means something where the machine names no pin command.
  ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTaskbarPinCommandKey));
  const TRegistryTree classesBefore = UserClasses();
  const auto entriesBefore = FolderEntries(folder);
  CLogCapture log;

  PinToTaskbar(folder + L"\\" + kLinkName);

  EXPECT_EQ(1u, CountOf(log.Text(), L"taskbar pin: skipped, this Windows names no pin command"))
      << testing_support::WideToUtf8Text(log.Text());
  // Neither the registry snapshot nor the folder listing may change, so the skip leaves no trace.
  EXPECT_TRUE(classesBefore == UserClasses());
  EXPECT_EQ(entriesBefore, FolderEntries(folder));
}

// The handler that the machine names is created in this process and invoked on the link itself;
// at no moment, and least of all while the command runs, is anything under the user's classes.
TEST_F(TaskbarPinTest, TheMachinesPinCommandRunsOnTheLinkWithNothingUnderTheUsersClasses) {
  TStandInRecord record;
  CStandInFactory factory(record);
  ASSERT_TRUE(factory.Registered());
  // The snapshot is taken after the handler is named; the command store is under
  // HKEY_LOCAL_MACHINE, so the snapshot does not include it.
  RegisterPinCommand(kStandInHandler);
  record.userClassesBefore = UserClasses();
  CLogCapture log;

  PinToTaskbar(folder + L"\\" + kLinkName);

  const std::vector<std::wstring> link{folder + L"\\" + kLinkName};
  EXPECT_EQ(1, record.created);
  EXPECT_EQ(link, record.selection);
  ASSERT_EQ(1u, record.invokedOn.size());
  EXPECT_EQ(link, record.invokedOn[0]);
  EXPECT_FALSE(record.userClassesChangedWhileInvoked);
  EXPECT_TRUE(record.userClassesBefore == UserClasses());
  // A successful pin writes no "taskbar pin" line at all.
  EXPECT_EQ(0u, CountOf(log.Text(), L"taskbar pin")) << testing_support::WideToUtf8Text(log.Text());
}

TEST_F(TaskbarPinTest, EachFailureSkipsThePinWithOneLogLineAndWritesNothing) {
  struct Case {
    const char* what;
    const wchar_t* handler;
    const wchar_t* link;
    HRESULT invokeResult;
    EXPCMDSTATE state;
    const wchar_t* logged;
    size_t invocations;
  } cases[] = {
      {"a handler nothing implements", L"{7A5C4B2E-0000-4000-8000-746F76696B01}", kLinkName, S_OK, ECS_ENABLED,
       L"taskbar pin: skipped, the pin command's handler cannot be created", 0},
      // A program id would be looked up through the user's classes; only a class id is taken.
      {"a program id", L"Shell.Application", kLinkName, S_OK, ECS_ENABLED,
       L"taskbar pin: skipped, this Windows names no pin command", 0},
      {"an empty value", L"", kLinkName, S_OK, ECS_ENABLED, L"taskbar pin: skipped, this Windows names no pin command",
       0},
      {"no such link", kStandInHandler, L"missing.lnk", S_OK, ECS_ENABLED, L"taskbar pin: skipped, no link", 0},
      {"the command is not offered", kStandInHandler, kLinkName, S_OK, ECS_DISABLED,
       L"taskbar pin: skipped, the pin command is not offered", 0},
      {"the command fails", kStandInHandler, kLinkName, E_ACCESSDENIED, ECS_ENABLED,
       L"taskbar pin: the pin command failed", 1},
  };
  // Each case has its own record and factory, and the factory is revoked at the end of the
  // iteration; RegisterPinCommand overwrites the same value each time.
  for (const Case& c : cases) {
    TStandInRecord record;
    record.invokeResult = c.invokeResult;
    record.state = c.state;
    CStandInFactory factory(record);
    ASSERT_TRUE(factory.Registered());
    RegisterPinCommand(c.handler);
    record.userClassesBefore = UserClasses();
    CLogCapture log;

    PinToTaskbar(folder + L"\\" + c.link);

    const std::wstring text = log.Text();
    // Exactly one "taskbar pin" line, and it is the expected one, so no case logs both a skip and
    // a failure.
    EXPECT_EQ(1u, CountOf(text, L"taskbar pin")) << c.what << ": " << testing_support::WideToUtf8Text(text);
    EXPECT_EQ(1u, CountOf(text, c.logged)) << c.what << ": " << testing_support::WideToUtf8Text(text);
    // Only the failing command reaches Invoke; every other case stops before it.
    EXPECT_EQ(c.invocations, record.invokedOn.size()) << c.what;
    EXPECT_TRUE(record.userClassesBefore == UserClasses()) << c.what;
  }
}

TEST_F(TaskbarPinTest, TaskbarFolderIsBelowTheRoamingApplicationData) {
  wchar_t appData[MAX_PATH] = {};
  ASSERT_TRUE(::SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE));
  // The folder here is the one SetUp read from GetTaskbarFolder.
  EXPECT_EQ(std::wstring(appData) + L"\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar", folder);
}
