// Waiting for the product that start-up asked to end. Start-up only starts "taskkill" and "sc" and
// goes on; by the time the package is unpacked, a client file may still be held by a process that is
// still ending, or by a service still stopping. The install waits for them, bounded.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// What an install waits for at most before it unpacks.
constexpr DWORD kProductStopTimeoutMs = 15000;

// The product's processes that are running and its service when it is active, by name.
std::vector<std::wstring> ProductStillRunning();

// Polls until none of the product's processes runs and its service is stopped or gone, or until
// timeoutMs has passed. Returns what was still there at the end (empty when everything ended); when
// something was, one log line names it.
std::vector<std::wstring> WaitForProductToStop(DWORD timeoutMs);
