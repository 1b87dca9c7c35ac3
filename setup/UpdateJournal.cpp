/*
 * Writes and reads back the update journal. Start writes the whole plan to a side file and renames
 * it into place, then keeps an append handle; RecordDone and RecordState each add one sealed,
 * flushed line through it, and Reopen gets such a handle for a journal already in place.
 * ParseUpdateJournal takes lines back up to the first one whose seal fails, checks the plan's
 * order, then applies the records after it. RetryPatiently and RenamePatiently repeat a failing
 * file action with growing pauses.
 */
#include "setup/UpdateJournal.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "core/HeldFolder.h"
#include "core/PlainPaths.h"
#include "core/TextUtils.h"

namespace {

constexpr char kFormatLine[] = "tovik-update-journal 1";

// The seal is " *", eight lowercase hex digits of the CRC-32 of the body, then "\n": "state
// moving" becomes "state moving *" plus eight digits and a newline, eleven characters longer than
// the body.
std::string Sealed(const std::string& body) {
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  char seal[16];
  std::snprintf(seal, sizeof(seal), " *%08lx\n", static_cast<unsigned long>(crc));
  return body + seal;
}

// The body of a sealed line (without its seal), or false for a torn or altered one.
bool Unseal(const std::string& line, std::string& body) {
  // The line comes without its "\n", so its seal is ten characters. The body is accepted only when
  // sealing it again gives back the very same line, which also turns away upper-case digits.
  if (line.size() < 10 || line.compare(line.size() - 10, 2, " *") != 0) return false;
  body = line.substr(0, line.size() - 10);
  return Sealed(body) == line + "\n";
}

const char* StateName(EJournalState state) {
  switch (state) {
    case EJournalState::kMoving: return "moving";
    case EJournalState::kUndoing: return "undoing";
    case EJournalState::kUndone: return "undone";
    case EJournalState::kCommitted: return "committed";
  }
  // Reached only for a value outside the enum's four states.
  return "moving";
}

bool StartsWith(const std::string& text, const char* prefix, std::string& rest) {
  const size_t length = std::char_traits<char>::length(prefix);
  if (text.compare(0, length, prefix) != 0) return false;
  rest = text.substr(length);
  return true;
}

// Applies one line after the plan; false for a line that has no place there.
bool ApplyRecord(const std::string& body, TUpdateJournal& journal) {
  std::string rest;
  if (StartsWith(body, "done ", rest)) {
    // At most nine digits, so std::stoul cannot overflow. A done line for a move outside the plan,
    // or a second "state moving", ends the parse with false; a repeated done line just sets the
    // flag again.
    if (rest.empty() || rest.size() > 9 || rest.find_first_not_of("0123456789") != std::string::npos) return false;
    const size_t index = std::stoul(rest);
    if (index >= journal.done.size()) return false;
    journal.done[index] = true;
    return true;
  }
  if (body == "state undoing") journal.state = EJournalState::kUndoing;
  else if (body == "state undone") journal.state = EJournalState::kUndone;
  else if (body == "state committed") journal.state = EJournalState::kCommitted;
  else return false;
  return true;
}

}  // namespace

std::string SealedJournalLine(const std::string& body) { return Sealed(body); }

std::wstring JournalPath(const std::wstring& stagingFolder) { return stagingFolder + L"\\" + kJournalName; }

bool ReadUpdateJournal(const std::wstring& path, TUpdateJournal& journal) {
  journal = TUpdateJournal();
  std::string bytes;
  return ReadBoundedFile(path, kMaxJournalBytes, bytes) && ParseUpdateJournal(bytes, journal);
}

bool ParseUpdateJournal(const std::string& bytes, TUpdateJournal& journal) {
  journal = TUpdateJournal();
  std::vector<std::string> bodies;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find('\n', start);
    std::string body;
    // A last line without "\n", or one whose seal fails, ends the reading. Lines after it are
    // dropped even when they are intact.
    if (end == std::string::npos || !Unseal(bytes.substr(start, end - start), body)) break;  // a torn tail
    bodies.push_back(body);
    start = end + 1;
  }
  size_t at = 0;
  std::string rest;
  // Needs at least the format, folder and end-of-plan lines, so an empty plan is three lines. The
  // || order steps `at` through the first two lines in turn.
  if (bodies.size() < 3 || bodies[at++] != kFormatLine || !StartsWith(bodies[at++], "folder ", rest)) return false;
  journal.installFolder = Utf8ToWide(rest);
  if (journal.installFolder.empty()) return false;
  for (; at < bodies.size() && bodies[at] != "state moving"; ++at) {
    TPlannedMove move;
    if (StartsWith(bodies[at], "aside ", rest)) move.aside = true;
    else if (!StartsWith(bodies[at], "in ", rest)) return false;
    move.relative = Utf8ToWide(rest);
    if (!IsPathBelow(move.relative) || journal.moves.size() >= kMaxJournalMoves) return false;
    journal.moves.push_back(move);
  }
  // The plan is written whole before it is put in place: one without its end is no journal.
  if (at == bodies.size()) return false;
  // done is sized only once the plan's count is known, so ApplyRecord can check each index against
  // it.
  journal.done.assign(journal.moves.size(), false);
  for (++at; at < bodies.size(); ++at)
    if (!ApplyRecord(bodies[at], journal)) return false;
  return true;
}

bool CUpdateJournalWriter::Start(const std::wstring& stagingFolder, const std::wstring& installFolder,
                                 const std::vector<TPlannedMove>& moves) {
  std::string plan = Sealed(kFormatLine) + Sealed("folder " + WideToUtf8(installFolder));
  for (const TPlannedMove& move : moves) plan += Sealed((move.aside ? "aside " : "in ") + WideToUtf8(move.relative));
  plan += Sealed("state moving");
  const std::wstring path = JournalPath(stagingFolder), fresh = path + L".new";
  {
    // CREATE_NEW fails when a journal.new is already there. The plan is flushed before the rename,
    // so the journal never appears with only part of its plan.
    CScopedFile file(::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !::WriteFile(file.Get(), plan.data(), static_cast<DWORD>(plan.size()), &written, nullptr) ||
        written != plan.size() || !::FlushFileBuffers(file.Get()))
      return false;
  }
  // Without a replace flag, an existing journal makes Start fail rather than be overwritten.
  // Write-through returns only once the rename is on disk.
  if (!::MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
  // The handle can only append, and it opens a reparse point at the name itself rather than what
  // it points to. Others may read the file while it is held, but not write it.
  m_file.Reset(::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return m_file.IsValid();
}

bool CUpdateJournalWriter::Reopen(const CHeldFolder& stagingFolder) {
  // Opened relative to the held folder's handle, and only when the journal is already there.
  m_file = stagingFolder.OpenEntry(kJournalName, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, FILE_OPEN,
                                   FILE_NON_DIRECTORY_FILE);
  return m_file.IsValid();
}

bool CUpdateJournalWriter::Append(const std::string& line) {
  if (!m_file) return false;
  // One write and one flush per line, so each record is on disk before the caller makes its next
  // rename.
  const std::string sealed = Sealed(line);
  DWORD written = 0;
  return ::WriteFile(m_file.Get(), sealed.data(), static_cast<DWORD>(sealed.size()), &written, nullptr) &&
         written == sealed.size() && ::FlushFileBuffers(m_file.Get());
}

bool CUpdateJournalWriter::RecordDone(size_t index) { return Append("done " + std::to_string(index)); }

bool CUpdateJournalWriter::RecordState(EJournalState state) { return Append(std::string("state ") + StateName(state)); }

bool RetryPatiently(const std::function<bool()>& attempt, DWORD patienceMs) {
  const ULONGLONG deadline = ::GetTickCount64() + patienceMs;
  // Pauses double from 50 ms up to 2000 ms: 50, 100, 200, 400, 800, 1600, 2000 and so on. The last
  // pause is cut short at the deadline, and a patience of 0 gives exactly one attempt.
  for (DWORD pause = 50;; pause = std::min<DWORD>(pause * 2, 2000)) {
    if (attempt()) return true;
    // Read right after the attempt, before anything else can change the last error.
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_ALREADY_EXISTS ||
        error == ERROR_FILE_EXISTS || error == kErrorLinkOnTheWay)
      return false;
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(pause, deadline - now)));
  }
}

bool RenamePatiently(const std::wstring& from, const std::wstring& to, DWORD patienceMs) {
  // With flags 0, an existing `to` makes the rename fail with ERROR_ALREADY_EXISTS, and
  // RetryPatiently does not wait that out.
  return RetryPatiently([&] { return ::MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE; }, patienceMs);
}
