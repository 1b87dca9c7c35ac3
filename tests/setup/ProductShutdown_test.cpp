// The bounded wait for the product's processes and service before the package is unpacked.
#include "setup/ProductShutdown.h"

#include <gtest/gtest.h>

#include "core/ScopedHandle.h"
#include "core/StopSignal.h"
#include "core/SystemHelpers.h"
#include "setup/ClientContract.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/setup/SetupTestHelpers.h"
#include "tests/support/TestSupport.h"

using setup_test::StartFileHolder;
using testing_support::CTempFolder;
using testing_support::WriteFileBytes;

namespace {

class ProductShutdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ProductStillRunning().empty()) << "a product process or service is left from elsewhere";
    ASSERT_TRUE(WriteFileBytes(file, "client file"));
  }

  DWORD TimedWait(DWORD timeoutMs, std::vector<std::wstring>& left) {
    DWORD start = ::GetTickCount();
    left = WaitForProductToStop(timeoutMs);
    return ::GetTickCount() - start;
  }

  CTempFolder folder;
  const std::wstring file = folder / L"tvgate.dll";
  log_capture::CLogCapture log;
};

}  // namespace

TEST_F(ProductShutdownTest, NothingRunningMeansNoWaitAndNoLogLine) {
  std::vector<std::wstring> left;
  EXPECT_LT(TimedWait(kProductStopTimeoutMs, left), 1000u);
  EXPECT_TRUE(left.empty());
  EXPECT_FALSE(log.Contains(L"still running"));
}

TEST_F(ProductShutdownTest, OutlastsAProductProcessThatEndsByItself) {
  CScopedHandle holder = StartFileHolder(file, 2500);
  ASSERT_TRUE(holder.IsValid());
  EXPECT_EQ(std::vector<std::wstring>{L"tvgate.exe"}, ProductStillRunning());

  std::vector<std::wstring> left;
  DWORD waited = TimedWait(kProductStopTimeoutMs, left);
  EXPECT_TRUE(left.empty());
  EXPECT_GE(waited, 1000u);
  // It ended on its own, not through anything the wait did.
  DWORD exitCode = 1;
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(holder.Get(), 0));
  EXPECT_TRUE(::GetExitCodeProcess(holder.Get(), &exitCode));
  EXPECT_EQ(0u, exitCode);
  EXPECT_FALSE(log.Contains(L"still running"));
}

TEST_F(ProductShutdownTest, GivesUpAfterItsTimeAndLogsWhatIsLeft) {
  CScopedHandle holder = StartFileHolder(file, 60000);
  ASSERT_TRUE(holder.IsValid());
  std::vector<std::wstring> left;
  DWORD waited = TimedWait(600, left);
  ::TerminateProcess(holder.Get(), 1);
  ::WaitForSingleObject(holder.Get(), 10000);
  EXPECT_EQ(std::vector<std::wstring>{L"tvgate.exe"}, left);
  EXPECT_GE(waited, 600u);
  EXPECT_LT(waited, 3000u);
  EXPECT_TRUE(log.Contains(L"still running after")) << testing_support::WideToUtf8Text(log.Text());
  EXPECT_TRUE(log.Contains(L": tvgate.exe")) << testing_support::WideToUtf8Text(log.Text());
}

// The user's quit (the process's stop) ends the wait: the install stops before it unpacks, and the
// product still running is said, without the log line of a wait that ran out.
TEST_F(ProductShutdownTest, AQuitEndsTheWaitWithoutWaitingForTheProduct) {
  CScopedHandle holder = StartFileHolder(file, 60000);
  ASSERT_TRUE(holder.IsValid());
  CStopSignal::Raise();
  const std::vector<std::wstring> left = WaitForProductToStop(60000);
  CStopSignal::Lower();
  const bool stillRunning = ::WaitForSingleObject(holder.Get(), 0) == WAIT_TIMEOUT;
  ::TerminateProcess(holder.Get(), 1);
  ::WaitForSingleObject(holder.Get(), 10000);
  EXPECT_TRUE(stillRunning) << "the wait ended only with the product";
  EXPECT_EQ(std::vector<std::wstring>{L"tvgate.exe"}, left);
  EXPECT_FALSE(log.Contains(L"still running after")) << testing_support::WideToUtf8Text(log.Text());
}

namespace {

// The product's service, played by the stand-in that takes stopDelayMs to stop after being asked.
// Created stopped; deleted (stopped first) when the object goes.
class CTestService {
 public:
  explicit CTestService(DWORD stopDelayMs) : m_manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {
    std::wstring binary =
        L"\"" + testing_support::TestProgramFolder() + L"tovik_service_standin.exe\" " + std::to_wstring(stopDelayMs);
    if (m_manager)
      m_service.Reset(::CreateServiceW(m_manager.Get(), ClientContract::kServiceName, ClientContract::kServiceName,
                                       SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                       SERVICE_ERROR_IGNORE, binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  }
  ~CTestService() {
    if (!m_service) return;
    RequestStop();
    WaitForState(SERVICE_STOPPED);
    ::DeleteService(m_service.Get());
  }
  bool IsValid() const { return m_service.IsValid(); }
  bool Start() { return ::StartServiceW(m_service.Get(), 0, nullptr) && WaitForState(SERVICE_RUNNING); }
  // What "sc stop" does: asks, and does not wait.
  void RequestStop() {
    SERVICE_STATUS status;
    ::ControlService(m_service.Get(), SERVICE_CONTROL_STOP, &status);
  }

 private:
  bool WaitForState(DWORD state) {
    return testing_support::WaitFor([&] {
      SERVICE_STATUS status = {};
      return ::QueryServiceStatus(m_service.Get(), &status) && status.dwCurrentState == state;
    }, 15000);
  }
  CScopedServiceHandle m_manager;
  CScopedServiceHandle m_service;
};

}  // namespace

TEST_F(ProductShutdownTest, WaitsForTheServiceToFinishStoppingAndNotForAStoppedOne) {
  EXPECT_FALSE(IsServiceActive(ClientContract::kServiceName));  // not there at all
  CTestService service(2000);
  ASSERT_TRUE(service.IsValid()) << ::GetLastError();
  // Registered but stopped: nothing to wait for.
  std::vector<std::wstring> left;
  EXPECT_LT(TimedWait(kProductStopTimeoutMs, left), 1000u);
  EXPECT_TRUE(left.empty());

  ASSERT_TRUE(service.Start());
  EXPECT_EQ(std::vector<std::wstring>{ClientContract::kServiceName}, ProductStillRunning());
  service.RequestStop();
  DWORD waited = TimedWait(kProductStopTimeoutMs, left);
  EXPECT_TRUE(left.empty());
  EXPECT_GE(waited, 1000u);
  EXPECT_FALSE(IsServiceActive(ClientContract::kServiceName));
}

// Start-up's requests, made on their own thread once started: armed, they ask nothing yet; whichever
// comes first of the start (the first page drawn), the install's wait and the program's end makes
// them, so the running service is stopped in every case; with the object gone there is nothing left
// to wait for. (Wine's taskkill knows no "/t", so the end of the client's process tree cannot be
// seen here.)
TEST_F(ProductShutdownTest, StartUpsRequestsStopTheServiceFromTheirOwnThread) {
  enum class EBy { kStart, kInstallWait, kEnd };
  for (EBy by : {EBy::kStart, EBy::kInstallWait, EBy::kEnd}) {
    SCOPED_TRACE(static_cast<int>(by));
    CTestService service(500);
    ASSERT_TRUE(service.IsValid()) << ::GetLastError();
    ASSERT_TRUE(service.Start());
    {
      CProductShutdownRequests requests;
      EXPECT_TRUE(IsServiceActive(ClientContract::kServiceName)) << "asked before being started";
      if (by == EBy::kStart) StartShutdownRequests();
      if (by != EBy::kEnd) {
        EXPECT_TRUE(WaitForShutdownRequests(30000));
      }
    }
    EXPECT_TRUE(testing_support::WaitFor([] { return !IsServiceActive(ClientContract::kServiceName); }, 15000));
    EXPECT_TRUE(WaitForShutdownRequests(0));
    StartShutdownRequests();  // nothing armed: nothing asked again
  }
  EXPECT_FALSE(log.Contains(L"still being made")) << testing_support::WideToUtf8Text(log.Text());
}

TEST(IsProcessRunning, MatchesTheImageNameInAnyCase) {
  EXPECT_TRUE(IsProcessRunning(L"TOVIK_SETUP_TESTS.EXE"));
  EXPECT_FALSE(IsProcessRunning(L"tovik_setup_tests"));
  EXPECT_FALSE(IsProcessRunning(L"no-such-program.exe"));
}
