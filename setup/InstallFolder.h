// The install folder as the user typed it: only a full path is taken, and it is taken in its
// normal form, so that the worker never installs relative to whatever the current folder is.
#pragma once

#include <string>

// A drive path ("C:\...") or a network path ("\\server\share\..."), with "/" read as "\", blanks
// around it ignored, "." and ".." resolved and no trailing backslash (a drive root keeps its own).
// False for an empty, relative, drive-relative ("C:x"), root-relative ("\x") or otherwise unusable
// path (characters that no Windows file name may hold), leaving normalised empty.
bool NormaliseInstallFolder(const std::wstring& typed, std::wstring& normalised);

// True for the root of a volume, in the normal form above: a drive root ("E:\") or a network share
// ("\\server\share"). A root belongs to everything on the volume, never to one program.
bool IsVolumeRoot(const std::wstring& normalised);

extern const wchar_t kInstallSubfolder[];

// Where an install into the chosen folder (normal form) puts its files, given what the folder
// holds: a volume root, or a folder that holds something other than an earlier install of the
// client, gets its own "tovik" subfolder; any other folder is used as it is.
std::wstring InstallTargetFolder(const std::wstring& chosen, bool holdsFiles, bool holdsClient);
