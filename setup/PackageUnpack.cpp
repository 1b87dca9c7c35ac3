#include "setup/PackageUnpack.h"

#include <windows.h>

#include "archive/ZipExtractor.h"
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

bool IsRegularFileAt(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring NewItemsFolder(const std::wstring& staging) { return staging + L"\\new"; }
std::wstring ReplacedFilesFolder(const std::wstring& staging) { return staging + L"\\old"; }

}  // namespace

CPackageUnpack::CPackageUnpack(const std::wstring& installFolder)
    : m_installFolder(WithoutTrailingSeparators(installFolder)) {}

CPackageUnpack::~CPackageUnpack() {
  // Also the replaced files of a committed update: the new ones are in place. The journal goes last,
  // so that a setup ended during the removal leaves it for the next start to finish.
  m_stagingFolder.Close();
  if (m_stagingMade && !m_keepStaging && m_location.IsHeld())
    RemoveStagingFolder(m_location.Folder(), kStagingFolderName);
  m_location.Release(!m_committed);
}

bool CPackageUnpack::PrepareStaging() {
  // Locked before anything is unpacked, so that all the setup makes in it inherits the same rights.
  if (!m_location.Prepare(m_installFolder)) return false;
  const CHeldFolder& install = m_location.Folder();
  m_staging = install.PathOf(kStagingFolderName);
  if (!ClearLeftoverStaging() ||
      !m_stagingFolder.MakeBelow(install, kStagingFolderName, nullptr, FILE_WRITE_ATTRIBUTES)) {
    WRITE_LOG(L"install: cannot make the staging folder %s (error %u)", m_staging.c_str(),
              static_cast<unsigned>(::GetLastError()));
    return false;
  }
  m_stagingMade = true;
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN;
  ::SetFileInformationByHandle(m_stagingFolder.Handle(), FileBasicInfo, &basic, sizeof(basic));
  return true;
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
  const CHeldFolder& install = m_location.Folder();
  // An update ended half-way is finished first, as start-up would have; one that still cannot be
  // leaves its staging folder, and this install does not begin.
  if (RecoverInterruptedUpdate(install) == ERecovery::kLeft) return false;
  if (install.KindOf(kStagingFolderName) == EEntryKind::kMissing) return true;
  if (install.KindOf(std::wstring(kStagingFolderName) + L"\\old") == EEntryKind::kMissing)
    return RemoveStagingFolder(install, kStagingFolderName);
  const std::wstring kept = std::wstring(kStagingFolderName) + L"-" + std::to_wstring(::GetTickCount());
  if (!install.Rename(kStagingFolderName, kept)) return false;
  WRITE_LOG(L"install: files an earlier install moved aside are kept in %s", install.PathOf(kept).c_str());
  return true;
}

bool CPackageUnpack::Commit(const std::function<bool()>& stop) {
  if (!m_ready) return false;
  if (m_committed) return true;
  TStagedMoveOptions options;
  options.journalFolder = m_staging;
  options.stop = stop;
  TStagedMove result = MoveStagedTree(NewItemsFolder(m_staging), m_location.Folder().Path(),
                                      ReplacedFilesFolder(m_staging), options);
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
