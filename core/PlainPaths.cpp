#include "core/PlainPaths.h"

#include <fcntl.h>
#include <io.h>

namespace {

constexpr DWORD kNoFollow = FILE_FLAG_OPEN_REPARSE_POINT;

// Removes the directory entry at `path` itself: for a link, the link.
void RemoveEntry(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    ::RemoveDirectoryW(path.c_str());
  else
    ::DeleteFileW(path.c_str());
}

// What was opened is checked too: a name can be swapped for a link between a look and an open. A
// second hard link would be a name for the same file elsewhere, placed there by whoever made it.
bool HandleIsPlainFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!::GetFileInformationByHandle(file, &info)) return false;
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
         info.nNumberOfLinks <= 1;
}

FILE* StreamFromHandle(HANDLE file, int flags, const char* mode) {
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags | _O_BINARY);
  if (descriptor == -1) {
    ::CloseHandle(file);
    return nullptr;
  }
  FILE* stream = _fdopen(descriptor, mode);
  if (!stream) _close(descriptor);
  return stream;
}

HANDLE OpenNoFollow(const std::wstring& path, DWORD access, DWORD disposition) {
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | kNoFollow,
                       nullptr);
}

}  // namespace

bool IsReparsePoint(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool EnsurePlainFolder(const std::wstring& folder) {
  if (folder.empty()) return false;
  DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    RemoveEntry(folder, attributes);
    attributes = ::GetFileAttributesW(folder.c_str());
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    ::CreateDirectoryW(folder.c_str(), nullptr);
    attributes = ::GetFileAttributesW(folder.c_str());
  }
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

FILE* CreatePlainFileForWriting(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  DWORD disposition = OPEN_ALWAYS;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    RemoveEntry(path, attributes);
    // Anything planted again after the removal makes this fail instead of being used.
    disposition = CREATE_NEW;
  }
  // A plain file is truncated in place (even one that others hold open and that cannot be deleted),
  // but only once what was opened has been checked: opening to truncate would empty a file reached
  // through a hard link first. A folder at the name is no file to write.
  HANDLE file = OpenNoFollow(path, GENERIC_WRITE, disposition);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (!HandleIsPlainFile(file) || !::SetEndOfFile(file)) {
    ::CloseHandle(file);
    return nullptr;
  }
  return StreamFromHandle(file, 0, "wb");
}

FILE* OpenPlainFileForAppending(const std::wstring& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Write-data rights besides append: Windows empties a file (SetEndOfFile, _chsize) only through a
    // handle that may write its data, and the partial package and the full log are emptied through
    // this one. The stream's append mode still puts every write at the end.
    HANDLE file = OpenNoFollow(path, FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                               OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
      // A directory link at the file's name cannot be opened as a file: remove it and try again.
      const DWORD attributes = ::GetFileAttributesW(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return nullptr;
      RemoveEntry(path, attributes);
      continue;
    }
    if (HandleIsPlainFile(file)) return StreamFromHandle(file, _O_APPEND, "ab");
    ::CloseHandle(file);
    if (!IsReparsePoint(path)) return nullptr;
    RemoveEntry(path, ::GetFileAttributesW(path.c_str()));
  }
  return nullptr;
}

HANDLE OpenPlainFileForUpdate(const std::wstring& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    HANDLE file = OpenNoFollow(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (file != INVALID_HANDLE_VALUE && HandleIsPlainFile(file)) return file;
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    // A link at the file's name (a directory link cannot even be opened as a file) is removed, and
    // the name tried once more.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) break;
    RemoveEntry(path, attributes);
  }
  return INVALID_HANDLE_VALUE;
}

bool ReadBoundedFile(const std::wstring& path, size_t limit, std::string& bytes, bool* tooLarge) {
  bytes.clear();
  if (tooLarge) *tooLarge = false;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | kNoFollow, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  bool read = ::GetFileSizeEx(file, &size) && size.QuadPart >= 0;
  if (read && static_cast<unsigned long long>(size.QuadPart) > limit) {
    if (tooLarge) *tooLarge = true;
    read = false;
  }
  if (read) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    read = bytes.empty() ||
           (::ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size());
  }
  ::CloseHandle(file);
  if (!read) bytes.clear();
  return read;
}

bool ClearForPlainFile(const std::wstring& path) {
  HANDLE file = OpenNoFollow(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    // Another program may hold the file without sharing it: a plain entry is then left to the write.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  } else {
    const bool plain = HandleIsPlainFile(file);
    ::CloseHandle(file);
    if (plain) return true;
  }
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  // A plain folder is no file to write, and is not removed.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  RemoveEntry(path, attributes);
  return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}
