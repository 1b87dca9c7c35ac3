// Unpacking the downloaded package into the install folder as one change. The items go into a hidden
// staging folder inside the install folder (so on the same volume) first; only a whole package that
// holds the client and its uninstaller at its root then replaces files in the install folder, by
// renames that are all taken back if one fails. Files of the install folder that the package lacks
// (the client's settings and logs, "local.cfg", "setup.ini") are never touched.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "core/HeldFolder.h"
#include "setup/InstallLocation.h"

// The staging folder's name inside the install folder. A package may not hold an item of this name
// at its root.
constexpr wchar_t kStagingFolderName[] = L".tovik-staging";

class CPackageUnpack {
 public:
  explicit CPackageUnpack(const std::wstring& installFolder);
  // Removes the staging folder (unless Commit kept it), its journal last. Without a successful Commit
  // also removes the levels of the install folder that Stage made, as far as they are empty, so the
  // disk is as it was.
  ~CPackageUnpack();
  CPackageUnpack(const CPackageUnpack&) = delete;
  CPackageUnpack& operator=(const CPackageUnpack&) = delete;

  // Makes the install folder (and missing parents) and locks it for the administrators
  // (setup/InstallLocation.h), holds it and every level above it until the unpacking ends, makes the
  // staging folder, extracts every item of the package into it and checks that the client and the
  // uninstaller are at its root. False (one log line) on any failure, a link on the way to the install
  // folder among them; the install folder's own files are untouched either way.
  bool Stage(const std::wstring& packagePath);
  // The same for a package the caller holds open: the items are read through that handle, so what is
  // unpacked is the file that was checked, whatever has been put at its name since. packageName only
  // names it in the log.
  bool Stage(HANDLE package, const std::wstring& packageName);
  // After a successful Stage: moves the staged items into the install folder, replacing older files,
  // with a journal of the renames in the staging folder (setup/UpdateJournal.h). `stop` is asked
  // between two renames; when it says so, everything is taken back. False when any file could not be
  // replaced or a stop was asked for; the install folder is then exactly as before. Should a
  // replacement also fail to be taken back, the staging folder is kept with the replaced files and
  // the journal in it, for the next start to finish.
  bool Commit(const std::function<bool()>& stop = {});

  const std::wstring& StagingFolder() const { return m_staging; }

 private:
  bool ClearLeftoverStaging();
  bool PrepareStaging();
  bool CheckStagedItems(const std::wstring& packageName);

  std::wstring m_installFolder;
  std::wstring m_staging;
  CInstallLocation m_location;
  CHeldFolder m_stagingFolder;
  bool m_stagingMade = false;
  bool m_keepStaging = false;
  bool m_ready = false;
  bool m_committed = false;
};

// Stage and Commit in one: true when the package is in place.
bool UnpackPackage(const std::wstring& packagePath, const std::wstring& installFolder,
                   const std::function<bool()>& stop = {});
// From a package the caller holds open (see Stage).
bool UnpackPackage(HANDLE package, const std::wstring& packageName, const std::wstring& installFolder,
                   const std::function<bool()>& stop = {});
