// What the progress page shows of the package download: the line under the bar and the bar itself.
#include <gtest/gtest.h>

#include "core/ControlManager.h"
#include "setup/MainWnd.h"
#include "setup/WizardTexts.h"

namespace {

TDownloadStatus Status(int64_t received, int64_t total, double speed, int64_t left, int reconnection = 0) {
  TDownloadStatus status;
  status.active = true;
  status.received = received;
  status.total = total;
  status.bytesPerSecond = speed;
  status.secondsLeft = left;
  status.reconnection = reconnection;
  return status;
}

constexpr int64_t kMB = 1024 * 1024;

}  // namespace

TEST(DownloadLine, ShowsWhatIsKnownInBothScripts) {
  struct Case {
    TDownloadStatus status;
    const wchar_t* simplified;
    const wchar_t* traditional;
  } cases[] = {
      {Status(12897485, 58 * kMB, 3.2 * kMB, 15), L"正在下载 12.3 MB / 58.0 MB  3.2 MB/s  剩余约 15 秒",
       L"正在下載 12.3 MB / 58.0 MB  3.2 MB/s  剩餘約 15 秒"},
      // Nothing measured yet: no speed, no time left.
      {Status(0, 58 * kMB, 0, -1), L"正在下载 0.0 MB / 58.0 MB", L"正在下載 0.0 MB / 58.0 MB"},
      // A server that names no length.
      {Status(5 * kMB, -1, 512 * 1024, -1), L"正在下载 5.0 MB  512 KB/s", L"正在下載 5.0 MB  512 KB/s"},
      {Status(kMB, 58 * kMB, 100 * 1024, 581), L"正在下载 1.0 MB / 58.0 MB  100 KB/s  剩余约 10 分钟",
       L"正在下載 1.0 MB / 58.0 MB  100 KB/s  剩餘約 10 分鐘"},
      {Status(kMB, 58 * kMB, 0, -1, 2), L"网络不稳定，正在重新连接（第 2 次）…", L"網路不穩定，正在重新連線（第 2 次）…"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.simplified, WizardTexts::FormatDownloadLine(c.status, true));
    EXPECT_EQ(c.traditional, WizardTexts::FormatDownloadLine(c.status, false));
  }
  EXPECT_EQ(L"", WizardTexts::FormatDownloadLine(TDownloadStatus(), true));
}

TEST(DownloadBar, FollowsTheReceivedShareSmoothlyAndNeverBackwards) {
  struct Case {
    int value;
    int64_t received, total;
    int next;
  } cases[] = {
      {5, 0, 1000, 5},       // nothing yet
      {5, 500, 1000, 13},    // half: towards 35, a quarter of the way (rounded up)
      {34, 500, 1000, 35},   // at least one
      {35, 500, 1000, 35},   // there
      {40, 100, 1000, 40},   // a file started over is no reason to go back
      {60, 1000, 1000, 62},  // whole: towards 65
      {65, 2000, 1000, 65},  // never past the step's share
      {7, 10, -1, 7},        // no length, no share
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.next, AdvanceDownloadProgress(c.value, c.received, c.total)) << c.value << " " << c.received;
}
