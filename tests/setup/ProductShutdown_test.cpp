// The bounded wait for the product's processes and service before the package is unpacked.
#include "setup/ProductShutdown.h"

#include <gtest/gtest.h>

#include "core/ScopedHandle.h"
#include "core/SystemHelpers.h"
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

TEST(IsServiceActive, AStoppedOrMissingServiceIsNotWaitedFor) {
  CScopedServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ASSERT_TRUE(manager.IsValid());
  const std::wstring name = L"TovikTestStoppedService";
  std::wstring binary = L"\"" + testing_support::TestProgramFolder() + L"tovik_sleeper.exe\"";
  CScopedServiceHandle service(::CreateServiceW(manager.Get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                                SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                                binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(service.IsValid()) << ::GetLastError();
  EXPECT_FALSE(IsServiceActive(name));
  ::DeleteService(service.Get());
  service.Reset();
  EXPECT_FALSE(IsServiceActive(L"TovikTestNoSuchService"));
}

TEST(IsProcessRunning, MatchesTheImageNameInAnyCase) {
  EXPECT_TRUE(IsProcessRunning(L"TOVIK_SETUP_TESTS.EXE"));
  EXPECT_FALSE(IsProcessRunning(L"tovik_setup_tests"));
  EXPECT_FALSE(IsProcessRunning(L"no-such-program.exe"));
}
