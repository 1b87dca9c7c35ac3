// The setup wizard: one skinned, frameless window built from "main.xml" with four pages (start,
// custom, progress, finished), the choices the install worker reads, the folder and link it records,
// step reporting and the error report, and the table of worker threads.
// The install reaches the window's timer and message box through IWizardView; the window is its own
// view, and tests may put a recording one in its place.
#pragma once

#include <windows.h>

#include <map>
#include <atomic>
#include <string>

#include "core/ScopedHandle.h"
#include "setup/CommandLine.h"
#include "setup/MsgDispatch.h"
#include "ui/core/UIDefines.h"
#include "ui/core/WindowManagerUI.h"
#include "ui/core/WindowWnd.h"

namespace SkinUI {
class CControlUI;
class CButtonUI;
class COptionUI;
class CTabLayoutUI;
class CProgressUI;
class CLabelUI;
class CComboUI;
}  // namespace SkinUI

// What the window does, on its own thread, when the worker reports. The wizard window's pages,
// progress timer and message box provide it.
class IWizardView {
 public:
  virtual ~IWizardView() = default;
  // Re-arms the progress timer with a new period (the step changed).
  virtual void RestartProgressTimer(int periodMs) = 0;
  virtual void StopProgressTimer() = 0;
  // The error box (OK and "open web site", and with offerRetry a retry button too); returns when the
  // user closed it: true when they chose to retry.
  virtual bool ShowErrorBox(const std::wstring& text, bool offerRetry) = 0;
  // Ends the setup after an install error: hides the window, ends the workers, ends the process.
  virtual void EndSetup() = 0;
};

// Progress value after one tick of the progress timer at the given step: one more, held at the
// step's cap (5, 65, 85, 99, 100 for steps 1, 2, 4, 5, 6); unchanged for any other step.
int AdvanceProgress(int value, int step);

// Progress value after one tick of the download step (2): towards the share of the package received,
// from 5 to 65, a quarter of the way (at least one) per tick, never backwards. Before the download
// has begun it is held where it is; once it has ended the step's own pacing takes over.
int AdvanceDownloadProgress(int value, int64_t received, int64_t total);

class CMainWnd : public SkinUI::CWindowWnd,
                 public SkinUI::INotifyUI,
                 public CMsgDispatch<CMainWnd>,
                 private IWizardView {
 public:
  static constexpr int kProgressTimerId = 100;
  static constexpr UINT kProgressCompleteMessage = WM_USER + 1002;
  static constexpr UINT kQuitRequestMessage = WM_USER + 1003;
  // Posted by the first layout: handled once the first page has been drawn.
  static constexpr UINT kFirstPageDrawnMessage = WM_USER + 1004;
  // Posted by the first layout of a passive install: starts it.
  static constexpr UINT kPassiveStartMessage = WM_USER + 1005;
  static constexpr int kPageStart = 0, kPageCustom = 1, kPageProgress = 2, kPageFinished = 3;
  static constexpr int kWidth = 800, kShortHeight = 430, kTallHeight = 550;
  static constexpr int kBaseProgressPeriodMs = 300;
  static constexpr DWORD kStepPauseMs = 1000;

  struct TInstallOptions {
    bool desktopIcon = true;
    bool taskbarPin = false;
    bool powerUp = true;
  };

  explicit CMainWnd(HINSTANCE instance);
  ~CMainWnd() override;

  // ---- the window ----
  const wchar_t* WindowClassName() const override { return L"CMainWnd"; }
  UINT ClassStyle() const override { return CS_DBLCLKS; }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual LRESULT HandleSize(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  void OnNotification(SkinUI::TNotifyMsg& msg) override;
  SkinUI::CWindowManagerUI& Manager() { return m_manager; }

  // Pages and language, also driven by tests.
  void ShowPage(int index);
  void ResizeForPage(bool tall);
  void ApplyLanguage(bool simplified);
  bool IsSimplified() const { return m_simplified != 0; }
  void SaveLanguage();
  // The install button: takes the folder box's text, checks it, and starts the install. False when
  // the install did not start (invalid folder, the user said no, or one is already running).
  bool BeginInstall();
  // Hides the window, asks a running install to stop and waits until its worker has ended by
  // itself (about a second: every phase of the install notices the stop), then closes the window
  // (the modal loop ends). A worker is never ended from outside.
  void ExitSetup();

  // For tests without the real window: the window that receives the wake-up messages, and what it
  // shows. The real window attaches itself when it is created.
  void AttachWindow(HWND window, IWizardView* view);
  // What ends the process after quitting, starting the client or an install error; tests that run
  // the real window in their own process put a recorder here.
  void SetProcessExit(void (*exitProcess)(UINT code)) { m_exitProcess = exitProcess; }
  HWND GetHWND() const { return m_window; }
  // For the window procedure: handles the dispatch wake-ups; false for any other message.
  bool HandleDispatchMessage(UINT message);

  // ---- the command line ----
  // Set before the window is created (or RunWithoutWindow is called): the language, folder and
  // tasks it gives preset the wizard's; a passive install starts at once and ends by itself.
  void SetCommandLine(const TSetupOptions& options) { m_commandLine = options; }
  const TSetupOptions& CommandLine() const { return m_commandLine; }
  // The silent install: the same install, on the same worker, without any window or box; the folder
  // question counts as answered yes. Returns the exit code (ESetupExitCode).
  int RunWithoutWindow();
  // Worker thread: the outcome of a failed install as an unattended exit code, with its cause for
  // the log; the first failure recorded counts.
  void RecordFailure(int exitCode, const std::wstring& cause);
  int RecordedFailure();
  // Forgets the recorded failure: a retried install starts without one.
  void ForgetFailure();
  // What the process exits with when the wizard ends now with this unattended outcome: always 0 for
  // the interactive wizard. In unattended runs the outcome's log line is written here.
  UINT ExitCode(int unattendedCode);
  // What an install that ended at this step (InstallStep) without a recorded failure failed at.
  static int ExitCodeForStep(int step);

  // Read by the worker; not changed while it runs.
  const std::wstring& SelectedFolder() const { return m_selectedFolder; }
  void SetSelectedFolder(const std::wstring& folder) { m_selectedFolder = folder; }
  const TInstallOptions& InstallOptions() const { return m_options; }
  void SetInstallOptions(const TInstallOptions& options) { m_options = options; }

  // Written by the worker.
  const std::wstring& InstallFolder() const { return m_installFolder; }
  void SetInstallFolder(const std::wstring& folder) { m_installFolder = folder; }
  std::wstring& DesktopLinkPath() { return m_desktopLinkPath; }

  // Worker thread: records the step, re-arms the progress timer on the window's thread (period
  // 300 / step ms) and pauses the worker for a second under the step lock.
  void SetStep(int step);
  int Step() const { return m_step; }
  // Worker thread: the package information came and its download begins. The bar keeps step 2's
  // pacing (the download itself moves it), but an install that ends from here on failed its
  // download, not its request.
  void SetDownloadStep() { m_installStep = kDownloadStep; }
  // The step the install has reached: Step(), with the download (3) told apart from the request.
  int InstallStep() const { return m_installStep; }
  static constexpr int kDownloadStep = 3;
  // Set on the window's thread when the user's quit is confirmed while a worker runs, and raised as
  // the process's stop (CStopSignal): the transfers, the waits between them and the step pause end
  // at once, and the worker asks between the steps that change files (and between two renames of
  // the unpacking) and stops there, taking back what it had done; registering, once begun, is
  // finished. A stopped worker shows no error.
  void RequestStop();
  bool StopRequested() const { return m_stopRequested; }
  // A new install starts without a stop pending (window thread, before its worker starts).
  void ClearStopRequest();
  // Window thread, one timer tick: advances the progress value and returns it.
  int TickProgress();
  int ProgressValue() const { return m_progressValue; }

  // Window thread, queued by the worker: shows the error and ends the setup. failure: the failure's
  // unattended exit code (0 when not told). After a failed request or download (kExitApiFailed,
  // kExitDownloadFailed) the interactive wizard's box also offers a retry, which runs the install
  // again on a new worker instead (continuing the partial download). Takes ownership of errorText
  // (a heap std::wstring).
  void ShowInstallError(int failure, void* errorText);

  // Starts the install worker and records it. False when the thread could not be started.
  bool StartInstallWorker();
  void RegisterWorker(unsigned threadId, HANDLE handle);
  // Waits until every recorded worker has ended, at most timeoutMs in all (INFINITE: without a
  // limit), and forgets those that ended. True when none is left. A worker still running is left
  // running and recorded: ended from outside it could hold the log's lock, or half a file, for good.
  // The destructor asks a running worker to stop and waits for it, so none outlives the object.
  bool FinishWorkers(DWORD timeoutMs);
  size_t WorkerCount();
  // How FinishWorkers waits for one worker (WaitForSingleObject's contract); tests record the limits
  // with it. Null restores WaitForSingleObject.
  using WorkerWaitFn = DWORD (*)(HANDLE worker, DWORD timeoutMs);
  void SetWorkerWait(WorkerWaitFn wait) { m_workerWait = wait ? wait : &WaitForWorker; }

 private:
  static void EndProcess(UINT code) { ::ExitProcess(code); }
  static DWORD WaitForWorker(HANDLE worker, DWORD timeoutMs) { return ::WaitForSingleObject(worker, timeoutMs); }
  void OnStepChanged(int step, void* unused);
  // The install once more from the request after the user's retry; false when no worker started.
  bool RetryInstall();
  // Asks a running worker to stop and waits until it has ended.
  void StopWorkers();

  // IWizardView of the real window.
  void RestartProgressTimer(int periodMs) override;
  void StopProgressTimer() override;
  bool ShowErrorBox(const std::wstring& text, bool offerRetry) override;
  void EndSetup() override;

  void ApplyCommandLineChoices();
  void StartPassiveInstall();
  void FinishPassiveInstall();
  void StartInstalledClient();
  // Whether installing into folder asks first (it holds files, or is a volume root); holdsClient
  // tells whether those files include the client.
  static bool FolderNeedsQuestion(const std::wstring& folder, bool& holdsFiles, bool& holdsClient);

  void HandleCreate();
  LRESULT HandleHitTest(LPARAM lParam);
  bool HandleEnterKey();
  void InitWizard();
  void FindControls();
  std::wstring InitialFolder() const;
  void DetectLanguage();
  void SelectLanguageItem(int index);
  SkinUI::CComboUI* LanguageList();
  int LanguageItem() const;
  void OnClick(SkinUI::CControlUI* sender);
  void OnAgreementChanged(SkinUI::COptionUI* source, SkinUI::COptionUI* mirror);
  void OnProgressTick();
  bool TakeFolderFromBox();
  bool ConfirmFolder();
  void BrowseForFolder();
  void SetFolderBox(const std::wstring& folder);
  bool IsWorkerRunning();
  bool HandleClose();
  void QuitWithQuestion();
  int Ask(const wchar_t* text, int buttons, const wchar_t* okText, const wchar_t* cancelText);

  HINSTANCE m_instance;
  std::wstring m_selectedFolder;
  std::wstring m_installFolder;
  std::wstring m_desktopLinkPath;
  CCriticalSection m_stepLock;
  CCriticalSection m_workerLock;
  CCriticalSection m_outcomeLock;
  int m_failureCode = 0;
  std::wstring m_failureCause;
  bool m_outcomeLogged = false;
  TSetupOptions m_commandLine;
  std::map<unsigned, HANDLE> m_workers;
  TInstallOptions m_options;
  int m_progressValue = 0;
  volatile LONG m_step = 1;
  std::atomic<int> m_installStep{1};
  std::atomic<bool> m_stopRequested{false};
  WorkerWaitFn m_workerWait = &WaitForWorker;
  HWND m_window = nullptr;
  IWizardView* m_view = nullptr;

  SkinUI::CWindowManagerUI m_manager;
  SkinUI::CControlUI* m_pathEdit = nullptr;
  SkinUI::COptionUI* m_powerUpOpt = nullptr;
  SkinUI::COptionUI* m_agreeOpt = nullptr;
  SkinUI::COptionUI* m_agreeOpt1 = nullptr;
  SkinUI::COptionUI* m_fastStartBarOpt = nullptr;
  SkinUI::COptionUI* m_createDesktopIconOpt = nullptr;
  SkinUI::CControlUI* m_installBtn = nullptr;
  SkinUI::CControlUI* m_installBtn1 = nullptr;
  SkinUI::CTabLayoutUI* m_pageTab = nullptr;
  SkinUI::CProgressUI* m_progressBar = nullptr;
  SkinUI::CControlUI* m_progressLabel = nullptr;
  SkinUI::CControlUI* m_downloadLabel = nullptr;
  bool m_downloadSeen = false;
  SkinUI::CControlUI* m_langCombo = nullptr;
  int m_languageItem = 0;
  SkinUI::CControlUI* m_spaceLine = nullptr;
  SkinUI::CControlUI* m_background = nullptr;
  int m_simplified = 1;
  void (*m_exitProcess)(UINT code) = &EndProcess;
};

extern CMainWnd* g_mainWnd;
