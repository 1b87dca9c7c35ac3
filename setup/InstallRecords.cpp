#include "setup/InstallRecords.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

#include "core/PlainPaths.h"
#include "core/ScopedHandle.h"
#include "core/SystemHelpers.h"
#include "setup/ClientContract.h"
#include "setup/InstallFolder.h"
#include "setup/MessageBoxEx.h"
#include "setup/ProductIdentity.h"
#include "setup/RegistryKey.h"

namespace {

constexpr DWORD kModulePathCapacity = 512;
constexpr size_t kFolderCapacity = 1023;

}  // namespace

bool WriteSetupRecord(const std::wstring& installFolder, const std::wstring& setupPath) {
  std::wstring file = installFolder + L"\\" + ClientContract::kSetupRecordFile;
  // The profile functions write by name and would write through a link: none may stand there.
  if (!ClearForPlainFile(file)) return false;
  return ::WritePrivateProfileStringW(ClientContract::kSetupRecordSection, ClientContract::kSetupRecordPackPath,
                                      setupPath.c_str(), file.c_str()) != FALSE;
}

std::wstring GetRunningProgramPath() {
  wchar_t path[kModulePathCapacity] = {};
  DWORD length = ::GetModuleFileNameW(nullptr, path, kModulePathCapacity - 1);
  // A cut path would name a different file; better none.
  if (length == 0 || length >= kModulePathCapacity - 1) return std::wstring();
  return std::wstring(path, length);
}

bool WriteClientConfigValue(const std::wstring& configPath, const wchar_t* key, const wchar_t* value) {
  if (!ClearForPlainFile(configPath)) return false;
  return ::WritePrivateProfileStringW(ClientContract::kClientConfigSection, key, value, configPath.c_str()) != FALSE;
}

bool WriteUninstallEntry(const std::wstring& folder, const std::wstring& desktopLinkPath, const std::wstring& version) {
  const DWORD sizeKb = InstalledSizeKb(folder);
  SYSTEMTIME today = {};
  ::GetLocalTime(&today);
  CRegistryKey key;
  if (key.Create(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                 nullptr) != ERROR_SUCCESS)
    return false;
  // Windows runs the value as a command line: unquoted, "C:\Program Files (x86)\tovik\..." would
  // first be tried as "C:\Program.exe".
  std::wstring uninstaller = L"\"" + folder + L"\\" + ClientContract::kUninstallerExe + L"\"";
  std::wstring client = folder + L"\\" + ClientContract::kClientExe;
  // Every value is tried, whatever became of the one before.
  bool written = key.WriteString(kUninstallDisplayName, kProductDisplayName) == ERROR_SUCCESS;
  written = key.WriteString(ClientContract::kUninstallString, uninstaller.c_str()) == ERROR_SUCCESS && written;
  written = key.WriteString(ClientContract::kDisplayIcon, client.c_str()) == ERROR_SUCCESS && written;
  written = key.WriteString(kUninstallDisplayShortcut, desktopLinkPath.c_str()) == ERROR_SUCCESS && written;
  // Deployment tools decide by this value whether a machine needs the install: it is the client's
  // version, never the setup's own (one setup installs whatever the API offers that day).
  written = key.WriteString(kUninstallDisplayVersion, version.c_str()) == ERROR_SUCCESS && written;
  written = key.WriteString(L"Publisher", ProductIdentity::kCompanyName) == ERROR_SUCCESS && written;
  written = key.WriteString(L"InstallLocation", folder.c_str()) == ERROR_SUCCESS && written;
  written = key.WriteString(L"InstallDate", InstallDateText(today).c_str()) == ERROR_SUCCESS && written;
  written = key.WriteString(L"URLInfoAbout", ProductWebSiteUrl()) == ERROR_SUCCESS && written;
  written = key.WriteDword(L"EstimatedSize", sizeKb) == ERROR_SUCCESS && written;
  // The uninstaller is the client's only maintenance action: without these, Apps & Features offers
  // "Modify" and "Repair", which would run the uninstaller too.
  written = key.WriteDword(L"NoModify", 1) == ERROR_SUCCESS && written;
  written = key.WriteDword(L"NoRepair", 1) == ERROR_SUCCESS && written;
  return written;
}

DWORD InstalledSizeKb(const std::wstring& folder) {
  ULONGLONG bytes = 0;
  std::vector<std::wstring> pending{folder};
  while (!pending.empty()) {
    const std::wstring current = std::move(pending.back());
    pending.pop_back();
    WIN32_FIND_DATAW found;
    CScopedFind find(::FindFirstFileExW((current + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                        nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) continue;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      // A link inside may lead anywhere, up to a drive's root or back to the folder itself.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        pending.push_back(current + L"\\" + name);
      else
        bytes += (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    } while (::FindNextFileW(find.Get(), &found));
  }
  const ULONGLONG kb = (bytes + 1023) / 1024;
  return kb > MAXDWORD ? MAXDWORD : static_cast<DWORD>(kb);
}

std::wstring InstallDateText(const SYSTEMTIME& date) {
  wchar_t text[16] = {};
  _snwprintf(text, 15, L"%04u%02u%02u", date.wYear, date.wMonth, date.wDay);
  return text;
}

std::wstring UninstallerFolder(const std::wstring& uninstallString) {
  std::wstring path = uninstallString;
  const size_t first = path.find_first_not_of(L" \t");
  path.erase(0, first == std::wstring::npos ? path.size() : first);
  if (!path.empty() && path[0] == L'"') {
    // A quoted program path may be followed by arguments; only the quoted part names the file.
    const size_t close = path.find(L'"', 1);
    path = path.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
  }
  const size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos) return std::wstring();
  std::wstring folder = path.substr(0, std::min(slash, kFolderCapacity));
  // An uninstaller in a drive's root: "E:" alone would mean the drive's current folder.
  if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
  return folder;
}

std::wstring DefaultInstallFolder() {
  // The system's own folder for 32-bit programs, owned by its installer service: "Program Files" on a
  // 32-bit Windows, which has no "(x86)" folder that any user could then make.
  PWSTR programs = nullptr;
  if (FAILED(::SHGetKnownFolderPath(FOLDERID_ProgramFilesX86, KF_FLAG_DONT_VERIFY, nullptr, &programs)) || !programs) {
    if (programs) ::CoTaskMemFree(programs);
    return std::wstring();
  }
  std::wstring folder = programs;
  ::CoTaskMemFree(programs);
  if (folder.empty()) return std::wstring();
  if (folder.back() != L'\\') folder += L'\\';
  return folder + kInstallSubfolder;
}

std::wstring ReadEarlierInstallFolder() {
  std::wstring uninstaller;
  if (!ReadRegistryValue(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey, ClientContract::kUninstallString, REG_SZ,
                         uninstaller))
    return std::wstring();
  return UninstallerFolder(uninstaller);
}

bool ApplyAutostart(bool enabled, const std::wstring& clientPath, const std::wstring& configPath, bool highestRights,
                    TProgramRun* schedulerRun) {
  // "1" only for a task the scheduler said it made. Deleting is done once the scheduler has run,
  // whatever it answered: it answers the same for a task that was never there.
  if (enabled) {
    return CreateLogonTask(ClientContract::kLogonTaskName, clientPath, highestRights, schedulerRun) &&
           WriteClientConfigValue(configPath, ClientContract::kClientConfigPowerUp, L"1");
  }
  return DeleteLogonTask(ClientContract::kLogonTaskName, schedulerRun) &&
         WriteClientConfigValue(configPath, ClientContract::kClientConfigPowerUp, L"0");
}
