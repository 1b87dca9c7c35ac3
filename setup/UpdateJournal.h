// The record an update keeps of its renames while it puts a package in place, so that a setup ended
// half-way (killed, a power cut) can be finished at the next start: undone while it was moving or
// undoing, its staging folder removed once it was committed.
//
// The journal is a UTF-8 text file "journal" in the staging folder. It is written whole to
// "journal.new", flushed and renamed into place before the first rename; later lines are appended and
// flushed one by one. Every line ends in " *" and the CRC-32 of what comes before it, in eight hex
// digits, then "\n"; reading stops at the first line that is cut off or does not match its CRC, so a
// torn last write is read as never written. The lines:
//   "tovik-update-journal 1"          the format
//   "folder <install folder>"         where the renames happen
//   "aside <relative path>"           planned: <folder>\<path> to <staging>\old\<path>
//   "in <relative path>"              planned: <staging>\new\<path> to <folder>\<path>
//   "state moving"                    end of the plan
//   "done <n>"                        planned rename n (from 0) has been made
//   "state undoing"                   the renames are being taken back
//   "state undone"                    every rename taken back; the staging folder may go
//   "state committed"                 every rename made; the staging folder may go
// The journal is removed last of all that the staging folder holds: while the folder is there, its
// journal says what it is.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "core/HeldFolder.h"
#include "core/ScopedHandle.h"

enum class EJournalState { kMoving, kUndoing, kUndone, kCommitted };

struct TPlannedMove {
  bool aside = false;     // an entry of the install folder to the backup folder; else a staged one in
  std::wstring relative;  // below the install folder, the backup folder and the staged folder
};

// What a journal says, as read back.
struct TUpdateJournal {
  std::wstring installFolder;
  std::vector<TPlannedMove> moves;
  std::vector<bool> done;  // per planned move
  EJournalState state = EJournalState::kMoving;
};

// Limits on what is read back: the journal is input like any other.
constexpr size_t kMaxJournalBytes = 64 * 1024 * 1024;
constexpr size_t kMaxJournalMoves = 1000000;

// One line of the journal as written: the body, its seal and the line end.
std::string SealedJournalLine(const std::string& body);

// The journal's path in a staging folder.
std::wstring JournalPath(const std::wstring& stagingFolder);

// The journal's name in its staging folder.
constexpr wchar_t kJournalName[] = L"journal";

// Reads a journal. False when there is none, or it is not one (a bad first lines, an unknown line,
// a path that leaves its folder, a count past the limits); a torn tail is dropped, not an error.
bool ReadUpdateJournal(const std::wstring& path, TUpdateJournal& journal);
// The same for a journal's bytes.
bool ParseUpdateJournal(const std::string& bytes, TUpdateJournal& journal);

// Keeps the journal of one update.
class CUpdateJournalWriter {
 public:
  // Writes the plan (state moving) into place. False, with the last error set, when it cannot.
  bool Start(const std::wstring& stagingFolder, const std::wstring& installFolder,
             const std::vector<TPlannedMove>& moves);
  // Continues the journal a staging folder holds (a recovery records how it ended).
  bool Reopen(const CHeldFolder& stagingFolder);
  // Each appends one line and flushes it; false when it could not be written whole.
  bool RecordDone(size_t index);
  bool RecordState(EJournalState state);

 private:
  bool Append(const std::string& line);
  CScopedFile m_file;
};

// Tries an action again with growing pauses for up to patienceMs while its failure (the last error it
// leaves) may pass: a scanner or another program holding a file for a moment. Something gone, or
// already there, does not pass by waiting.
bool RetryPatiently(const std::function<bool()>& attempt, DWORD patienceMs);

// Renames `from` to `to` (never replacing), patiently as above.
bool RenamePatiently(const std::wstring& from, const std::wstring& to, DWORD patienceMs);
