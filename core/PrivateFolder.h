// Folders only SYSTEM and the administrators may change. The setup runs elevated with the user's own
// temporary folder, and installs where the logon task later starts the client with the highest
// rights: a folder the unelevated user (or any program of theirs) can change would let them swap what
// the setup writes, reads or unpacks, or what later runs as administrator.
#pragma once

#include <windows.h>

#include <string>

#include "core/ScopedHandle.h"

// Who may read and run what such a folder holds, besides SYSTEM and the administrators (who have
// full control).
enum class EFolderReaders {
  kCurrentUser,  // the user the setup runs as (its working folder)
  kUsers,        // every local user (the install folder)
};

// The protected rights: full control for SYSTEM and Administrators, read and execute for the readers,
// passed on to everything made inside, nothing taken from the parent folder.
class CPrivateRights {
 public:
  explicit CPrivateRights(EFolderReaders readers);
  ~CPrivateRights();
  CPrivateRights(const CPrivateRights&) = delete;
  CPrivateRights& operator=(const CPrivateRights&) = delete;

  bool IsValid() const { return m_descriptor != nullptr; }
  PSECURITY_DESCRIPTOR Descriptor() const { return m_descriptor; }
  PACL Dacl() const;

 private:
  PSECURITY_DESCRIPTOR m_descriptor = nullptr;
};

// The folder at `path` itself, never what a link there points to, with the given access; sharing
// reading and writing but not deletion, so that while it is open nobody renames, deletes or replaces
// it. Invalid when there is nothing there, or it cannot be opened.
CScopedFile OpenFolderNoFollow(const std::wstring& path, DWORD access);

// True when the handle is a folder and no reparse point (junction, symbolic link, mount point).
bool IsPlainFolder(HANDLE entry);

// The owner and access list of an open entry in text form ("O:...D:P(A;OICI;FA;;;SY)..."), empty when
// they cannot be read. Two entries with the same text have the same rights.
std::wstring ReadRights(HANDLE entry);

// True when the access list gives none of Everyone, Users, Authenticated Users or Interactive any
// right to change the entry or what it holds, and holds no entry inherited from the parent. False for
// a missing list (which lets everybody do everything) or one that cannot be read.
bool KeepsOthersOut(HANDLE entry);

// Sets the protected rights on an open folder (opened with WRITE_DAC), replacing what it inherited.
// Windows passes them on to what the folder already holds. True when they were set; otherwise the
// last error says why.
bool LockFolder(HANDLE folder, EFolderReaders readers);

// Whether this system keeps the owner it is given for what it makes. Learnt once, from a folder made
// for a moment in the temporary folder with the administrators as its owner. Windows does; a system
// that keeps none (Wine) shows every entry as owned by the user that runs the program, whatever was
// set, so there an owner tells nobody apart.
bool SystemKeepsOwners();

// A SID that stands for the administrators: SYSTEM, the Administrators group or the installer
// service (TrustedInstaller), and, on a system that keeps no owners (see above), the user this
// program runs as, which such a system shows as the owner of everything.
bool IsAdministratorSid(PSID sid);

// The owner of an open entry (opened with READ_CONTROL) is one of the above.
bool IsOwnedByAdministrators(HANDLE entry);

// An entry only the administrators can have changed: owned by them, with an access list that gives no
// other SID a right to change it or what it holds. An entry inherited from the parent counts only
// with inheritedAllowed (for a folder inside one that was itself checked).
bool KeptForAdministrators(HANDLE entry, bool inheritedAllowed);

// True when an existing folder's rights let anybody but the administrators delete, rename or
// re-permission it, or delete or rename what it holds: an owner who is not an administrator (an
// owner may always change the rights), no access list, or an entry that gives another SID the
// right to delete, to delete what the folder holds, to change the rights or to take ownership. Also
// true when the rights cannot be read. A volume's root cannot be deleted or renamed: its own delete
// right is no matter there.
bool LetsOthersSwap(HANDLE folder, bool volumeRoot = false);

// The install folder's lock: the Administrators as owner and the protected rights (readers: every
// local user), on a folder opened with WRITE_DAC and WRITE_OWNER. True when both were set;
// otherwise the last error says why.
bool LockFolderForAdministrators(HANDLE folder);

// A working folder of the setup, opened once and held for the whole run. Open takes an existing plain
// folder only when its owner and rights are exactly what this setup gives the folders it makes on
// that volume (so: one it made before, untouched); anything else at the name (a link, a file, a
// folder with other rights) is renamed aside, removed as far as it can be without following any link
// in it, and a folder made anew with the protected rights (readers: the current user).
class CPrivateFolder {
 public:
  CPrivateFolder() = default;
  CPrivateFolder(const CPrivateFolder&) = delete;
  CPrivateFolder& operator=(const CPrivateFolder&) = delete;

  // path without a trailing backslash. False when no such folder can be had.
  bool Open(const std::wstring& path);
  void Close();

  bool IsOpen() const { return m_folder.IsValid(); }
  const std::wstring& Path() const { return m_path; }
  // Made by this run: nothing inside was there before.
  bool MadeNew() const { return m_madeNew; }
  // The volume keeps the rights this setup sets (false on one that keeps none, such as FAT): only then
  // can nobody but the administrators have changed what the folder held before this run.
  bool RightsHold() const { return m_rightsHold; }
  // What the last Open had to do or could not do (something moved aside, the error), for the log;
  // empty when it found its own folder as it left it.
  const std::wstring& Note() const { return m_note; }

 private:
  CScopedFile m_folder;
  std::wstring m_path;
  std::wstring m_note;
  bool m_madeNew = false;
  bool m_rightsHold = false;
};
