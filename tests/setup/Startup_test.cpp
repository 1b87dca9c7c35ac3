#include "setup/Startup.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core/SystemHelpers.h"
#include "core/WriteLogFile.h"
#include "setup/MessageBoxEx.h"
#include "tests/support/TestSupport.h"

using testing_support::CTempFolder;
using testing_support::TestProgramFolder;
using testing_support::WriteFileBytes;

TEST(ChooseWorkDir, KeepsItsOwnFolderFromRunToRunWithTheLogInIt) {
  CTempFolder temp;
  std::wstring expected = temp.Path() + L"\\tovikSetup\\";
  {
    CPrivateFolder held;
    EXPECT_EQ(expected, ChooseWorkDir(temp.Path() + L"\\", L"C:\\program\\", held));
    EXPECT_TRUE(held.MadeNew());
    ASSERT_TRUE(WriteFileBytes(expected + L"TovikSetup.log", "earlier run"));
  }
  // The second run finds the folder it made, as it left it, and keeps it with what it holds.
  CPrivateFolder held;
  EXPECT_EQ(expected, ChooseWorkDir(temp.Path() + L"\\", L"C:\\program\\", held));
  EXPECT_FALSE(held.MadeNew());
  EXPECT_TRUE(held.Note().empty()) << testing_support::WideToUtf8Text(held.Note());
  EXPECT_EQ("earlier run", testing_support::ReadFileBytes(expected + L"TovikSetup.log"));
}

TEST(ChooseWorkDir, FallsBackToTheProgramFolderOnlyWhenThereIsNoUsableTemporaryFolder) {
  CTempFolder temp;
  ASSERT_TRUE(WriteFileBytes(temp / L"plainfile", "x"));
  struct Case {
    std::wstring tempPath;
  } cases[] = {
      {L""},                                    // GetTempPathW failed
      {temp / L"plainfile\\"},                  // the folder cannot be created below a file
      {temp / L"missing\\deeper\\"},            // the parent does not exist
  };
  for (const Case& c : cases) {
    CPrivateFolder held;
    EXPECT_EQ(L"C:\\program\\", ChooseWorkDir(c.tempPath, L"C:\\program\\", held)) << c.tempPath;
    EXPECT_FALSE(held.IsOpen());
  }
}

TEST(InitWorkDirAndLog, UsesTheUsersTemporaryFolderAndPointsTheLogThere) {
  CTempFolder temp;
  wchar_t saved[1024] = {};
  DWORD savedLength = ::GetEnvironmentVariableW(L"TMP", saved, 1024);
  ::SetEnvironmentVariableW(L"TMP", temp.Path().c_str());
  InitWorkDirAndLog(L"TovikSetup.log");
  ::SetEnvironmentVariableW(L"TMP", savedLength ? saved : nullptr);

  EXPECT_EQ(temp.Path() + L"\\tovikSetup\\", g_workDir);
  EXPECT_EQ(g_workDir + L"TovikSetup.log", g_logFile.GetPath());
  EXPECT_TRUE(PathExists(g_workDir));
}

namespace {

constexpr wchar_t kOpenToEverybody[] = L"O:BA, no access list";

// A semaphore made at `name` by someone else, with the rights (owner and access list) in SDDL, or
// kOpenToEverybody: owned by the administrators without an access list, as an older setup made it.
HANDLE MakeSemaphoreAs(const char* name, const wchar_t* rights) {
  if (rights == kOpenToEverybody) {
    SECURITY_DESCRIPTOR open;
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof(administrators);
    if (!::InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION) ||
        !::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
        !::SetSecurityDescriptorOwner(&open, administrators, FALSE) || !::SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE))
      return nullptr;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &open, FALSE};
    return ::CreateSemaphoreA(&attributes, 1, 1, name);
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(rights, SDDL_REVISION_1, &descriptor, nullptr))
    return nullptr;
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
  HANDLE made = ::CreateSemaphoreA(&attributes, 1, 1, name);
  ::LocalFree(descriptor);
  return made;
}

std::wstring RightsOf(HANDLE object) {
  constexpr SECURITY_INFORMATION kWhat = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, kWhat, nullptr, nullptr, nullptr, nullptr, &descriptor) != 0)
    return L"unreadable";
  wchar_t* text = nullptr;
  std::wstring rights = L"?";
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, kWhat, &text, nullptr)) {
    rights = text;
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return rights;
}

std::wstring LogOf(const std::wstring& path) {
  const std::string bytes = testing_support::ReadFileBytes(path);
  return bytes.size() < 2 ? std::wstring()
                          : std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

}  // namespace

// Only the administrators and SYSTEM may open the guard's semaphore, and the administrators own it.
// Wine keeps both owner and access list of a named kernel object, and checks the list when another
// caller opens it.
TEST(CInstanceGuard, MakesItsSemaphoreForTheAdministratorsAlone) {
  const char* name = "Local\\TovikSetupTests_rights";
  CInstanceGuard guard(name);
  ASSERT_FALSE(guard.IsAlreadyRunning());
  EXPECT_TRUE(guard.Note().empty()) << testing_support::WideToUtf8Text(guard.Note());
  CScopedHandle opened(::OpenSemaphoreA(READ_CONTROL, FALSE, name));
  ASSERT_TRUE(opened.IsValid()) << ::GetLastError();
  EXPECT_EQ(L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)", RightsOf(opened.Get()));
}

// A name someone else made first counts as another setup only when the administrators or SYSTEM own
// it and nobody else may open it; any other leaves the setup free to go on (with one log line), so
// that no user can stop every install by making the name first.
TEST(CInstanceGuard, TrustsANameMadeFirstOnlyWhenOnlyTheAdministratorsCouldHaveMadeAndHeldIt) {
  struct Case {
    const wchar_t* rights;  // null: a mutex takes the name
    bool anotherSetup;
    const wchar_t* why;
  } cases[] = {
      {L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)", true, L""},
      {L"O:SYD:P(D;;GA;;;S-1-5-21-1-2-3-1001)(A;;GA;;;SY)(A;;GA;;;BA)", true, L""},
      {L"O:WDD:(A;;GA;;;WD)", false, L"its owner is S-1-1-0"},
      {L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)", false, L"its owner is S-1-5-21-1-2-3-1001"},
      // An older setup's, open to everybody: anyone could still hold it.
      {kOpenToEverybody, false, L"everybody may open it"},
      {L"O:BAD:(A;;GA;;;BA)(A;;GA;;;BU)", false, L"it lets S-1-5-32-545 open it"},
      // One this setup may not open at all.
      {L"O:S-1-5-21-1-2-3-1001D:P", false, L"access denied"},
      {nullptr, false, L"cannot be opened"},
  };
  const char* name = "Local\\TovikSetupTests_squatted";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::WideToUtf8Text(c.rights ? c.rights : L"a mutex"));
    CScopedHandle first(c.rights ? MakeSemaphoreAs(name, c.rights) : ::CreateMutexA(nullptr, FALSE, name));
    ASSERT_TRUE(first.IsValid()) << ::GetLastError();
    CInstanceGuard guard(name);
    EXPECT_EQ(c.anotherSetup, guard.IsAlreadyRunning());
    if (c.anotherSetup) {
      EXPECT_TRUE(guard.Note().empty()) << testing_support::WideToUtf8Text(guard.Note());
      continue;
    }
    EXPECT_NE(std::wstring::npos, guard.Note().find(c.why)) << testing_support::WideToUtf8Text(guard.Note());
    // Wine has no private namespaces (CreateBoundaryDescriptorW gives nothing), so there the guard
    // goes on without a name; on Windows it takes one in the administrators' namespace.
    if (guard.IsShared()) {
      EXPECT_NE(std::wstring::npos, guard.Note().find(L"private name")) << testing_support::WideToUtf8Text(guard.Note());
      CInstanceGuard second(name);
      EXPECT_TRUE(second.IsAlreadyRunning()) << "two setups that both find the name taken still exclude each other";
    } else {
      EXPECT_NE(std::wstring::npos, guard.Note().find(L"goes on without")) << testing_support::WideToUtf8Text(guard.Note());
    }
  }
}

TEST(CInstanceGuard, SecondGuardSeesTheFirstAndClosingTwiceIsHarmless) {
  const char* name = "Local\\TovikSetupTests_guard";
  CInstanceGuard first(name);
  EXPECT_FALSE(first.IsAlreadyRunning());
  {
    CInstanceGuard second(name);
    EXPECT_TRUE(second.IsAlreadyRunning());
    second.Close();
    second.Close();
  }
  first.Close();
  CInstanceGuard third(name);
  EXPECT_FALSE(third.IsAlreadyRunning());
}

namespace {

// A window that looks like a running wizard to start-up: the class and title it searches for.
class CFakeWizardWindow {
 public:
  CFakeWizardWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kWizardWindowClass;
    ::RegisterClassW(&wc);
    m_window = ::CreateWindowExW(0, kWizardWindowClass, kWizardWindowTitle, WS_POPUP, 10, 10, 200, 100, nullptr,
                                 nullptr, wc.hInstance, nullptr);
  }
  ~CFakeWizardWindow() { ::DestroyWindow(m_window); }
  HWND Get() const { return m_window; }

 private:
  HWND m_window = nullptr;
};

int g_wizardRuns = 0;
void CountWizardRun(HINSTANCE) { ++g_wizardRuns; }

}  // namespace

TEST(RunSetup, WithAnotherWizardWindowRaisesItAndDoesNotRunASecondWizard) {
  CInstanceGuard other(kInstanceSemaphoreName);
  CFakeWizardWindow wizard;
  ASSERT_TRUE(wizard.Get());
  ASSERT_FALSE(::IsWindowVisible(wizard.Get()));  // a wizard hidden by the system close command
  g_wizardRuns = 0;
  EXPECT_EQ(0, RunSetup(::GetModuleHandleW(nullptr), &CountWizardRun));
  EXPECT_EQ(0, g_wizardRuns);
  EXPECT_TRUE(::IsWindowVisible(wizard.Get()));
}

// Closes the message boxes of this process as they appear, until it is told to stop; counts them.
class CBoxCloser {
 public:
  CBoxCloser()
      : m_thread([this] {
          while (!m_stop) {
            HWND box = ::FindWindowW(CMessageBoxExWnd::kClassName, nullptr);
            if (box && ::IsWindowVisible(box)) {
              ++m_closed;
              ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
              while (!m_stop && ::IsWindow(box)) ::Sleep(20);
            }
            ::Sleep(20);
          }
        }) {}
  ~CBoxCloser() {
    m_stop = true;
    m_thread.join();
  }
  int Closed() const { return m_closed; }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_closed{0};
  std::thread m_thread;
};

// Another setup holds the semaphore, but has no interactive wizard to hand over: a silent one (no
// window at all) or a passive one (its window is marked). No second wizard runs, the user is told in
// a box, the passive window stays as it was, and the exit code is 0.
TEST(RunSetup, AnotherSetupWithoutAnInteractiveWizardShowsTheBoxAndRunsNoWizard) {
  for (const bool passiveWindow : {false, true}) {
    SCOPED_TRACE(passiveWindow ? "passive" : "silent");
    CInstanceGuard other(kInstanceSemaphoreName);
    std::unique_ptr<CFakeWizardWindow> wizard;
    if (passiveWindow) {
      wizard = std::make_unique<CFakeWizardWindow>();
      MarkPassiveWizard(wizard->Get());
    }
    if (!g_logFile.GetPath().empty()) ::DeleteFileW(g_logFile.GetPath().c_str());
    g_wizardRuns = 0;
    CBoxCloser closer;
    EXPECT_EQ(0, RunSetup(::GetModuleHandleW(nullptr), &CountWizardRun));
    EXPECT_EQ(0, g_wizardRuns);
    EXPECT_EQ(1, closer.Closed());
    if (wizard) EXPECT_FALSE(::IsWindowVisible(wizard->Get())) << "a passive install's window is not raised";
    EXPECT_NE(std::wstring::npos, LogOf(g_logFile.GetPath()).find(L"another setup is running"));
  }
}

// A semaphore another user made first: a silent install goes on, saying so in one log line.
TEST(RunSetup, ASemaphoreMadeFirstByAnotherOwnerDoesNotStopASilentInstall) {
  CScopedHandle squatter(MakeSemaphoreAs(kInstanceSemaphoreName, L"O:WDD:(A;;GA;;;WD)"));
  ASSERT_TRUE(squatter.IsValid());
  int runs = 0;
  const int code = RunSetup(::GetModuleHandleW(nullptr), ParseCommandLine(L"/S"), [&](HINSTANCE, const TSetupOptions&) {
    ++runs;
    return static_cast<int>(kExitInstalled);
  });
  EXPECT_EQ(kExitInstalled, code);
  EXPECT_EQ(1, runs);
  const std::wstring log = LogOf(g_logFile.GetPath());
  EXPECT_NE(std::wstring::npos, log.find(L"single instance: the semaphore Global\\_ONCE_RUN_TvGateway_install_ is not "
                                         L"taken as another setup's: its owner is S-1-1-0"))
      << testing_support::WideToUtf8Text(log);
}

TEST(RunSetup, ModuleWithoutSkinArchiveEndsAtOnceWithExitCodeZero) {
  g_wizardRuns = 0;
  EXPECT_EQ(0, RunSetup(::GetModuleHandleW(L"kernel32.dll"), &CountWizardRun));
  EXPECT_EQ(0, g_wizardRuns);
}

TEST(RunSetup, ExceptionFromTheWizardIsSwallowedAndExitCodeIsZero) {
  EXPECT_EQ(0, RunSetup(::GetModuleHandleW(nullptr), [](HINSTANCE) { throw 42; }));
}

// The real program, as a second instance: it finds this process's hidden wizard window, shows and
// raises it, and ends with exit code 0. The window's thread pumps messages while the child runs.
TEST(TovikSetupExe, SecondInstanceRestoresTheRunningWizardAndExitsZero) {
  CInstanceGuard other(kInstanceSemaphoreName);
  CFakeWizardWindow wizard;
  ASSERT_FALSE(::IsWindowVisible(wizard.Get()));
  std::wstring exe = TestProgramFolder() + L"TovikSetup.exe";
  EXPECT_EQ(0, testing_support::RunAndWait(L"\"" + exe + L"\"", 60000));
  EXPECT_TRUE(::IsWindowVisible(wizard.Get()));
}

TEST(TovikSetupExe, FirstInstanceMakesItsWorkingFolderInTheTemporaryFolderAndExitsZero) {
  CTempFolder temp;
  wchar_t saved[1024] = {};
  DWORD savedLength = ::GetEnvironmentVariableW(L"TMP", saved, 1024);
  ::SetEnvironmentVariableW(L"TMP", temp.Path().c_str());
  std::wstring exe = TestProgramFolder() + L"TovikSetup.exe";
  // The first instance runs the wizard until its window is closed; close it once it is shown.
  std::thread closer([] {
    for (int i = 0; i < 600; ++i) {
      HWND shown = ::FindWindowW(kWizardWindowClass, kWizardWindowTitle);
      if (shown && ::IsWindowVisible(shown)) {
        ::PostMessageW(shown, WM_CLOSE, 0, 0);
        return;
      }
      ::Sleep(100);
    }
  });
  int code = testing_support::RunAndWait(L"\"" + exe + L"\"", 60000);
  closer.join();
  ::SetEnvironmentVariableW(L"TMP", savedLength ? saved : nullptr);
  EXPECT_EQ(0, code);
  EXPECT_TRUE(PathExists(temp / L"tovikSetup"));
}
