#include "setup/UpdateRecovery.h"

#include <vector>

#include "core/PrivateFolder.h"
#include "core/SystemHelpers.h"
#include "core/WriteLogFile.h"
#include "setup/InstallRecords.h"
#include "setup/PackageUnpack.h"
#include "setup/StagedTreeMove.h"
#include "setup/UpdateJournal.h"

#define LOG_SOURCE L".\\UpdateRecovery.cpp"

namespace {

constexpr wchar_t kNewItems[] = L"new";
constexpr wchar_t kReplacedFiles[] = L"old";

std::wstring Below(const std::wstring& folder, const std::wstring& relative) { return folder + L"\\" + relative; }

// A staging folder set aside for removal: the staging folder's name, a dash and more.
bool IsAsideName(const std::wstring& name) {
  const std::wstring prefix = std::wstring(kStagingFolderName) + L"-";
  return name.size() > prefix.size() && _wcsnicmp(name.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// True when the folder at `relative`, or any folder in it, holds anything but folders (or cannot be
// looked through).
bool HoldsFiles(const CHeldFolder& folder, const std::wstring& relative) {
  CHeldFolder inner;
  if (!inner.OpenBelow(folder, relative)) return folder.KindOf(relative) != EEntryKind::kMissing;
  std::vector<std::wstring> names;
  if (!inner.List(names)) return true;
  for (const std::wstring& name : names)
    if (inner.KindOf(name) != EEntryKind::kFolder || HoldsFiles(inner, name)) return true;
  return false;
}

// Takes back, newest first, every planned rename that the disk shows made: its destination there and
// its source gone. A rename the journal has not recorded yet may have been made just before the end.
bool TakeBack(const CHeldFolder& install, const std::wstring& staging, const TUpdateJournal& journal, DWORD patienceMs,
              size_t& takenBack) {
  const ULONGLONG deadline = ::GetTickCount64() + patienceMs;
  bool complete = true;
  for (size_t i = journal.moves.size(); i-- > 0;) {
    const TPlannedMove& move = journal.moves[i];
    const std::wstring& inside = move.relative;
    const std::wstring from = move.aside ? inside : Below(Below(staging, kNewItems), move.relative);
    const std::wstring to = move.aside ? Below(Below(staging, kReplacedFiles), move.relative) : inside;
    const bool fromThere = install.Exists(from), toThere = install.Exists(to);
    if (fromThere || !toThere) {
      if (!fromThere) {
        WRITE_LOG(L"recovery: %s is neither in place nor in the staging folder", install.PathOf(from).c_str());
        complete = false;
      }
      continue;
    }
    const ULONGLONG now = ::GetTickCount64();
    if (!RetryPatiently([&] { return install.Rename(to, from); }, now < deadline ? static_cast<DWORD>(deadline - now) : 0)) {
      WRITE_LOG(L"recovery: cannot put back %s as %s (error %u)", install.PathOf(to).c_str(),
                install.PathOf(from).c_str(), static_cast<unsigned>(::GetLastError()));
      complete = false;
      continue;
    }
    ++takenBack;
  }
  return complete;
}

// Before anything is touched: every move stays below the install folder without crossing a link.
bool EveryMoveCrossesNoLink(const CHeldFolder& install, const std::wstring& staging, const TUpdateJournal& journal) {
  for (const TPlannedMove& move : journal.moves) {
    for (const std::wstring& path : {move.relative, Below(Below(staging, kNewItems), move.relative),
                                     Below(Below(staging, kReplacedFiles), move.relative)}) {
      if (install.CrossesNoLink(path)) continue;
      WRITE_LOG(L"recovery: the journal in %s names a move through a link or file (%s); nothing is touched",
                install.PathOf(staging).c_str(), install.PathOf(path).c_str());
      return false;
    }
  }
  return true;
}

// Undoes an update that was moving or undoing, then removes its staging folder.
ERecovery Undo(const CHeldFolder& install, CHeldFolder& staging, const std::wstring& name, const TUpdateJournal& journal,
               DWORD patienceMs) {
  if (!EveryMoveCrossesNoLink(install, name, journal)) return ERecovery::kLeft;
  size_t takenBack = 0;
  const bool complete = TakeBack(install, name, journal, patienceMs, takenBack);
  CUpdateJournalWriter writer;
  // The replaced files are all back only when the backup folder holds none: never removed otherwise.
  // The journal says so before anything goes: a staging folder half removed is then never undone again.
  if (!complete || HoldsFiles(staging, kReplacedFiles) || !writer.Reopen(staging) ||
      !writer.RecordState(EJournalState::kUndone)) {
    WRITE_LOG(L"recovery: an interrupted update of %s could not be undone yet (%u renames taken back); the journal "
              L"is kept for the next start",
              install.Path().c_str(), static_cast<unsigned>(takenBack));
    return ERecovery::kLeft;
  }
  writer = CUpdateJournalWriter();
  staging.Close();
  RemoveStagingFolder(install, name);
  WRITE_LOG(L"recovery: an interrupted update of %s was undone (%u renames taken back); the earlier client is in "
            L"place",
            install.Path().c_str(), static_cast<unsigned>(takenBack));
  return ERecovery::kUndone;
}

// One staging folder of a trusted install folder: the one an update works in (primary), or one set
// aside for removal.
ERecovery RecoverStaging(const CHeldFolder& install, const std::wstring& name, bool primary, DWORD patienceMs) {
  CHeldFolder staging;
  if (!staging.OpenBelow(install, name)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ERecovery::kNothing;
    WRITE_LOG(L"recovery: %s is no plain folder (error %u); it is left as it is", install.PathOf(name).c_str(),
              static_cast<unsigned>(error));
    return ERecovery::kLeft;
  }
  if (!KeptForAdministrators(staging.Handle(), true)) {
    WRITE_LOG(L"recovery: others may have changed %s (its owner or rights); its journal is not replayed",
              staging.Path().c_str());
    return ERecovery::kLeft;
  }
  if (staging.KindOf(kJournalName) == EEntryKind::kMissing) {
    // Without a journal: the one an update works in is the unpacking's to clear. One set aside
    // that still holds files may hold the only copy of an earlier client, and stays.
    staging.Close();
    if (primary || HoldsFiles(install, name)) return ERecovery::kNothing;
    return RemoveStagingFolder(install, name) ? ERecovery::kCompleted : ERecovery::kLeft;
  }
  std::string bytes;
  TUpdateJournal journal;
  if (!staging.ReadFile(kJournalName, kMaxJournalBytes, bytes) || !ParseUpdateJournal(bytes, journal) ||
      !SamePath(journal.installFolder, install.Path())) {
    WRITE_LOG(L"recovery: the journal in %s cannot be read or names another folder; the staging folder is kept",
              staging.Path().c_str());
    return ERecovery::kLeft;
  }
  if (journal.state == EJournalState::kCommitted || journal.state == EJournalState::kUndone) {
    staging.Close();
    const bool committed = journal.state == EJournalState::kCommitted;
    if (!RemoveStagingFolder(install, name)) return ERecovery::kLeft;
    WRITE_LOG(L"recovery: an update of %s had been %s; its staging folder is removed", install.Path().c_str(),
              committed ? L"committed" : L"undone");
    return committed ? ERecovery::kCompleted : ERecovery::kUndone;
  }
  if (!primary) {
    WRITE_LOG(L"recovery: %s holds the journal of an unfinished update; it is left as it is", staging.Path().c_str());
    return ERecovery::kLeft;
  }
  return Undo(install, staging, name, journal, patienceMs);
}

}  // namespace

bool RemoveStagingFolder(const CHeldFolder& install, const std::wstring& name) {
  size_t steps = 0;
  auto step = [&steps] { ObserveStagedMoveStep(EStagedMoveStep::kCleanedUp, ++steps); };
  std::wstring aside = name;
  if (!IsAsideName(name)) {
    if (install.KindOf(name) == EEntryKind::kMissing) return true;
    for (int attempt = 0; attempt < 5 && aside == name; ++attempt) {
      const std::wstring candidate = name + L"-" + std::to_wstring(::GetTickCount() + attempt);
      if (install.Rename(name, candidate)) aside = candidate;
    }
    // A folder that cannot be renamed (a file inside held open) is removed where it is.
    if (aside != name) step();
  }
  bool removed = true;
  {
    CHeldFolder staging;
    if (!staging.OpenBelow(install, aside)) return install.KindOf(aside) == EEntryKind::kMissing;
    std::vector<std::wstring> names;
    removed = staging.List(names);
    for (const std::wstring& entry : names) {
      if (_wcsicmp(entry.c_str(), kJournalName) == 0) continue;
      removed = staging.RemoveTree(entry) && removed;
      step();
    }
    // The journal goes last: as long as anything else is left, it says what the folder is.
    if (removed) {
      removed = staging.RemoveTree(kJournalName);
      step();
    }
  }
  removed = removed && install.RemoveTree(aside);
  if (!removed) {
    WRITE_LOG(L"install: the staging folder %s cannot be removed yet (error %u); its journal stays for the next start",
              install.PathOf(aside).c_str(), static_cast<unsigned>(::GetLastError()));
    return false;
  }
  step();
  return true;
}

ERecovery RecoverInterruptedUpdate(const CHeldFolder& install, DWORD patienceMs) {
  std::vector<std::wstring> names, asides;
  bool primary = false;
  if (!install.List(names)) return ERecovery::kNothing;
  for (const std::wstring& name : names) {
    if (_wcsicmp(name.c_str(), kStagingFolderName) == 0) primary = true;
    else if (IsAsideName(name)) asides.push_back(name);
  }
  if (!primary && asides.empty()) return ERecovery::kNothing;
  if (!KeptForAdministrators(install.Handle(), false)) {
    WRITE_LOG(L"recovery: others may have changed %s (its owner or rights); no journal in it is replayed",
              install.Path().c_str());
    return ERecovery::kLeft;
  }
  // Folders set aside for removal never hold up anything: what is left of them waits for the next start.
  ERecovery asideResult = ERecovery::kNothing;
  for (const std::wstring& name : asides) {
    if (RecoverStaging(install, name, false, patienceMs) == ERecovery::kCompleted) asideResult = ERecovery::kCompleted;
  }
  const ERecovery result = primary ? RecoverStaging(install, kStagingFolderName, true, patienceMs) : ERecovery::kNothing;
  return result == ERecovery::kNothing ? asideResult : result;
}

ERecovery RecoverInterruptedUpdate(const std::wstring& installFolder, DWORD patienceMs) {
  CHeldFolder install;
  if (install.Open(installFolder)) return RecoverInterruptedUpdate(install, patienceMs);
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ERecovery::kNothing;
  if (!PathExists(Below(installFolder, kStagingFolderName))) return ERecovery::kNothing;
  WRITE_LOG(L"recovery: %s is no plain folder or lies under a link (error %u); no journal in it is replayed",
            installFolder.c_str(), static_cast<unsigned>(error));
  return ERecovery::kLeft;
}

void RecoverInterruptedUpdates() {
  std::vector<std::wstring> folders;
  for (const std::wstring& folder : {ReadEarlierInstallFolder(), DefaultInstallFolder()}) {
    bool known = folder.empty();
    for (const std::wstring& seen : folders) known = known || SamePath(seen, folder);
    if (!known) folders.push_back(folder);
  }
  for (const std::wstring& folder : folders) RecoverInterruptedUpdate(folder);
}
