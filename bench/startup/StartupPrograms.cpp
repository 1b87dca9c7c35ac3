// How long the start-up's system programs take: the two service commands and the three process
// kills, started exactly as the setup starts them before its window, timed from the first start
// until the last of the programs they run (command interpreters, "sc", "taskkill") has ended.
// Prints "ms=<n>" (the median of the given number of rounds), or "ms=-1" when they did not end
// within 30 s.
// usage: tovik_bench_startup_programs [rounds]
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <set>
#include <vector>

#include "core/SystemHelpers.h"
#include "setup/ClientContract.h"
#include "setup/Startup.h"

namespace {

// Processes of the kinds the start-up runs, by id.
std::set<DWORD> SystemProgramIds() {
  std::set<DWORD> ids;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    for (const wchar_t* name : {L"cmd.exe", L"sc.exe", L"taskkill.exe"})
      if (_wcsicmp(entry.szExeFile, name) == 0) ids.insert(entry.th32ProcessID);
  }
  ::CloseHandle(snapshot);
  return ids;
}

bool AnyNewOf(const std::set<DWORD>& before) {
  for (DWORD id : SystemProgramIds())
    if (!before.count(id)) return true;
  return false;
}

long long OneRound() {
  const std::set<DWORD> before = SystemProgramIds();
  const ULONGLONG begin = ::GetTickCount64();
  StopProtectionService();
  for (const wchar_t* image : ClientContract::kProductProcesses) KillProcessTree(image);
  while (AnyNewOf(before)) {
    if (::GetTickCount64() - begin > 30000) return -1;
    ::Sleep(5);
  }
  return static_cast<long long>(::GetTickCount64() - begin);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
  std::vector<long long> times;
  for (int i = 0; i < rounds; ++i) times.push_back(OneRound());
  std::sort(times.begin(), times.end());
  const long long median = times.front() < 0 ? -1 : times[times.size() / 2];
  std::printf("ms=%lld\n", median);
  return median < 0 ? 1 : 0;
}
