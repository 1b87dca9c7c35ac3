// The install worker end to end, against the product-API stand-in: what a whole install leaves
// behind, what each failure shows and logs, and the package held open from check to unpacking.
#include "setup/InstallPipeline.h"

#include <gtest/gtest.h>
#include <process.h>

#include <map>

#include <json/json.h>

#include "core/ControlManager.h"
#include "core/DataManager.h"
#include "core/HttpClient.h"
#include "core/Md5.h"
#include "core/PrivateFolder.h"
#include "core/SystemHelpers.h"
#include "setup/ClientContract.h"
#include "setup/InstallRecords.h"
#include "setup/PackageUnpack.h"
#include "setup/RegistryKey.h"
#include "setup/ShellLinks.h"
#include "setup/Startup.h"
#include "setup/TaskbarPin.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/setup/SetupTestHelpers.h"
#include "tests/setup/WizardStandIn.h"
#include "tests/support/SchedulerStandIn.h"
#include "tests/support/TestSupport.h"

using setup_test::KeyExists;
using setup_test::LinkTarget;
using setup_test::PlantTree;
using setup_test::SnapshotTree;
using setup_test::ReadProfileValue;
using setup_test::ReadStringValue;
using testing_support::CSchedulerStandIn;
using testing_support::CTempFolder;
using testing_support::ReadFileBytes;
using testing_support::WaitFor;
using testing_support::WriteFileBytes;

namespace {

// Switches under which the stand-in announces and serves the stand-in client package.
const char kClientPackageSwitches[] = TOVIK_TEST_CLIENT_PACKAGE_SWITCHES;

using Tree = setup_test::FileTree;

std::wstring UninstallValue(const wchar_t* name) {
  return ReadStringValue(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey, name);
}

class InstallPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWorkDir = g_workDir;
    g_workDir = work.Path() + L"\\";
    wnd.AttachWindow(window.Get(), &view);
    setup_test::DeleteKeyTree(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey);
  }
  void TearDown() override {
    g_workDir = savedWorkDir;
    setup_test::DeleteKeyTree(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey);
    std::wstring desktopLink = GetDesktopFolder() + L"\\" + kDesktopLinkName;
    ::DeleteFileW(desktopLink.c_str());
    testing_support::RemoveTree(GetStartMenuProductFolder());
  }

  // Runs one install to its end and lets the window thread take every queued call.
  void Install(const std::string& switches, const std::wstring& folder, CMainWnd::TInstallOptions options) {
    std::string base = api_standin::BaseUrl(switches);
    DataManager::Instance()->SetApiEndpoints(base, base);
    wnd.SetSelectedFolder(folder);
    wnd.SetInstallOptions(options);
    view.Reset();
    HANDLE worker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &InstallWorker, nullptr, 0, nullptr));
    ASSERT_NE(nullptr, worker);
    bool ended = WaitFor([&] { return ::WaitForSingleObject(worker, 0) == WAIT_OBJECT_0; }, 120000);
    ::CloseHandle(worker);
    ASSERT_TRUE(ended);
    // Everything the worker posted is in this thread's queue by now.
    WaitFor([] { return HIWORD(::GetQueueStatus(QS_POSTMESSAGE | QS_SENDMESSAGE)) == 0; }, 2000);
  }

  // The steps as the window saw them, from the timer periods (300 / step ms).
  std::vector<int> StepsSeen() const {
    static const std::map<std::wstring, int> kPeriodToStep = {
        {L"timer 300", 1}, {L"timer 150", 2}, {L"timer 100", 3}, {L"timer 75", 4}, {L"timer 60", 5}, {L"timer 50", 6}};
    std::vector<int> steps;
    for (const std::wstring& call : view.calls) {
      auto found = kPeriodToStep.find(call);
      if (found != kPeriodToStep.end()) steps.push_back(found->second);
    }
    return steps;
  }

  // What an update finds: the client package installed once, its files then made different from the
  // package's (so that a replaced file shows) and a file of the user's own beside them.
  void MakeEarlierInstall(const std::wstring& folder) {
    Install(kClientPackageSwitches, folder, {true, false, true});
    ASSERT_TRUE(view.errors.empty());
    ASSERT_TRUE(PlantTree(folder, {{L"tvgate.exe", "the earlier client"},
                                   {L"unins000.exe", "the earlier uninstaller"},
                                   {L"docs\\readme.txt", "the earlier readme"},
                                   {L"settings\\user.dat", "the user's settings"}}));
  }

  // Everything an install leaves on the machine that a test can read back.
  struct TMachineState {
    Tree installFolder;
    Tree startMenu;
    std::string desktopLink;
    Tree uninstallEntry;
  };
  static TMachineState MachineState(const std::wstring& folder) {
    return {SnapshotTree(folder), SnapshotTree(GetStartMenuProductFolder()),
            ReadFileBytes(GetDesktopFolder() + L"\\" + kDesktopLinkName),
            setup_test::KeyValues(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey)};
  }
  static void ExpectSameState(const TMachineState& before, const TMachineState& after) {
    EXPECT_EQ(before.installFolder, after.installFolder);
    EXPECT_EQ(before.startMenu, after.startMenu);
    EXPECT_EQ(before.desktopLink, after.desktopLink);
    EXPECT_EQ(before.uninstallEntry, after.uninstallEntry);
  }

  static std::string PackageFile(const wchar_t* name) {
    if (std::wstring(name) == L"docs\\readme.txt")
      return ReadFileBytes(testing_support::EnvironmentPath("TOVIK_SOURCE_DIR") + L"\\tools\\standin-client\\readme.txt");
    return ReadFileBytes(testing_support::TestProgramFolder() + name);
  }

  CTempFolder work;
  CTempFolder target;
  log_capture::CLogCapture log;
  setup_test::CStandInWindow window;
  setup_test::CRecordingView view;
  CMainWnd wnd{nullptr};
  std::wstring savedWorkDir;
};

}  // namespace

TEST_F(InstallPipelineTest, AWholeInstallLeavesFilesRecordsAndLinks) {
  CSchedulerStandIn scheduler;
  const std::wstring folder = target / L"岚鹊 tovik";
  // The package URL carries a query, which is no part of the cached file's name.
  Install(std::string(kClientPackageSwitches) + ",name=tovik-client.zip%3Fv%3D2", folder, {true, true, true});

  EXPECT_TRUE(view.errors.empty());
  EXPECT_EQ((std::vector<int>{1, 2, 4, 5, 6}), StepsSeen());
  EXPECT_EQ(folder, wnd.InstallFolder());
  // The package was kept in the cache and unpacked with its item paths.
  EXPECT_TRUE(IsRegularFile(g_workDir + L"cache\\tovik-client.zip"));
  for (const wchar_t* file : {L"tvgate.exe", L"unins000.exe", L"docs\\readme.txt", L"files.lst"})
    EXPECT_TRUE(IsRegularFile(folder + L"\\" + file)) << file;

  // A folder outside the Program Files folders: the install gave it the protected rights (the same a
  // freshly locked folder reads back with here), not those it inherited from where it was made.
  {
    CTempFolder reference;
    CScopedFile locked = OpenFolderNoFollow(reference.Path(), READ_CONTROL | WRITE_DAC);
    ASSERT_TRUE(locked && LockFolder(locked.Get(), EFolderReaders::kUsers));
    CScopedFile installed = OpenFolderNoFollow(folder, READ_CONTROL);
    ASSERT_TRUE(installed.IsValid());
    EXPECT_EQ(ReadRights(locked.Get()), ReadRights(installed.Get()));
    EXPECT_TRUE(KeepsOthersOut(installed.Get()));
  }
  EXPECT_EQ(GetRunningProgramPath(), ReadProfileValue(folder + L"\\setup.ini", L"tovik", L"packpath"));
  EXPECT_EQ(L"1", ReadProfileValue(folder + L"\\local.cfg", L"config", L"powerup"));
  // The logon task runs the client at the highest level: its quoted path, as the scheduler reads it.
  const std::vector<std::wstring> calls = CSchedulerStandIn::Calls();
  ASSERT_EQ(1u, calls.size());
  const std::vector<std::wstring> task = CSchedulerStandIn::Arguments(calls[0]);
  EXPECT_EQ(L"tvgwRun", CSchedulerStandIn::ValueOf(task, L"/tn"));
  EXPECT_EQ(L"\"" + folder + L"\\tvgate.exe\"", CSchedulerStandIn::ValueOf(task, L"/tr"));
  EXPECT_EQ(L"HIGHEST", CSchedulerStandIn::ValueOf(task, L"/RL"));

  const std::wstring desktopLink = GetDesktopFolder() + L"\\" + kDesktopLinkName;
  EXPECT_EQ(L"岚鹊加速器", UninstallValue(L"DisplayName"));
  EXPECT_EQ(L"\"" + folder + L"\\unins000.exe\"", UninstallValue(L"UninstallString"));
  EXPECT_EQ(folder + L"\\tvgate.exe", UninstallValue(L"DisplayIcon"));
  EXPECT_EQ(desktopLink, UninstallValue(L"DisplayShortcut"));
  // The version the stand-in announced for its package.
  setup_test::ExpectUninstallEntryDescribes(folder, L"1.0.5");

  CComInitializer com;
  EXPECT_EQ(folder + L"\\tvgate.exe", LinkTarget(desktopLink));
  const std::wstring startMenu = GetStartMenuProductFolder();
  EXPECT_EQ(folder + L"\\tvgate.exe", LinkTarget(startMenu + L"\\启动岚鹊加速器.lnk"));
  EXPECT_EQ(folder + L"\\unins000.exe", LinkTarget(startMenu + L"\\卸载岚鹊加速器.lnk"));
  // The pin step ran (taskbar option on) and wrote no verb for every file type into the user's classes.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"SOFTWARE\\Classes\\*\\shell\\{:}"));
}

TEST_F(InstallPipelineTest, ASecondInstallIntoTheSameFolderOverwritesCleanly) {
  const std::wstring folder = target / L"tovik";
  Install(kClientPackageSwitches, folder, {true, false, true});
  ASSERT_TRUE(view.errors.empty());
  ASSERT_TRUE(WriteFileBytes(folder + L"\\tvgate.exe", "damaged"));
  // The user's own file beside the client: the size the entry gives changes with it.
  ASSERT_TRUE(WriteFileBytes(folder + L"\\user.dat", std::string(300000, 'u')));

  // Windows' scheduler answers 1 to deleting a task that is not there: no failure, and "0" is written.
  CSchedulerStandIn scheduler;
  CSchedulerStandIn::Answer(1);
  // The API now announces a newer package.
  Install(std::string(kClientPackageSwitches) + ",ver=1.1.0", folder, {false, false, false});
  EXPECT_TRUE(view.errors.empty());
  EXPECT_EQ(kExitInstalled, wnd.RecordedFailure());
  EXPECT_EQ((std::vector<int>{1, 2, 4, 5, 6}), StepsSeen());
  // The damaged file is the package's own again.
  EXPECT_EQ(ReadFileBytes(testing_support::TestProgramFolder() + L"tvgate.exe"), ReadFileBytes(folder + L"\\tvgate.exe"));
  // No desktop link in this run: the entry says so, the other values are this run's.
  EXPECT_EQ(L"", UninstallValue(L"DisplayShortcut"));
  EXPECT_EQ(L"\"" + folder + L"\\unins000.exe\"", UninstallValue(L"UninstallString"));
  setup_test::ExpectUninstallEntryDescribes(folder, L"1.1.0");
  EXPECT_EQ(L"0", ReadProfileValue(folder + L"\\local.cfg", L"config", L"powerup"));
  EXPECT_EQ(GetRunningProgramPath(), ReadProfileValue(folder + L"\\setup.ini", L"tovik", L"packpath"));
  CComInitializer com;
  EXPECT_EQ(folder + L"\\tvgate.exe", LinkTarget(GetStartMenuProductFolder() + L"\\启动岚鹊加速器.lnk"));
}

TEST_F(InstallPipelineTest, EachFailureShowsItsTextLogsItsLineAndStops) {
  struct Case {
    const char* switches;
    const wchar_t* shown;
    const wchar_t* logged;
    std::vector<int> steps;
    bool packageCached;
    bool retryOffered;  // only the network's failures are worth another try
  } cases[] = {
      {"status=500", L"网络错误，请求安装配置失败", L"[.\\MainWnd.cpp 1157]安装错误：请求安装配置失败", {1, 2}, false, true},
      {"dl=404", L"网络错误，请求安装数据失败", L"[.\\MainWnd.cpp 1170]安装错误：请求安装数据失败", {1, 2}, false, true},
      {"md5=wrong", L"网络错误，请求安装数据失败", L"[.\\MainWnd.cpp 1170]安装错误：请求安装数据失败", {1, 2}, true, true},
      // The stand-in's own made-up package is not a ZIP archive.
      {"seed=notzip", L"安装错误，解压失败", L"[.\\MainWnd.cpp 1202]安装错误：解压失败", {1, 2, 4}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches);
    const std::wstring folder = target / testing_support::Utf8ToWideText(c.switches);
    Install(c.switches, folder, {true, true, true});
    EXPECT_EQ(std::vector<std::wstring>{c.shown}, view.errors);
    EXPECT_EQ(std::vector<bool>{c.retryOffered}, view.retryOffered);
    EXPECT_TRUE(view.ended);
    EXPECT_EQ(c.steps, StepsSeen());
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    EXPECT_EQ(c.packageCached, IsRegularFile(g_workDir + L"cache\\client_pkg.zip"));
    // Nothing is registered after a failure.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey));
    EXPECT_FALSE(PathExists(folder + L"\\setup.ini"));
    EXPECT_TRUE(wnd.InstallFolder().empty());
    ::DeleteFileW((g_workDir + L"cache\\client_pkg.zip").c_str());
  }
}

TEST(CHeldPackage, HoldsOnlyAVerifiedPackageAndShutsOutWritersWhileHeld) {
  CTempFolder folder;
  const std::wstring path = folder / L"pkg.zip";
  ASSERT_TRUE(WriteFileBytes(path, "package bytes"));
  CMd5A md5;
  std::string digest = md5.GetStringMd5("package bytes");
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));

  struct Case {
    std::wstring path;
    std::string digest;
    bool held;
  } cases[] = {
      {path, digest, true},
      {path, upper, true},
      {path, md5.GetStringMd5("other bytes"), false},
      {path, "", false},
      {folder / L"missing.zip", digest, false},
      {folder.Path(), md5.GetStringMd5(""), false},
  };
  for (const Case& c : cases) {
    CHeldPackage package;
    EXPECT_EQ(c.held, package.OpenVerified(c.path, c.digest)) << testing_support::WideToUtf8Text(c.path) << c.digest;
    EXPECT_EQ(c.held, package.IsHeld());
  }

  CHeldPackage package;
  ASSERT_TRUE(package.OpenVerified(path, digest));
  // Readers (the extractor) get in; nobody can change, replace or remove the checked bytes.
  CScopedFile reader(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(reader.IsValid());
  reader.Reset();
  CScopedFile writer(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(writer.IsValid());
  EXPECT_FALSE(::DeleteFileW(path.c_str()));
  EXPECT_FALSE(::MoveFileW(path.c_str(), (folder / L"moved.zip").c_str()));

  package.Release();
  EXPECT_TRUE(WriteFileBytes(path, "replaced"));
}

TEST_F(InstallPipelineTest, AnUpdateOverAFileInUseFailsAndLeavesTheEarlierInstallAsItWas) {
  const std::wstring folder = target / L"tovik";
  ASSERT_NO_FATAL_FAILURE(MakeEarlierInstall(folder));
  const TMachineState before = MachineState(folder);
  ASSERT_FALSE(before.startMenu.empty());
  ASSERT_FALSE(before.uninstallEntry.empty());
  wnd.SetInstallFolder(std::wstring());
  {
    // Files are replaced in name order: the uninstaller comes after "docs\readme.txt", "files.lst"
    // and the client have been replaced, so all three replacements must be taken back.
    CScopedFile held(::CreateFileW((folder + L"\\unins000.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
    ASSERT_TRUE(held.IsValid());
    // Other options and another version than the earlier install's: any registration would show.
    Install(std::string(kClientPackageSwitches) + ",ver=2.0.0", folder, {false, true, false});
  }
  EXPECT_EQ(std::vector<std::wstring>{kExtractFailedText}, view.errors);
  EXPECT_TRUE(view.ended);
  EXPECT_EQ((std::vector<int>{1, 2, 4}), StepsSeen());
  EXPECT_TRUE(log.Contains(L"[.\\MainWnd.cpp 1202]安装错误：解压失败")) << log.Text();
  // Same files with the same bytes, no staging folder, same links and uninstall entry.
  ExpectSameState(before, MachineState(folder));
  EXPECT_TRUE(wnd.InstallFolder().empty());

  // Released, the same update replaces the earlier files and keeps the user's.
  Install(kClientPackageSwitches, folder, {false, false, false});
  EXPECT_TRUE(view.errors.empty());
  for (const wchar_t* name : {L"tvgate.exe", L"unins000.exe", L"docs\\readme.txt"})
    EXPECT_EQ(PackageFile(name), ReadFileBytes(folder + L"\\" + name)) << testing_support::WideToUtf8Text(name);
  EXPECT_EQ("the user's settings", ReadFileBytes(folder + L"\\settings\\user.dat"));
  EXPECT_FALSE(PathExists(folder + L"\\" + kStagingFolderName));
  EXPECT_EQ(L"0", ReadProfileValue(folder + L"\\local.cfg", L"config", L"powerup"));
}

// The user's quit confirmed while an update runs, at each of its steps (as the window does it: a stop
// asked for, then the worker waited for): until the unpacking, the earlier client stays as it was;
// once its files are in place, the new client is whole and registered. Never a mix, never a client
// missing a file, never a staging folder left.
TEST_F(InstallPipelineTest, QuitDuringAnUpdateAtEachStepLeavesAWholeClient) {
  const std::wstring folder = target / L"tovik";
  for (int step = 1; step <= 6; ++step) {
    SCOPED_TRACE("quit at step " + std::to_string(step));
    ASSERT_NO_FATAL_FAILURE(MakeEarlierInstall(folder));
    const Tree earlier = SnapshotTree(folder);
    std::string base = api_standin::BaseUrl(kClientPackageSwitches);
    DataManager::Instance()->SetApiEndpoints(base, base);
    wnd.SetSelectedFolder(folder);
    wnd.SetInstallOptions({false, false, false});
    wnd.ClearStopRequest();
    view.Reset();
    CScopedHandle worker(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &InstallWorker, nullptr, 0, nullptr)));
    ASSERT_TRUE(worker.IsValid());
    // Each step holds the worker for a second after it is set: the quit lands inside it.
    ASSERT_TRUE(WaitFor([&] { const std::vector<int> seen = StepsSeen(); return !seen.empty() && seen.back() >= step; }, 60000));
    wnd.RequestStop();
    ASSERT_TRUE(WaitFor([&] { return ::WaitForSingleObject(worker.Get(), 0) == WAIT_OBJECT_0; }, 120000));
    WaitFor([] { return HIWORD(::GetQueueStatus(QS_POSTMESSAGE | QS_SENDMESSAGE)) == 0; }, 2000);

    const Tree after = SnapshotTree(folder);
    EXPECT_FALSE(PathExists(folder + L"\\" + kStagingFolderName));
    EXPECT_TRUE(view.errors.empty()) << "a quit is no failure";
    if (step <= 4) {
      EXPECT_EQ(earlier, after);
    } else {
      for (const wchar_t* name : {L"tvgate.exe", L"unins000.exe", L"docs\\readme.txt"})
        EXPECT_EQ(PackageFile(name), ReadFileBytes(folder + L"\\" + name)) << testing_support::WideToUtf8Text(name);
      EXPECT_EQ("the user's settings", ReadFileBytes(folder + L"\\settings\\user.dat"));
      EXPECT_EQ(L"0", ReadProfileValue(folder + L"\\local.cfg", L"config", L"powerup")) << "registering was finished";
    }
  }
  wnd.ClearStopRequest();
}

TEST_F(InstallPipelineTest, AProductProcessStillEndingWhenUnpackingBeginsIsWaitedFor) {
  const std::wstring folder = target / L"tovik";
  ASSERT_NO_FATAL_FAILURE(MakeEarlierInstall(folder));
  // Started after start-up's kill: a client that takes its time to end holds its executable for
  // longer than the steps before unpacking last.
  CScopedHandle holder = setup_test::StartFileHolder(folder + L"\\tvgate.exe", 6000);
  ASSERT_TRUE(holder.IsValid());
  Install(kClientPackageSwitches, folder, {false, false, false});

  EXPECT_TRUE(view.errors.empty()) << log.Text();
  EXPECT_EQ((std::vector<int>{1, 2, 4, 5, 6}), StepsSeen());
  EXPECT_EQ(PackageFile(L"tvgate.exe"), ReadFileBytes(folder + L"\\tvgate.exe"));
  // The process was still there when the unpacking step began (its one-second pause included),
  // and ended by itself.
  FILETIME created, exited, kernel, user;
  ASSERT_TRUE(::GetProcessTimes(holder.Get(), &created, &exited, &kernel, &user));
  uint64_t exitedAt = (static_cast<uint64_t>(exited.dwHighDateTime) << 32) | exited.dwLowDateTime;
  uint64_t unpackingAt = view.TimeOf(L"timer 75") + 10000000ULL;
  EXPECT_LT(unpackingAt, exitedAt);
  DWORD exitCode = 1;
  ASSERT_TRUE(::GetExitCodeProcess(holder.Get(), &exitCode));
  EXPECT_EQ(0u, exitCode);
  EXPECT_FALSE(log.Contains(L"still running")) << log.Text();
}

TEST_F(InstallPipelineTest, APackageWithoutTheClientOrItsUninstallerRegistersNothing) {
  const char* const packages[] = {"pkg=emptyzip", "pkg=client,drop=unins000.exe", "pkg=client,drop=tvgate.exe"};
  for (const char* switches : packages) {
    SCOPED_TRACE(switches);
    const std::wstring folder = target / L"fresh";
    Install(switches, folder, {true, true, true});
    EXPECT_EQ(std::vector<std::wstring>{kExtractFailedText}, view.errors);
    EXPECT_TRUE(view.ended);
    EXPECT_EQ((std::vector<int>{1, 2, 4}), StepsSeen());
    EXPECT_TRUE(log.Contains(L"[.\\MainWnd.cpp 1202]安装错误：解压失败")) << log.Text();
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey));
    EXPECT_FALSE(PathExists(GetDesktopFolder() + L"\\" + kDesktopLinkName));
    EXPECT_FALSE(PathExists(GetStartMenuProductFolder()));
    // No folder, so no setup record, client configuration or half a package either.
    EXPECT_FALSE(PathExists(folder));
    ::DeleteFileW((g_workDir + L"cache\\client_pkg.zip").c_str());
    ::DeleteFileW((g_workDir + L"cache\\tovik-client.zip").c_str());
  }
}

namespace {

// Switches of their own for one case, so that the stand-in's list of its transfers starts empty.
std::string UniqueSwitches(const std::string& switches) {
  return switches + ",run=" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64());
}

// What the stand-in lists for these switches: its package transfers and the API requests it holds.
std::string StandinTransfers(const std::string& switches) {
  CHttpClient client;
  client.InitLibCurl(nullptr);
  std::string text;
  client.HttpRequest(api_standin::BaseUrl(switches) + "/_transfers", 1, text, nullptr, L"");
  return text;
}

}  // namespace

// The user's quit while the package request waits for its answer, and while the package arrives
// slowly: the wizard asks the worker to stop and waits for it, and the worker ends by itself within
// the transfers' stop checks (its own log line shows it ran to its end, where an ended thread would
// have written nothing), without an error and without waiting out the transfers' limits. The
// download's partial file and record stay for the next run.
TEST_F(InstallPipelineTest, QuitDuringTheRequestOrTheDownloadEndsTheWorkerWithoutAnError) {
  struct Case {
    const char* phase;
    std::string switches;
    int step;
  } cases[] = {
      // The request is held for a minute (its own limit is 30 s).
      {"request", UniqueSwitches("apiwait=60"), 2},
      // A package of 2 MB at 20 KB/s.
      {"download", UniqueSwitches("size=2000000,rate=20000"), CMainWnd::kDownloadStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    const std::string base = api_standin::BaseUrl(c.switches);
    DataManager::Instance()->SetApiEndpoints(base, base);
    wnd.SetSelectedFolder(target / L"fresh");
    wnd.SetInstallOptions({false, false, false});
    view.Reset();
    const size_t logged = log.Text().size();
    const auto logs = [&](const std::wstring& line) { return log.Text().find(line, logged) != std::wstring::npos; };
    ASSERT_TRUE(wnd.StartInstallWorker());
    const std::wstring partial = g_workDir + L"cache\\client_pkg.zip";
    if (c.step == 2)
      ASSERT_TRUE(WaitFor([&] { return StandinTransfers(c.switches).find("\"api\"") != std::string::npos; }, 60000));
    else
      ASSERT_TRUE(WaitFor([&] { return CWindowMultiThreadManager::Instance()->DownloadStatus().received > 0; }, 60000));

    wnd.ExitSetup();
    EXPECT_EQ(0u, wnd.WorkerCount());
    EXPECT_TRUE(logs(L"install: stopped at step " + std::to_wstring(c.step))) << log.Text();
    // Ended by the stop, not by its own limit.
    EXPECT_TRUE(logs(testing_support::Utf8ToWideText(CHttpClient::kStoppedError))) << log.Text();
    WaitFor([] { return HIWORD(::GetQueueStatus(QS_POSTMESSAGE | QS_SENDMESSAGE)) == 0; }, 2000);
    EXPECT_TRUE(view.errors.empty()) << "a quit is no failure";
    EXPECT_FALSE(view.ended);
    EXPECT_EQ(kExitInstalled, wnd.RecordedFailure());
    if (c.step == CMainWnd::kDownloadStep) {
      EXPECT_TRUE(IsRegularFile(partial));
      EXPECT_TRUE(IsRegularFile(GetPartialRecordPath(g_workDir + L"cache")));
    }
    EXPECT_FALSE(PathExists(target / L"fresh\\tvgate.exe"));
    wnd.ClearStopRequest();
  }
}

// The user's retry after a failed download: the install runs again from the request on a new worker,
// without the failure, and its download continues the partial file that the failed one left: the
// install finishes with the package sent once in all.
TEST_F(InstallPipelineTest, ARetryAfterAFailedDownloadContinuesItsPartialFileAndFinishes) {
  // The first transfer is cut after 100000 bytes and the package is then gone (404): the download
  // fails for good with part of the package in the cache.
  const std::string switches = UniqueSwitches(std::string(kClientPackageSwitches) + ",lost=100000");
  const std::string base = api_standin::BaseUrl(switches);
  DataManager::Instance()->SetApiEndpoints(base, base);
  // However often the download tries again before it gives up, it does not wait in between.
  CWindowMultiThreadManager::Instance()->SetRetryWait([](unsigned) {});
  const std::wstring folder = target / L"retried";
  const std::wstring package = g_workDir + L"cache\\tovik-client.zip";
  const auto sizeOf = [](const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)
               ? (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow
               : int64_t{-1};
  };
  wnd.SetSelectedFolder(folder);
  wnd.SetInstallOptions({false, false, false});
  view.Reset();
  int64_t left = -1;
  view.answerRetry = [&] {
    left = sizeOf(package);
    // The server is sound again by the time the user presses 重试.
    CHttpClient client;
    client.InitLibCurl(nullptr);
    std::string answer;
    return client.HttpRequest(base + "/_heal", 1, answer, nullptr, L"") == 200;
  };
  ASSERT_TRUE(wnd.StartInstallWorker());
  const bool ended = WaitFor([&] { return view.ended || (wnd.InstallStep() == 6 && wnd.FinishWorkers(0)); }, 120000);
  CWindowMultiThreadManager::Instance()->SetRetryWait(nullptr);
  ASSERT_TRUE(ended) << testing_support::WideToUtf8Text(log.Text());

  EXPECT_FALSE(view.ended) << "the retry ended the setup";
  EXPECT_EQ(std::vector<std::wstring>{kDownloadFailedText}, view.errors);
  EXPECT_EQ(std::vector<bool>{true}, view.retryOffered);
  EXPECT_EQ(kExitInstalled, wnd.RecordedFailure()) << "the failure was kept";
  EXPECT_FALSE(wnd.StopRequested());
  EXPECT_TRUE(IsRegularFile(folder + L"\\tvgate.exe"));
  EXPECT_TRUE(log.Contains(L"install: tried again from the request")) << log.Text();
  ASSERT_GT(left, 0) << "the failed download left no partial file";
  // The retried download asked for the rest only, and nothing was sent twice.
  Json::Value transfers;
  const std::string listed = StandinTransfers(switches);
  ASSERT_TRUE(Json::Reader().parse(listed, transfers) && transfers.isArray()) << listed;
  int64_t sent = 0;
  bool continued = false;
  for (const Json::Value& transfer : transfers) {
    sent += transfer["sent"].asInt64();
    if (transfer["range"].isString() && transfer["range"].asString().rfind("bytes=" + std::to_string(left) + "-", 0) == 0)
      continued = transfer["status"].asInt() == 206;
  }
  EXPECT_TRUE(continued) << listed;
  EXPECT_EQ(sizeOf(package), sent) << listed;
}

// The pin runs on a link this install has just made: the desktop's, or without one the start menu's.
// A stand-in for the pin command (tovik_pin_command.dll) records the link; Wine has no pin command.
TEST_F(InstallPipelineTest, TheTaskbarPinRunsOnTheLinkTheInstallMade) {
  const wchar_t kHandler[] = L"{7A5C4B2E-0000-4000-8000-746F76696B02}";
  const std::wstring classKey = std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + kHandler;
  const std::wstring record = L"C:\\tovik-pin-record.txt";
  {
    CRegistryKey server, command;
    ASSERT_EQ(ERROR_SUCCESS, server.Create(HKEY_LOCAL_MACHINE, (classKey + L"\\InprocServer32").c_str(), nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              server.WriteString(L"", (testing_support::TestProgramFolder() + L"tovik_pin_command.dll").c_str()));
    ASSERT_EQ(ERROR_SUCCESS, server.WriteString(L"ThreadingModel", L"Both"));
    ASSERT_EQ(ERROR_SUCCESS, command.Create(HKEY_LOCAL_MACHINE, kTaskbarPinCommandKey, nullptr, 0, KEY_ALL_ACCESS, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, command.WriteString(kCommandHandlerValue, kHandler));
  }
  const struct {
    const char* name;
    bool desktopIcon;
    std::wstring pinned;
  } cases[] = {
      {"with a desktop link", true, GetDesktopFolder() + L"\\" + kDesktopLinkName},
      {"without one", false, GetStartMenuClientLinkPath()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::DeleteFileW(record.c_str());
    Install(kClientPackageSwitches, target / L"tovik", {c.desktopIcon, true, false});
    EXPECT_TRUE(view.errors.empty());
    const std::string lines = ReadFileBytes(record);
    EXPECT_EQ(c.pinned + L"\n", std::wstring(reinterpret_cast<const wchar_t*>(lines.data()), lines.size() / 2));
  }
  ::DeleteFileW(record.c_str());
  setup_test::DeleteKeyTree(HKEY_LOCAL_MACHINE, kTaskbarPinCommandKey);
  setup_test::DeleteKeyTree(HKEY_LOCAL_MACHINE, classKey);
}
