// Puts a finished staging folder in place. Every entry of the staged folder goes to the same relative
// path in the target folder; both are on one volume, so each step is a rename and no file is ever
// half there. A folder the target lacks moves as a whole; an older file of the same path, or a link
// (junction, symbolic link) standing at it, first moves aside into a backup folder: a link is never
// followed. Entries go in name order, folder by folder. When a step fails, every
// step made so far is undone in reverse order.
#pragma once

#include <string>

#include <functional>

#include <windows.h>

enum class TStagedMove {
  Moved,         // every staged entry is in the target; the replaced files are in the backup folder
  Undone,        // an entry could not be moved (or a stop was asked for), and everything is as it was
  PartlyUndone,  // an entry could not be moved, and some step could not be taken back either
};

// What a move may also do: keep a journal of its renames in journalFolder (the staging folder;
// empty: none), so that a setup ended half-way can be finished at its next start; ask `stop` between
// two renames whether to stop, and then take back what it did; try an undo rename again for up to
// undoPatienceMs while it fails.
struct TStagedMoveOptions {
  std::wstring journalFolder;
  std::function<bool()> stop;
  DWORD undoPatienceMs = 15000;
};

// Moves the staged entries into the target. Every rename is planned before the first is made (and,
// with a journal, the plan written); a plan that cannot work (a file where the package has a folder,
// or the other way round) changes nothing. Replaced files go into backupFolder (made as needed), for
// the caller to delete once it no longer needs them; after Moved the staged folder holds only the
// folders the target already had. A failure writes one log line naming the entry and the error;
// after Undone the target, the staged folder and the files of the backup folder are as they were
// (folders made in the backup folder may remain). After PartlyUndone each step that could not be
// taken back is logged, and a replaced file may still be in the backup folder: keep it (and the
// journal, which lets the next start try again).
TStagedMove MoveStagedTree(const std::wstring& stagedFolder, const std::wstring& targetFolder,
                           const std::wstring& backupFolder, const TStagedMoveOptions& options = {});

// Seen after each rename made (undoing: after each one taken back; removing a finished staging
// folder: after each step of that), with how many were made so far: lets the development program end
// itself at a chosen point of an update, as a power cut would.
enum class EStagedMoveStep { kMoved, kTakenBack, kCleanedUp };
using StagedMoveObserver = void (*)(EStagedMoveStep step, size_t count);
void SetStagedMoveObserver(StagedMoveObserver observer);
void ObserveStagedMoveStep(EStagedMoveStep step, size_t count);
