#include "core/SystemLibraries.h"

#include <delayimp.h>

#include <cwchar>
#include <string>

#include "core/SystemHelpers.h"
#include "core/WriteLogFile.h"

#define LOG_SOURCE L"..\\core\\SystemLibraries.cpp"

namespace {

bool g_searchRestricted = false;

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// Looked up at run time: Windows 7 without KB2533623 lacks it, and a static import would stop the
// program from starting there at all.
SetDefaultDllDirectoriesFn FindSetDefaultDllDirectories() {
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return nullptr;
  return reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
}

// The same update brought the LOAD_LIBRARY_SEARCH_* flags of LoadLibraryExW; before it they are an
// invalid parameter.
bool SearchFlagsSupported() {
  static const bool supported = FindSetDefaultDllDirectories() != nullptr;
  return supported;
}

// Nothing in the name may lead out of the system folder: no folder, drive or stream part, and no
// "." or ".." standing for a folder.
bool IsPlainFileName(const wchar_t* name) {
  if (!name || !*name) return false;
  for (const wchar_t* c = name; *c; ++c) {
    if (*c == L'\\' || *c == L'/' || *c == L':') return false;
  }
  return std::wcscmp(name, L".") != 0 && std::wcscmp(name, L"..") != 0;
}

// A library the program was linked to use and that the system folder lacks: any other copy of it
// is one someone put in the program's way. The end is logged first (the log opens and closes its
// file for every line, so the line is on disk before the process goes).
[[noreturn]] void EndForMissingLibrary(const char* fileName, DWORD error) {
  std::wstring name;
  for (const char* c = fileName ? fileName : "(no name)"; *c; ++c)
    name += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  WRITE_LOG(L"library %s is not in the system folder (error %u); the program ends rather than look for it elsewhere",
            name.c_str(), static_cast<unsigned>(error));
  ::ExitProcess(kMissingLibraryExitCode);
}

// The delay-load helper asks here before it loads a library, and loads the library by bare name
// itself when the answer is null: in the default search order, the program's folder first, wherever
// the search could not be restricted (or before it was). So the answer for a library is never null:
// the system folder's copy, or the end of the program. The helper resolves functions itself; every
// other notification is answered with null.
FARPROC WINAPI LoadDelayedLibrary(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary) return nullptr;
  TDelayLoadAnswer answer = AnswerDelayLoad(info ? info->szDll : nullptr);
  if (answer.EndsProgram()) EndForMissingLibrary(info ? info->szDll : nullptr, answer.error);
  return reinterpret_cast<FARPROC>(answer.module);
}

}  // namespace

// Initialised data, so the hook holds from the first instruction of the process, before any static
// initialiser could reach a delay-loaded function.
extern "C" PfnDliHook __pfnDliNotifyHook2 = &LoadDelayedLibrary;

bool RestrictLibrarySearch() {
  if (SetDefaultDllDirectoriesFn setDefaults = FindSetDefaultDllDirectories()) {
    g_searchRestricted = setDefaults(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
  }
  // All an unpatched Windows 7 allows: the current folder leaves the search, the program's folder
  // stays in it.
  if (!g_searchRestricted) ::SetDllDirectoryW(L"");
  return g_searchRestricted;
}

bool IsLibrarySearchRestricted() { return g_searchRestricted; }

HMODULE LoadSystemLibrary(const wchar_t* fileName) {
  if (!IsPlainFileName(fileName)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::wstring folder = GetSystemFolder();
  if (folder.empty()) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  const std::wstring path = folder + L'\\' + fileName;
  // The library's own imports must not be searched for beside the program either: with the search
  // flags they come from the system folder only; without them the altered order starts in the
  // library's folder, the system folder.
  const DWORD flags = SearchFlagsSupported() ? LOAD_LIBRARY_SEARCH_SYSTEM32 : LOAD_WITH_ALTERED_SEARCH_PATH;
  return ::LoadLibraryExW(path.c_str(), nullptr, flags);
}

HMODULE LoadSystemLibraryA(const char* fileName) {
  if (!fileName) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::wstring wide;
  for (const char* c = fileName; *c; ++c) {
    // Library names are ASCII; anything else would need a code page to mean one thing.
    if (static_cast<unsigned char>(*c) >= 0x80) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    wide += static_cast<wchar_t>(*c);
  }
  return LoadSystemLibrary(wide.c_str());
}

TDelayLoadAnswer AnswerDelayLoad(const char* fileName) {
  TDelayLoadAnswer answer;
  answer.module = LoadSystemLibraryA(fileName);
  if (!answer.module) answer.error = ::GetLastError();
  return answer;
}

namespace {

template <size_t N>
size_t LoadForGood(const wchar_t* const (&names)[N]) {
  size_t loaded = 0;
  for (const wchar_t* name : names) {
    // The reference is kept on purpose: the module must stay for whoever asks for it by name later.
    if (LoadSystemLibrary(name)) ++loaded;
  }
  return loaded;
}

}  // namespace

size_t PreloadSystemLibraries() {
  size_t loaded = LoadForGood(kWindowSystemLibraries);
  if (!g_searchRestricted) loaded += PreloadTransferLibraries();
  return loaded;
}

size_t PreloadTransferLibraries() { return LoadForGood(kTransferSystemLibraries); }
