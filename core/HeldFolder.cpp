/*
 * Opens folders and their entries only through a held folder handle, so a link or a swapped name
 * on the way never redirects a read, create, rename or delete. CHeldFolder keeps one folder handle
 * and that folder's real final path; Open, OpenBelow and MakeBelow all end in Take, which adopts a
 * handle only when it is a plain folder at the expected path. Each entry operation checks the
 * relative path with IsPathBelow, walks one component at a time from a duplicate of the held
 * handle (WalkToParent), and opens the last component (OpenPart), comparing every step's final
 * path with the path it was named by. RemoveTree marks entries for deletion depth first through
 * RemoveOpenEntry, then confirms the entry is gone. Failures come back as false or an empty handle
 * with the reason in GetLastError, and kErrorLinkOnTheWay stands for a link met on the way.
 */
#include "core/HeldFolder.h"

#include <winternl.h>

#include <algorithm>

namespace {

// IsPathBelow rejects any relative path longer than this.
constexpr size_t kMaxRelativeLength = 1024;
// Buffer size for GetFinalPathNameByHandleW and GetLongPathNameW; a result that fills it is
// treated as a failure.
constexpr DWORD kFinalPathCapacity = 32768;

// What a walk opens each folder on the way with: enough to go through it and to look at it.
constexpr ACCESS_MASK kWalkAccess = FILE_TRAVERSE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// FILE_SHARE_DELETE is left out, so while a handle with this sharing is open, nobody else can open
// the entry to delete or rename it.
constexpr ULONG kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
// What removing an entry needs of it.
constexpr ACCESS_MASK kRemoveAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

// The layout of FILE_RENAME_INFORMATION. The rename goes to the native call itself: Wine's
// SetFileInformationByHandle drops the folder the new name is relative to.
struct TRenameInformation {
  BOOLEAN replaceIfExists;
  HANDLE rootDirectory;
  ULONG fileNameLength;
  // Variable-length name without a terminator; its size is given by fileNameLength, and Rename
  // allocates sizeof the struct plus the name's bytes.
  WCHAR fileName[1];
};
// The FILE_INFORMATION_CLASS value for a rename, passed to NtSetInformationFile by Rename.
constexpr int kFileRenameInformation = 10;

#ifndef STATUS_OBJECT_NAME_NOT_FOUND
// Defined here only when the headers lack it; OpenPart and RemoveOpenEntry compare native results
// against it.
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034L);
#endif
#ifndef STATUS_OBJECT_NAME_COLLISION
// OpenPart treats this result of a create as a race to retry.
constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035L);
#endif

// Native failures are turned into Win32 errors, so callers read GetLastError the same way after
// NtCreateFile as after CreateFileW.
void SetErrorFrom(NTSTATUS status) { ::SetLastError(RtlNtStatusToDosError(status)); }

// Empty parts are kept: "a\b" gives {"a","b"}, "a\\b" gives {"a","","b"}, and "" gives {""}. The
// loop runs while start <= size so that a final empty part is still added; IsPathBelow relies on
// those empty parts to reject doubled separators.
std::vector<std::wstring> SplitParts(const std::wstring& relative) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t end = std::min(relative.find(L'\\', start), relative.size());
    parts.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Adds a backslash only when needed: "C:\" and "x" give "C:\x", while "C:\w" and "x" give
// "C:\w\x".
std::wstring Joined(const std::wstring& folder, const std::wstring& name) {
  return folder.empty() || folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
}

// NtCreateFile of `name` relative to `parent`, never following a reparse point at the name.
NTSTATUS OpenRelative(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                      ULONG options, PSECURITY_DESCRIPTOR descriptor, HANDLE& opened) {
  // Callers see an invalid handle whenever the status fails.
  opened = INVALID_HANDLE_VALUE;
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  // UNICODE_STRING lengths are in bytes and count no terminator.
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  // With parent as the root directory, the name is resolved inside that handle's folder rather
  // than along any textual path, and the lookup ignores case as Windows names do.
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, descriptor);
  IO_STATUS_BLOCK io = {};
  HANDLE handle = nullptr;
  // SYNCHRONIZE is always added because FILE_SYNCHRONOUS_IO_NONALERT needs it;
  // FILE_OPEN_REPARSE_POINT opens a link as itself instead of its target.
  const NTSTATUS status = ::NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                         share, disposition,
                                         options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (NT_SUCCESS(status)) opened = handle;
  return status;
}

// INVALID_FILE_ATTRIBUTES on failure, with the call's own error left in GetLastError.
DWORD AttributesOf(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION info = {};
  return ::GetFileInformationByHandle(entry, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

bool IsLinkAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A plain folder really at `expected`: a Windows link shows in the attributes; a link that a system
// follows without showing it (Wine's Unix symbolic links) shows in where the folder really is.
bool IsPlainFolderAt(HANDLE entry, const std::wstring& expected) {
  const DWORD attributes = AttributesOf(entry);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // The link test comes before the folder test, so a link to a folder reports kErrorLinkOnTheWay
  // rather than passing.
  if (IsLinkAttributes(attributes) || !IsWhereNamed(entry, expected)) {
    ::SetLastError(kErrorLinkOnTheWay);
    return false;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::SetLastError(ERROR_DIRECTORY);
    return false;
  }
  return true;
}

}  // namespace

// Accepts only a path of plain components below the folder. "a\b" passes; "\a", "a\", "a\\b",
// "a\..\b", "C:x", "a/b" and any name with a control character fail, which also excludes drive
// letters and alternate streams.
bool IsPathBelow(const std::wstring& relative) {
  if (relative.empty() || relative.size() > kMaxRelativeLength || relative.front() == L'\\' || relative.back() == L'\\')
    return false;
  if (relative.find_first_of(L":/") != std::wstring::npos) return false;
  if (std::any_of(relative.begin(), relative.end(), [](wchar_t c) { return c < 0x20; })) return false;
  for (const std::wstring& part : SplitParts(relative))
    if (part.empty() || part == L"." || part == L"..") return false;
  return true;
}

// Gives the DOS path without the "\\?\" prefix, so it compares with ordinary paths: "\\?\C:\w"
// becomes "C:\w" and "\\?\UNC\srv\share" becomes "\\srv\share". Returns empty on failure or when
// the path is too long.
std::wstring FinalPathOf(HANDLE entry) {
  std::vector<wchar_t> buffer(kFinalPathCapacity, L'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(entry, buffer.data(), kFinalPathCapacity,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= kFinalPathCapacity) return std::wstring();
  std::wstring path(buffer.data(), length);
  static const std::wstring kUnc = L"\\\\?\\UNC\\", kLocal = L"\\\\?\\";
  // The UNC prefix is tested first, because the local prefix is also a prefix of it.
  if (path.compare(0, kUnc.size(), kUnc) == 0) return L"\\\\" + path.substr(kUnc.size());
  if (path.compare(0, kLocal.size(), kLocal) == 0) return path.substr(kLocal.size());
  return path;
}

// Ordinal and case-insensitive; an empty side never matches, so a failed FinalPathOf can never
// count as the expected place.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  if (a.empty() || b.empty()) return false;
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// True when the handle's real path equals the path it was named by, either directly or after
// expanding short names in that path with GetLongPathNameW.
bool IsWhereNamed(HANDLE entry, const std::wstring& path) {
  const std::wstring final = FinalPathOf(entry);
  if (SamePath(final, path)) return true;
  // A short (8.3) name on the way is no link: the entry is compared by its long name too.
  std::vector<wchar_t> longPath(kFinalPathCapacity, L'\0');
  const DWORD length = ::GetLongPathNameW(path.c_str(), longPath.data(), kFinalPathCapacity);
  return length > 0 && length < kFinalPathCapacity && SamePath(final, std::wstring(longPath.data(), length));
}

// The handle is checked before it is adopted, and m_path stores the real final path, so that later
// PathOf results start from where the folder really is.
bool CHeldFolder::Take(CScopedFile folder, const std::wstring& expectedPath) {
  if (!folder) return false;
  if (!IsPlainFolderAt(folder.Get(), expectedPath)) return false;
  m_path = FinalPathOf(folder.Get());
  m_folder = std::move(folder);
  return true;
}

bool CHeldFolder::Open(const std::wstring& path, DWORD extraAccess) {
  // Closing first means a failed open leaves nothing held, not the previous folder.
  Close();
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder; FILE_FLAG_OPEN_REPARSE_POINT opens
  // a link itself, so Take can reject it.
  CScopedFile folder(::CreateFileW(path.c_str(), kHeldAccess | extraAccess, kShareReadWrite, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) {
    // A missing folder is reported like a missing parent, matching the errors the relative opens
    // give.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) ::SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return Take(std::move(folder), path);
}

// The expected path comes from the parent's verified final path, so the new folder is checked
// against where the parent really is.
bool CHeldFolder::OpenBelow(const CHeldFolder& parent, const std::wstring& relative, DWORD extraAccess) {
  Close();
  if (!parent.IsOpen()) return false;
  CScopedFile folder = parent.OpenEntry(relative, kHeldAccess | extraAccess, kShareReadWrite, FILE_OPEN,
                                        FILE_DIRECTORY_FILE);
  return Take(std::move(folder), parent.PathOf(relative));
}

bool CHeldFolder::MakeBelow(const CHeldFolder& parent, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor,
                            DWORD extraAccess) {
  Close();
  if (!parent.IsOpen()) return false;
  // FILE_CREATE fails when the name exists, so only a newly made folder carrying the given
  // descriptor is ever held.
  CScopedFile folder = parent.OpenEntry(name, kHeldAccess | extraAccess, kShareReadWrite, FILE_CREATE,
                                        FILE_DIRECTORY_FILE, descriptor);
  return Take(std::move(folder), parent.PathOf(name));
}

void CHeldFolder::Close() {
  m_folder.Reset();
  m_path.clear();
}

std::wstring CHeldFolder::PathOf(const std::wstring& relative) const { return Joined(m_path, relative); }

CScopedFile CHeldFolder::OpenPart(HANDLE parent, const std::wstring& parentPath, const std::wstring& part,
                                  ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                                  PSECURITY_DESCRIPTOR descriptor, bool allowLink) const {
  // An existing name is opened, never created through: where a system follows links while it
  // creates (Wine), a link left dangling at the name would make the file wherever it points.
  HANDLE opened = INVALID_HANDLE_VALUE;
  NTSTATUS status = 0;
  // At most two rounds. For FILE_OPEN_IF: open; when the name is missing, create; when the create
  // collides, go round once more to open whatever appeared. FILE_OPEN and FILE_CREATE take a
  // single call.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const ULONG first = disposition == FILE_CREATE ? FILE_CREATE : FILE_OPEN;
    status = OpenRelative(parent, part, access, share, first, options, descriptor, opened);
    if (NT_SUCCESS(status) || disposition != FILE_OPEN_IF || status != STATUS_OBJECT_NAME_NOT_FOUND) break;
    status = OpenRelative(parent, part, access, share, FILE_CREATE, options, descriptor, opened);
    // Something came at the name between the two calls: open that instead, once.
    if (status != STATUS_OBJECT_NAME_COLLISION) break;
  }
  if (!NT_SUCCESS(status)) {
    SetErrorFrom(status);
    return CScopedFile();
  }
  CScopedFile entry(opened);
  const DWORD attributes = AttributesOf(entry.Get());
  if (attributes == INVALID_FILE_ATTRIBUTES) return CScopedFile();
  // With allowLink, the link itself comes back (KindOf, Rename and RemoveTree use this); otherwise
  // any link fails.
  if (IsLinkAttributes(attributes)) {
    if (allowLink) return entry;
    ::SetLastError(kErrorLinkOnTheWay);
    return CScopedFile();
  }
  // Catches links that show no reparse attribute: the entry must really be at parentPath\part.
  if (!IsWhereNamed(entry.Get(), Joined(parentPath, part))) {
    ::SetLastError(kErrorLinkOnTheWay);
    return CScopedFile();
  }
  return entry;
}

// Walks to the folder that holds the last component and returns its handle, its path in parentPath
// and the final name in last. For "a\b\c" it opens a, then b, and leaves "c" unopened.
CScopedFile CHeldFolder::WalkToParent(const std::wstring& relative, std::wstring& parentPath, std::wstring& last) const {
  if (!IsOpen() || !IsPathBelow(relative)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return CScopedFile();
  }
  std::vector<std::wstring> parts = SplitParts(relative);
  // parts always has at least one element here, because IsPathBelow rejected the empty path.
  last = parts.back();
  parts.pop_back();
  parentPath = m_path;
  // The held folder's own handle starts the walk; a duplicate, so the walk may close what it holds.
  HANDLE self = INVALID_HANDLE_VALUE;
  if (!::DuplicateHandle(::GetCurrentProcess(), m_folder.Get(), ::GetCurrentProcess(), &self, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return CScopedFile();
  CScopedFile current(self);
  // Each component is opened relative to the handle of the one before it, so a name changed on the
  // textual path after a step cannot redirect the walk.
  for (const std::wstring& part : parts) {
    CScopedFile next = OpenPart(current.Get(), parentPath, part, kWalkAccess, kShareReadWrite, FILE_OPEN,
                                FILE_DIRECTORY_FILE, nullptr, false);
    if (!next) return CScopedFile();
    current = std::move(next);
    parentPath = Joined(parentPath, part);
  }
  return current;
}

CScopedFile CHeldFolder::OpenEntry(const std::wstring& relative, ACCESS_MASK access, ULONG share, ULONG disposition,
                                   ULONG options, PSECURITY_DESCRIPTOR descriptor, bool allowLink) const {
  // OpenPart handles only these three dispositions; any other, such as an overwrite, is refused.
  if (disposition != FILE_OPEN && disposition != FILE_CREATE && disposition != FILE_OPEN_IF) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return CScopedFile();
  }
  std::wstring parentPath, last;
  CScopedFile parent = WalkToParent(relative, parentPath, last);
  if (!parent) return CScopedFile();
  return OpenPart(parent.Get(), parentPath, last, access, share, disposition, options, descriptor, allowLink);
}

EEntryKind CHeldFolder::KindOf(const std::wstring& relative) const {
  // Asks only for FILE_READ_ATTRIBUTES and shares delete too, so the check does not hinder a
  // pending deletion; allowLink lets the entry's own link show as kLink.
  CScopedFile entry = OpenEntry(relative, FILE_READ_ATTRIBUTES, kShareReadWrite | FILE_SHARE_DELETE, FILE_OPEN, 0,
                                nullptr, true);
  if (!entry) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return EEntryKind::kMissing;
    // A link met while walking to the entry also reads as kLink.
    return error == kErrorLinkOnTheWay ? EEntryKind::kLink : EEntryKind::kUnknown;
  }
  const DWORD attributes = AttributesOf(entry.Get());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EEntryKind::kUnknown;
  if (IsLinkAttributes(attributes)) return EEntryKind::kLink;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EEntryKind::kFolder : EEntryKind::kFile;
}

// True when every folder before the last component is plain and in place, or when the walk stops
// only because something is missing; the last component itself is not examined.
bool CHeldFolder::CrossesNoLink(const std::wstring& relative) const {
  std::wstring parentPath, last;
  if (WalkToParent(relative, parentPath, last)) return true;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool CHeldFolder::ReadFile(const std::wstring& relative, size_t limit, std::string& bytes) const {
  bytes.clear();
  // Sharing only reading keeps writers out while the bytes are read.
  CScopedFile file = OpenEntry(relative, GENERIC_READ, FILE_SHARE_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
  LARGE_INTEGER size = {};
  if (!file || !::GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > limit)
    return false;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  // An empty file succeeds with no read; otherwise one ReadFile must return the whole size, which
  // limit bounds, or the bytes are cleared and the call fails.
  if (bytes.empty() || (::ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                        got == bytes.size()))
    return true;
  bytes.clear();
  return false;
}

bool CHeldFolder::Rename(const std::wstring& from, const std::wstring& to) const {
  // Opened with allowLink, so a link is renamed as itself and its target is left alone.
  CScopedFile source = OpenEntry(from, DELETE | FILE_READ_ATTRIBUTES, kShareReadWrite, FILE_OPEN, 0, nullptr, true);
  if (!source) return false;
  std::wstring parentPath, last;
  CScopedFile destination = WalkToParent(to, parentPath, last);
  if (!destination) return false;
  const ULONG nameBytes = static_cast<ULONG>(last.size() * sizeof(wchar_t));
  std::vector<BYTE> buffer(sizeof(TRenameInformation) + nameBytes, 0);
  auto* rename = reinterpret_cast<TRenameInformation*>(buffer.data());
  // An existing entry at the destination makes the rename fail instead of being replaced.
  rename->replaceIfExists = FALSE;
  // The new name is relative to the walked destination handle, not to a textual path.
  rename->rootDirectory = destination.Get();
  rename->fileNameLength = nameBytes;
  memcpy(rename->fileName, last.data(), nameBytes);
  IO_STATUS_BLOCK io = {};
  const NTSTATUS status = ::NtSetInformationFile(source.Get(), &io, rename, static_cast<ULONG>(buffer.size()),
                                                 static_cast<FILE_INFORMATION_CLASS>(kFileRenameInformation));
  if (!NT_SUCCESS(status)) {
    SetErrorFrom(status);
    return false;
  }
  return true;
}

bool CHeldFolder::RemoveTree(const std::wstring& relative) const {
  // A missing entry counts as already removed.
  CScopedFile entry = OpenEntry(relative, kRemoveAccess, kShareReadWrite, FILE_OPEN, 0, nullptr, true);
  if (!entry) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  const bool marked = RemoveOpenEntry(entry.Get(), PathOf(relative));
  // Marked entries go only when their handles close, so the handle is released before KindOf
  // checks whether the entry is really gone; another open handle leaves it in place and the call
  // returns false.
  entry.Reset();
  return marked && KindOf(relative) == EEntryKind::kMissing;
}

bool CHeldFolder::RemoveContents() const {
  std::vector<std::wstring> names;
  bool removed = List(names);
  // RemoveTree is called first, so every entry is attempted even after a failure.
  for (const std::wstring& name : names) removed = RemoveTree(name) && removed;
  return removed;
}

bool CHeldFolder::List(std::vector<std::wstring>& names) const {
  names.clear();
  return IsOpen() && ListOpenFolder(m_folder.Get(), names);
}

bool ListOpenFolder(HANDLE folder, std::vector<std::wstring>& names) {
  alignas(8) BYTE buffer[16 * 1024];
  // The first call uses the restart class, so the listing starts from the beginning even on a
  // handle that was listed before; ERROR_NO_MORE_FILES ends it with true, and any other error
  // returns false.
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;; kind = FileFullDirectoryInfo) {
    if (!::GetFileInformationByHandleEx(folder, kind, buffer, sizeof(buffer)))
      return ::GetLastError() == ERROR_NO_MORE_FILES;
    for (size_t at = 0;;) {
      // Entries in each batch are chained by NextEntryOffset; an offset of 0 marks the last one.
      const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer + at);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(name);
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

namespace {

// Marks an open entry for deletion: the entry itself, so a link goes as the link. Read-only is taken
// off first, as a user deleting the folder would.
bool MarkForDeletion(HANDLE entry, DWORD attributes) {
  // A deletion disposition fails on a read-only entry. When removing the flag would leave no
  // attributes, FILE_ATTRIBUTE_NORMAL is written instead, because 0 in FILE_BASIC_INFO means leave
  // them unchanged. The result goes unchecked; the disposition call reports any failure.
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) ? (attributes & ~FILE_ATTRIBUTE_READONLY)
                                                                    : FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof(basic));
  }
  // Deletion happens when the last handle to the entry closes.
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return ::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

}  // namespace

// Empties a plain folder depth first, then marks the entry. Children are opened relative to the
// folder handle without following links, and each is checked against folder\name. A child that
// vanished in the meantime does not count as a failure; any other failed child makes the result
// false, although the folder is still marked.
bool RemoveOpenEntry(HANDLE entry, const std::wstring& expectedPath) {
  const DWORD attributes = AttributesOf(entry);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // Only a plain folder that really is where it was asked for is emptied; anything that leads
  // elsewhere goes as itself, or stays, but what it leads to is never touched.
  const bool link = IsLinkAttributes(attributes);
  // A link that a system follows without showing it (Wine): its deletion could reach what it leads to.
  if (!link && !IsWhereNamed(entry, expectedPath)) return false;
  const bool plainFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) && !link;
  bool emptied = true;
  if (plainFolder) {
    const std::wstring folder = FinalPathOf(entry);
    std::vector<std::wstring> names;
    emptied = ListOpenFolder(entry, names);
    for (const std::wstring& name : names) {
      HANDLE child = INVALID_HANDLE_VALUE;
      const NTSTATUS status = OpenRelative(entry, name, kRemoveAccess, kShareReadWrite, FILE_OPEN, 0, nullptr, child);
      if (!NT_SUCCESS(status)) {
        emptied = emptied && (status == STATUS_OBJECT_NAME_NOT_FOUND);
        continue;
      }
      // Each child's handle is released at the end of its iteration, letting its deletion complete
      // before the folder itself is marked.
      CScopedFile held(child);
      const bool marked = RemoveOpenEntry(held.Get(), Joined(folder, name));
      emptied = marked && emptied;
    }
  }
  return MarkForDeletion(entry, attributes) && emptied;
}
