// Folders and files the elevated setup keeps in places other programs of the user can change (the
// temporary folder): a junction or symbolic link planted at one of these names must never send the
// setup's writes, deletes or reads elsewhere. None of these functions follows a reparse point.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

// True when the path names a reparse point (junction, symbolic link, mount point) itself.
bool IsReparsePoint(const std::wstring& path);

// Makes `folder` a plain folder: a reparse point standing at that name is removed (the link, never
// what it points at) and a real folder made in its place. False when a plain folder cannot be had,
// for instance because a file stands there.
bool EnsurePlainFolder(const std::wstring& folder);

// An empty plain file at `path`, opened for writing: a plain file there is opened, checked and then
// truncated, a reparse point there is removed (the link only) and the file then created only if
// nothing came back in between; a folder, or a file with a second hard link, fails. The result is a C
// stream ("wb"), or null. The caller closes it.
FILE* CreatePlainFileForWriting(const std::wstring& path);

// The plain file at `path`, opened for appending (created when missing); a reparse point standing at
// that name is removed and a plain file made instead; a file with a second hard link fails. A C
// stream ("ab") whose handle may also empty the file (_chsize), or null.
FILE* OpenPlainFileForAppending(const std::wstring& path);

// The plain file at `path` (created when missing), opened to read and write anywhere in it: others
// may read it but neither write, rename nor delete it while the handle stays open. A reparse point at
// that name is removed and a plain file made instead; a folder, or a file with a second hard link,
// fails. INVALID_HANDLE_VALUE on failure; the caller closes the handle.
HANDLE OpenPlainFileForUpdate(const std::wstring& path);

// The bytes of the file at `path` itself (never of what a link at that name points to), when it holds
// at most `limit` of them. False when it cannot be read; *tooLarge (when given) then says whether
// that was for its size.
bool ReadBoundedFile(const std::wstring& path, size_t limit, std::string& bytes, bool* tooLarge = nullptr);

// Makes the name free for a plain file written by name (an .ini file through the profile functions):
// a link there, or a name that is one of several hard links to a file, is removed (only that name).
// True when afterwards nothing or a plain file with no other name stands at `path`.
bool ClearForPlainFile(const std::wstring& path);
