#include "setup/UpdateRecovery.h"

#include <vector>

#include "core/SystemHelpers.h"
#include "core/WriteLogFile.h"
#include "setup/InstallRecords.h"
#include "setup/PackageUnpack.h"
#include "setup/UpdateJournal.h"

#define LOG_SOURCE L".\\UpdateRecovery.cpp"

namespace {

// True when the folder, or any folder in it, holds anything but folders (or cannot be listed).
bool HoldsFiles(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  CScopedFind find(::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                      nullptr, 0));
  if (!find) return ::GetLastError() != ERROR_FILE_NOT_FOUND && ::GetLastError() != ERROR_PATH_NOT_FOUND;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool plainFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                             !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (!plainFolder || HoldsFiles(folder + L"\\" + name)) return true;
  } while (::FindNextFileW(find.Get(), &found));
  return false;
}

// Takes back, newest first, every planned rename that the disk shows made: its destination there and
// its source gone. A rename the journal has not recorded yet may have been made just before the end.
bool TakeBack(const std::wstring& folder, const std::wstring& staging, const TUpdateJournal& journal,
              DWORD patienceMs, size_t& takenBack) {
  const ULONGLONG deadline = ::GetTickCount64() + patienceMs;
  bool complete = true;
  for (size_t i = journal.moves.size(); i-- > 0;) {
    const TPlannedMove& move = journal.moves[i];
    const std::wstring inside = folder + L"\\" + move.relative;
    const std::wstring from = move.aside ? inside : staging + L"\\new\\" + move.relative;
    const std::wstring to = move.aside ? staging + L"\\old\\" + move.relative : inside;
    if (PathExists(from) || !PathExists(to)) {
      if (!PathExists(from)) {
        WRITE_LOG(L"recovery: %s is neither in place nor in the staging folder", from.c_str());
        complete = false;
      }
      continue;
    }
    const ULONGLONG now = ::GetTickCount64();
    if (!RenamePatiently(to, from, now < deadline ? static_cast<DWORD>(deadline - now) : 0)) {
      WRITE_LOG(L"recovery: cannot put back %s as %s (error %u)", to.c_str(), from.c_str(),
                static_cast<unsigned>(::GetLastError()));
      complete = false;
      continue;
    }
    ++takenBack;
  }
  return complete;
}

}  // namespace

ERecovery RecoverInterruptedUpdate(const std::wstring& installFolder, DWORD patienceMs) {
  const std::wstring staging = installFolder + L"\\" + kStagingFolderName;
  const std::wstring journalPath = JournalPath(staging);
  if (!PathExists(journalPath)) return ERecovery::kNothing;
  TUpdateJournal journal;
  if (!ReadUpdateJournal(journalPath, journal) || _wcsicmp(journal.installFolder.c_str(), installFolder.c_str()) != 0) {
    WRITE_LOG(L"recovery: the journal in %s cannot be read or names another folder; the staging folder is kept",
              staging.c_str());
    return ERecovery::kLeft;
  }
  if (journal.state == EJournalState::kCommitted) {
    if (!RemoveDirectoryTree(staging)) {
      WRITE_LOG(L"recovery: the committed update's staging folder %s cannot be removed yet", staging.c_str());
      return ERecovery::kLeft;
    }
    WRITE_LOG(L"recovery: an update of %s had been committed; its staging folder is removed", installFolder.c_str());
    return ERecovery::kCompleted;
  }
  size_t takenBack = 0;
  const bool complete = TakeBack(installFolder, staging, journal, patienceMs, takenBack);
  // The replaced files are all back only when the backup folder holds none: never removed otherwise.
  if (!complete || HoldsFiles(staging + L"\\old")) {
    WRITE_LOG(L"recovery: an interrupted update of %s could not be undone yet (%u renames taken back); the "
              L"journal is kept for the next start",
              installFolder.c_str(), static_cast<unsigned>(takenBack));
    return ERecovery::kLeft;
  }
  if (!RemoveDirectoryTree(staging))
    WRITE_LOG(L"recovery: the staging folder %s could not be removed", staging.c_str());
  WRITE_LOG(L"recovery: an interrupted update of %s was undone (%u renames taken back); the earlier client is "
            L"in place",
            installFolder.c_str(), static_cast<unsigned>(takenBack));
  return ERecovery::kUndone;
}

void RecoverInterruptedUpdates() {
  std::vector<std::wstring> folders;
  for (const std::wstring& folder : {ReadEarlierInstallFolder(), DefaultInstallFolder()}) {
    bool known = folder.empty();
    for (const std::wstring& seen : folders) known = known || _wcsicmp(seen.c_str(), folder.c_str()) == 0;
    if (!known) folders.push_back(folder);
  }
  for (const std::wstring& folder : folders) RecoverInterruptedUpdate(folder);
}
