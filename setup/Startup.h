// The program's entry sequence: working folder and log, COM, the product's service and processes,
// the skin archive, the single-instance guard, and the wizard window.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "core/PrivateFolder.h"
#include "setup/CommandLine.h"

// The working folder (log file and package cache); ends with a backslash once start-up has set it.
extern std::wstring g_workDir;

constexpr char kInstanceSemaphoreName[] = "Global\\_ONCE_RUN_TvGateway_install_";
constexpr wchar_t kWizardWindowClass[] = L"CMainWnd";
constexpr wchar_t kWizardWindowTitle[] = L"安装向导-岚鹊加速器";
constexpr wchar_t kLogFileName[] = L"TovikSetup.log";
constexpr wchar_t kWorkDirName[] = L"tovikSetup";
constexpr char kSkinArchivePassword[] = "Qm7rTe2K";
constexpr int kSkinResourceId = 102;
constexpr wchar_t kSkinResourceType[] = L"ZIPRES";
constexpr int kLogSizeLimitKB = 1024;

// Marks that a setup is running for as long as its named semaphore stays open. The semaphore is made
// so that only the administrators and SYSTEM may open it. One that already exists counts as another
// setup only when it is trusted: owned by the administrators or SYSTEM, and open to nobody else (so
// that no other user can have made it, nor hold it open after its setup ended). Any other, and one
// that cannot be opened at all, would let any user stop every install by making the name first: the
// guard then leaves it alone and takes a private name instead, in a namespace that only the
// administrators can make (where the system has none, the setup goes on unguarded).
class CInstanceGuard {
 public:
  explicit CInstanceGuard(const char* name);
  ~CInstanceGuard();
  CInstanceGuard(const CInstanceGuard&) = delete;
  CInstanceGuard& operator=(const CInstanceGuard&) = delete;

  // Another setup holds the (public or private) name.
  bool IsAlreadyRunning() const { return m_lastError == ERROR_ALREADY_EXISTS; }
  // False when the guard holds nothing that another setup starting now would find (the public name
  // was not trusted and the system has no private namespaces).
  bool IsShared() const { return m_semaphore != nullptr; }
  // One line on what was found at the public name when it was not trusted, and what the guard holds
  // instead; empty when the public name was used.
  const std::wstring& Note() const { return m_note; }
  // Closing twice is harmless.
  void Close();

 private:
  // The error of the call that made or opened the semaphore.
  DWORD TakeName(const wchar_t* name);
  void TakePrivateName(const std::wstring& name);

  DWORD m_lastError = 0;
  HANDLE m_semaphore = nullptr;
  HANDLE m_namespace = nullptr;
  std::wstring m_note;
};

// The working folder for a temporary path as GetTempPathW gave it (empty when it failed): the
// "tovikSetup" folder below it, opened into `held` as a private folder (one this setup made before
// and nobody changed since, or one made anew; see CPrivateFolder), otherwise the program's folder.
std::wstring ChooseWorkDir(const std::wstring& tempPath, const std::wstring& programFolder, CPrivateFolder& held);

// Sets g_workDir, holding the folder open until the program ends, and gives g_logFile its path and
// size limit.
void InitWorkDirAndLog(const wchar_t* logFileName);

// Stops and deletes the product's protection service without waiting for either command.
void StopProtectionService();

// The window property by which the passive wizard's window says that it is not one to hand over to
// the user who starts the setup a second time.
constexpr wchar_t kPassiveWizardProperty[] = L"TovikSetup.PassiveWizard";
void MarkPassiveWizard(HWND window);

// Brings a running interactive wizard's window forward (restoring a hidden one). False when there is
// none, or when the window found is a passive install's.
bool RaiseRunningWizard();

// The whole start-up sequence; runWizard runs the wizard window modally. Returns the exit code.
using WizardRunner = void (*)(HINSTANCE instance);
int RunSetup(HINSTANCE instance, WizardRunner runWizard);

// The same for the command line's options: a refused command line (a "/LOG=" file that cannot be
// held safely included) or "/?" shows the help box (a silent run only logs the refusal), and an
// unattended run keeps the exit code its runner returns (ESetupExitCode); a second silent or passive
// setup ends with kExitAlreadyRunning. An interactive setup started while another runs raises that
// one's wizard when it is an interactive one, and otherwise says in a box that another setup is
// running; either way it runs no wizard of its own. The interactive setup exits with 0 whatever
// happens.
using SetupRunner = std::function<int(HINSTANCE instance, const TSetupOptions& options)>;
int RunSetup(HINSTANCE instance, const TSetupOptions& options, const SetupRunner& run);

// The help box of "/?": the switches and the exit codes, in the given script.
void ShowCommandLineHelp(bool simplified);

// The box that tells the user another setup is running, in the given script.
void ShowAnotherSetupRunning(bool simplified);
