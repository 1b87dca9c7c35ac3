// The real setup program, driven by posted mouse input at the places its own markup puts the
// controls, installing the stand-in client from the product-API stand-in: the development program
// (TovikSetupDev.exe, pointed at the stand-in's loopback address), and the shipped bytes
// (out/TovikSetup.exe) when tests/wizard/shipped-e2e.sh runs them where the product's own host
// names lead to the stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <json/json.h>

#include "core/HttpClient.h"
#include "core/ScopedHandle.h"
#include "core/SystemHelpers.h"
#include "setup/ClientContract.h"
#include "setup/MainWnd.h"
#include "setup/MessageBoxEx.h"
#include "setup/PackageUnpack.h"
#include "setup/ShellLinks.h"
#include "setup/Startup.h"
#include "setup/TaskbarPin.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/proxy/ProxyTestSupport.h"
#include "tests/setup/SetupTestHelpers.h"
#include "tests/support/SchedulerStandIn.h"
#include "tests/support/TestSupport.h"
#include "tests/wizard/WizardTestSupport.h"

#include "ui/controls/LayoutUI.h"

using namespace wizard_test;
using testing_support::WaitFor;
using namespace ClientContract;

namespace {

std::vector<UINT> g_exits;
void RecordExit(UINT code) { g_exits.push_back(code); }

// Where each control sits on its page, measured on a wizard built in this process from the same
// skin.
std::map<std::wstring, POINT> MeasureControls() {
  std::map<std::wstring, POINT> at;
  if (!RegisterTestSkin()) return at;
  CMainWnd wnd(::GetModuleHandleW(nullptr));
  wnd.SetProcessExit(&RecordExit);
  wnd.Create(nullptr, L"measure", 0x16000000, 0, 0, 0, 0, 0);
  PumpUntil([&] { return wnd.Manager().ControlByName(L"child_page_tab") != nullptr; }, 5000);
  Pump(200);
  auto* tab = static_cast<SkinUI::CTabLayoutUI*>(wnd.Manager().ControlByName(L"child_page_tab")->CastToInterface(L"TabLayout"));
  const wchar_t* pages[][3] = {{L"agree_opt", L"immediate_install_btn", L"self_install_btn"},
                               {L"immediate_install_btn1", L"fast_start_bar_opt", L"power_up_opt"},
                               {L"close_btn", nullptr, nullptr},
                               {L"immediate_startup_btn", nullptr, nullptr}};
  for (int page = 0; page < 4; ++page) {
    if (page == 1) wnd.ShowPage(1);
    else { wnd.ResizeForPage(false); tab->SelectItem(page, false); }
    Pump(150);
    for (const wchar_t* name : pages[page])
      if (name) at[name] = CentreOf(wnd.Manager(), name);
  }
  ::DestroyWindow(wnd.Handle());
  Pump(50);
  return at;
}

// Where the setup keeps the package of this file name in its cache (the working folder of this
// user's temporary folder).
std::wstring CachedPackagePath(const std::string& name) {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"tovikSetup\\cache\\" + testing_support::Utf8ToWideText(name);
}

unsigned long FileSizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0ul;
}

class CSetupProcess {
 public:
  // The development program against the stand-in at the base URL with these switches.
  explicit CSetupProcess(const std::string& switches, const std::wstring& arguments = L"")
      : CSetupProcess(testing_support::TestProgramFolder() + L"TovikSetupDev.exe", api_standin::BaseUrl(switches),
                      arguments) {}
  // A setup program with its command-line arguments; apiUrl, when not empty, is handed to the
  // development program's TOVIK_DEV_API_URL.
  CSetupProcess(const std::wstring& program, const std::string& apiUrl, const std::wstring& arguments = L"") {
    if (!apiUrl.empty())
      ::SetEnvironmentVariableW(L"TOVIK_DEV_API_URL", testing_support::Utf8ToWideText(apiUrl).c_str());
    std::wstring command = L"\"" + program + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    m_started = ::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_info);
    ::SetEnvironmentVariableW(L"TOVIK_DEV_API_URL", nullptr);
  }
  ~CSetupProcess() {
    if (!m_started) return;
    if (::WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(m_info.hProcess, 99);
    ::WaitForSingleObject(m_info.hProcess, 5000);
    ::CloseHandle(m_info.hProcess);
    ::CloseHandle(m_info.hThread);
  }
  bool Started() const { return m_started != FALSE; }
  DWORD ProcessId() const { return m_info.dwProcessId; }
  // The wizard's window once it is on screen.
  HWND WaitForWizard(DWORD timeoutMs = 30000) {
    HWND found = nullptr;
    WaitFor([&] {
      found = ::FindWindowW(kWizardWindowClass, kWizardWindowTitle);
      return found && ::IsWindowVisible(found);
    }, timeoutMs);
    return found && ::IsWindowVisible(found) ? found : nullptr;
  }
  // The exit code, or -1 when it has not ended in time.
  int WaitForExit(DWORD timeoutMs) {
    if (!WaitFor([&] { return ::WaitForSingleObject(m_info.hProcess, 0) == WAIT_OBJECT_0; }, timeoutMs)) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(m_info.hProcess, &code);
    return static_cast<int>(code);
  }

 private:
  BOOL m_started = FALSE;
  PROCESS_INFORMATION m_info = {};
};

std::wstring Profile(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  wchar_t value[1024] = {};
  ::GetPrivateProfileStringW(section, key, L"", value, 1024, file.c_str());
  return value;
}

std::wstring SetupLogPath() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"tovikSetup\\TovikSetup.log";
}

std::wstring ReadLog() {
  const std::string bytes = testing_support::ReadFileBytes(SetupLogPath());
  if (bytes.size() < 2) return L"";
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kUninstallKey);
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    m_installFolder = std::wstring(system, 2) + L"\\Program Files (x86)\\tovik";
    // A folder left over would bring up the folder question instead of the install. A setup the
    // previous test ended may hold its files a moment longer.
    ASSERT_TRUE(WaitFor([&] {
      testing_support::RemoveTree(m_installFolder);
      return ::GetFileAttributesW(m_installFolder.c_str()) == INVALID_FILE_ATTRIBUTES;
    }, 10000));
    ::DeleteFileW(SetupLogPath().c_str());
    static const std::map<std::wstring, POINT> measured = MeasureControls();
    m_at = measured;
    ASSERT_FALSE(m_at.empty());
  }
  void Click(HWND window, const wchar_t* name) {
    PostClick(window, m_at[name]);
    Pump(400);
  }
  std::wstring ConfigFile() const { return m_installFolder + L"\\" + kClientConfigFile; }
  // The finished page writes the language next to the client; the bar is at 100 by then.
  bool WaitForFinishedInstall() {
    return WaitFor([&] { return Profile(ConfigFile(), kClientConfigSection, kClientConfigLang) == L"zh-cn"; }, 90000);
  }
  // "立即体验" on the finished page starts the installed client with "-install" and ends the setup
  // with exit code 0; the client is closed again, since it holds its folder while it runs. With the
  // keyboard: Space, since the finished page gives the button the focus.
  void StartClientFromFinishedPage(HWND wizard, CSetupProcess& setup, bool byKeyboard = false) {
    if (byKeyboard) PostKey(wizard, VK_SPACE);
    else Click(wizard, L"immediate_startup_btn");
    EXPECT_EQ(0, setup.WaitForExit(20000));
    ExpectClientStartedAndCloseIt(m_installFolder);
  }
  // The client in folder was started with "-install"; it is closed again, since it holds its folder
  // while it runs.
  static void ExpectClientStartedAndCloseIt(const std::wstring& folder) {
    const std::wstring started = folder + L"\\tvgate-started.txt";
    EXPECT_TRUE(WaitFor([&] { return testing_support::ReadFileBytes(started) == "-install"; }, 20000))
        << "the client was not started";
    HWND client = nullptr;
    WaitFor([&] { return (client = ::FindWindowW(nullptr, L"岚鹊加速器")) != nullptr; }, 10000);
    if (client) ::PostMessageW(client, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([] { return ::FindWindowW(nullptr, L"岚鹊加速器") == nullptr; }, 10000));
  }
  // What a finished install leaves behind: the client, both records, the uninstall entry, the
  // desktop link and a log without an install error.
  void ExpectInstalledClient(const wchar_t* powerUp) {
    EXPECT_TRUE(::GetFileAttributesW((m_installFolder + L"\\tvgate.exe").c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(::GetFileAttributesW((m_installFolder + L"\\unins000.exe").c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(Profile(m_installFolder + L"\\" + kSetupRecordFile, kSetupRecordSection, kSetupRecordPackPath).empty());
    EXPECT_EQ(powerUp, Profile(ConfigFile(), kClientConfigSection, kClientConfigPowerUp));
    wchar_t uninstaller[1024] = {};
    DWORD size = sizeof(uninstaller);
    EXPECT_EQ(ERROR_SUCCESS, ::RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, kUninstallString, RRF_RT_REG_SZ,
                                            nullptr, uninstaller, &size));
    EXPECT_EQ(L"\"" + m_installFolder + L"\\unins000.exe\"", std::wstring(uninstaller));
    // The version the stand-in announces for its client package.
    setup_test::ExpectUninstallEntryDescribes(m_installFolder, L"1.0.5");
    const std::wstring desktop = GetDesktopFolder();
    EXPECT_TRUE(::GetFileAttributesW((desktop + L"\\" + kDesktopLinkName).c_str()) != INVALID_FILE_ATTRIBUTES);
    const std::wstring log = ReadLog();
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(std::wstring::npos, log.find(L"安装错误")) << testing_support::WideToUtf8Text(log);
  }
  // Install from the start page when the package request is refused: the error box, its log line,
  // and exit code 0 once it is closed.
  void ExpectRefusedRequestEndsTheSetup(CSetupProcess& setup, const std::wstring& screenshot) {
    // The stand-in's own refusal, so the request did reach it (an unreachable API fails the same way).
    ExpectFailedRequestEndsTheSetup(setup, screenshot, L"100500,版本已停用");
  }
  // The same for any failure of the package request; the log also holds the line given.
  void ExpectFailedRequestEndsTheSetup(CSetupProcess& setup, const std::wstring& screenshot,
                                       const std::wstring& logLine) {
    ASSERT_TRUE(setup.Started());
    HWND box = InstallUntilTheErrorBox(setup);
    ASSERT_NE(nullptr, box);
    SaveScreenshot(box, screenshot);
    const std::wstring log = ReadLog();
    EXPECT_NE(std::wstring::npos, log.find(L"安装错误：请求安装配置失败"));
    EXPECT_NE(std::wstring::npos, log.find(logLine)) << testing_support::WideToUtf8Text(log);
    ClickBoxButton(box, AtBoxScale(box, kBoxOkButton));
    EXPECT_EQ(0, setup.WaitForExit(20000));
  }
  // Install from the start page and wait for the error box; null when none came.
  HWND InstallUntilTheErrorBox(CSetupProcess& setup) {
    HWND wizard = setup.WaitForWizard();
    if (!wizard) return nullptr;
    Pump(500);
    Click(wizard, L"agree_opt");
    Click(wizard, L"immediate_install_btn");
    HWND box = nullptr;
    const bool shown = WaitFor([&] {
      box = ::FindWindowW(CMessageBoxExWnd::kClassName, nullptr);
      return box && ::IsWindowVisible(box);
    }, 60000);
    Pump(600);
    return shown ? box : nullptr;
  }
  // The centres of the install error box's buttons, 重试, 确定 and 打开官网, as its layout places them
  // in the 444 skin pixels of its width.
  static constexpr POINT kBoxRetryButton = {92, 208}, kBoxOkButton = {222, 208};
  // A point of the box's layout at the box's display scale.
  static POINT AtBoxScale(HWND box, POINT at) {
    RECT client = {};
    ::GetClientRect(box, &client);
    return POINT{::MulDiv(at.x, client.right, 444), ::MulDiv(at.y, client.right, 444)};
  }

  // Keys posted one at a time, each given a moment, as a person types.
  static void Keys(HWND window, std::initializer_list<WPARAM> keys) {
    for (WPARAM key : keys) {
      PostKey(window, key);
      Pump(250);
    }
  }

  std::wstring m_installFolder;
  std::map<std::wstring, POINT> m_at;
};

// The shipped program, as out/TovikSetup.exe holds it, when tests/wizard/shipped-e2e.sh has made the
// product's host names lead to the stand-in; empty otherwise.
std::wstring ShippedProgram() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"TOVIK_SHIPPED_EXE", path, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(path) : std::wstring();
}

// The shipped cases run one at a time, each against a stand-in that shipped-e2e.sh started for it
// (serving the client package, or refusing the package request); in the ordinary run they skip
// before touching the machine.
template <class Base>
class CShippedProgramTest : public Base {
 protected:
  void SetUp() override {
    m_program = ShippedProgram();
    if (m_program.empty()) GTEST_SKIP() << "run by the shipped_e2e test (tests/wizard/shipped-e2e.sh)";
    Base::SetUp();
  }
  std::wstring m_program;
};
using ShippedEndToEndTest = CShippedProgramTest<EndToEndTest>;

}  // namespace

// The product's service, running when the setup starts, is stopped and deleted while the wizard
// waits on its first page: start-up asks for that once the page is drawn, not only when it ends.
TEST_F(EndToEndTest, StopsAndDeletesTheProductsServiceWhileTheFirstPageShows) {
  CScopedServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ASSERT_TRUE(manager.IsValid()) << ::GetLastError();
  const std::wstring binary = L"\"" + testing_support::TestProgramFolder() + L"tovik_service_standin.exe\" 0";
  {
    CScopedServiceHandle service(::CreateServiceW(manager.Get(), kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                                                  SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                                  binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(service.IsValid()) << ::GetLastError();
    ASSERT_TRUE(::StartServiceW(service.Get(), 0, nullptr)) << ::GetLastError();
    ASSERT_TRUE(WaitFor([] { return IsServiceActive(kServiceName); }, 15000));
  }  // no handle of ours keeps a deleted service registered
  CSetupProcess setup("pkg=client");
  ASSERT_TRUE(setup.Started());
  HWND wizard = setup.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  const auto gone = [&] {
    CScopedServiceHandle service(::OpenServiceW(manager.Get(), kServiceName, SERVICE_QUERY_STATUS));
    return !service.IsValid() && ::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
  };
  EXPECT_TRUE(WaitFor(gone, 20000)) << "the service is still registered";
  EXPECT_FALSE(IsServiceActive(kServiceName));
  EXPECT_EQ(-1, setup.WaitForExit(0)) << "the setup ended instead of waiting on its first page";
  EXPECT_TRUE(::IsWindowVisible(wizard));
  // Whatever happened above, no service of the product's name is left for the next test.
  CScopedServiceHandle left(::OpenServiceW(manager.Get(), kServiceName, SERVICE_ALL_ACCESS));
  if (left.IsValid()) {
    SERVICE_STATUS status;
    ::ControlService(left.Get(), SERVICE_CONTROL_STOP, &status);
    ::DeleteService(left.Get());
  }
}

// A package transfer that is cut part-way, on a slow line: the progress page shows the download
// under the bar (received and total size, speed, time left), the setup continues the transfer by
// itself, and the install finishes with the package's files byte for byte. In both scripts, with a
// screenshot of the progress page during the download (also at 150 %, in wizard_scaled_144_e2e).
TEST_F(EndToEndTest, ACutDownloadShowsItsProgressLineAndFinishes) {
  struct Case {
    const char* name;
    const wchar_t* arguments;
    const wchar_t* language;
  } cases[] = {{"simplified", L"/LANG=zh-CN", L"zh-cn"}, {"traditional", L"/LANG=zh-TW", L"zh-tw"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A package of its own name (the stand-in counts transfers by name, and another entry may run
    // this test at the same time), so that no other copy is used; its first transfer goes at
    // 15 KB/s and is cut after 120000 bytes.
    const std::string name = std::string("tovik-cut-") + c.name + "-" + std::to_string(::GetTickCount64()) + ".zip";
    const std::wstring cached = CachedPackagePath(name);
    ::DeleteFileW(cached.c_str());
    // A fresh install each time: over the earlier case's client the wizard would first ask.
    ASSERT_TRUE(WaitFor([&] {
      testing_support::RemoveTree(m_installFolder);
      return ::GetFileAttributesW(m_installFolder.c_str()) == INVALID_FILE_ATTRIBUTES;
    }, 10000));
    CSetupProcess setup("pkg=client,name=" + name + ",rate=15000,cut=120000", c.arguments);
    ASSERT_TRUE(setup.Started());
    HWND wizard = setup.WaitForWizard();
    ASSERT_NE(nullptr, wizard);
    Pump(500);
    Click(wizard, L"agree_opt");
    Click(wizard, L"immediate_install_btn");
    // Two seconds into the slow transfer the line has its speed and time left.
    ASSERT_TRUE(WaitFor([&] { return FileSizeOf(cached) >= 30000; }, 60000)) << "the download did not begin";
    Pump(1000);
    SaveScreenshot(wizard, std::wstring(L"e2e-download-line-") + testing_support::Utf8ToWideText(c.name));
    ASSERT_TRUE(WaitFor([&] { return Profile(ConfigFile(), kClientConfigSection, kClientConfigLang) == c.language; }, 120000))
        << "the install did not finish";
    for (const wchar_t* file : {L"tvgate.exe", L"unins000.exe"})
      EXPECT_EQ(testing_support::ReadFileBytes(testing_support::TestProgramFolder() + file),
                testing_support::ReadFileBytes(m_installFolder + L"\\" + file));
    const std::wstring log = ReadLog();
    EXPECT_EQ(std::wstring::npos, log.find(L"安装错误")) << testing_support::WideToUtf8Text(log);
    EXPECT_NE(std::wstring::npos, log.find(L"下载第2次")) << "the cut transfer was continued";
    StartClientFromFinishedPage(wizard, setup);
  }
}

TEST_F(EndToEndTest, CustomInstallFromStartPageToTheStartedClient) {
  CSetupProcess setup("pkg=client");
  ASSERT_TRUE(setup.Started());
  HWND wizard = setup.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  Pump(500);
  SaveScreenshot(wizard, L"e2e-0-start");
  Click(wizard, L"agree_opt");
  Click(wizard, L"self_install_btn");
  // Heights in skin pixels, at the wizard's display scale (its width is 800 of them).
  RECT client = {};
  ::GetClientRect(wizard, &client);
  const int width = client.right;
  EXPECT_EQ(::MulDiv(550, width, 800), client.bottom) << "the custom page is the tall one";
  Click(wizard, L"power_up_opt");  // no logon task this time
  SaveScreenshot(wizard, L"e2e-1-custom");
  Click(wizard, L"immediate_install_btn1");
  ::GetClientRect(wizard, &client);
  EXPECT_EQ(::MulDiv(430, width, 800), client.bottom);
  Pump(1500);
  SaveScreenshot(wizard, L"e2e-2-progress");

  ASSERT_TRUE(WaitForFinishedInstall()) << "the install did not finish";
  Pump(800);
  SaveScreenshot(wizard, L"e2e-3-finished");
  StartClientFromFinishedPage(wizard, setup);
  ExpectInstalledClient(L"0");  // start at logon was unchecked
}

// Without a mouse: the focus starts on the language list; three Tabs reach the agreement, Space
// checks it, two Tabs reach the install button and Enter installs. The finished page gives
// "立即体验" the focus, and Space starts the client.
TEST_F(EndToEndTest, KeyboardOnlyInstallToTheStartedClient) {
  CSetupProcess setup("pkg=client");
  ASSERT_TRUE(setup.Started());
  HWND wizard = setup.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  Pump(500);
  Keys(wizard, {VK_TAB, VK_TAB, VK_TAB, VK_SPACE, VK_TAB, VK_TAB});
  SaveScreenshot(wizard, L"e2e-keyboard-0-install-focused");
  Keys(wizard, {VK_RETURN});
  ASSERT_TRUE(WaitForFinishedInstall()) << "the install did not finish";
  Pump(800);
  SaveScreenshot(wizard, L"e2e-keyboard-3-finished");
  StartClientFromFinishedPage(wizard, setup, true);
  ExpectInstalledClient(L"1");
}

// The custom page by keyboard: to "自定义" and Space; there the focus is on the agreement, four
// Tabs reach the folder box, typed text goes into it, and Tabs reach the start-at-logon option,
// which Space unchecks; Enter installs into the typed folder.
TEST_F(EndToEndTest, KeyboardOnlyCustomInstallChangesAnOptionAndTheFolder) {
  const std::wstring typedFolder = m_installFolder + L"-kb";
  testing_support::RemoveTree(typedFolder);
  CSetupProcess setup("pkg=client");
  ASSERT_TRUE(setup.Started());
  HWND wizard = setup.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  Pump(500);
  Keys(wizard, {VK_TAB, VK_TAB, VK_TAB, VK_SPACE, VK_TAB, VK_TAB, VK_TAB, VK_SPACE});
  RECT client = {};
  ::GetClientRect(wizard, &client);
  ASSERT_EQ(550, client.bottom) << "Space on the custom button opens the custom page";
  Keys(wizard, {VK_TAB, VK_TAB, VK_TAB, VK_TAB});
  HWND folderBox = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (folderBox = ::FindWindowExW(wizard, nullptr, L"EditWnd", nullptr)) != nullptr; }, 3000))
      << "the folder box did not open for typing";
  for (wchar_t ch : std::wstring(L"-kb")) ::PostMessageW(folderBox, WM_CHAR, ch, 1);
  Pump(300);
  // Tab leaves the box from inside it, as the key would arrive.
  Keys(folderBox, {VK_TAB});
  Keys(wizard, {VK_TAB, VK_TAB, VK_TAB, VK_SPACE});
  SaveScreenshot(wizard, L"e2e-keyboard-1-custom");
  Keys(wizard, {VK_RETURN});
  m_installFolder = typedFolder;
  ASSERT_TRUE(WaitForFinishedInstall()) << "the install did not finish in the typed folder";
  Pump(800);
  StartClientFromFinishedPage(wizard, setup, true);
  ExpectInstalledClient(L"0");  // start at logon was unchecked
  testing_support::RemoveTree(typedFolder);
}

// The box offers 重试 too (the simplified box; the next case shows the traditional one), but 确定
// still ends the setup.
TEST_F(EndToEndTest, RefusedRequestShowsTheErrorBoxAndEndsWithExitCodeZero) {
  CSetupProcess setup("reply=refuse");
  ExpectRefusedRequestEndsTheSetup(setup, L"e2e-error-box");
}

// 重試 after the refused request, once the server answers again: the install runs again from the
// request and finishes, in the same wizard.
TEST_F(EndToEndTest, RefusedRequestIsRetriedFromTheBoxAndInstalls) {
  // Switches of this run alone: the stand-in is switched back to normal for them, and no other test
  // (another entry may run this one at the same time) is affected.
  const std::string switches =
      "reply=refuse,pkg=client,run=" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64());
  CSetupProcess setup(switches, L"/LANG=zh-TW");
  ASSERT_TRUE(setup.Started());
  HWND box = InstallUntilTheErrorBox(setup);
  ASSERT_NE(nullptr, box);
  SaveScreenshot(box, L"e2e-error-box-retry-traditional");
  EXPECT_NE(std::wstring::npos, ReadLog().find(L"安装错误：请求安装配置失败"));
  CHttpClient client;
  client.InitLibCurl(nullptr);
  std::string healed;
  ASSERT_EQ(200, client.HttpRequest(api_standin::BaseUrl(switches) + "/_heal", 1, healed, nullptr, L"")) << healed;
  ClickBoxButton(box, AtBoxScale(box, kBoxRetryButton));
  ASSERT_TRUE(WaitFor([&] { return Profile(ConfigFile(), kClientConfigSection, kClientConfigLang) == L"zh-tw"; }, 90000))
      << "the retried install did not finish";
  EXPECT_NE(std::wstring::npos, ReadLog().find(L"install: tried again from the request"));
  Pump(800);
  StartClientFromFinishedPage(setup.WaitForWizard(), setup);
  EXPECT_TRUE(::GetFileAttributesW((m_installFolder + L"\\unins000.exe").c_str()) != INVALID_FILE_ATTRIBUTES);
}

// A close request from another program (as "taskkill" without /f sends it) during an install only
// hides the wizard: the install goes on to the end, and the process is still there, not torn down
// under its worker.
TEST_F(EndToEndTest, CloseMessageFromOutsideDuringAnInstallHidesTheWizard) {
  CSetupProcess setup("pkg=client");
  ASSERT_TRUE(setup.Started());
  HWND wizard = setup.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  Pump(500);
  Click(wizard, L"agree_opt");
  Click(wizard, L"immediate_install_btn");
  ASSERT_TRUE(::PostMessageW(wizard, WM_CLOSE, 0, 0));
  EXPECT_TRUE(WaitFor([&] { return !::IsWindowVisible(wizard); }, 5000));
  ASSERT_TRUE(WaitForFinishedInstall()) << "the install stopped when the window was asked to close";
  EXPECT_EQ(-1, setup.WaitForExit(500)) << "the setup ended instead of hiding";
  EXPECT_TRUE(::IsWindow(wizard));
  ExpectInstalledClient(L"1");
}

TEST_F(ShippedEndToEndTest, InstallsThroughTheProductHostNames) {
  CSetupProcess setup(m_program, std::string());
  ASSERT_TRUE(setup.Started());
  HWND wizard = setup.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  Pump(500);
  SaveScreenshot(wizard, L"shipped-0-start");
  Click(wizard, L"agree_opt");
  Click(wizard, L"immediate_install_btn");
  ASSERT_TRUE(WaitForFinishedInstall()) << "the install did not finish";
  Pump(800);
  SaveScreenshot(wizard, L"shipped-3-finished");
  StartClientFromFinishedPage(wizard, setup);
  ExpectInstalledClient(L"1");
}

TEST_F(ShippedEndToEndTest, ShowsTheRefusedRequest) {
  CSetupProcess setup(m_program, std::string());
  ExpectRefusedRequestEndsTheSetup(setup, L"shipped-error-box");
}

// The user's Internet settings name a proxy: the whole install goes through it. The API and the
// package are announced under host names that only the test proxy resolves, and it recorded both.
TEST_F(EndToEndTest, InstallsThroughTheProxyOfTheInternetSettings) {
  proxy_test::TSettings manual;
  manual.proxy = testing_support::Utf8ToWideText(proxy_test::ProxyAddress());
  proxy_test::CInternetSettings settings(manual);
  ASSERT_TRUE(settings.Applied());
  // A package of its own name, gone from the cache, so that it is fetched (through the proxy).
  ::DeleteFileW(CachedPackagePath("tovik-proxied.zip").c_str());
  proxy_test::CTunnelRecord record;
  const std::string switches = std::string("pkg=client,name=tovik-proxied.zip,filehost=") + proxy_test::kPackageHost;
  CSetupProcess setup(testing_support::TestProgramFolder() + L"TovikSetupDev.exe",
                      proxy_test::StandinUrlAt(proxy_test::kApiHost, switches));
  ASSERT_TRUE(setup.Started());
  HWND wizard = setup.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  Pump(500);
  Click(wizard, L"agree_opt");
  Click(wizard, L"immediate_install_btn");
  ASSERT_TRUE(WaitForFinishedInstall()) << testing_support::WideToUtf8Text(ReadLog());
  StartClientFromFinishedPage(wizard, setup);
  ExpectInstalledClient(L"1");
  const std::string port = ":" + std::to_string(api_standin::Get().trusted);
  EXPECT_TRUE(record.Saw(proxy_test::kApiHost + port));
  EXPECT_TRUE(record.Saw(proxy_test::kPackageHost + port));
}

// A proxy that is set but not running: the install fails at once as with an unreachable server,
// and the log names the proxy.
TEST_F(EndToEndTest, AProxyThatIsNotRunningFailsTheInstallAndIsNamedInTheLog) {
  proxy_test::TSettings manual;
  manual.proxy = testing_support::Utf8ToWideText(proxy_test::DeadProxyAddress());
  proxy_test::CInternetSettings settings(manual);
  ASSERT_TRUE(settings.Applied());
  CSetupProcess setup(testing_support::TestProgramFolder() + L"TovikSetupDev.exe",
                      proxy_test::StandinUrlAt(proxy_test::kApiHost, "pkg=client"));
  ExpectFailedRequestEndsTheSetup(setup, L"e2e-dead-proxy-box",
                                  L"via proxy " + testing_support::Utf8ToWideText(proxy_test::DeadProxyAddress()));
}

TEST_F(EndToEndTest, ASecondStartRaisesTheHiddenWizardAndLeaves) {
  CSetupProcess first("pkg=client");
  HWND wizard = first.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  ::PostMessageW(wizard, WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4 only hides it
  ASSERT_TRUE(WaitFor([&] { return !::IsWindowVisible(wizard); }, 5000));
  EXPECT_EQ(-1, first.WaitForExit(300)) << "hiding is not quitting";
  CSetupProcess second("pkg=client");
  EXPECT_EQ(0, second.WaitForExit(30000));
  EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(wizard) != FALSE; }, 5000));
}

// ---- unattended installs: the command line's switches and exit codes ----

namespace {

struct TWindowSearch {
  DWORD processId;
  std::vector<std::wstring> found;
};

BOOL CALLBACK CollectWindowOfProcess(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TWindowSearch*>(param);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId) return TRUE;
  wchar_t name[128] = {};
  ::GetClassNameW(window, name, 128);
  search->found.push_back(name);
  return TRUE;
}

// The class names of the top-level windows that belong to the process, visible or not.
std::vector<std::wstring> TopLevelWindowsOf(DWORD processId) {
  TWindowSearch search{processId, {}};
  ::EnumWindows(&CollectWindowOfProcess, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string Joined(const std::vector<std::wstring>& names) {
  std::wstring all;
  for (const std::wstring& name : names) all += name + L" ";
  return testing_support::WideToUtf8Text(all);
}

std::wstring SystemDrive() {
  wchar_t system[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  return std::wstring(system, 2);
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring ReadUtf16File(const std::wstring& path) {
  const std::string bytes = testing_support::ReadFileBytes(path);
  if (bytes.size() < 2) return L"";
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
}

class UnattendedTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (IsSkipped()) return;
    m_folder = SystemDrive() + L"\\Games\\Tovik Silent";
    m_logCopy = SystemDrive() + L"\\deploy logs\\tovik setup.log";
    ASSERT_TRUE(WaitFor([&] {
      testing_support::RemoveTree(m_folder);
      return !Exists(m_folder);
    }, 10000));
    ::DeleteFileW(m_logCopy.c_str());
    ::CreateDirectoryW((SystemDrive() + L"\\deploy logs").c_str(), nullptr);
    ::DeleteFileW(DesktopLink().c_str());
  }
  static std::wstring DesktopLink() { return GetDesktopFolder() + L"\\" + kDesktopLinkName; }

  // Waits for the setup to end, looking for a window of its own all the while; the exit code, or -1.
  static int WaitWithoutWindow(CSetupProcess& setup, DWORD timeoutMs, std::vector<std::wstring>& windows) {
    int code = -1;
    WaitFor([&] {
      for (const std::wstring& name : TopLevelWindowsOf(setup.ProcessId())) windows.push_back(name);
      code = setup.WaitForExit(0);
      return code != -1;
    }, timeoutMs);
    return code;
  }

  // A silent run ends with the code, shows nothing, and its log says why in one line.
  void ExpectSilentExit(CSetupProcess& setup, int code, const std::wstring& cause) {
    ASSERT_TRUE(setup.Started());
    std::vector<std::wstring> windows;
    EXPECT_EQ(code, WaitWithoutWindow(setup, 120000, windows));
    EXPECT_TRUE(windows.empty()) << Joined(windows);
    const std::wstring log = ReadLog();
    const std::wstring line = L"unattended install: exit code " + std::to_wstring(code) + L", ";
    EXPECT_NE(std::wstring::npos, log.find(line)) << testing_support::WideToUtf8Text(log);
    EXPECT_NE(std::wstring::npos, log.find(cause)) << testing_support::WideToUtf8Text(log);
  }

  // "/S /DIR=... /TASKS=desktop /LANG=zh-TW /LOG=...": installed where and as the switches say, and
  // nothing started.
  void ExpectSilentInstallWithSwitches(CSetupProcess& setup) {
    ExpectSilentExit(setup, 0, L"exit code 0, installed");
    EXPECT_TRUE(Exists(m_folder + L"\\tvgate.exe"));
    EXPECT_TRUE(Exists(m_folder + L"\\unins000.exe"));
    EXPECT_TRUE(Exists(DesktopLink()));
    const std::wstring taskbar = GetTaskbarFolder();
    EXPECT_FALSE(!taskbar.empty() && Exists(taskbar + L"\\" + kDesktopLinkName));
    wchar_t uninstaller[1024] = {};
    DWORD size = sizeof(uninstaller);
    EXPECT_EQ(ERROR_SUCCESS, ::RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, kUninstallString, RRF_RT_REG_SZ,
                                            nullptr, uninstaller, &size));
    EXPECT_EQ(L"\"" + m_folder + L"\\unins000.exe\"", std::wstring(uninstaller));
    setup_test::ExpectUninstallEntryDescribes(m_folder, L"1.0.5");
    const std::wstring config = m_folder + L"\\" + kClientConfigFile;
    EXPECT_EQ(L"zh-tw", Profile(config, kClientConfigSection, kClientConfigLang));
    EXPECT_EQ(L"0", Profile(config, kClientConfigSection, kClientConfigPowerUp));
    EXPECT_FALSE(Exists(m_folder + L"\\tvgate-started.txt")) << "the client was started";
    EXPECT_EQ(nullptr, ::FindWindowW(nullptr, L"岚鹊加速器"));
    EXPECT_NE(std::wstring::npos, ReadUtf16File(m_logCopy).find(L"exit code 0, installed"))
        << "the log's copy named by /LOG";
  }
  std::wstring SwitchesForTheSilentInstall() const {
    return L"/S /DIR=\"" + m_folder + L"\" /TASKS=desktop /LANG=zh-TW /LOG=\"" + m_logCopy + L"\"";
  }

  std::wstring m_folder;
  std::wstring m_logCopy;
};

using ShippedUnattendedTest = CShippedProgramTest<UnattendedTest>;

}  // namespace

TEST_F(ShippedUnattendedTest, SilentInstallWithSwitches) {
  CSetupProcess setup(m_program, std::string(), SwitchesForTheSilentInstall());
  ExpectSilentInstallWithSwitches(setup);
}

TEST_F(UnattendedTest, SilentInstallWithSwitches) {
  CSetupProcess setup("pkg=client", SwitchesForTheSilentInstall());
  ExpectSilentInstallWithSwitches(setup);
}

TEST_F(UnattendedTest, SilentRefusedRequestExitsWithThree) {
  CSetupProcess setup("reply=refuse", L"/S");
  ExpectSilentExit(setup, 3, L"100500,版本已停用");
}

// A package that fails its check, and one whose download fails for good: both are the download's
// failure, not the request's.
TEST_F(UnattendedTest, SilentPackageFailingItsCheckOrItsDownloadExitsWithFour) {
  // Packages of their own names: a package of the same name and digest in the cache would be used.
  for (const char* switches : {"pkg=client,md5=wrong,name=tovik-unchecked.zip", "pkg=client,dl=404,name=tovik-missing.zip"}) {
    SCOPED_TRACE(switches);
    ::DeleteFileW(SetupLogPath().c_str());
    ::DeleteFileW(CachedPackagePath(strstr(switches, "name=") + 5).c_str());
    CSetupProcess setup(switches, L"/S");
    ExpectSilentExit(setup, 4, L"exit code 4, the package could not be downloaded or failed its check: 请求安装数据失败");
  }
}

// An install folder whose name, or a level above it, is a link (here a folder the user linked to
// another one): the install ends before anything is unpacked or written there, with exit code 5.
// Wine can make no junction; a Unix symbolic link, which Wine follows without showing it, stands in.
TEST_F(UnattendedTest, SilentInstallThroughALinkedFolderExitsWithFiveAndWritesNothing) {
  testing_support::CTempFolder elsewhere;
  ASSERT_TRUE(::CreateDirectoryW((elsewhere / L"tovik").c_str(), nullptr));
  const std::wstring linked = SystemDrive() + L"\\linked games";
  MAKE_ANY_LINK_OR_SKIP(linked, elsewhere.Path(), true);
  for (const std::wstring& folder : {linked, linked + L"\\tovik"}) {
    SCOPED_TRACE(testing_support::WideToUtf8Text(folder));
    CSetupProcess setup("pkg=client", L"/S /TASKS=autostart /D=" + folder);
    ExpectSilentExit(setup, 5, L"exit code 5, unpacking or moving the client into place failed");
    EXPECT_NE(std::wstring::npos, ReadLog().find(L"is a junction or link, or lies under one"));
  }
  testing_support::RemoveTree(linked);
  EXPECT_FALSE(Exists(elsewhere / L"tvgate.exe"));
  EXPECT_FALSE(Exists(elsewhere / L"tovik\\tvgate.exe"));
  EXPECT_FALSE(Exists(elsewhere / L"tovik\\local.cfg")) << "the language written before the folder was checked";
}

// Installed below a folder that others may rename or re-permission (a user's own "C:\Games"): the
// install goes ahead, but the logon task runs without the highest rights and /RUN starts the client
// without administrator rights, each with its log line. Wine keeps no owner and enforces no rights;
// it does keep "everybody may change this" as mode bits, which the setup reads back.
TEST_F(UnattendedTest, BelowAFolderOthersMayChangeNothingIsStartedWithTheHighestRights) {
  testing_support::CSchedulerStandIn scheduler;
  // A folder of its own: the other cases install below "Games", which must keep its rights.
  const std::wstring games = SystemDrive() + L"\\Shared Games", folder = games + L"\\Tovik";
  ASSERT_TRUE(CreateDirectoryTree(games));
  ASSERT_NO_FATAL_FAILURE(setup_test::OpenToEverybody(games));
  CSetupProcess setup("pkg=client", L"/S /TASKS=autostart /RUN /DIR=\"" + folder + L"\"");
  ExpectSilentExit(setup, 0, L"exit code 0, installed");
  const std::wstring log = ReadLog();
  EXPECT_NE(std::wstring::npos, log.find(L"logon task: registered without the highest rights: " + games));
  EXPECT_NE(std::wstring::npos, log.find(L"client: started without administrator rights: " + games));
  const std::vector<std::wstring> calls = testing_support::CSchedulerStandIn::Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(L"LIMITED", testing_support::CSchedulerStandIn::ValueOf(
                            testing_support::CSchedulerStandIn::Arguments(calls[0]), L"/RL"));
  ExpectClientStartedAndCloseIt(folder);
  testing_support::RemoveTree(games);
}

// The earlier client's program is held open without sharing, so it cannot be replaced.
TEST_F(UnattendedTest, SilentUnpackOverAFileHeldOpenExitsWithFive) {
  ASSERT_TRUE(CreateDirectoryTree(m_folder));
  const std::wstring client = m_folder + L"\\tvgate.exe";
  ASSERT_TRUE(testing_support::WriteFileBytes(client, "the earlier client"));
  CScopedFile held(::CreateFileW(client.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.IsValid());
  CSetupProcess setup("pkg=client", L"/S /D=" + m_folder);
  ExpectSilentExit(setup, 5, L"exit code 5, unpacking or moving the client into place failed: 解压失败");
  held.Reset();
  EXPECT_EQ("the earlier client", testing_support::ReadFileBytes(client));
}

// The real setup ended (as the task manager ends a process) in the middle of moving an update into
// place, early and late: the next start, with a server that refuses, finds the earlier client whole
// again (and says so in its log) with no staging folder left, and a normal run then installs the new
// client. Every point of the move is tried by UpdateEndedHalfWay in the setup tests.
TEST_F(UnattendedTest, AnUpdateEndedHalfWayIsUndoneAtTheNextStart) {
  const std::wstring staging = m_folder + L"\\" + kStagingFolderName;
  const setup_test::FileTree earlierFiles = {{L"tvgate.exe", "the earlier client"},
                                             {L"unins000.exe", "the earlier uninstaller"},
                                             {L"docs\\readme.txt", "the earlier readme"}};
  for (int renames : {1, 6}) {
    SCOPED_TRACE("ended after rename " + std::to_string(renames));
    {
      CSetupProcess first("pkg=client", L"/S /D=" + m_folder);
      ExpectSilentExit(first, 0, L"exit code 0, installed");
    }
    ASSERT_TRUE(setup_test::PlantTree(m_folder, earlierFiles));
    const setup_test::FileTree earlier = setup_test::SnapshotTree(m_folder);
    ::SetEnvironmentVariableW(L"TOVIK_DEV_END_AFTER_RENAMES", std::to_wstring(renames).c_str());
    CSetupProcess ended("pkg=client", L"/S /D=" + m_folder);
    ::SetEnvironmentVariableW(L"TOVIK_DEV_END_AFTER_RENAMES", nullptr);
    ASSERT_EQ(9, ended.WaitForExit(120000));
    ASSERT_TRUE(Exists(staging));
    {
      CSetupProcess refused("reply=refuse", L"/S");
      ExpectSilentExit(refused, 3, L"100500,版本已停用");
    }
    EXPECT_EQ(earlier, setup_test::SnapshotTree(m_folder));
    EXPECT_FALSE(Exists(staging));
    EXPECT_NE(std::wstring::npos, ReadLog().find(L"recovery: an interrupted update of " + m_folder + L" was undone"));
    CSetupProcess normal("pkg=client", L"/S /D=" + m_folder);
    ExpectSilentExit(normal, 0, L"exit code 0, installed");
    EXPECT_NE("the earlier client", testing_support::ReadFileBytes(m_folder + L"\\tvgate.exe"));
    EXPECT_FALSE(Exists(staging));
  }
}

// The setup ended (as the task manager ends a process) while it downloads the package slowly: the
// next run, given the same package, continues the partial file where it ended (its request names
// the bytes already there, and only the rest is sent) and installs.
TEST_F(UnattendedTest, ADownloadEndedWithTheProcessIsContinuedByTheNextRun) {
  // The first transfer of this package is sent at 10 KB/s, later ones at full speed.
  const std::string switches = "pkg=client,name=tovik-resumed.zip,rate=10000";
  const std::wstring partial = CachedPackagePath("tovik-resumed.zip");
  ::DeleteFileW(partial.c_str());
  {
    CSetupProcess first(switches, L"/S /D=" + m_folder);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitFor([&] { return FileSizeOf(partial) >= 30000; }, 60000)) << "no partial file";
  }  // ended here, mid-transfer
  const unsigned long received = FileSizeOf(partial);
  CSetupProcess second(switches, L"/S /D=" + m_folder);
  ExpectSilentExit(second, 0, L"exit code 0, installed");
  EXPECT_TRUE(Exists(m_folder + L"\\tvgate.exe"));
  CHttpClient client;
  client.InitLibCurl(nullptr);
  std::string transfers;
  client.HttpRequest(api_standin::BaseUrl(switches) + "/_transfers", 1, transfers, nullptr, L"");
  Json::Value list;
  ASSERT_TRUE(Json::Reader().parse(transfers, list) && list.isArray() && list.size() >= 2) << transfers;
  const Json::Value& last = list[list.size() - 1];
  ASSERT_TRUE(last["range"].isString()) << transfers;
  const std::string range = last["range"].asString();
  ASSERT_EQ(0u, range.rfind("bytes=", 0)) << range;
  EXPECT_GE(std::stoul(range.substr(6)), 30000ul) << range;
  EXPECT_LE(std::stoul(range.substr(6)), received) << "what the second run continued from was on disk";
  EXPECT_EQ(206, last["status"].asInt());
}

namespace {

// The package transfers the stand-in served for these switches.
Json::Value StandinTransferList(const std::string& switches) {
  CHttpClient client;
  client.InitLibCurl(nullptr);
  std::string text;
  client.HttpRequest(api_standin::BaseUrl(switches) + "/_transfers", 1, text, nullptr, L"");
  Json::Value list;
  Json::Reader().parse(text, list);
  return list;
}

std::string UniqueRun() {
  return ",run=" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64());
}

// The client package with 5 MB more in it: large enough to go over several connections.
constexpr char kLargeClientPackage[] = "pkg=client,pad=5000000";

}  // namespace

// A setup ended while its package comes over four connections (each paced at 200 KB/s, as a line that
// caps each connection does) leaves every part in its record; the next run continues each, fetching
// hardly more than the record says is missing. Also when that run's API reply names the package under
// another URL (another port and a query string, as CDNs that sign their URLs hand out): the record
// knows the package by its file name and digest.
TEST_F(UnattendedTest, ADownloadEndedWithFourPartsOpenIsContinuedByTheNextRunFromWhateverUrl) {
  struct Case {
    const char* what;
    const char* otherUrl;  // the second run's switches besides the package's; null: the first run's
  } cases[] = {{"the same URL", nullptr}, {"another URL", "fileport=alt,fileq=token%3Dsecond-run"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("tovik-parts-") + (c.otherUrl ? "moved" : "same") + ".zip";
    const std::string package = std::string(kLargeClientPackage) + ",name=" + name;
    // The first four transfers (the first run's) are paced; whatever comes later is not.
    const std::string first = package + ",rate=200000,times=4" + UniqueRun();
    const std::string second = c.otherUrl ? package + "," + c.otherUrl + UniqueRun() : first;
    const std::wstring partial = CachedPackagePath(name), record = CachedPackagePath("partial-download.txt");
    ::DeleteFileW(partial.c_str());
    ::DeleteFileW(record.c_str());
    const auto openParts = [&record] {
      const std::string text = testing_support::ReadFileBytes(record);
      size_t parts = 0;
      for (size_t at = text.find("\nmissing="); at != std::string::npos; at = text.find("\nmissing=", at + 1)) ++parts;
      return parts;
    };
    {
      CSetupProcess run(first, L"/S /D=" + m_folder);
      ASSERT_TRUE(run.Started());
      ASSERT_TRUE(WaitFor([&] { return openParts() == 4; }, 60000)) << testing_support::ReadFileBytes(record);
      ::Sleep(1000);
    }  // ended here, with four parts running
    ASSERT_EQ(4u, openParts()) << testing_support::ReadFileBytes(record);
    const std::string recorded = testing_support::ReadFileBytes(record);
    CSetupProcess run(second, L"/S /D=" + m_folder);
    ExpectSilentExit(run, 0, L"exit code 0, installed");
    EXPECT_TRUE(Exists(m_folder + L"\\tvgate.exe"));
    EXPECT_NE(std::wstring::npos,
              ReadLog().find(L"继续上次未完成的下载 (" + testing_support::Utf8ToWideText(name) + L")"))
        << "the second run did not take up the record";
    const long long size = static_cast<long long>(FileSizeOf(partial));
    ASSERT_GT(size, 5000000);
    // The second run fetched hardly more than what the record lists as missing, asking for ranges
    // only: it continued the parts. (Counted from the second run's transfers, not from all the server
    // sent: under Wine one connection of the ended run can outlive the end by seconds, and the server
    // goes on filling it with bytes that nobody keeps.)
    long long lacking = 0;
    for (size_t at = recorded.find("\nmissing="); at != std::string::npos; at = recorded.find("\nmissing=", at + 1)) {
      const long long begin = std::atoll(recorded.c_str() + at + 9);
      const size_t dash = recorded.find('-', at + 9);
      const long long end = recorded[dash + 1] == '\n' ? size : std::atoll(recorded.c_str() + dash + 1);
      lacking += end - begin;
    }
    const Json::Value continued = StandinTransferList(second);
    long long served = 0;
    int ranged = 0;
    for (Json::ArrayIndex i = c.otherUrl ? 0 : 4; i < continued.size(); ++i) {
      served += continued[i]["sent"].asInt64();
      ranged += continued[i]["range"].isString() && continued[i]["status"].asInt() == 206 ? 1 : 0;
    }
    EXPECT_GT(lacking, 0);
    EXPECT_LT(lacking, size * 9 / 10) << "the first run kept some of the package";
    EXPECT_LE(served, lacking * 11 / 10) << served << " for " << lacking << " missing of " << size << "\nrecord:\n"
                                         << recorded << "transfers: " << Json::FastWriter().write(continued);
    EXPECT_GE(ranged, 2) << Json::FastWriter().write(continued);
    ::DeleteFileW(partial.c_str());
  }
}

// One part of the package comes with a byte flipped (the stand-in does it once, in the part that holds
// byte 4,500,000 of the 5 MB): the digest check fails, the package is fetched once more, and the
// install finishes with the right package.
TEST_F(UnattendedTest, APartWithAFlippedByteFailsTheDigestIsFetchedAgainAndTheInstallFinishes) {
  const std::string name = "tovik-flipped.zip";
  const std::string switches =
      std::string(kLargeClientPackage) + ",name=" + name + ",rate=1000000,times=4,flip=4500000" + UniqueRun();
  ::DeleteFileW(CachedPackagePath(name).c_str());
  CSetupProcess run(switches, L"/S /D=" + m_folder);
  ExpectSilentExit(run, 0, L"exit code 0, installed");
  EXPECT_TRUE(Exists(m_folder + L"\\tvgate.exe"));
  EXPECT_NE(std::wstring::npos, ReadLog().find(L"文件下载错误，md5不一致")) << testing_support::WideToUtf8Text(ReadLog());
  const Json::Value transfers = StandinTransferList(switches);
  // The flipped byte came in a part (a ranged reply); the package was then fetched from its start.
  bool part = false, again = false;
  for (const Json::Value& transfer : transfers) {
    if (transfer["range"].isString() && transfer["status"].asInt() == 206 && !again) part = true;
    if (part && !transfer["range"].isString() && transfer["status"].asInt() == 200) again = true;
  }
  EXPECT_TRUE(part && again) << Json::FastWriter().write(transfers);
  ::DeleteFileW(CachedPackagePath(name).c_str());
}

// The scheduler refuses the logon task (the test prefix's stand-in answers 1, as Windows' does for
// a task it cannot make): the client is installed, the run exits with 6 naming the step and the
// scheduler's answer, and the client's configuration does not claim a task. The default folder, in
// the system's folder for programs, gets the task with the highest run level.
TEST_F(UnattendedTest, SilentInstallWhoseLogonTaskIsNotMadeExitsWithSixNamingTheStep) {
  testing_support::CSchedulerStandIn scheduler;
  testing_support::CSchedulerStandIn::Answer(1);
  CSetupProcess setup("pkg=client", L"/S /TASKS=autostart");
  ExpectSilentExit(setup, 6, L"failed steps: logon task (schtasks.exe exit code 1)");
  EXPECT_TRUE(Exists(m_installFolder + L"\\tvgate.exe"));
  EXPECT_EQ(L"", Profile(ConfigFile(), kClientConfigSection, kClientConfigPowerUp));
  const std::vector<std::wstring> calls = testing_support::CSchedulerStandIn::Calls();
  ASSERT_EQ(1u, calls.size());
  const std::vector<std::wstring> task = testing_support::CSchedulerStandIn::Arguments(calls[0]);
  EXPECT_EQ(L"\"" + m_installFolder + L"\\tvgate.exe\"", testing_support::CSchedulerStandIn::ValueOf(task, L"/tr"));
  EXPECT_EQ(L"HIGHEST", testing_support::CSchedulerStandIn::ValueOf(task, L"/RL"));
}

// A folder where the desktop link belongs: the client is installed, but the link cannot be made.
TEST_F(UnattendedTest, SilentInstallWhoseDesktopLinkCannotBeMadeExitsWithSixNamingTheStep) {
  ASSERT_TRUE(::CreateDirectoryW(DesktopLink().c_str(), nullptr));
  CSetupProcess setup("pkg=client", L"/S /TASKS=desktop /DIR=\"" + m_folder + L"\"");
  ExpectSilentExit(setup, 6, L"failed steps: desktop link");
  ::RemoveDirectoryW(DesktopLink().c_str());
  EXPECT_TRUE(Exists(m_folder + L"\\tvgate.exe"));
}

TEST_F(UnattendedTest, SilentSetupWhileAWizardRunsExitsWithTwo) {
  CSetupProcess first("pkg=client");
  ASSERT_NE(nullptr, first.WaitForWizard());
  CSetupProcess second("pkg=client", L"/S");
  ExpectSilentExit(second, 2, L"another setup is running");
  EXPECT_EQ(-1, first.WaitForExit(0));
}

// A refused command line ends a silent run with 1 before it installs anything: an unknown task, a
// switch written after "/D=" (which would otherwise have become part of the folder, and the run an
// interactive one that nobody answers), and a "/LOG=" file that could be sent elsewhere.
TEST_F(UnattendedTest, SilentBadSwitchExitsWithOne) {
  const std::wstring target = SystemDrive() + L"\\deploy target", linked = SystemDrive() + L"\\deploy linked";
  ::CreateDirectoryW(target.c_str(), nullptr);
  MAKE_ANY_LINK_OR_SKIP(linked, target, true);
  struct Case {
    std::wstring arguments;
    const wchar_t* cause;
  } cases[] = {
      {L"/S /TASKS=desktop,quicklaunch", L"unknown task \"quicklaunch\""},
      {L"/D=" + m_folder + L" /S", L"the folder of /D is followed by the switch \"/S\""},
      {L"/S /LOG=tovik.log", L"/LOG takes a full path"},
      {L"/S /LOG=\\\\.\\pipe\\tovik", L"/LOG takes a full path"},
      {L"/S /LOG=\"" + linked + L"\\tovik.log\"", L"a link stands at the folder or above it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::WideToUtf8Text(c.arguments));
    ::DeleteFileW(SetupLogPath().c_str());
    CSetupProcess setup("pkg=client", c.arguments);
    ExpectSilentExit(setup, 1, c.cause);
    EXPECT_FALSE(Exists(m_installFolder));
    EXPECT_FALSE(Exists(m_folder));
  }
  EXPECT_FALSE(Exists(target + L"\\tovik.log")) << "nothing written through the link";
  testing_support::RemoveTree(linked);
  ::RemoveDirectoryW(target.c_str());
}

// An interactive start while a silent install runs: no second wizard, but a box that says another
// setup is running; closing it ends that start with 0, and the silent install, left alone, finishes.
TEST_F(UnattendedTest, AnInteractiveStartWhileASilentInstallRunsShowsTheBoxAndLeavesItToFinish) {
  // The package is sent slowly, so that the silent install is still downloading when the second starts.
  const std::string switches = "pkg=client,name=tovik-one-at-a-time.zip,rate=20000";
  const std::wstring partial = CachedPackagePath("tovik-one-at-a-time.zip");
  ::DeleteFileW(partial.c_str());
  CSetupProcess silent(switches, L"/S /D=" + m_folder);
  ASSERT_TRUE(silent.Started());
  ASSERT_TRUE(WaitFor([&] { return FileSizeOf(partial) > 0; }, 60000)) << "the silent install never downloaded";
  CSetupProcess second("pkg=client");
  ASSERT_TRUE(second.Started());
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    box = ::FindWindowW(CMessageBoxExWnd::kClassName, nullptr);
    return box && ::IsWindowVisible(box);
  }, 30000));
  Pump(600);
  SaveScreenshot(box, L"e2e-another-setup-running");
  EXPECT_EQ(nullptr, ::FindWindowW(kWizardWindowClass, kWizardWindowTitle));
  PostKey(box, VK_ESCAPE);
  EXPECT_EQ(0, second.WaitForExit(20000));
  EXPECT_NE(std::wstring::npos, ReadLog().find(L"another setup is running (silent")) << "said by the second start";
  ExpectSilentExit(silent, 0, L"exit code 0, installed");
  EXPECT_TRUE(Exists(m_folder + L"\\tvgate.exe"));
}

// The passive install opens on its progress page and ends by itself, installed.
TEST_F(UnattendedTest, PassiveInstallRunsToTheEndByItself) {
  CSetupProcess setup("pkg=client", L"/PASSIVE /LANG=zh-CN");
  ASSERT_TRUE(setup.Started());
  HWND wizard = setup.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  Pump(1500);
  SaveScreenshot(wizard, L"e2e-passive-progress");
  EXPECT_EQ(0, setup.WaitForExit(120000));
  ExpectInstalledClient(L"1");
  EXPECT_EQ(L"zh-cn", Profile(ConfigFile(), kClientConfigSection, kClientConfigLang));
  EXPECT_NE(std::wstring::npos, ReadLog().find(L"exit code 0, installed"));
}

TEST_F(UnattendedTest, ClosingAPassiveInstallExitsWithSeven) {
  CSetupProcess setup("pkg=client", L"/PASSIVE");
  ASSERT_TRUE(setup.Started());
  HWND wizard = setup.WaitForWizard();
  ASSERT_NE(nullptr, wizard);
  // The install starts once the first page is drawn, right after its start-up line: a click that came
  // before (a slow machine may be that late) would close a wizard that has no install to stop.
  ASSERT_TRUE(WaitFor([] { return ReadLog().find(L"ms to the first page") != std::wstring::npos; }, 30000));
  Pump(500);
  Click(wizard, L"close_btn");
  EXPECT_EQ(7, setup.WaitForExit(30000));
  const std::wstring log = ReadLog();
  EXPECT_NE(std::wstring::npos, log.find(L"exit code 7, cancelled: the wizard was closed"));
  // The worker was asked to stop and ended by itself, which an ended thread could not have written.
  EXPECT_NE(std::wstring::npos, log.find(L"install: stopped at step ")) << testing_support::WideToUtf8Text(log);
}

// "/?" and a refused command line outside a silent run: the help box, in the script asked for, and
// no wizard.
TEST_F(UnattendedTest, HelpBoxInBothScripts) {
  struct Case {
    const wchar_t* arguments;
    const wchar_t* screenshot;
    int exitCode;
  } cases[] = {
      {L"/? /LANG=zh-CN", L"e2e-help-simplified", 0},
      {L"-help /LANG=zh-TW", L"e2e-help-traditional", 0},
      {L"/VERYSILENT", nullptr, 0},
      {L"/PASSIVE /DIR=tovik", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::WideToUtf8Text(c.arguments));
    CSetupProcess setup("pkg=client", c.arguments);
    ASSERT_TRUE(setup.Started());
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      box = ::FindWindowW(CMessageBoxExWnd::kClassName, nullptr);
      return box && ::IsWindowVisible(box);
    }, 30000));
    Pump(600);
    if (c.screenshot) SaveScreenshot(box, c.screenshot);
    EXPECT_EQ(nullptr, ::FindWindowW(kWizardWindowClass, kWizardWindowTitle));
    PostKey(box, VK_ESCAPE);
    EXPECT_EQ(c.exitCode, setup.WaitForExit(20000));
  }
}
