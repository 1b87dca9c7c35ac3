#include "setup/Startup.h"

#include <aclapi.h>
#include <objbase.h>
#include <sddl.h>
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
constexpr int kBoxWidth = 444;
constexpr int kBoxHeight = 266;

// Full access for SYSTEM and the administrators, nothing for anyone else; owned by the
// administrators, so that another elevated setup can tell it from one any user could have made.
constexpr wchar_t kGuardRights[] = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";
// The same for a program whose token may not name the administrators as owner (one not elevated).
constexpr wchar_t kGuardRightsDefaultOwner[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";
// The namespace of the private name: its boundary holds the administrators' group, which only a
// token that has it can create.
constexpr wchar_t kPrivateNamespace[] = L"TovikSetup";

bool IsAdministratorsOrSystem(PSID sid) {
  return ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid);
}

std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
  CScopedLocal owned(text);
  return text;
}

// Why an existing semaphore is no sign of another setup; empty when it is one.
std::wstring WhyNotTrusted(HANDLE semaphore) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = ::GetSecurityInfo(semaphore, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return L"its rights cannot be read (error " + std::to_wstring(error) + L")";
  CScopedLocal owned(descriptor);
  if (!owner) return L"it has no owner";
  if (!IsAdministratorsOrSystem(owner)) return L"its owner is " + SidText(owner) + L", not the administrators or SYSTEM";
  // An older setup's semaphore was open to everybody: any user could have opened it then and still
  // hold it, long after that setup ended.
  if (!dacl) return L"everybody may open it";
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header))) return L"its access list cannot be read";
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return L"its access list holds entries of other kinds";
    PSID sid = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart;
    if (!IsAdministratorsOrSystem(sid)) return L"it lets " + SidText(sid) + L" open it";
  }
  return std::wstring();
}

std::wstring Widened(const char* text) {
  std::wstring wide;
  for (const char* c = text; c && *c; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  return wide;
}

}  // namespace

CInstanceGuard::CInstanceGuard(const char* name) {
  const std::wstring publicName = Widened(name);
  const DWORD error = TakeName(publicName.c_str());
  std::wstring why;
  if (!m_semaphore)
    why = error == ERROR_ACCESS_DENIED ? L"it cannot be opened (access denied)"
                                       : L"it cannot be opened (error " + std::to_wstring(error) + L")";
  else if (error == ERROR_ALREADY_EXISTS)
    why = WhyNotTrusted(m_semaphore);
  if (why.empty()) {
    m_lastError = error;
    return;
  }
  Close();
  m_note = L"the semaphore " + publicName + L" is not taken as another setup's: " + why;
  TakePrivateName(publicName);
}

DWORD CInstanceGuard::TakeName(const wchar_t* name) {
  for (const wchar_t* rights : {kGuardRights, kGuardRightsDefaultOwner}) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(rights, SDDL_REVISION_1, &descriptor, nullptr))
      return ::GetLastError();
    CScopedLocal owned(descriptor);
    // Not inherited: a program the setup starts must not keep the mark after the setup has ended.
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    m_semaphore = ::CreateSemaphoreW(&attributes, 1, 1, name);
    const DWORD error = ::GetLastError();
    if (m_semaphore || error != ERROR_INVALID_OWNER) return error;
  }
  return ERROR_INVALID_OWNER;
}

void CInstanceGuard::TakePrivateName(const std::wstring& publicName) {
  // Only the administrators can make a namespace whose boundary is their group, so no other user can
  // have made a name in it first.
  HANDLE boundary = ::CreateBoundaryDescriptorW(kPrivateNamespace, 0);
  if (boundary) {
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof(administrators);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
        ::AddSIDToBoundaryDescriptor(&boundary, administrators) &&
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(kGuardRightsDefaultOwner, SDDL_REVISION_1, &descriptor,
                                                               nullptr)) {
      CScopedLocal owned(descriptor);
      SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
      // Another setup may have made it a moment ago; it may also close it again in between.
      for (int attempt = 0; attempt < 3 && !m_namespace; ++attempt) {
        m_namespace = ::CreatePrivateNamespaceW(&attributes, boundary, kPrivateNamespace);
        if (!m_namespace && ::GetLastError() == ERROR_ALREADY_EXISTS)
          m_namespace = ::OpenPrivateNamespaceW(boundary, kPrivateNamespace);
      }
    }
    ::DeleteBoundaryDescriptor(boundary);
  }
  if (m_namespace) {
    const size_t slash = publicName.rfind(L'\\');
    const std::wstring privateName =
        std::wstring(kPrivateNamespace) + L"\\" + (slash == std::wstring::npos ? publicName : publicName.substr(slash + 1));
    const DWORD error = TakeName(privateName.c_str());
    if (m_semaphore) {
      m_lastError = error;
      m_note += L"; this setup takes the private name " + privateName + L" instead";
      return;
    }
    ::ClosePrivateNamespace(m_namespace, 0);
    m_namespace = nullptr;
  }
  m_note += L"; this system offers no name only the administrators can make, so this setup goes on without one";
}

CInstanceGuard::~CInstanceGuard() { Close(); }

void CInstanceGuard::Close() {
  if (m_semaphore) ::CloseHandle(m_semaphore);
  m_semaphore = nullptr;
  if (m_namespace) ::ClosePrivateNamespace(m_namespace, 0);
  m_namespace = nullptr;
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

void MarkPassiveWizard(HWND window) { ::SetPropW(window, kPassiveWizardProperty, reinterpret_cast<HANDLE>(1)); }

bool RaiseRunningWizard() {
  HWND window = ::FindWindowW(kWizardWindowClass, kWizardWindowTitle);
  // A passive install's window stays the deployment's: the user would only be handed a progress page
  // that closes itself.
  if (!window || ::GetPropW(window, kPassiveWizardProperty)) return false;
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

void ShowAnotherSetupRunning(bool simplified) {
  ShowMessageBoxEx(nullptr, WizardTexts::kAnotherSetupRunning.Pick(simplified), 1,
                   WizardTexts::kOkButton.Pick(simplified), WizardTexts::kCancelButton.Pick(simplified), kBoxWidth,
                   kBoxHeight);
}

int RunSetup(HINSTANCE instance, const TSetupOptions& given, const SetupRunner& run) {
  InitWorkDirAndLog(kLogFileName);
  TSetupOptions options = given;
  // Written by an administrator wherever the command line says: refused like a bad switch unless the
  // file can be had without crossing a link.
  std::wstring why;
  if (!options.logCopy.empty() && !g_logFile.SetCopyFile(options.logCopy, &why) && options.IsValid())
    options.error = L"/LOG=" + options.logCopy + L" is refused: " + why;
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
  const bool simplified = options.language == ESetupLanguage::System ? !WizardTexts::UserPrefersTraditional()
                                                                        : options.language == ESetupLanguage::Simplified;
  // The help box comes before anything touches the product: asking how to use the setup must not
  // end a running client.
  if (!options.IsValid() || options.help) {
    if (!options.IsValid()) WRITE_LOG(L"command line refused: %s", options.error.c_str());
    if (RegisterSkinFromResource()) ShowCommandLineHelp(simplified);
    return options.IsValid() ? 0 : endEarly(kExitBadCommandLine, options.error.c_str());
  }
  // A second unattended setup leaves at once, before it asks the product to end or shows anything.
  CInstanceGuard guard(kInstanceSemaphoreName);
  if (!guard.Note().empty()) WRITE_LOG(L"single instance: %s", guard.Note().c_str());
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

  // Never a second wizard: a silent install has no window to hand over, and a passive one's is not
  // the user's to take, so the user is told instead of being left with a wizard that cannot install.
  if (!unattended && guard.IsAlreadyRunning()) {
    if (RaiseRunningWizard()) return 0;
    WRITE_LOG(L"another setup is running (silent, passive, or not yet showing its wizard): this one ends");
    ShowAnotherSetupRunning(simplified);
    return 0;
  }
  // Before anything else touches an install folder: an update ended half-way is undone (or, if it
  // had been committed, finished), so that the client is whole again whatever this run does. Never
  // while another setup may run: its update would look interrupted. A setup that could not take a
  // name others would see cannot know.
  if (!guard.IsAlreadyRunning() && guard.IsShared()) RecoverInterruptedUpdates();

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
