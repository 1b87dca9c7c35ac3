// A library planted where a program must not load it from. Whoever loads it leaves a marker file
// beside it, named after the library's own file name plus ".loaded" ("version.dll.loaded"),
// holding (UTF-16) the path of the program that loaded it and whether an import table asked for it
// while the program started or a load at run time did. It exports nothing a real library would: a
// load that gets this far has already run its code.
#include <windows.h>

#include <string>

namespace {

void LeaveMarker(HMODULE self, bool whileStarting) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::wstring marker = std::wstring(path, length) + L".loaded";
  wchar_t program[MAX_PATH] = {};
  const DWORD programLength = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  const std::wstring text = std::wstring(program, programLength < MAX_PATH ? programLength : 0) +
                            (whileStarting ? L" (an import table, while it started)" : L" (at run time)");
  HANDLE file = ::CreateFileW(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
  ::CloseHandle(file);
}

}  // namespace

// The loader passes a non-null reserved pointer when it loads the library for an import table at
// process start, null for LoadLibrary.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) LeaveMarker(instance, reserved != nullptr);
  return TRUE;
}
