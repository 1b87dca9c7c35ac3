// The install folder and the folders on the way to it, as the elevated setup needs them: the logon
// task later starts the client from there with the highest rights, so a level that another user can
// swap (a junction planted, a folder renamed and replaced) would let them choose what runs as
// administrator.
#pragma once

#include <string>
#include <vector>

#include "core/HeldFolder.h"

// Holds every level of one install folder, from the volume root down, for as long as an install acts
// in it.
class CInstallLocation {
 public:
  CInstallLocation() = default;
  ~CInstallLocation() { Release(false); }
  CInstallLocation(const CInstallLocation&) = delete;
  CInstallLocation& operator=(const CInstallLocation&) = delete;

  // Opens each level of `folder` (a full local path in normal form) from the root down, none of them
  // a link or reached through one, and makes the missing ones; each level made gets the
  // Administrators as owner and the protected rights, and so does the install folder itself, made now
  // or earlier, by whomever. False, with one log line, when a level is or lies under a link, cannot
  // be opened or made, or the install folder's owner or rights cannot be set: nothing may be
  // unpacked there.
  bool Prepare(const std::wstring& folder);
  // Lets every level go. With removeMade, the levels Prepare made are removed again, deepest first,
  // as far as they are empty.
  void Release(bool removeMade);

  bool IsHeld() const { return !m_levels.empty(); }
  // The install folder; valid while held.
  const CHeldFolder& Folder() const { return m_levels.back(); }

 private:
  bool Descend(const std::wstring& part, bool last);

  std::vector<CHeldFolder> m_levels;  // the root first, the install folder last
  std::vector<std::wstring> m_made;   // paths of the levels made, the deepest last
};

// The first existing level above the install folder, the volume's root included, whose rights let
// somebody other than the administrators delete, rename or re-permission it or what it holds (a
// user's own "D:\Games"), or that cannot be looked at; empty when there is none. An elevated program
// must not be started from below such a level.
std::wstring FindSwappableLevel(const std::wstring& installFolder);

// Splits a full local path in normal form into its root ("C:\") and its parts below it. False for
// anything else (a network path, a device path).
bool SplitLocalPath(const std::wstring& path, std::wstring& root, std::vector<std::wstring>& parts);
