// A folder the elevated setup acts in, held open for as long as it acts there, and everything below
// it reached through that handle. A path string opened again by name at every step can be sent
// elsewhere between two steps by whoever may change a folder on the way (a junction, a symbolic
// link, a folder renamed and replaced); a held folder cannot be renamed, deleted or replaced, and an
// entry opened relative to it is reached one path part at a time, each part checked to be a plain
// folder before the next is opened through it.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <string>
#include <vector>

#include "core/ScopedHandle.h"

// What stands at a path, judged by the entry opened there: a junction or symbolic link is a link,
// never what it points to.
enum class EEntryKind { kMissing, kFile, kFolder, kLink, kUnknown };

// The error a held folder leaves when a path part is, or passes through, a link.
constexpr DWORD kErrorLinkOnTheWay = ERROR_CANT_RESOLVE_FILENAME;

// A relative path that stays below its folder: not empty, no leading or trailing backslash, no
// empty, "." or ".." part, no drive, stream or forward slash, no control character; at most
// 1024 code units.
bool IsPathBelow(const std::wstring& relative);

// Where an open entry really is, as "C:\..." or "\\server\share\...": every junction, symbolic
// link and mount point on the way resolved. Empty when the system cannot say.
std::wstring FinalPathOf(HANDLE entry);

// Two paths that name the same entry on a file system that ignores case.
bool SamePath(const std::wstring& a, const std::wstring& b);

// True when the open entry really is at `path` (a full path; short names on the way allowed): no
// link at it or above it led there.
bool IsWhereNamed(HANDLE entry, const std::wstring& path);

class CHeldFolder {
 public:
  // Enough to list the folder, read its rights and open what it holds through it, nothing that lets
  // this handle change it.
  static constexpr DWORD kHeldAccess =
      FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;

  CHeldFolder() = default;
  CHeldFolder(CHeldFolder&&) = default;
  CHeldFolder& operator=(CHeldFolder&&) = default;
  CHeldFolder(const CHeldFolder&) = delete;
  CHeldFolder& operator=(const CHeldFolder&) = delete;

  // Opens the folder at a full path ("C:\..." or "\\server\share\...", no trailing backslash but a
  // drive root's), sharing reading and writing but not deletion, with extraAccess besides
  // kHeldAccess. Only a plain folder that really is at that path is taken: no junction, symbolic
  // link or mount point at it or at any level above it. False otherwise, with the last error
  // ERROR_PATH_NOT_FOUND (nothing there), ERROR_DIRECTORY (no folder) or kErrorLinkOnTheWay.
  bool Open(const std::wstring& path, DWORD extraAccess = 0);
  // The same for a folder below an open one, reached part by part through it.
  bool OpenBelow(const CHeldFolder& parent, const std::wstring& relative, DWORD extraAccess = 0);
  // Makes the folder `name` directly in parent, with the given security descriptor (null: what the
  // parent passes on), and holds it. False when anything already stands at that name.
  bool MakeBelow(const CHeldFolder& parent, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor,
                 DWORD extraAccess = 0);
  void Close();

  bool IsOpen() const { return m_folder.IsValid(); }
  HANDLE Handle() const { return m_folder.Get(); }
  // The folder's path as it really is (the case of its names as stored).
  const std::wstring& Path() const { return m_path; }
  std::wstring PathOf(const std::wstring& relative) const;

  // Opens the entry at `relative` below the folder. Every part but the last must be a plain folder
  // reached without crossing a link; the last is opened itself, never followed, and must be where it
  // was asked for unless allowLink is set and it is a link (then the link itself is opened).
  // disposition is FILE_OPEN, FILE_CREATE or FILE_OPEN_IF (nothing is ever truncated here; a link
  // found at the name is never created through); options are NtCreateFile's (FILE_DIRECTORY_FILE,
  // FILE_NON_DIRECTORY_FILE...); descriptor applies to what is created. Invalid on failure, with the
  // last error set (ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when something is missing).
  CScopedFile OpenEntry(const std::wstring& relative, ACCESS_MASK access, ULONG share, ULONG disposition,
                        ULONG options = 0, PSECURITY_DESCRIPTOR descriptor = nullptr, bool allowLink = false) const;

  EEntryKind KindOf(const std::wstring& relative) const;
  // True when every part of `relative` above the last that exists is a plain folder reached without
  // a link (the parts from the first missing one on cross nothing).
  bool CrossesNoLink(const std::wstring& relative) const;
  bool Exists(const std::wstring& relative) const { return KindOf(relative) != EEntryKind::kMissing; }
  // The bytes of a plain file below the folder, when it holds at most `limit` of them.
  bool ReadFile(const std::wstring& relative, size_t limit, std::string& bytes) const;
  // Renames the entry `from` (a link as the link) to `to`, both below the folder; never replaces.
  bool Rename(const std::wstring& from, const std::wstring& to) const;
  // Removes the entry and everything it holds; a link is removed as the link, never followed. True
  // when nothing is left there (also when nothing was).
  bool RemoveTree(const std::wstring& relative) const;
  // Removes everything the folder holds and keeps the folder. True when it is empty afterwards.
  bool RemoveContents() const;
  // The names the folder holds, without "." and "..".
  bool List(std::vector<std::wstring>& names) const;

 private:
  bool Take(CScopedFile folder, const std::wstring& expectedPath);
  CScopedFile OpenPart(HANDLE parent, const std::wstring& parentPath, const std::wstring& part, ACCESS_MASK access,
                       ULONG share, ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR descriptor,
                       bool allowLink) const;
  CScopedFile WalkToParent(const std::wstring& relative, std::wstring& parentPath, std::wstring& last) const;

  CScopedFile m_folder;
  std::wstring m_path;
};

// Removes an entry opened with DELETE, FILE_LIST_DIRECTORY and FILE_READ_ATTRIBUTES (and
// FILE_WRITE_ATTRIBUTES, for read-only entries) and without share-delete, whose path is
// `expectedPath`: a folder's entries are removed through it first, a link only as the link. True
// when the entry is marked for deletion; it goes when the handle is closed.
bool RemoveOpenEntry(HANDLE entry, const std::wstring& expectedPath);

// The names in an open folder, read through the handle.
bool ListOpenFolder(HANDLE folder, std::vector<std::wstring>& names);
