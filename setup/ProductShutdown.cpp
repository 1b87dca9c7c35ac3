#include "setup/ProductShutdown.h"

#include <process.h>

#include <atomic>

#include "core/ScopedHandle.h"
#include "core/StopSignal.h"
#include "core/SystemHelpers.h"
#include "core/WriteLogFile.h"
#include "setup/ClientContract.h"
#include "setup/Startup.h"

#define LOG_SOURCE L".\\ProductShutdown.cpp"

namespace {

constexpr DWORD kPollIntervalMs = 100;
// How long an ending program waits for start-up's requests to have been made.
constexpr DWORD kRequestsJoinTimeoutMs = 10000;

// Whether start-up's requests are armed, and the thread making them once started; the thread is read
// by the install worker and the destructor, started from the window's thread.
CCriticalSection g_requestsLock;
bool g_requestsArmed = false;
std::atomic<HANDLE> g_requestsThread{nullptr};

unsigned __stdcall MakeShutdownRequests(void*) {
  // ShellExecute may hand the start to shell extensions, which want COM on the calling thread.
  CComInitializer com(COINIT_APARTMENTTHREADED);
  StopProtectionService();
  for (const wchar_t* image : ClientContract::kProductProcesses) KillProcessTree(image);
  return 0;
}

std::wstring JoinNames(const std::vector<std::wstring>& names) {
  std::wstring joined;
  for (const std::wstring& name : names) {
    if (!joined.empty()) joined += L", ";
    joined += name;
  }
  return joined;
}

}  // namespace

CProductShutdownRequests::CProductShutdownRequests() {
  CAutoLock hold(g_requestsLock);
  g_requestsArmed = true;
}

CProductShutdownRequests::~CProductShutdownRequests() {
  WaitForShutdownRequests(kRequestsJoinTimeoutMs);
  CAutoLock hold(g_requestsLock);
  g_requestsArmed = false;
  CScopedHandle thread(g_requestsThread.exchange(nullptr));
}

void StartShutdownRequests() {
  CAutoLock hold(g_requestsLock);
  if (!g_requestsArmed) return;
  g_requestsArmed = false;
  g_requestsThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &MakeShutdownRequests, nullptr, 0, nullptr));
  if (g_requestsThread.load()) return;
  // Without a thread the requests are made here, as they always could be.
  WRITE_LOG(L"startup: no thread for the product's shutdown (%u); asking on this thread",
            static_cast<unsigned>(::GetLastError()));
  MakeShutdownRequests(nullptr);
}

bool WaitForShutdownRequests(DWORD timeoutMs) {
  StartShutdownRequests();
  HANDLE thread = g_requestsThread.load();
  if (!thread || ::WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0) return true;
  WRITE_LOG(L"startup: the product's shutdown requests were still being made after %u ms",
            static_cast<unsigned>(timeoutMs));
  return false;
}

std::vector<std::wstring> ProductStillRunning() {
  std::vector<std::wstring> running;
  for (const wchar_t* image : ClientContract::kProductProcesses) {
    if (IsProcessRunning(image)) running.push_back(image);
  }
  if (IsServiceActive(ClientContract::kServiceName)) running.push_back(ClientContract::kServiceName);
  return running;
}

std::vector<std::wstring> WaitForProductToStop(DWORD timeoutMs) {
  DWORD start = ::GetTickCount();
  for (;;) {
    std::vector<std::wstring> running = ProductStillRunning();
    if (running.empty()) return running;
    DWORD waited = ::GetTickCount() - start;
    if (waited >= timeoutMs) {
      WRITE_LOG(L"install: still running after %u ms: %s", static_cast<unsigned>(waited), JoinNames(running).c_str());
      return running;
    }
    // A quit does not wait for the product: the install stops before it unpacks anything.
    if (!CStopSignal::Wait(kPollIntervalMs)) return running;
  }
}
