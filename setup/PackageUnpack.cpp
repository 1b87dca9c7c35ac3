#include "setup/PackageUnpack.h"

#include <windows.h>

#include "archive/ZipExtractor.h"
#include "core/PrivateFolder.h"
#include "core/SystemHelpers.h"
#include "core/WriteLogFile.h"
#include "setup/ClientContract.h"
#include "setup/StagedTreeMove.h"
#include "setup/UpdateRecovery.h"

#define LOG_SOURCE L".\\PackageUnpack.cpp"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring WithoutTrailingSeparators(std::wstring folder) {
  while (folder.size() > 3 && IsSeparator(folder.back())) folder.pop_back();
  return folder;
}

// The folder and those of its parents that do not exist yet, deepest first.
std::vector<std::wstring> MissingLevels(std::wstring folder) {
  std::vector<std::wstring> missing;
  while (!folder.empty() && !PathExists(folder)) {
    missing.push_back(folder);
    size_t cut = folder.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut == 0) break;
    folder.resize(cut);
  }
  return missing;
}

bool IsRegularFileAt(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring NewItemsFolder(const std::wstring& staging) { return staging + L"\\new"; }
std::wstring ReplacedFilesFolder(const std::wstring& staging) { return staging + L"\\old"; }

}  // namespace

CPackageUnpack::CPackageUnpack(const std::wstring& installFolder)
    : m_installFolder(WithoutTrailingSeparators(installFolder)),
      m_staging(m_installFolder + L"\\" + kStagingFolderName) {}

CPackageUnpack::~CPackageUnpack() {
  // Also the replaced files of a committed update: the new ones are in place.
  if (m_stagingMade && !m_keepStaging && !RemoveDirectoryTree(m_staging))
    WRITE_LOG(L"install: staging folder %s could not be removed (error %u)", m_staging.c_str(),
              static_cast<unsigned>(::GetLastError()));
  if (!m_committed) RemoveFoldersMade();
}

void CPackageUnpack::RemoveFoldersMade() {
  // Deepest first, and only while empty: a folder something else wrote into meanwhile stays.
  for (const std::wstring& folder : m_foldersMade) {
    if (!::RemoveDirectoryW(folder.c_str())) break;
  }
  m_foldersMade.clear();
}

bool CPackageUnpack::PrepareStaging() {
  m_foldersMade = MissingLevels(m_installFolder);
  if (!CreateDirectoryTree(m_installFolder)) {
    WRITE_LOG(L"install: cannot make the install folder %s (error %u)", m_installFolder.c_str(),
              static_cast<unsigned>(::GetLastError()));
    return false;
  }
  LockInstallFolder();
  if (!ClearLeftoverStaging() || !::CreateDirectoryW(m_staging.c_str(), nullptr)) {
    WRITE_LOG(L"install: cannot make the staging folder %s (error %u)", m_staging.c_str(),
              static_cast<unsigned>(::GetLastError()));
    return false;
  }
  m_stagingMade = true;
  ::SetFileAttributesW(m_staging.c_str(), FILE_ATTRIBUTE_HIDDEN);
  return true;
}

// The logon task starts the client from here with the highest rights: only the administrators may
// change what the folder holds, whatever the folder inherited where the user chose it. Set before
// anything is unpacked, so that all the setup makes in it inherits the same rights. A folder whose
// rights cannot be set (a volume that keeps none) is still installed into.
void CPackageUnpack::LockInstallFolder() {
  CScopedFile folder = OpenFolderNoFollow(m_installFolder, READ_CONTROL | WRITE_DAC);
  if (!folder || !IsPlainFolder(folder.Get())) {
    WRITE_LOG(L"install: the install folder %s cannot be opened as a plain folder (error %u); its rights stay as they are",
              m_installFolder.c_str(), static_cast<unsigned>(::GetLastError()));
    return;
  }
  if (!LockFolder(folder.Get(), EFolderReaders::kUsers))
    WRITE_LOG(L"install: the rights of the install folder %s cannot be set (error %u)", m_installFolder.c_str(),
              static_cast<unsigned>(::GetLastError()));
}

bool CPackageUnpack::CheckStagedItems(const std::wstring& packageName) {
  const std::wstring items = NewItemsFolder(m_staging);
  for (const wchar_t* required : {ClientContract::kClientExe, ClientContract::kUninstallerExe}) {
    if (!IsRegularFileAt(items + L"\\" + required)) {
      WRITE_LOG(L"install: the package %s has no %s at its root", packageName.c_str(), required);
      return false;
    }
  }
  if (PathExists(items + L"\\" + kStagingFolderName)) {
    WRITE_LOG(L"install: the package %s holds an item named %s", packageName.c_str(), kStagingFolderName);
    return false;
  }
  m_ready = true;
  return true;
}

bool CPackageUnpack::Stage(const std::wstring& packagePath) {
  return PrepareStaging() && ZipExtractor::ExtractAll(packagePath, NewItemsFolder(m_staging), nullptr) &&
         CheckStagedItems(packagePath);
}

bool CPackageUnpack::Stage(HANDLE package, const std::wstring& packageName) {
  return PrepareStaging() && ZipExtractor::ExtractAll(package, packageName, NewItemsFolder(m_staging), nullptr) &&
         CheckStagedItems(packageName);
}

// A staging folder left by an earlier install that was interrupted, or could not clean up: its
// unpacked items are of no use any more, but files it had moved aside may be the only copy of what
// was installed before, so a folder that may hold such files is kept under another name.
bool CPackageUnpack::ClearLeftoverStaging() {
  if (!PathExists(m_staging)) return true;
  // An update ended half-way is finished first, as start-up would have; one that still cannot be
  // leaves its staging folder, and this install does not begin.
  const ERecovery recovery = RecoverInterruptedUpdate(m_installFolder);
  if (recovery == ERecovery::kLeft) return false;
  if (!PathExists(m_staging)) return true;
  if (!PathExists(ReplacedFilesFolder(m_staging))) return RemoveDirectoryTree(m_staging);
  std::wstring kept = m_staging + L"-" + std::to_wstring(::GetTickCount());
  if (!::MoveFileExW(m_staging.c_str(), kept.c_str(), 0)) return false;
  WRITE_LOG(L"install: files an earlier install moved aside are kept in %s", kept.c_str());
  return true;
}

bool CPackageUnpack::Commit(const std::function<bool()>& stop) {
  if (!m_ready) return false;
  if (m_committed) return true;
  TStagedMoveOptions options;
  options.journalFolder = m_staging;
  options.stop = stop;
  TStagedMove result = MoveStagedTree(NewItemsFolder(m_staging), m_installFolder, ReplacedFilesFolder(m_staging), options);
  m_committed = result == TStagedMove::Moved;
  if (result == TStagedMove::PartlyUndone) {
    m_keepStaging = true;
    WRITE_LOG(L"install: files that could not be put back are kept in %s", ReplacedFilesFolder(m_staging).c_str());
  }
  return m_committed;
}

bool UnpackPackage(const std::wstring& packagePath, const std::wstring& installFolder,
                   const std::function<bool()>& stop) {
  CPackageUnpack unpack(installFolder);
  return unpack.Stage(packagePath) && !(stop && stop()) && unpack.Commit(stop);
}

bool UnpackPackage(HANDLE package, const std::wstring& packageName, const std::wstring& installFolder,
                   const std::function<bool()>& stop) {
  CPackageUnpack unpack(installFolder);
  return unpack.Stage(package, packageName) && !(stop && stop()) && unpack.Commit(stop);
}
