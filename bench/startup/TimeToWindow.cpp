// Starts a program and measures the milliseconds until a window with the given title is visible;
// then ends that very process (by its handle, so no other program of the same name is touched) and
// waits, bounded, for it to be gone. Prints "ms=<n>", or "ms=-1" when no window showed in time.
// With linger ms, the program is left running that long after its window shows (to finish its first
// page and write its own start-up line) before it is ended; the time measured is the same.
// usage: tovik_bench_time_to_window <program> <window title> [timeout ms [linger ms]]
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fwprintf(stderr, L"usage: tovik_bench_time_to_window <program> <window title> [timeout ms [linger ms]]\n");
    return 2;
  }
  const DWORD timeoutMs = argc > 3 ? static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)) : 60000;
  const DWORD lingerMs = argc > 4 ? static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10)) : 0;
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  LARGE_INTEGER frequency, begin, now;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&begin);
  if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    std::fwprintf(stderr, L"cannot start %ls (error %lu)\n", argv[1], ::GetLastError());
    return 1;
  }
  long long elapsedMs = -1;
  for (;;) {
    ::QueryPerformanceCounter(&now);
    const long long ms = (now.QuadPart - begin.QuadPart) * 1000 / frequency.QuadPart;
    HWND window = ::FindWindowW(nullptr, argv[2]);
    if (window && ::IsWindowVisible(window)) {
      elapsedMs = ms;
      break;
    }
    if (ms > timeoutMs || ::WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0) break;
    ::Sleep(5);
  }
  if (elapsedMs >= 0 && lingerMs > 0) ::WaitForSingleObject(info.hProcess, lingerMs);
  ::TerminateProcess(info.hProcess, 0);
  ::WaitForSingleObject(info.hProcess, 10000);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  std::printf("ms=%lld\n", elapsedMs);
  return elapsedMs < 0 ? 1 : 0;
}
