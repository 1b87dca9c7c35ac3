#include "setup/Startup.h"

#include <objbase.h>
#include <shlwapi.h>

#include <cstring>
#include <memory>

#include "core/PlainPaths.h"
#include "core/SystemHelpers.h"
#include "core/WriteLogFile.h"
#include "setup/ClientContract.h"
#include "setup/ProductShutdown.h"
#include "setup/MessageBoxEx.h"
#include "setup/StartupTiming.h"
#include "setup/UpdateRecovery.h"
#include "setup/WizardTexts.h"
#include "ui/core/WindowManagerUI.h"

#define LOG_SOURCE L".\\Startup.cpp"

std::wstring g_workDir;

namespace {

// Tall and wide enough for the help text at the box's font.
constexpr int kHelpBoxWidth = 560;
constexpr int kHelpBoxHeight = 500;

}  // namespace

CInstanceGuard::CInstanceGuard(const char* name) {
  // A null DACL lets every session and account see (and so detect) the semaphore.
  SECURITY_DESCRIPTOR descriptor;
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &descriptor, TRUE};
  SECURITY_ATTRIBUTES* useAttributes = nullptr;
  if (::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
      ::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE))
    useAttributes = &attributes;
  m_semaphore = ::CreateSemaphoreA(useAttributes, 1, 1, name);
  m_lastError = ::GetLastError();
}

CInstanceGuard::~CInstanceGuard() { Close(); }

void CInstanceGuard::Close() {
  if (m_semaphore) ::CloseHandle(m_semaphore);
  m_semaphore = nullptr;
}

std::wstring ChooseWorkDir(const std::wstring& tempPath, const std::wstring& programFolder, CPrivateFolder& held) {
  if (tempPath.empty()) return programFolder;
  std::wstring folder = tempPath;
  if (folder.back() != L'\\') folder += L'\\';
  folder += kWorkDirName;
  // The temporary folder is the user's: whatever another program of theirs left at this name (a link,
  // a folder they can change) is replaced by a folder only the administrators can change, held open
  // so that it cannot be renamed or replaced while the setup runs.
  if (held.Open(folder)) return folder + L'\\';
  return programFolder;
}

void InitWorkDirAndLog(const wchar_t* logFileName) {
  // Held until the program ends.
  static CPrivateFolder workFolder;
  wchar_t tempPath[260] = {};
  DWORD length = ::GetTempPathW(260, tempPath);
  std::wstring temp = (length == 0 || length >= 260) ? std::wstring() : std::wstring(tempPath, length);
  g_workDir = ChooseWorkDir(temp, GetModuleDirectory(nullptr), workFolder);
  g_logFile.SetLogFile(g_workDir + logFileName, kLogSizeLimitKB);
  if (!workFolder.Note().empty()) WRITE_LOG(L"working folder: %s", workFolder.Note().c_str());
  if (workFolder.IsOpen() && !workFolder.RightsHold())
    WRITE_LOG(L"working folder: the volume of %s keeps no access rights; other users may change it",
              workFolder.Path().c_str());
}

void StopProtectionService() {
  RunHiddenCommand(ClientContract::kServiceStopCommand);
  RunHiddenCommand(ClientContract::kServiceDeleteCommand);
}

bool RaiseRunningWizard() {
  HWND window = ::FindWindowW(kWizardWindowClass, kWizardWindowTitle);
  if (!window) return false;
  ::ShowWindow(window, SW_RESTORE);
  // Topmost and back lifts the window above all others without leaving it topmost.
  ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return true;
}

namespace {

// Copies the skin archive out of the resources and hands it to the UI framework. The copy lives
// until the process ends, because the framework reads skin files from it on demand.
bool RegisterSkinFromResource() {
  HMODULE module = SkinUI::CWindowManagerUI::ResourceModule();
  HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(kSkinResourceId), kSkinResourceType);
  if (!resource) return false;
  HGLOBAL loaded = ::LoadResource(module, resource);
  if (!loaded) return false;
  DWORD size = ::SizeofResource(module, resource);
  const void* bytes = ::LockResource(loaded);
  if (size == 0 || !bytes) return false;
  auto* block = new unsigned char[size];
  memcpy(block, bytes, size);
  return SkinUI::CWindowManagerUI::RegisterSkinArchive(block, size, kSkinArchivePassword);
}

}  // namespace

int RunSetup(HINSTANCE instance, WizardRunner runWizard) {
  return RunSetup(instance, TSetupOptions(), [runWizard](HINSTANCE module, const TSetupOptions&) {
    if (runWizard) runWizard(module);
    return 0;
  });
}

void ShowCommandLineHelp(bool simplified) {
  ShowMessageBoxEx(nullptr, WizardTexts::kCommandLineHelp.Pick(simplified), 1, WizardTexts::kOkButton.Pick(simplified),
                   WizardTexts::kCancelButton.Pick(simplified), kHelpBoxWidth, kHelpBoxHeight);
}

int RunSetup(HINSTANCE instance, const TSetupOptions& options, const SetupRunner& run) {
  InitWorkDirAndLog(kLogFileName);
  if (!options.logCopy.empty()) g_logFile.SetCopyFile(options.logCopy);
  const bool unattended = options.IsUnattended();
  const bool silent = options.mode == ESetupMode::Silent;
  // Whatever fails before the install starts: the interactive wizard keeps its exit code 0.
  auto endEarly = [unattended](int code, const wchar_t* cause) {
    if (!unattended) return 0;
    WRITE_LOG(L"unattended install: exit code %d, %s: %s", code, ExitCodeMeaning(code), cause);
    return code;
  };
  if (!options.IsValid() && silent) return endEarly(kExitBadCommandLine, options.error.c_str());
  CComInitializer com(COINIT_APARTMENTTHREADED);
  if (!com.Succeeded()) return endEarly(kExitSetupBroken, L"COM could not be initialised");
  SkinUI::CWindowManagerUI::SetModuleInstance(instance);
  // The help box comes before anything touches the product: asking how to use the setup must not
  // end a running client.
  if (!options.IsValid() || options.help) {
    if (!options.IsValid()) WRITE_LOG(L"command line refused: %s", options.error.c_str());
    const bool simplified = options.language == ESetupLanguage::System ? !WizardTexts::UserPrefersTraditional()
                                                                          : options.language == ESetupLanguage::Simplified;
    if (RegisterSkinFromResource()) ShowCommandLineHelp(simplified);
    return options.IsValid() ? 0 : endEarly(kExitBadCommandLine, options.error.c_str());
  }
  // A second unattended setup leaves at once, before it asks the product to end or shows anything.
  CInstanceGuard guard(kInstanceSemaphoreName);
  if (unattended && guard.IsAlreadyRunning()) {
    if (!silent) RaiseRunningWizard();
    return endEarly(kExitAlreadyRunning, L"the single-instance semaphore is held");
  }
  // The service and the product's processes are asked to end on a thread of their own, started once
  // the first page is drawn: the window need not wait for the system programs to start, and the
  // install waits for them before it unpacks.
  CProductShutdownRequests shutdown;
  MarkStartup(EStartupPoint::kShutdownRequested);
  // The silent install shows nothing, so it needs no skin.
  if (!silent && !RegisterSkinFromResource()) return endEarly(kExitSetupBroken, L"the skin archive is missing");

  if (!unattended && guard.IsAlreadyRunning() && RaiseRunningWizard()) return 0;
  // Before anything else touches an install folder: an update ended half-way is undone (or, if it
  // had been committed, finished), so that the client is whole again whatever this run does. Never
  // while another setup runs: its update would look interrupted.
  if (!guard.IsAlreadyRunning()) RecoverInterruptedUpdates();

  int code = kExitInstalled;
  if (run) {
    try {
      code = run(instance, options);
    } catch (...) {
      // The wizard's failure must not change how the interactive setup ends: clean up and exit 0.
      code = endEarly(kExitSetupBroken, L"the setup failed unexpectedly");
    }
  }
  return unattended ? code : 0;
}
