#include "setup/MainWnd.h"

#include <gtest/gtest.h>
#include <process.h>

#include "core/DataManager.h"
#include "core/ScopedHandle.h"
#include "core/StopSignal.h"
#include "setup/Startup.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/setup/WizardStandIn.h"
#include "tests/support/TestSupport.h"

using setup_test::CRecordingView;
using setup_test::CStandInWindow;
using testing_support::CTempFolder;
using testing_support::WaitFor;

TEST(AdvanceProgress, CreepsTowardsTheCapOfEachStep) {
  struct Case {
    int value, step, expected;
  } cases[] = {
      {0, 1, 1}, {4, 1, 5}, {5, 1, 5}, {30, 1, 5},  // held at the cap, pulled down to it
      {5, 2, 6}, {65, 2, 65},  {64, 4, 65}, {85, 4, 85},
      {85, 5, 86}, {99, 5, 99}, {99, 6, 100}, {100, 6, 100},
      {40, 3, 40}, {40, 0, 40}, {40, 7, 40},  // no step 3, nothing outside 1 to 6
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, AdvanceProgress(c.value, c.step)) << c.value << " @" << c.step;
}

TEST(CMainWnd, ConstructionSetsTheGlobalAndTheStartingValues) {
  {
    CMainWnd wnd(nullptr);
    EXPECT_EQ(&wnd, g_mainWnd);
    EXPECT_EQ(1, wnd.Step());
    EXPECT_EQ(0, wnd.ProgressValue());
    // Ticks at step 1 never pass 5.
    for (int i = 0; i < 20; ++i) wnd.TickProgress();
    EXPECT_EQ(5, wnd.ProgressValue());
  }
  EXPECT_EQ(nullptr, g_mainWnd);
}

namespace {

struct TStepRun {
  CMainWnd* wnd;
  int steps[3];
};

unsigned __stdcall ReportSteps(void* parameter) {
  TStepRun* run = static_cast<TStepRun*>(parameter);
  for (int step : run->steps) run->wnd->SetStep(step);
  return 0;
}

unsigned __stdcall FailInstall(void* parameter) {
  CMainWnd* wnd = static_cast<CMainWnd*>(parameter);
  wnd->PostCall(wnd->GetHWND(), &CMainWnd::ShowInstallError, 0, new std::wstring(L"安装错误，解压失败"));
  return 0;
}

// Waits until the process's stop is raised, then ends with its own exit code, 5: a thread that
// ends that way has ended by itself, not been ended from outside.
unsigned __stdcall WaitForStop(void*) {
  CStopSignal::Wait(INFINITE);
  return 5;
}

// Waits for the event it is given, then ends with exit code 6.
unsigned __stdcall WaitForEvent(void* event) {
  ::WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 6;
}

unsigned __stdcall FinishSoon(void*) {
  ::Sleep(300);
  return 7;
}

// A thread that can watch the worker after the wizard has closed its handle.
HANDLE Observe(HANDLE worker) {
  HANDLE observer = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), worker, ::GetCurrentProcess(), &observer,
                    SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, 0);
  return observer;
}

DWORD ExitCodeOf(HANDLE thread) {
  DWORD code = 99;
  ::GetExitCodeThread(thread, &code);
  return code;
}

}  // namespace

TEST(CMainWnd, StepsFromTheWorkerReArmTheTimerOnTheWindowThread) {
  CStandInWindow window;
  CRecordingView view;
  CMainWnd wnd(nullptr);
  wnd.AttachWindow(window.Get(), &view);
  TStepRun run = {&wnd, {2, 4, 6}};
  DWORD started = ::GetTickCount();
  HANDLE worker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ReportSteps, &run, 0, nullptr));
  ASSERT_TRUE(WaitFor([&] { return ::WaitForSingleObject(worker, 0) == WAIT_OBJECT_0; }, 10000));
  ::CloseHandle(worker);
  // Each step holds the worker for a second.
  EXPECT_GE(::GetTickCount() - started, 2900u);
  WaitFor([&] { return view.calls.size() == 6; }, 2000);
  std::vector<std::wstring> expected = {L"stop", L"timer 150", L"stop", L"timer 75", L"stop", L"timer 50"};
  EXPECT_EQ(expected, view.calls);
  for (DWORD thread : view.threads) EXPECT_EQ(::GetCurrentThreadId(), thread);
  EXPECT_EQ(6, wnd.Step());
}

TEST(CMainWnd, AnInstallErrorStopsTheTimerShowsTheTextAndEndsTheSetup) {
  CStandInWindow window;
  CRecordingView view;
  CMainWnd wnd(nullptr);
  wnd.AttachWindow(window.Get(), &view);
  HANDLE worker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &FailInstall, &wnd, 0, nullptr));
  ASSERT_TRUE(WaitFor([&] { return view.ended; }, 5000));
  ::WaitForSingleObject(worker, INFINITE);
  ::CloseHandle(worker);
  std::vector<std::wstring> expected = {L"stop", L"box 安装错误，解压失败", L"end"};
  EXPECT_EQ(expected, view.calls);
}

// Only the interactive wizard's box offers to retry, and only after the request or the download
// failed; declined, the box ends the setup as before.
TEST(CMainWnd, TheErrorBoxOffersARetryOnlyForTheNetworkAndOnlyInTheInteractiveWizard) {
  struct Case {
    const char* what;
    ESetupMode mode;
    int failure;
    bool offered;
  } cases[] = {
      {"request", ESetupMode::Interactive, kExitApiFailed, true},
      {"download", ESetupMode::Interactive, kExitDownloadFailed, true},
      {"unpacking", ESetupMode::Interactive, kExitUnpackFailed, false},
      {"not told", ESetupMode::Interactive, kExitInstalled, false},
      {"passive request", ESetupMode::Passive, kExitApiFailed, false},
      {"passive download", ESetupMode::Passive, kExitDownloadFailed, false},
  };
  for (const Case& c : cases) {
    CStandInWindow window;
    CRecordingView view;
    CMainWnd wnd(nullptr);
    TSetupOptions options;
    options.mode = c.mode;
    wnd.SetCommandLine(options);
    wnd.AttachWindow(window.Get(), &view);
    wnd.PostCall(window.Get(), &CMainWnd::ShowInstallError, c.failure, new std::wstring(L"网络错误，请求安装配置失败"));
    ASSERT_TRUE(WaitFor([&] { return view.ended; }, 5000)) << c.what;
    EXPECT_EQ(std::vector<bool>{c.offered}, view.retryOffered) << c.what;
    EXPECT_EQ(0u, wnd.WorkerCount()) << c.what;
  }
}

// The download is a step of its own for the exit code, while the bar keeps the request's pacing.
TEST(CMainWnd, TheDownloadIsItsOwnStepForTheExitCodeOnly) {
  struct Case {
    int step;
    int exitCode;
  } cases[] = {{1, kExitApiFailed}, {2, kExitApiFailed}, {CMainWnd::kDownloadStep, kExitDownloadFailed},
               {4, kExitUnpackFailed}, {5, kExitRegistrationFailed}, {6, kExitInstalled}};
  for (const Case& c : cases) EXPECT_EQ(c.exitCode, CMainWnd::ExitCodeForStep(c.step)) << c.step;

  CStandInWindow window;
  CRecordingView view;
  CMainWnd wnd(nullptr);
  wnd.AttachWindow(window.Get(), &view);
  wnd.SetStep(2);
  ASSERT_TRUE(WaitFor([&] { return view.calls.size() == 2; }, 5000));
  // The later wake-ups of the same call, too.
  ASSERT_TRUE(WaitFor([] { return HIWORD(::GetQueueStatus(QS_POSTMESSAGE)) == 0; }, 5000));
  wnd.SetDownloadStep();
  EXPECT_EQ(CMainWnd::kDownloadStep, wnd.InstallStep());
  EXPECT_EQ(2, wnd.Step());
  EXPECT_EQ(0, HIWORD(::GetQueueStatus(QS_POSTMESSAGE))) << "step 3 re-armed the timer";
  for (int i = 0; i < 80; ++i) wnd.TickProgress();
  EXPECT_EQ(65, wnd.ProgressValue()) << "the bar left step 2's pacing";
}

// Recorded once per id; asked to stop, a worker ends by itself (its own exit code) and is forgotten.
TEST(CMainWnd, WorkersAreRecordedOncePerIdAndAskedToStop) {
  CMainWnd wnd(nullptr);
  unsigned id = 0;
  HANDLE worker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &WaitForStop, nullptr, 0, &id));
  ASSERT_NE(nullptr, worker);
  HANDLE observer = Observe(worker);
  wnd.RegisterWorker(id, nullptr);
  wnd.RegisterWorker(id, INVALID_HANDLE_VALUE);
  EXPECT_EQ(0u, wnd.WorkerCount());
  wnd.RegisterWorker(id, worker);
  wnd.RegisterWorker(id, worker);
  EXPECT_EQ(1u, wnd.WorkerCount());

  wnd.RequestStop();
  EXPECT_TRUE(wnd.StopRequested());
  EXPECT_TRUE(wnd.FinishWorkers(INFINITE));
  EXPECT_EQ(0u, wnd.WorkerCount());
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(observer, 0));
  EXPECT_EQ(5u, ExitCodeOf(observer));
  ::CloseHandle(observer);
  wnd.ClearStopRequest();
  EXPECT_FALSE(CStopSignal::IsRaised());
}

// The wizard never ends a worker itself: one that ends within the wait is forgotten, one that does
// not is left running and recorded until it has ended.
TEST(CMainWnd, FinishWorkersWaitsAndNeverEndsAWorkerItself) {
  CMainWnd wnd(nullptr);
  unsigned id = 0;
  HANDLE soon = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &FinishSoon, nullptr, 0, &id));
  ASSERT_NE(nullptr, soon);
  HANDLE soonObserver = Observe(soon);
  wnd.RegisterWorker(id, soon);
  // The wait ends as soon as the worker does (a loaded machine can take seconds to run a new thread).
  EXPECT_TRUE(wnd.FinishWorkers(30000));
  EXPECT_EQ(7u, ExitCodeOf(soonObserver));
  ::CloseHandle(soonObserver);

  CScopedHandle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE held = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &WaitForEvent, release.Get(), 0, &id));
  ASSERT_NE(nullptr, held);
  HANDLE heldObserver = Observe(held);
  wnd.RegisterWorker(id, held);
  EXPECT_FALSE(wnd.FinishWorkers(200));
  EXPECT_EQ(1u, wnd.WorkerCount());
  EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(heldObserver, 0)) << "the worker was ended";
  ::SetEvent(release.Get());
  EXPECT_TRUE(wnd.FinishWorkers(INFINITE));
  EXPECT_EQ(6u, ExitCodeOf(heldObserver));
  ::CloseHandle(heldObserver);
}

namespace {

std::vector<DWORD> g_waitLimits;
DWORD RecordWaitLimit(HANDLE worker, DWORD timeoutMs) {
  g_waitLimits.push_back(timeoutMs);
  return ::WaitForSingleObject(worker, timeoutMs);
}

}  // namespace

// A silent run waits for its install without a deadline: a large package on a slow line takes as
// long as it takes (the download's own stall rule ends a transfer that no longer moves). Its waits
// are recorded here rather than waited out. The download failing for good, the run exits with 4.
TEST(SilentRun, WaitsForTheInstallWithoutADeadlineAndAFailedDownloadExitsWithFour) {
  CTempFolder work, target;
  const std::wstring savedWorkDir = g_workDir;
  g_workDir = work.Path() + L"\\";
  log_capture::CLogCapture log;
  const std::string base = api_standin::BaseUrl("dl=404");
  DataManager::Instance()->SetApiEndpoints(base, base);
  CMainWnd wnd(nullptr);
  TSetupOptions options;
  options.mode = ESetupMode::Silent;
  options.folder = target / L"tovik";
  options.tasksGiven = true;
  wnd.SetCommandLine(options);
  g_waitLimits.clear();
  wnd.SetWorkerWait(&RecordWaitLimit);

  EXPECT_EQ(kExitDownloadFailed, wnd.RunWithoutWindow());
  g_workDir = savedWorkDir;
  ASSERT_FALSE(g_waitLimits.empty());
  for (DWORD limit : g_waitLimits) EXPECT_EQ(INFINITE, limit);
  EXPECT_EQ(0u, wnd.WorkerCount());
  EXPECT_TRUE(log.Contains(L"unattended install: exit code 4")) << testing_support::WideToUtf8Text(log.Text());
}
