// Puts a finished staging folder in place. Every entry of the staged folder goes to the same relative
// path in the target folder; both are on one volume, so each step is a rename and no file is ever
// half there. A folder the target lacks moves as a whole; an older file of the same path, or a link
// (junction, symbolic link) standing at it, first moves aside into a backup folder: a link is never
// followed. Entries go in name order, folder by folder. When a step fails, every
// step made so far is undone in reverse order.
#pragma once

#include <string>

enum class TStagedMove {
  Moved,         // every staged entry is in the target; the replaced files are in the backup folder
  Undone,        // an entry could not be moved, and everything is as it was before
  PartlyUndone,  // an entry could not be moved, and some step could not be taken back either
};

// Moves the staged entries into the target. Replaced files go into backupFolder (made as needed),
// for the caller to delete once it no longer needs them; after Moved the staged folder holds only
// the folders the target already had. A failure writes one log line naming the entry and the error;
// after Undone the target, the staged folder and the files of the backup folder are as they were
// (folders made in the backup folder may remain). After PartlyUndone each step that could not be
// taken back is logged, and a replaced file may still be in the backup folder: keep it.
TStagedMove MoveStagedTree(const std::wstring& stagedFolder, const std::wstring& targetFolder,
                           const std::wstring& backupFolder);
