#include "setup/InstallPipeline.h"

#include <process.h>

#include <cctype>
#include <memory>
#include <utility>
#include <vector>

#include "core/ControlManager.h"
#include "core/DataManager.h"
#include "core/MachineFacts.h"
#include "core/Md5.h"
#include "core/NetManager.h"
#include "core/PlainPaths.h"
#include "core/ScopedHandle.h"
#include "core/SystemHelpers.h"
#include "core/TextUtils.h"
#include "core/WriteLogFile.h"
#include "setup/ClientContract.h"
#include "setup/InstallLocation.h"
#include "setup/InstallRecords.h"
#include "setup/MainWnd.h"
#include "setup/PackageUnpack.h"
#include "setup/ProductShutdown.h"
#include "setup/ShellLinks.h"
#include "setup/Startup.h"
#include "setup/TaskbarPin.h"

#define LOG_SOURCE L".\\MainWnd.cpp"

namespace {

constexpr DWORD kDigestChunk = 256 * 1024;

bool SameDigest(const std::string& actual, const std::string& expected) {
  if (actual.size() != expected.size()) return false;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(actual[i])) != std::tolower(static_cast<unsigned char>(expected[i])))
      return false;
  }
  return true;
}

// Queues the error box on the window's thread, telling it which failure it reports (exitCode), and
// writes the failure's log line; an unattended run ends with exitCode.
void FailInstall(CMainWnd& wnd, int exitCode, const wchar_t* text, int logLine, const wchar_t* logArgument) {
  wnd.RecordFailure(exitCode, logArgument);
  wnd.PostCall(wnd.GetHWND(), &CMainWnd::ShowInstallError, exitCode, new std::wstring(text));
  g_logFile.WriteLog(kInstallLogSource, logLine, kInstallLogFormat, logArgument);
}

// Why the autostart step failed, for its name in the log: the scheduler's answer, or, when the
// scheduler did its part, the client configuration.
std::wstring DescribeAutostartFailure(bool enabled, const TProgramRun& run) {
  if (enabled ? run.Succeeded() : run.end == TProgramRun::EEnd::kExited)
    return std::wstring(ClientContract::kClientConfigFile) + L" could not be written";
  switch (run.end) {
    case TProgramRun::EEnd::kRefused:
      return L"the client's path is longer than the scheduler takes";
    case TProgramRun::EEnd::kNotStarted:
      return L"schtasks.exe could not be started";
    case TProgramRun::EEnd::kTimedOut:
      return L"schtasks.exe did not end within " + std::to_wstring(kSchedulerWaitMs / 1000) + L" s";
    default:
      return L"schtasks.exe exit code " + std::to_wstring(run.exitCode);
  }
}

// version: the package's, as the product API announced it (UTF-8).
void RegisterWithWindows(CMainWnd& wnd, const std::wstring& installFolder, const std::string& version) {
  const std::wstring clientPath = installFolder + L"\\" + ClientContract::kClientExe;
  const std::wstring uninstallerPath = installFolder + L"\\" + ClientContract::kUninstallerExe;
  const CMainWnd::TInstallOptions options = wnd.InstallOptions();

  // Each step is independent of the ones before it. None stops the install; the wizard shows
  // nothing, and an unattended run names the steps that failed in its exit code's log line.
  std::wstring failed;
  auto check = [&failed](bool done, const std::wstring& step) {
    if (done) return;
    if (!failed.empty()) failed += L", ";
    failed += step;
  };
  check(WriteSetupRecord(installFolder, GetRunningProgramPath()), L"setup record");
  wnd.DesktopLinkPath().clear();
  if (options.desktopIcon) check(CreateDesktopShortcut(installFolder, wnd.DesktopLinkPath()), L"desktop link");
  check(CreateStartMenuShortcuts(clientPath, uninstallerPath), L"start menu links");
  // The pin stays best effort: newer Windows versions offer programs no way to pin. It pins a link
  // this install has just made: the desktop's, else the start menu's.
  if (options.taskbarPin) {
    const std::wstring link = wnd.DesktopLinkPath().empty() ? GetStartMenuClientLinkPath() : wnd.DesktopLinkPath();
    if (!link.empty()) PinToTaskbar(link);
  }
  check(WriteUninstallEntry(installFolder, wnd.DesktopLinkPath(), Utf8ToWide(version)), L"uninstall entry");
  // The task starts the client at every logon with the highest rights, unless a level above the
  // install folder can be swapped by others: then whatever they put there would run as administrator.
  const std::wstring swappable = options.powerUp ? FindSwappableLevel(installFolder) : std::wstring();
  if (!swappable.empty())
    WRITE_LOG(L"logon task: registered without the highest rights: %s lets others rename or re-permission it",
              swappable.c_str());
  TProgramRun scheduler;
  const bool autostart = ApplyAutostart(options.powerUp, clientPath, installFolder + L"\\" + ClientContract::kClientConfigFile,
                                        swappable.empty(), &scheduler);
  check(autostart, L"logon task (" + DescribeAutostartFailure(options.powerUp, scheduler) + L")");
  if (failed.empty()) return;
  WRITE_LOG(L"registering with Windows failed: %s", failed.c_str());
  wnd.RecordFailure(kExitRegistrationFailed, L"failed steps: " + failed);
}

// The user's quit, seen by the worker: the install ends here without an error, in one log line.
bool Stopped(CMainWnd& wnd) {
  if (!wnd.StopRequested()) return false;
  WRITE_LOG(L"install: stopped at step %d, as the user quit", wnd.InstallStep());
  return true;
}

void RunInstall(CMainWnd& wnd) {
  wnd.SetStep(1);
  NetManager::Instance()->InitNetwork(g_workDir);
  DataManager::Instance()->SetInnerIp(GetLocalIp());
  CWindowMultiThreadManager* service = CWindowMultiThreadManager::Instance();
  service->SelectApiHost();
  if (Stopped(wnd)) return;

  std::string fileUrl, fileMd5, versionCode;
  wnd.SetStep(2);
  // A quit ends the request where it stands; its failure is then no error of the install.
  if (!service->GetClientZipUrl(fileUrl, fileMd5, versionCode)) {
    if (!Stopped(wnd)) FailInstall(wnd, kExitApiFailed, kRequestFailedText, kRequestFailedLogLine, L"请求安装配置失败");
    return;
  }
  wnd.SetDownloadStep();
  const std::wstring packagePath = GetPackageCachePath(g_workDir, fileUrl);
  // Only a package this setup wrote into its private cache folder is verified and unpacked; from its
  // first byte until the unpacking has ended it is also held open, so that nobody can change it.
  CHeldPackage package;
  if (!OpenPackageCacheFolder(g_workDir) || !service->DownloadPackage(packagePath, fileUrl, fileMd5, package.Receive())) {
    if (!Stopped(wnd))
      FailInstall(wnd, kExitDownloadFailed, kDownloadFailedText, kDownloadFailedLogLine, L"请求安装数据失败");
    return;
  }

  wnd.SetStep(4);
  // Quit confirmed before anything is unpacked: nothing to take back.
  if (Stopped(wnd)) return;
  const std::wstring installFolder = wnd.SelectedFolder();
  // Start-up only asked the client, its tunnel and its service to end; a file they still hold
  // cannot be replaced. Whatever outlasts the wait makes the unpacking fail cleanly instead.
  WaitForShutdownRequests(kProductStopTimeoutMs);
  WaitForProductToStop(kProductStopTimeoutMs);
  bool extracted = UnpackPackage(package.Handle(), packagePath, installFolder, [&wnd] { return wnd.StopRequested(); });
  package.Release();
  // Stopped on the user's quit: the earlier client is whole again, and the window is closing.
  if (!extracted && wnd.StopRequested()) return;
  if (!extracted) {
    FailInstall(wnd, kExitUnpackFailed, kExtractFailedText, kExtractFailedLogLine, L"解压失败");
    return;
  }

  wnd.SetStep(5);
  wnd.SetInstallFolder(installFolder);
  RegisterWithWindows(wnd, installFolder, versionCode);
  wnd.SetStep(6);
}

}  // namespace

bool CHeldPackage::OpenVerified(const std::wstring& path, const std::string& expectedMd5) {
  m_file.Reset();
  // Readers may share it; writers and deleters may not. The extractor reads through this handle.
  // Never through a link planted at the package's name: the file itself, or nothing.
  CScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr));
  if (!file) return false;
  BY_HANDLE_FILE_INFORMATION info = {};
  // A second hard link would be a name for the package outside the private folder.
  if (!::GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) || info.nNumberOfLinks > 1)
    return false;
  CMd5Context digest;
  std::vector<char> chunk(kDigestChunk);
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.Get(), chunk.data(), kDigestChunk, &read, nullptr)) return false;
    if (read == 0) break;
    digest.Update(chunk.data(), read);
  }
  if (!SameDigest(digest.FinishHex(), expectedMd5)) return false;
  m_file = std::move(file);
  return true;
}

unsigned __stdcall InstallWorker(void*) {
  CMainWnd* wnd = g_mainWnd;
  if (!wnd) return 0;
  // Once for the whole worker: the link, pin and shell calls all run on this thread.
  CComInitializer com;
  try {
    RunInstall(*wnd);
  } catch (...) {
    // Whatever a step throws (a reply that exhausts memory, say) ends in that step's failure, never
    // in an aborted setup.
    const int step = wnd->InstallStep();
    if (step >= 4)
      FailInstall(*wnd, CMainWnd::ExitCodeForStep(step), kExtractFailedText, kExtractFailedLogLine, L"解压失败");
    else if (step == CMainWnd::kDownloadStep)
      FailInstall(*wnd, kExitDownloadFailed, kDownloadFailedText, kDownloadFailedLogLine, L"请求安装数据失败");
    else
      FailInstall(*wnd, kExitApiFailed, kRequestFailedText, kRequestFailedLogLine, L"请求安装配置失败");
  }
  return 0;
}

bool CMainWnd::StartInstallWorker() {
  ClearStopRequest();
  unsigned threadId = 0;
  HANDLE handle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &InstallWorker, nullptr, 0, &threadId));
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  RegisterWorker(threadId, handle);
  return true;
}
