#include "setup/StartupTiming.h"

#include <windows.h>

#include <atomic>

#include "core/WriteLogFile.h"

#define LOG_SOURCE L".\\StartupTiming.cpp"

namespace {

constexpr int kPoints = static_cast<int>(EStartupPoint::kCount);
// Where the loader phase starts: the process's creation, which is no marked point.
constexpr EStartupPoint kProcessCreated = EStartupPoint::kCount;
// Milliseconds since the process was created, per point; -1 while unmarked. Start-up runs on one
// thread, but the line may be asked for from the window's.
std::atomic<long long> g_marks[kPoints] = {-1, -1, -1, -1, -1};
static_assert(kPoints == 5, "every point starts unmarked (-1)");
std::atomic<bool> g_logged{false};

long long FileTimeValue(const FILETIME& time) {
  return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

long long MillisecondsSinceCreation() {
  FILETIME created, exited, kernel, user, now;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  ::GetSystemTimeAsFileTime(&now);
  const long long elapsed = (FileTimeValue(now) - FileTimeValue(created)) / 10000;
  return elapsed < 0 ? 0 : elapsed;
}

unsigned Between(EStartupPoint from, EStartupPoint to) {
  const long long start = from == kProcessCreated ? 0 : g_marks[static_cast<int>(from)].load();
  const long long end = g_marks[static_cast<int>(to)].load();
  return start < 0 || end < start ? 0u : static_cast<unsigned>(end - start);
}

}  // namespace

void MarkStartup(EStartupPoint point) {
  long long unmarked = -1;
  g_marks[static_cast<int>(point)].compare_exchange_strong(unmarked, MillisecondsSinceCreation());
}

void LogStartupTiming() {
  // Only a program that marked its entry has a start to tell of (not a wizard made inside the tests).
  if (g_marks[static_cast<int>(EStartupPoint::kEntered)].load() < 0 ||
      g_marks[static_cast<int>(EStartupPoint::kFirstPageDrawn)].load() < 0 || g_logged.exchange(true))
    return;
  using P = EStartupPoint;
  WRITE_LOG(L"startup: %u ms to the first page (loader %u, libraries %u, system programs %u, skin and window %u, "
            L"layout and paint %u)",
            Between(kProcessCreated, P::kFirstPageDrawn), Between(kProcessCreated, P::kEntered),
            Between(P::kEntered, P::kLibrariesLoaded), Between(P::kLibrariesLoaded, P::kShutdownRequested),
            Between(P::kShutdownRequested, P::kWindowCreated), Between(P::kWindowCreated, P::kFirstPageDrawn));
}
