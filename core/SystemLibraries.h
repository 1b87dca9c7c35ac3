// Where the program's libraries come from. The setup runs as administrator from folders that other
// programs can write to (a browser's download folder), and Windows looks for a library named without
// a path in the program's own folder first: a "version.dll" lying next to the setup would run
// elevated. Everything here makes such a load come from the system folder instead.
#pragma once

#include <windows.h>

// Libraries that Windows' own libraries load by name on the program's behalf. Loaded from the system
// folder before anyone asks, they are already in the process when those libraries ask for them, so
// the name is never searched for. Those of the window (visual styles, desktop composition,
// accessibility, shell helpers) load at start; those of the secure transfers (crypto providers, the
// TLS and authentication stack) before the first transfer, since the window does not need them.
inline constexpr const wchar_t* kWindowSystemLibraries[] = {
    L"uxtheme.dll", L"dwmapi.dll", L"oleacc.dll", L"propsys.dll", L"profapi.dll", L"userenv.dll",
};
inline constexpr const wchar_t* kTransferSystemLibraries[] = {
    L"cryptbase.dll", L"cryptsp.dll", L"rsaenh.dll",  L"cryptnet.dll", L"ncrypt.dll",
    L"msasn1.dll",    L"sspicli.dll", L"secur32.dll", L"schannel.dll",
};

// Restricts the search of every later load by name to the system folder. Call it before anything else
// in the process. True when the restriction is in place (Windows 8 and later, Windows 7 with
// KB2533623). Without that support it can only take the current folder out of the search and returns
// false; LoadSystemLibrary's full paths then carry the protection.
bool RestrictLibrarySearch();

// Whether RestrictLibrarySearch put the restriction in place.
bool IsLibrarySearchRestricted();

// Loads a library from the system folder by its plain file name ("msimg32.dll"). Null, with the
// thread's last error set, for an empty name, a name holding a folder, drive or stream part, or a
// library the system folder lacks; nothing is then searched for elsewhere. The caller owns the
// reference the load takes.
HMODULE LoadSystemLibrary(const wchar_t* fileName);

// The same for an 8-bit (ASCII) name, as the delay-load helper hands it over.
HMODULE LoadSystemLibraryA(const char* fileName);

// The exit code of a program ended because a library it delay-loads is missing from the system folder.
inline constexpr UINT kMissingLibraryExitCode = ERROR_MOD_NOT_FOUND;

// The delay-load hook's answer for a library the delay-load helper is about to load: the system
// folder's copy, or none, with the reason. Nothing is loaded by name. For none the hook logs one line
// naming the library and ends the program with kMissingLibraryExitCode, since a null answer would
// have the helper look for the name itself, beside the program first.
struct TDelayLoadAnswer {
  HMODULE module = nullptr;
  DWORD error = ERROR_SUCCESS;
  bool EndsProgram() const { return module == nullptr; }
};
TDelayLoadAnswer AnswerDelayLoad(const char* fileName);

// Loads the libraries of kWindowSystemLibraries from the system folder and keeps them loaded for the
// life of the process; on a Windows that cannot restrict the search (RestrictLibrarySearch false) also
// those of kTransferSystemLibraries, since a later load by name there could still search the
// program's folder. A library this Windows lacks is skipped. Returns how many were loaded.
size_t PreloadSystemLibraries();

// Loads the libraries of kTransferSystemLibraries the same way; called before the first transfer.
// Loading one already loaded only takes another reference. Returns how many were loaded.
size_t PreloadTransferLibraries();
