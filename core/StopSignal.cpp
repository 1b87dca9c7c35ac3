#include "core/StopSignal.h"

#include <atomic>

#include "core/ScopedHandle.h"

namespace {

// An event rather than a flag alone: a wait is woken the moment the stop comes, not at its next poll.
// Made on first use and kept for the life of the process.
HANDLE Event() {
  static CScopedHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  return event.Get();
}

// The flag answers IsRaised, which the transfers ask many times a second: reading it costs nothing,
// where asking the event is a call into the system (under Wine, into its server).
std::atomic<bool> g_raised{false};

}  // namespace

void CStopSignal::Raise() {
  g_raised = true;
  ::SetEvent(Event());
}

void CStopSignal::Lower() {
  g_raised = false;
  ::ResetEvent(Event());
}

bool CStopSignal::IsRaised() { return g_raised; }

bool CStopSignal::Wait(DWORD ms) {
  HANDLE event = Event();
  // Without an event (no handles left) the wait still waits; only the stop is seen late.
  if (!event) {
    ::Sleep(ms);
    return !g_raised;
  }
  return ::WaitForSingleObject(event, ms) != WAIT_OBJECT_0;
}
