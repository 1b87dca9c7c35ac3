// Finishing, at the next start, an update that was ended half-way (the process killed, a power cut):
// from the journal the update keeps in its staging folder (setup/UpdateJournal.h).
#pragma once

#include <windows.h>

#include <string>

enum class ERecovery {
  kNothing,    // no journal in that folder
  kUndone,     // the update was moving or undoing: every rename it made is taken back, staging gone
  kCompleted,  // the update was committed: its staging folder (the replaced files) is gone
  kLeft,       // could not be finished now (a file held, an unreadable journal): left for next time
};

// Finishes what the journal in installFolder's staging folder says was interrupted. Renames that fail
// are tried again until patienceMs have passed; a file moved aside is never deleted while it may be
// the only copy of the earlier client. Writes one log line when there was anything to do.
ERecovery RecoverInterruptedUpdate(const std::wstring& installFolder, DWORD patienceMs = 15000);

// The same for the install folders the setup knows: the uninstall entry's and the default one.
void RecoverInterruptedUpdates();
