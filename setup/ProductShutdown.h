// Asking the product to end, and waiting for it. Start-up only starts "taskkill" and "sc", on a thread
// of its own once the window shows, so that the window does not wait for the programs to start; by
// the time the package is unpacked, a client file may still be held by a process that is still ending, or by a service still
// stopping. The install waits for both, bounded.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// What an install waits for at most before it unpacks.
constexpr DWORD kProductStopTimeoutMs = 15000;

// Start-up's requests to the product to end (stop and delete its service, end its processes). The
// constructor only arms them; they are made on a thread of their own once StartShutdownRequests is
// called (when the wizard's first page has been drawn: starting the system programs competes with the
// window for the processor and, on Windows, the virus scanner), or at the latest by the install's wait
// or the destructor. The destructor waits for them to have been made (bounded), so that no exit of
// the program cuts them off half-way, nor ends it without them. One at a time per process.
class CProductShutdownRequests {
 public:
  CProductShutdownRequests();
  ~CProductShutdownRequests();
  CProductShutdownRequests(const CProductShutdownRequests&) = delete;
  CProductShutdownRequests& operator=(const CProductShutdownRequests&) = delete;
};

// Starts the armed requests on their thread; nothing when none are armed or they already started.
void StartShutdownRequests();

// Waits until start-up's requests have been made, starting them first when they are armed but not
// started; true at once when none are armed. False when they were still being made after timeoutMs.
bool WaitForShutdownRequests(DWORD timeoutMs);

// The product's processes that are running and its service when it is active, by name.
std::vector<std::wstring> ProductStillRunning();

// Polls until none of the product's processes runs and its service is stopped or gone, until
// timeoutMs has passed, or until the process's stop (CStopSignal) is raised. Returns what was still
// there at the end (empty when everything ended); when the time ran out, one log line names it.
std::vector<std::wstring> WaitForProductToStop(DWORD timeoutMs);
