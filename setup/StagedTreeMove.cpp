#include "setup/StagedTreeMove.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "core/ScopedHandle.h"
#include "core/SystemHelpers.h"
#include "core/WriteLogFile.h"
#include "setup/UpdateJournal.h"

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

StagedMoveObserver g_observer = nullptr;

void Observe(EStagedMoveStep step, size_t count) { ObserveStagedMoveStep(step, count); }

struct TRename {
  std::wstring from;
  std::wstring to;
};

// Plans every rename first, then makes them one by one, each recorded in the journal before the
// next; any failure, exception or stop takes back what was done, newest first.
class CTreeMover {
 public:
  CTreeMover(const std::wstring& staged, const std::wstring& target, const std::wstring& backup,
             const TStagedMoveOptions& options)
      : m_staged(staged), m_target(target), m_backup(backup), m_options(options) {}

  // relative is "" for the top or a folder path ending with a backslash.
  bool Plan(const std::wstring& relative) {
    std::vector<TStagedEntry> entries;
    if (!ListFolder(m_staged + L"\\" + relative, entries)) return Fail(L"cannot list", m_staged + L"\\" + relative);
    for (const TStagedEntry& entry : entries) {
      if (!PlanEntry(relative + entry.name, entry.folder)) return false;
    }
    return true;
  }

  bool Execute() {
    // Reserved before the first rename: recording one can then never fail for want of memory.
    m_renames.reserve(m_plan.size());
    if (!m_options.journalFolder.empty() && !m_journal.Start(m_options.journalFolder, m_target, m_plan))
      return Fail(L"cannot write the journal in", m_options.journalFolder);
    for (size_t i = 0; i < m_plan.size(); ++i) {
      if (m_options.stop && m_options.stop()) {
        WRITE_LOG(L"install: stopped after %u of %u renames; taking them back", static_cast<unsigned>(i),
                  static_cast<unsigned>(m_plan.size()));
        return false;
      }
      if (!Make(i)) return false;
    }
    if (!m_options.journalFolder.empty()) m_journal.RecordState(EJournalState::kCommitted);
    return true;
  }

  // Takes back every rename, newest first, each tried again while it fails for a while. A rename that
  // cannot be taken back is logged and the rest still are. False when any could not be.
  bool UndoAll() {
    if (!m_options.journalFolder.empty()) m_journal.RecordState(EJournalState::kUndoing);
    bool complete = true;
    size_t takenBack = 0;
    for (auto move = m_renames.rbegin(); move != m_renames.rend(); ++move) {
      if (RenamePatiently(move->to, move->from, m_options.undoPatienceMs)) {
        Observe(EStagedMoveStep::kTakenBack, ++takenBack);
        continue;
      }
      WRITE_LOG(L"install: cannot put back %s as %s (error %u)", move->to.c_str(), move->from.c_str(),
                static_cast<unsigned>(::GetLastError()));
      complete = false;
    }
    m_renames.clear();
    // Only the staging folder's removal is left; a start that finds this journal finishes that.
    if (complete && !m_options.journalFolder.empty()) m_journal.RecordState(EJournalState::kUndone);
    return complete;
  }

 private:
  bool PlanEntry(const std::wstring& relative, bool stagedIsFolder) {
    const std::wstring target = m_target + L"\\" + relative;
    const EEntryKind kind = EntryKindAt(target);
    if (kind == EEntryKind::kMissing) return PlanIn(relative);
    if (kind == EEntryKind::kUnknown) return Fail(L"cannot look at", target);
    // A link where the package puts an entry is moved aside as the link (and put back as one on undo);
    // descending through it would move the package's files into wherever it points.
    if (kind == EEntryKind::kLink) return PlanAside(relative) && PlanIn(relative);
    bool targetIsFolder = kind == EEntryKind::kFolder;
    if (stagedIsFolder != targetIsFolder) {
      ::SetLastError(ERROR_ALREADY_EXISTS);
      return Fail(targetIsFolder ? L"a folder stands where the package has a file:" : L"a file stands where the package has a folder:",
                  target);
    }
    if (targetIsFolder) return Plan(relative + L"\\");
    return PlanAside(relative) && PlanIn(relative);
  }

  bool PlanAside(const std::wstring& relative) {
    m_plan.push_back({true, relative});
    return true;
  }
  bool PlanIn(const std::wstring& relative) {
    m_plan.push_back({false, relative});
    return true;
  }

  bool Make(size_t index) {
    const TPlannedMove& move = m_plan[index];
    TRename rename = move.aside ? TRename{m_target + L"\\" + move.relative, m_backup + L"\\" + move.relative}
                                : TRename{m_staged + L"\\" + move.relative, m_target + L"\\" + move.relative};
    if (move.aside) {
      const std::wstring parent = rename.to.substr(0, rename.to.find_last_of(L'\\'));
      // Files of one folder come together; its backup folder is made once.
      if (parent != m_lastBackupFolder) {
        if (!CreateDirectoryTree(parent)) return Fail(L"cannot make the backup folder", parent);
        m_lastBackupFolder = parent;
      }
    }
    // No replacing: whatever stood at the destination has been moved aside first, and if something
    // appeared there meanwhile it must not be lost.
    if (!::MoveFileExW(rename.from.c_str(), rename.to.c_str(), 0)) return Fail(L"cannot move", rename.from + L" to " + rename.to);
    m_renames.push_back(std::move(rename));
    Observe(EStagedMoveStep::kMoved, m_renames.size());
    if (!m_options.journalFolder.empty() && !m_journal.RecordDone(index))
      return Fail(L"cannot record a rename in the journal in", m_options.journalFolder);
    return true;
  }

  static bool Fail(const wchar_t* what, const std::wstring& path) {
    WRITE_LOG(L"install: %s %s (error %u)", what, path.c_str(), static_cast<unsigned>(::GetLastError()));
    return false;
  }

  const std::wstring m_staged, m_target, m_backup;
  const TStagedMoveOptions& m_options;
  std::vector<TPlannedMove> m_plan;
  std::vector<TRename> m_renames;
  CUpdateJournalWriter m_journal;
  std::wstring m_lastBackupFolder;
};

}  // namespace

TStagedMove MoveStagedTree(const std::wstring& stagedFolder, const std::wstring& targetFolder,
                           const std::wstring& backupFolder, const TStagedMoveOptions& options) {
  CTreeMover mover(stagedFolder, targetFolder, backupFolder, options);
  if (!mover.Plan(std::wstring())) return TStagedMove::Undone;
  bool moved = false;
  try {
    moved = mover.Execute();
  } catch (...) {
    // Whatever went wrong half-way, the renames made so far are taken back.
    WRITE_LOG(L"install: moving the staged files into %s failed unexpectedly", targetFolder.c_str());
  }
  if (moved) return TStagedMove::Moved;
  return mover.UndoAll() ? TStagedMove::Undone : TStagedMove::PartlyUndone;
}

void SetStagedMoveObserver(StagedMoveObserver observer) { g_observer = observer; }

void ObserveStagedMoveStep(EStagedMoveStep step, size_t count) {
  if (g_observer) g_observer(step, count);
}
