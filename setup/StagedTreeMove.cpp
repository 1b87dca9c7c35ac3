#include "setup/StagedTreeMove.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "core/ScopedHandle.h"
#include "core/SystemHelpers.h"
#include "core/WriteLogFile.h"

#define LOG_SOURCE L".\\StagedTreeMove.cpp"

namespace {

struct TStagedEntry {
  std::wstring name;
  bool folder;
};

// The folder's entries in name order, listed whole before anything in it moves: renaming entries out
// of a folder while it is being listed may make the listing skip or repeat some. The order makes the
// steps (and the log) the same on every machine, whatever order the file system lists in.
bool ListFolder(const std::wstring& folder, std::vector<TStagedEntry>& entries) {
  WIN32_FIND_DATAW found;
  CScopedFind find(::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                      nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) return false;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (::FindNextFileW(find.Get(), &found));
  if (::GetLastError() != ERROR_NO_MORE_FILES) return false;
  std::sort(entries.begin(), entries.end(), [](const TStagedEntry& a, const TStagedEntry& b) {
    return _wcsicmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return true;
}

enum class EEntryKind { kMissing, kFile, kFolder, kLink, kUnknown };

// What stands at the path, judged by the entry opened there: a junction or symbolic link is a link,
// never what it points to.
EEntryKind EntryKindAt(const std::wstring& path) {
  CScopedFile entry(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
  BY_HANDLE_FILE_INFORMATION info = {};
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  if (entry && ::GetFileInformationByHandle(entry.Get(), &info)) {
    attributes = info.dwFileAttributes;
  } else if (!entry) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return EEntryKind::kMissing;
    // A file another program holds without sharing can still be looked at, though not opened; the
    // look does not follow a link either.
    if (error == ERROR_SHARING_VIOLATION) attributes = ::GetFileAttributesW(path.c_str());
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) return EEntryKind::kUnknown;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EEntryKind::kLink;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EEntryKind::kFolder : EEntryKind::kFile;
}

class CTreeMover {
 public:
  CTreeMover(const std::wstring& staged, const std::wstring& target, const std::wstring& backup)
      : m_staged(staged), m_target(target), m_backup(backup) {}

  // relative is "" for the top or a folder path ending with a backslash.
  bool MoveFolderContents(const std::wstring& relative) {
    std::vector<TStagedEntry> entries;
    if (!ListFolder(m_staged + L"\\" + relative, entries)) return Fail(L"cannot list", m_staged + L"\\" + relative);
    for (const TStagedEntry& entry : entries) {
      if (!MoveEntry(relative + entry.name, entry.folder)) return false;
    }
    return true;
  }

  // Takes back every rename, newest first. A rename that cannot be taken back is logged and the rest
  // still are. False when any could not be.
  bool UndoAll() {
    bool complete = true;
    for (auto move = m_done.rbegin(); move != m_done.rend(); ++move) {
      if (::MoveFileExW(move->to.c_str(), move->from.c_str(), 0)) continue;
      WRITE_LOG(L"install: cannot put back %s as %s (error %u)", move->to.c_str(), move->from.c_str(),
                static_cast<unsigned>(::GetLastError()));
      complete = false;
    }
    m_done.clear();
    return complete;
  }

 private:
  struct TRename {
    std::wstring from;
    std::wstring to;
  };

  bool MoveEntry(const std::wstring& relative, bool stagedIsFolder) {
    const std::wstring staged = m_staged + L"\\" + relative, target = m_target + L"\\" + relative;
    const EEntryKind kind = EntryKindAt(target);
    if (kind == EEntryKind::kMissing) return Rename(staged, target);
    if (kind == EEntryKind::kUnknown) return Fail(L"cannot look at", target);
    // A link where the package puts an entry is moved aside as the link (and put back as one on undo);
    // descending through it would move the package's files into wherever it points.
    if (kind == EEntryKind::kLink) return MoveAside(relative, target) && Rename(staged, target);
    bool targetIsFolder = kind == EEntryKind::kFolder;
    if (stagedIsFolder != targetIsFolder) {
      ::SetLastError(ERROR_ALREADY_EXISTS);
      return Fail(targetIsFolder ? L"a folder stands where the package has a file:" : L"a file stands where the package has a folder:",
                  target);
    }
    if (targetIsFolder) return MoveFolderContents(relative + L"\\");
    return MoveAside(relative, target) && Rename(staged, target);
  }

  bool MoveAside(const std::wstring& relative, const std::wstring& target) {
    std::wstring backup = m_backup + L"\\" + relative;
    std::wstring parent = backup.substr(0, backup.find_last_of(L'\\'));
    // Files of one folder come together; its backup folder is made once.
    if (parent != m_lastBackupFolder) {
      if (!CreateDirectoryTree(parent)) return Fail(L"cannot make the backup folder", parent);
      m_lastBackupFolder = parent;
    }
    return Rename(target, backup);
  }

  bool Rename(const std::wstring& from, const std::wstring& to) {
    // No replacing: whatever stood at the destination has been moved aside first, and if something
    // appeared there meanwhile it must not be lost.
    if (!::MoveFileExW(from.c_str(), to.c_str(), 0)) return Fail(L"cannot move", from + L" to " + to);
    m_done.push_back({from, to});
    return true;
  }

  static bool Fail(const wchar_t* what, const std::wstring& path) {
    WRITE_LOG(L"install: %s %s (error %u)", what, path.c_str(), static_cast<unsigned>(::GetLastError()));
    return false;
  }

  const std::wstring m_staged, m_target, m_backup;
  std::wstring m_lastBackupFolder;
  std::vector<TRename> m_done;
};

}  // namespace

TStagedMove MoveStagedTree(const std::wstring& stagedFolder, const std::wstring& targetFolder,
                           const std::wstring& backupFolder) {
  CTreeMover mover(stagedFolder, targetFolder, backupFolder);
  if (mover.MoveFolderContents(std::wstring())) return TStagedMove::Moved;
  return mover.UndoAll() ? TStagedMove::Undone : TStagedMove::PartlyUndone;
}
