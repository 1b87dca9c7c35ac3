// The install folder as the user typed it: only a full local path is taken, and it is taken in its
// normal form, so that the worker never installs relative to whatever the current folder is, nor
// anywhere a path can be read two ways.
#pragma once

#include <string>

// A full path on a local drive ("C:\..."), with "/" read as "\", blanks around it ignored, "." and
// ".." resolved and no trailing backslash (a drive root keeps its own). False, leaving normalised
// empty, for an empty, relative, drive-relative ("C:x") or root-relative ("\x") path, a network
// ("\\server\share\...") or device ("\\?\...", "\\.\...") path, characters that no Windows file name
// may hold, a part that ends in a blank or a dot ("C:\a.\b", "C:\a \b": Windows drops those, so
// the path would name another folder than it reads), or a part that is a device name ("CON", "NUL",
// "COM1", "LPT1.txt"...).
bool NormaliseLocalPath(const std::wstring& typed, std::wstring& normalised);

// The same rules for the install folder.
bool NormaliseInstallFolder(const std::wstring& typed, std::wstring& normalised);

// True for the root of a drive ("E:\"), in the normal form above. A root belongs to everything on
// the volume, never to one program.
bool IsVolumeRoot(const std::wstring& normalised);

extern const wchar_t kInstallSubfolder[];

// Where an install into the chosen folder (normal form) puts its files, given what the folder
// holds: a volume root, or a folder that holds something other than an earlier install of the
// client, gets its own "tovik" subfolder; any other folder is used as it is.
std::wstring InstallTargetFolder(const std::wstring& chosen, bool holdsFiles, bool holdsClient);
