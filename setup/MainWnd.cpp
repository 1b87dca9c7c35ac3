#include "setup/MainWnd.h"

#include <memory>
#include <vector>

#include "core/StopSignal.h"
#include "core/WriteLogFile.h"

#define LOG_SOURCE L".\\MainWnd.cpp"

CMainWnd* g_mainWnd = nullptr;

namespace {

// Where the bar stands when the request begins: the cap of the step before it.
constexpr int kRequestBeginsAt = 5;

}  // namespace

int AdvanceProgress(int value, int step) {
  static constexpr struct {
    int step;
    int cap;
  } kCaps[] = {{1, 5}, {2, 65}, {4, 85}, {5, 99}, {6, 100}};
  for (const auto& entry : kCaps) {
    if (entry.step == step) return value + 1 > entry.cap ? entry.cap : value + 1;
  }
  return value;
}

CMainWnd::CMainWnd(HINSTANCE instance) : m_instance(instance) {
  g_mainWnd = this;
  // The wizard's install is the process's only long work: no stop is pending before it.
  CStopSignal::Lower();
}

CMainWnd::~CMainWnd() {
  // The modal loop can end while an install runs (a quit message from another program); the worker
  // reads this object until it returns.
  StopWorkers();
  if (g_mainWnd == this) g_mainWnd = nullptr;
}

void CMainWnd::RequestStop() {
  m_stopRequested = true;
  CStopSignal::Raise();
}

void CMainWnd::ClearStopRequest() {
  m_stopRequested = false;
  CStopSignal::Lower();
}

void CMainWnd::StopWorkers() {
  // Raised only for a worker that runs: the stop is the process's, and with no install running there
  // is nothing it should end.
  if (IsWorkerRunning()) RequestStop();
  FinishWorkers(INFINITE);
}

void CMainWnd::AttachWindow(HWND window, IWizardView* view) {
  m_window = window;
  m_view = view;
}

bool CMainWnd::HandleDispatchMessage(UINT message) {
  if (!IsWakeMessage(message)) return false;
  RunQueuedCalls();
  return true;
}

void CMainWnd::SetStep(int step) {
  CAutoLock hold(m_stepLock);
  ::InterlockedExchange(&m_step, step);
  m_installStep = step;
  // The timer table belongs to the window's thread, so the re-arming travels there as a call.
  PostCall(m_window, &CMainWnd::OnStepChanged, step, nullptr);
  // A quit does not wait out the pause.
  CStopSignal::Wait(kStepPauseMs);
}

void CMainWnd::OnStepChanged(int step, void*) {
  if (!m_view || step <= 0) return;
  m_view->StopProgressTimer();
  m_view->RestartProgressTimer(kBaseProgressPeriodMs / step);
}

int CMainWnd::TickProgress() {
  m_progressValue = AdvanceProgress(m_progressValue, m_step);
  return m_progressValue;
}

void CMainWnd::ShowInstallError(int failure, void* errorText) {
  std::unique_ptr<std::wstring> text(static_cast<std::wstring*>(errorText));
  if (!m_view) return;
  m_view->StopProgressTimer();
  // Only the network's failures are worth another try from here: the same request may be answered a
  // minute later, and the download keeps what it received. A failed unpacking would fail again, and
  // an unattended run keeps its exit code.
  const bool retryable = !m_commandLine.IsUnattended() && (failure == kExitApiFailed || failure == kExitDownloadFailed);
  const bool retry = m_view->ShowErrorBox(text ? *text : std::wstring(), retryable) && retryable;
  text.reset();
  if (retry && RetryInstall()) return;
  m_view->EndSetup();
}

bool CMainWnd::RetryInstall() {
  // While the box was open something else may have closed the wizard.
  if (!m_window || !::IsWindow(m_window)) return false;
  // The failed worker has at most its log line left to write; two must never run at once.
  FinishWorkers(INFINITE);
  ForgetFailure();
  ::InterlockedExchange(&m_step, 1);
  m_installStep = 1;
  // Back to where the request begins; a download that continues moves the bar on to what it holds.
  if (m_progressValue > kRequestBeginsAt) m_progressValue = kRequestBeginsAt;
  m_downloadSeen = false;
  m_view->RestartProgressTimer(kBaseProgressPeriodMs);
  if (!StartInstallWorker()) {
    WRITE_LOG(L"install: the retry could not start a worker");
    return false;
  }
  WRITE_LOG(L"install: tried again from the request, as the user asked");
  return true;
}

void CMainWnd::RegisterWorker(unsigned threadId, HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  CAutoLock hold(m_workerLock);
  auto found = m_workers.find(threadId);
  // A recorded id that comes back belongs to a thread that has ended; its handle is still ours.
  if (found != m_workers.end() && found->second != handle) ::CloseHandle(found->second);
  m_workers[threadId] = handle;
}

bool CMainWnd::FinishWorkers(DWORD timeoutMs) {
  std::vector<HANDLE> running;
  {
    CAutoLock hold(m_workerLock);
    for (const auto& worker : m_workers) running.push_back(worker.second);
  }
  // Waited for outside the lock: a worker takes it to register itself. The handles stay valid, since
  // only this thread closes them.
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (HANDLE worker : running) {
    DWORD wait = INFINITE;
    if (timeoutMs != INFINITE) {
      const ULONGLONG now = ::GetTickCount64();
      wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    }
    m_workerWait(worker, wait);
  }
  CAutoLock hold(m_workerLock);
  for (auto worker = m_workers.begin(); worker != m_workers.end();) {
    if (::WaitForSingleObject(worker->second, 0) == WAIT_TIMEOUT) {
      ++worker;
      continue;
    }
    ::CloseHandle(worker->second);
    worker = m_workers.erase(worker);
  }
  return m_workers.empty();
}

bool CMainWnd::IsWorkerRunning() {
  CAutoLock hold(m_workerLock);
  for (const auto& worker : m_workers)
    if (::WaitForSingleObject(worker.second, 0) == WAIT_TIMEOUT) return true;
  return false;
}

size_t CMainWnd::WorkerCount() {
  CAutoLock hold(m_workerLock);
  return m_workers.size();
}
