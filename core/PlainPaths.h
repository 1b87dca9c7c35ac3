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

// An empty plain file at `path`, opened for writing: a plain file there is truncated, a reparse
// point there is removed (the link only) and the file then created only if nothing came back in
// between; a folder there fails. The result is a C stream ("wb"), or null. The caller closes it.
FILE* CreatePlainFileForWriting(const std::wstring& path);

// The plain file at `path`, opened for appending (created when missing); a reparse point standing at
// that name is removed and a plain file made instead. A C stream ("ab"), or null.
FILE* OpenPlainFileForAppending(const std::wstring& path);
