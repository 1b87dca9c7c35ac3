// The unattended side of CMainWnd: the outcome of a run as an exit code, the passive install (the
// wizard, started and ended by itself) and the silent one (the same install without a window).
#include <windows.h>

#include "core/ControlManager.h"
#include "core/DataManager.h"
#include "core/WriteLogFile.h"
#include "setup/InstallFolder.h"
#include "setup/MainWnd.h"
#include "setup/ProductShutdown.h"
#include "ui/controls/LayoutUI.h"
#include "ui/controls/OptionUI.h"

#define LOG_SOURCE L".\\MainWnd.cpp"

namespace {

// The install's view when there is no window: nothing to show, and nothing to end, since the silent
// run waits for the worker itself.
class CSilentView : public IWizardView {
 public:
  void RestartProgressTimer(int) override {}
  void StopProgressTimer() override {}
  bool ShowErrorBox(const std::wstring&, bool) override { return false; }
  void EndSetup() override {}
};

}  // namespace

void CMainWnd::RecordFailure(int exitCode, const std::wstring& cause) {
  CAutoLock hold(m_outcomeLock);
  if (m_failureCode != kExitInstalled) return;
  m_failureCode = exitCode;
  m_failureCause = cause;
}

int CMainWnd::RecordedFailure() {
  CAutoLock hold(m_outcomeLock);
  return m_failureCode;
}

void CMainWnd::ForgetFailure() {
  CAutoLock hold(m_outcomeLock);
  m_failureCode = kExitInstalled;
  m_failureCause.clear();
}

UINT CMainWnd::ExitCode(int unattendedCode) {
  if (!m_commandLine.IsUnattended()) return kExitInstalled;
  CAutoLock hold(m_outcomeLock);
  if (!m_outcomeLogged) {
    m_outcomeLogged = true;
    const std::wstring cause = unattendedCode == m_failureCode ? m_failureCause : std::wstring();
    WRITE_LOG(L"unattended install: exit code %d, %s%s%s", unattendedCode, ExitCodeMeaning(unattendedCode),
              cause.empty() ? L"" : L": ", cause.c_str());
  }
  return static_cast<UINT>(unattendedCode);
}

int CMainWnd::ExitCodeForStep(int step) {
  if (step >= 6) return kExitInstalled;
  if (step == 5) return kExitRegistrationFailed;
  if (step == 4) return kExitUnpackFailed;
  if (step == kDownloadStep) return kExitDownloadFailed;
  return kExitApiFailed;
}

// The command line's choices stand in for the wizard's defaults, in the controls themselves, so
// that what the wizard shows is what it installs.
void CMainWnd::ApplyCommandLineChoices() {
  if (!m_commandLine.folder.empty()) {
    SetFolderBox(m_commandLine.folder);
    m_selectedFolder = m_commandLine.folder;
  }
  if (m_commandLine.tasksGiven) {
    if (m_createDesktopIconOpt) m_createDesktopIconOpt->SetSelected(m_commandLine.desktopIcon, true);
    if (m_fastStartBarOpt) m_fastStartBarOpt->SetSelected(m_commandLine.taskbarPin, true);
    if (m_powerUpOpt) m_powerUpOpt->SetSelected(m_commandLine.autostart, true);
  }
}

void CMainWnd::StartPassiveInstall() {
  if (BeginInstall()) return;
  // Only a folder that was refused leaves the wizard on its first page.
  const bool started = m_pageTab && m_pageTab->SelectedIndex() == kPageProgress;
  const int code = started ? kExitSetupBroken : kExitBadCommandLine;
  RecordFailure(code, code == kExitBadCommandLine ? L"the install folder was refused: " + m_selectedFolder
                                                  : L"the install could not be started");
  ExitSetup();
  m_exitProcess(ExitCode(code));
}

void CMainWnd::FinishPassiveInstall() {
  const int failure = RecordedFailure();
  if (failure == kExitInstalled && m_commandLine.run) StartInstalledClient();
  const UINT code = ExitCode(failure);
  ExitSetup();
  m_exitProcess(code);
}

int CMainWnd::RunWithoutWindow() {
  CSilentView view;
  AttachWindow(nullptr, &view);
  DetectLanguage();

  std::wstring folder;
  const std::wstring typed = m_commandLine.folder.empty() ? InitialFolder() : m_commandLine.folder;
  if (!NormaliseInstallFolder(typed, folder)) {
    RecordFailure(kExitBadCommandLine, L"the install folder was refused: [" + typed + L"]");
    return static_cast<int>(ExitCode(kExitBadCommandLine));
  }
  bool holdsFiles = false, holdsClient = false;
  FolderNeedsQuestion(folder, holdsFiles, holdsClient);
  m_selectedFolder = InstallTargetFolder(folder, holdsFiles, holdsClient);
  TInstallOptions options;
  if (m_commandLine.tasksGiven) {
    options.desktopIcon = m_commandLine.desktopIcon;
    options.taskbarPin = m_commandLine.taskbarPin;
    options.powerUp = m_commandLine.autostart;
  }
  SetInstallOptions(options);
  DataManager::Instance()->SetClientInfo("100", 1, 1);
  CWindowMultiThreadManager::Instance();
  SaveLanguage();

  StartShutdownRequests();
  if (!StartInstallWorker()) {
    RecordFailure(kExitSetupBroken, L"the install could not be started");
    return static_cast<int>(ExitCode(kExitSetupBroken));
  }
  // No time limit: a large package on a slow line takes as long as it takes, and a transfer that no
  // longer moves is ended by the download's own stall rule, not by a deadline of the whole run.
  FinishWorkers(INFINITE);
  // The worker's queued calls (step changes, the error text) end here, shown to nobody.
  RunQueuedCalls();
  if (RecordedFailure() == kExitInstalled && InstallStep() != 6)
    RecordFailure(ExitCodeForStep(InstallStep()), L"the install ended before it finished");
  const int failure = RecordedFailure();
  if (failure == kExitInstalled || failure == kExitRegistrationFailed) SaveLanguage();
  if (failure == kExitInstalled && m_commandLine.run) StartInstalledClient();
  AttachWindow(nullptr, nullptr);
  return static_cast<int>(ExitCode(failure));
}
