#include "setup/InstallLocation.h"

#include <cwctype>

#include "core/PrivateFolder.h"
#include "core/WriteLogFile.h"

#define LOG_SOURCE L".\\InstallLocation.cpp"

namespace {

// What a level the setup may lock is held with, beside what any held folder has.
constexpr DWORD kLockAccess = WRITE_DAC | WRITE_OWNER;

}  // namespace

bool SplitLocalPath(const std::wstring& path, std::wstring& root, std::vector<std::wstring>& parts) {
  root.clear();
  parts.clear();
  if (path.size() < 3 || !std::iswalpha(path[0]) || path[1] != L':' || path[2] != L'\\') return false;
  root = path.substr(0, 3);
  for (size_t start = 3; start < path.size();) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    if (end == start) return false;
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

bool CInstallLocation::Prepare(const std::wstring& folder) {
  Release(false);
  std::wstring root;
  std::vector<std::wstring> parts;
  if (!SplitLocalPath(folder, root, parts) || parts.empty()) {
    WRITE_LOG(L"install: %s is no folder below a drive's root; nothing is unpacked there", folder.c_str());
    return false;
  }
  CHeldFolder volume;
  if (!volume.Open(root)) {
    WRITE_LOG(L"install: the drive %s cannot be opened (error %u)", root.c_str(), static_cast<unsigned>(::GetLastError()));
    return false;
  }
  m_levels.push_back(std::move(volume));
  for (size_t i = 0; i < parts.size(); ++i) {
    if (Descend(parts[i], i + 1 == parts.size())) continue;
    Release(true);
    return false;
  }
  return true;
}

bool CInstallLocation::Descend(const std::wstring& part, bool last) {
  const CHeldFolder& parent = m_levels.back();
  const std::wstring path = parent.PathOf(part);
  CHeldFolder level;
  const EEntryKind kind = parent.KindOf(part);
  bool made = false;
  if (kind == EEntryKind::kMissing) {
    // Made with the protected rights from its first moment; set again below, where they are also
    // passed on and where a system that ignores them at creation takes them.
    CPrivateRights rights(EFolderReaders::kUsers);
    made = rights.IsValid() && level.MakeBelow(parent, part, rights.Descriptor(), kLockAccess);
    if (!made) {
      WRITE_LOG(L"install: the folder %s cannot be made (error %u); nothing is unpacked", path.c_str(),
                static_cast<unsigned>(::GetLastError()));
      return false;
    }
    m_made.push_back(level.Path());
  } else if (!level.OpenBelow(parent, part, last ? kLockAccess : 0)) {
    const DWORD error = ::GetLastError();
    if (error == kErrorLinkOnTheWay || kind == EEntryKind::kLink)
      WRITE_LOG(L"install: %s is a junction or link, or lies under one; nothing is unpacked", path.c_str());
    else
      WRITE_LOG(L"install: %s cannot be opened as a folder (error %u); nothing is unpacked", path.c_str(),
                static_cast<unsigned>(error));
    return false;
  }
  // Whatever stood there before, the install folder (and every level made on the way) belongs to
  // the administrators: the logon task starts the client from it with the highest rights.
  if ((made || last) && !LockFolderForAdministrators(level.Handle())) {
    WRITE_LOG(L"install: the owner and rights of %s cannot be set (error %u); nothing is unpacked", path.c_str(),
              static_cast<unsigned>(::GetLastError()));
    return false;
  }
  m_levels.push_back(std::move(level));
  return true;
}

void CInstallLocation::Release(bool removeMade) {
  // Held levels cannot be removed: every hold goes first.
  m_levels.clear();
  if (removeMade) {
    // Deepest first, and only while empty: a folder something else wrote into meanwhile stays.
    for (auto made = m_made.rbegin(); made != m_made.rend(); ++made)
      if (!::RemoveDirectoryW(made->c_str())) break;
  }
  m_made.clear();
}

std::wstring FindSwappableLevel(const std::wstring& installFolder) {
  std::wstring root;
  std::vector<std::wstring> parts;
  if (!SplitLocalPath(installFolder, root, parts)) return installFolder;
  std::wstring level = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    CScopedFile folder = OpenFolderNoFollow(level, READ_CONTROL);
    if (!folder || LetsOthersSwap(folder.Get(), i == 0)) return level;
    if (i + 1 == parts.size()) break;
    level += (i == 0 ? L"" : L"\\") + parts[i];
  }
  return std::wstring();
}
