// Finishing, at the next start, an update that was ended half-way (the process killed, a power cut):
// from the journal the update keeps in its staging folder (setup/UpdateJournal.h).
//
// The journal is replayed as administrator, so it is trusted only where nobody else can have written
// it: the install folder and the staging folder must be plain folders (no link at any level), owned
// by the administrators and changeable by nobody else, and both are held, without share-delete, for
// the whole recovery; every entry is reached through them, and every move the journal names is
// checked, one path part at a time, to cross no link before any is made.
#pragma once

#include <windows.h>

#include <string>

#include "core/HeldFolder.h"

enum class ERecovery {
  kNothing,    // no journal in that folder
  kUndone,     // the update was moving or undoing: every rename it made is taken back, staging gone
  kCompleted,  // the update was committed: its staging folder (the replaced files) is gone
  kLeft,       // could not be finished now, or not trusted: everything is left as it was found
};

// Finishes what the journal in the held install folder's staging folder says was interrupted, and
// removes the staging folders that committed or undone updates set aside for removal. Renames that
// fail are tried again until patienceMs have passed; a file moved aside is never deleted while it
// may be the only copy of the earlier client. Writes one log line when there was anything to do.
ERecovery RecoverInterruptedUpdate(const CHeldFolder& installFolder, DWORD patienceMs = 15000);

// The same for a folder named by its path: kNothing when there is no such folder.
ERecovery RecoverInterruptedUpdate(const std::wstring& installFolder, DWORD patienceMs = 15000);

// The same for the install folders the setup knows: the uninstall entry's and the default one.
void RecoverInterruptedUpdates();

// Removes a staging folder of the held install folder whose update needs it no more (committed,
// undone, or never begun): first renamed aside under a name of its own, so that a later install is
// not held up by whatever cannot be removed now, then everything in it, its journal last, then the
// folder. True when it is gone; otherwise what is left keeps its journal for the next start.
bool RemoveStagingFolder(const CHeldFolder& installFolder, const std::wstring& name);
