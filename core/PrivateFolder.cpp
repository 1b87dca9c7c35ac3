#include "core/PrivateFolder.h"

#include <aclapi.h>
#include <sddl.h>

#include "core/SystemHelpers.h"

namespace {

// What a held working folder is opened with: enough to list and read its rights, nothing that lets
// this handle change it.
constexpr DWORD kHeldAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | READ_CONTROL | SYNCHRONIZE;
// Rights that let their holder change an entry or what a folder holds.
constexpr DWORD kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
// Rights that let their holder rename, delete or re-permission a folder, or rename or delete what it
// holds.
constexpr DWORD kSwapRights = DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
// The installer service, which owns the system's program folders.
constexpr wchar_t kTrustedInstallerSid[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
// Read and execute (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE).
constexpr wchar_t kReadExecute[] = L"0x1200a9";

std::wstring CurrentUserSid() {
  CScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return std::wstring();
  BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
  DWORD size = 0;
  if (!::GetTokenInformation(token.Get(), TokenUser, buffer, sizeof(buffer), &size)) return std::wstring();
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) return std::wstring();
  CScopedLocal owned(text);
  return text;
}

std::wstring RightsText(EFolderReaders readers) {
  const std::wstring reader = readers == EFolderReaders::kUsers ? std::wstring(L"BU") : CurrentUserSid();
  if (reader.empty()) return std::wstring();
  return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;" + std::wstring(kReadExecute) + L";;;" + reader + L")";
}

bool IsOneOf(PSID sid, std::initializer_list<WELL_KNOWN_SID_TYPE> kinds) {
  for (WELL_KNOWN_SID_TYPE kind : kinds) {
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(known);
    if (::CreateWellKnownSid(kind, nullptr, known, &size) && ::EqualSid(sid, known)) return true;
  }
  return false;
}

// The rights a folder this setup makes here actually gets on this volume, which may keep them as set,
// keep only an approximation of them, or keep none. Learnt from a folder made beside `path` for a
// moment. `rights` is empty when no folder could be made there.
bool ProbeVolume(const std::wstring& path, const CPrivateRights& made, std::wstring& rights) {
  rights.clear();
  const std::wstring probe = path + L".probe-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                             std::to_wstring(::GetTickCount());
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), made.Descriptor(), FALSE};
  if (!::CreateDirectoryW(probe.c_str(), &attributes)) return false;
  bool keepsOthersOut = false;
  {
    CScopedFile folder = OpenFolderNoFollow(probe, READ_CONTROL);
    if (folder && IsPlainFolder(folder.Get())) {
      rights = ReadRights(folder.Get());
      keepsOthersOut = KeepsOthersOut(folder.Get());
    }
  }
  ::RemoveDirectoryW(probe.c_str());
  return keepsOthersOut;
}

// Renames whatever stands at `path` (a link is renamed as the link) and removes it there as far as
// that goes without following a link. Says what happened in `note`.
bool MoveAside(const std::wstring& path, std::wstring& note) {
  const std::wstring aside = path + L".old-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                             std::to_wstring(::GetTickCount());
  if (!::MoveFileExW(path.c_str(), aside.c_str(), 0)) {
    note = path + L" had other rights or was no plain folder, and cannot be moved aside (error " +
           std::to_wstring(::GetLastError()) + L")";
    return false;
  }
  note = path + L" had other rights or was no plain folder: moved aside and made anew";
  if (!RemoveDirectoryTree(aside) && !::DeleteFileW(aside.c_str()))
    note += L"; " + aside + L" could not be removed (error " + std::to_wstring(::GetLastError()) + L")";
  return true;
}

}  // namespace

CPrivateRights::CPrivateRights(EFolderReaders readers) {
  const std::wstring text = RightsText(readers);
  if (text.empty() || !::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                              &m_descriptor, nullptr))
    m_descriptor = nullptr;
}

CPrivateRights::~CPrivateRights() {
  if (m_descriptor) ::LocalFree(m_descriptor);
}

PACL CPrivateRights::Dacl() const {
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!m_descriptor || !::GetSecurityDescriptorDacl(m_descriptor, &present, &dacl, &defaulted) || !present)
    return nullptr;
  return dacl;
}

CScopedFile OpenFolderNoFollow(const std::wstring& path, DWORD access) {
  return CScopedFile(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool IsPlainFolder(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!::GetFileInformationByHandle(entry, &info)) return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::wstring ReadRights(HANDLE entry) {
  constexpr SECURITY_INFORMATION kWhat = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(entry, SE_FILE_OBJECT, kWhat, nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return std::wstring();
  CScopedLocal ownedDescriptor(descriptor);
  wchar_t* text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, kWhat, &text, nullptr))
    return std::wstring();
  CScopedLocal ownedText(text);
  return text;
}

bool KeepsOthersOut(HANDLE entry) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(entry, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS)
    return false;
  CScopedLocal owned(descriptor);
  if (!dacl) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header))) return false;
    if (header->AceFlags & INHERITED_ACE) return false;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    if ((allowed->Mask & kChangeRights) &&
        IsOneOf(&allowed->SidStart, {WinWorldSid, WinBuiltinUsersSid, WinAuthenticatedUserSid, WinInteractiveSid}))
      return false;
  }
  return true;
}

bool LockFolder(HANDLE folder, EFolderReaders readers) {
  CPrivateRights rights(readers);
  if (!rights.IsValid()) return false;
  // SetSecurityInfo also passes the rights on to what the folder already holds (an earlier install's
  // files); the folder's own descriptor is then set directly too, which is the one way some systems
  // (Wine) take it at all, and changes nothing where the first call took.
  const DWORD result = ::SetSecurityInfo(folder, SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, rights.Dacl(), nullptr);
  if (result != ERROR_SUCCESS) {
    ::SetLastError(result);
    return false;
  }
  return ::SetKernelObjectSecurity(folder, DACL_SECURITY_INFORMATION, rights.Descriptor()) != FALSE;
}

bool SystemKeepsOwners() {
  static const bool keeps = [] {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) return true;
    const std::wstring probe = std::wstring(temp, length) + L"tovik-owner-probe-" +
                               std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount());
    const std::wstring user = CurrentUserSid();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (user.empty() || !::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                            (L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + user + L")").c_str(), SDDL_REVISION_1,
                            &descriptor, nullptr))
      return true;
    CScopedLocal ownedDescriptor(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    // Where it cannot even be made (a program that is not elevated), the strict view holds.
    if (!::CreateDirectoryW(probe.c_str(), &attributes)) return true;
    bool kept = true;
    {
      CScopedFile folder = OpenFolderNoFollow(probe, READ_CONTROL);
      PSID owner = nullptr;
      PSECURITY_DESCRIPTOR read = nullptr;
      if (folder && IsPlainFolder(folder.Get()) &&
          ::GetSecurityInfo(folder.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                            nullptr, &read) == ERROR_SUCCESS) {
        CScopedLocal ownedRead(read);
        kept = owner && IsOneOf(owner, {WinBuiltinAdministratorsSid});
      }
    }
    ::RemoveDirectoryW(probe.c_str());
    return kept;
  }();
  return keeps;
}

bool IsAdministratorSid(PSID sid) {
  if (!sid || !::IsValidSid(sid)) return false;
  if (IsOneOf(sid, {WinLocalSystemSid, WinBuiltinAdministratorsSid})) return true;
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return false;
  CScopedLocal ownedText(text);
  if (_wcsicmp(text, kTrustedInstallerSid) == 0) return true;
  return !SystemKeepsOwners() && _wcsicmp(text, CurrentUserSid().c_str()) == 0;
}

namespace {

// The owner and access list of an open entry, read once.
class CEntryRights {
 public:
  explicit CEntryRights(HANDLE entry) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    m_read = ::GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &m_owner,
                               nullptr, &m_dacl, nullptr, &descriptor) == ERROR_SUCCESS;
    m_descriptor.Reset(descriptor);
  }
  // Read, owned by the administrators, and with an access list (none lets everybody do anything).
  bool OwnedByAdministrators() const { return m_read && IsAdministratorSid(m_owner) && m_dacl; }

  // True when an entry gives a SID that is no administrator's any of `rights`, or holds what
  // `refused` names: entries inherited from the parent (kInherited), or (with kOwnOnly) entries
  // only passed on to what the folder holds are not counted.
  enum EAceFilter { kAll = 0, kInherited = 1, kOwnOnly = 2 };
  bool GivesOthers(DWORD rights, int filter) const {
    for (DWORD i = 0; i < m_dacl->AceCount; ++i) {
      ACE_HEADER* header = nullptr;
      if (!::GetAce(m_dacl, i, reinterpret_cast<void**>(&header))) return true;
      if ((filter & kInherited) && (header->AceFlags & INHERITED_ACE)) return true;
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      if ((filter & kOwnOnly) && (header->AceFlags & INHERIT_ONLY_ACE)) continue;
      auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
      if ((allowed->Mask & rights) && !IsAdministratorSid(&allowed->SidStart)) return true;
    }
    return false;
  }

 private:
  bool m_read = false;
  PSID m_owner = nullptr;
  PACL m_dacl = nullptr;
  CScopedLocal m_descriptor;
};

}  // namespace

bool IsOwnedByAdministrators(HANDLE entry) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
    return false;
  CScopedLocal owned(descriptor);
  return IsAdministratorSid(owner);
}

bool KeptForAdministrators(HANDLE entry, bool inheritedAllowed) {
  const CEntryRights rights(entry);
  return rights.OwnedByAdministrators() &&
         !rights.GivesOthers(kChangeRights, inheritedAllowed ? CEntryRights::kAll : CEntryRights::kInherited);
}

bool LetsOthersSwap(HANDLE folder, bool volumeRoot) {
  const CEntryRights rights(folder);
  // An entry only passed on to what the folder holds does not apply to the folder itself.
  return !rights.OwnedByAdministrators() ||
         rights.GivesOthers(volumeRoot ? (kSwapRights & ~DELETE) : kSwapRights, CEntryRights::kOwnOnly);
}

bool LockFolderForAdministrators(HANDLE folder) {
  CPrivateRights rights(EFolderReaders::kUsers);
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(administrators);
  if (!rights.IsValid() || !::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size))
    return false;
  constexpr SECURITY_INFORMATION kWhat =
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
  // As in LockFolder: passed on to what the folder holds, then set on the folder itself directly.
  const DWORD result = ::SetSecurityInfo(folder, SE_FILE_OBJECT, kWhat, administrators, nullptr, rights.Dacl(), nullptr);
  if (result != ERROR_SUCCESS) {
    ::SetLastError(result);
    return false;
  }
  SECURITY_DESCRIPTOR whole;
  if (!::InitializeSecurityDescriptor(&whole, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorOwner(&whole, administrators, FALSE) ||
      !::SetSecurityDescriptorDacl(&whole, TRUE, rights.Dacl(), FALSE) ||
      !::SetSecurityDescriptorControl(&whole, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return false;
  return ::SetKernelObjectSecurity(folder, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &whole) != FALSE;
}

bool CPrivateFolder::Open(const std::wstring& path) {
  Close();
  m_path = path;
  CPrivateRights rights(EFolderReaders::kCurrentUser);
  if (!rights.IsValid()) {
    m_note = L"no access list for " + path + L" (error " + std::to_wstring(::GetLastError()) + L")";
    return false;
  }
  std::wstring expected;
  m_rightsHold = ProbeVolume(path, rights, expected);
  CScopedFile existing = OpenFolderNoFollow(path, kHeldAccess);
  if (existing && IsPlainFolder(existing.Get()) && !expected.empty() && ReadRights(existing.Get()) == expected) {
    m_folder = std::move(existing);
    return true;
  }
  existing.Reset();
  if (PathExists(path) && !MoveAside(path, m_note)) return false;
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), rights.Descriptor(), FALSE};
  // Fails when something came back at the name meanwhile: that is never taken.
  CScopedFile made;
  if (::CreateDirectoryW(path.c_str(), &attributes)) made = OpenFolderNoFollow(path, kHeldAccess);
  if (!made || !IsPlainFolder(made.Get())) {
    m_note = path + L" cannot be made (error " + std::to_wstring(::GetLastError()) + L")";
    return false;
  }
  m_folder = std::move(made);
  m_madeNew = true;
  return true;
}

void CPrivateFolder::Close() {
  m_folder.Reset();
  m_note.clear();
  m_madeNew = false;
  m_rightsHold = false;
}
