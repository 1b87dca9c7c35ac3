// Puts a finished staging folder in place. Every entry of the staged folder goes to the same relative
// path in the target folder; both are on one volume, so each step is a rename and no file is ever
// half there. A folder the target lacks moves as a whole; an older file of the same path first moves
// aside into a backup folder. When a step fails, every step made so far is undone in reverse order.
#pragma once

#include <string>

// True when every staged entry is in the target. The replaced files are then in backupFolder (made as
// needed) for the caller to delete; the staged folder holds what did not need moving (folders that
// the target already had). False, with one log line naming the entry and the error, when an entry
// could not be moved: the target, the staged folder and the backup folder's files are then as they
// were before (folders made in the backup folder may remain).
bool MoveStagedTree(const std::wstring& stagedFolder, const std::wstring& targetFolder,
                    const std::wstring& backupFolder);
