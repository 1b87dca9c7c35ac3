#include "core/StopSignal.h"

#include "core/ScopedHandle.h"

namespace {

// An event rather than a flag: a wait is woken the moment the stop comes, not at its next poll.
// Made on first use and kept for the life of the process.
HANDLE Event() {
  static CScopedHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  return event.Get();
}

}  // namespace

void CStopSignal::Raise() { ::SetEvent(Event()); }

void CStopSignal::Lower() { ::ResetEvent(Event()); }

bool CStopSignal::IsRaised() { return ::WaitForSingleObject(Event(), 0) == WAIT_OBJECT_0; }

bool CStopSignal::Wait(DWORD ms) {
  HANDLE event = Event();
  // Without an event (no handles left) the wait still waits; only the stop is seen late.
  if (!event) {
    ::Sleep(ms);
    return true;
  }
  return ::WaitForSingleObject(event, ms) != WAIT_OBJECT_0;
}
