#include "setup/ProductShutdown.h"

#include "core/SystemHelpers.h"
#include "core/WriteLogFile.h"
#include "setup/ClientContract.h"

#define LOG_SOURCE L".\\ProductShutdown.cpp"

namespace {

constexpr DWORD kPollIntervalMs = 100;

std::wstring JoinNames(const std::vector<std::wstring>& names) {
  std::wstring joined;
  for (const std::wstring& name : names) {
    if (!joined.empty()) joined += L", ";
    joined += name;
  }
  return joined;
}

}  // namespace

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
    ::Sleep(kPollIntervalMs);
  }
}
