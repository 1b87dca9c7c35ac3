/*
 * Tests the control manager's network steps: choosing an API host, reading the package
 * description, downloading the package with digest checks and cache reuse, and creating the cache
 * folder. Each test points the process-wide DataManager at URLs built by api_standin::BaseUrl from
 * a switch string, then checks the result and the log line captured while it ran. Because
 * DataManager and the manager instance are shared by all tests, a test that changes endpoints or
 * the retry wait sets them back at its end.
 */
#include "core/ControlManager.h"

#include <gtest/gtest.h>

#include "core/DataManager.h"
#include "core/Md5.h"
#include "core/NetManager.h"
#include "core/TextUtils.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/support/TestSupport.h"

using api_standin::BaseUrl;
using log_capture::CLogCapture;
using testing_support::CTempFolder;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace {

CWindowMultiThreadManager* Control() { return CWindowMultiThreadManager::Instance(); }

void UseApi(const std::string& switches) {
  DataManager* data = DataManager::Instance();
  data->SetClientInfo("100", 1, 1);
  // Both the main and the fallback host get the same URL.
  data->SetApiHosts(BaseUrl(switches), BaseUrl(switches), 1);
}

struct PackageInfo {
  bool ok = false;
  std::string url, md5, version;
};

PackageInfo AskForPackage(const std::string& switches) {
  UseApi(switches);
  PackageInfo info;
  // ok is the only success signal; the three strings are checked alongside it.
  info.ok = Control()->GetClientZipUrl(info.url, info.md5, info.version);
  return info;
}

// Also true for a folder, which is why the folder test uses IsRegularFile.
bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

TEST(SelectApiHost, TakesTheFirstEndpointThatAnswersAndAlwaysFallsBackToTheSecondary) {
  struct Case {
    std::string primary, secondary;
    std::string host;
    int index;
  } cases[] = {
      {BaseUrl("p"), BaseUrl("s"), BaseUrl("p"), 1},
      {api_standin::RefusedUrl(), BaseUrl("s"), BaseUrl("s"), 2},
      {BaseUrl("probe=404"), BaseUrl("s"), BaseUrl("s"), 2},
      {api_standin::RogueUrl(), BaseUrl("s"), BaseUrl("s"), 2},
  };
  DataManager* data = DataManager::Instance();
  for (const Case& c : cases) {
    // Clearing the hosts makes each case start selection from nothing.
    data->SetApiHosts("", "", 0);
    data->SetApiEndpoints(c.primary, c.secondary);
    EXPECT_TRUE(Control()->SelectApiHost());
    EXPECT_EQ(c.host, data->GetApiHost()) << c.primary;
    EXPECT_EQ(c.secondary, data->GetFallbackApiHost()) << c.primary;
    // Index 1 means the primary answered, 2 the secondary.
    EXPECT_EQ(c.index, data->GetApiHostIndex()) << c.primary;
  }
  CLogCapture log;
  data->SetApiHosts("", "", 0);
  data->SetApiEndpoints(api_standin::RefusedUrl(), BaseUrl("probe=500"));
  // Selection returns true even when no endpoint answers; the empty host is what shows the
  // failure.
  EXPECT_TRUE(Control()->SelectApiHost());
  EXPECT_EQ("", data->GetApiHost());
  EXPECT_TRUE(log.Contains(L"无可访问的服务器"));
  // And the request that follows fails instead of waiting for a host.
  std::string url, md5, version;
  // With no host chosen the request fails at once.
  EXPECT_FALSE(Control()->GetClientZipUrl(url, md5, version));
  EXPECT_TRUE(log.Contains(L"信息请求失败"));
  // Restores the real endpoints so later tests do not inherit the failing ones.
  data->SetApiEndpoints(TOVIK_API_PRIMARY, TOVIK_API_SECONDARY);
}

TEST(GetClientZipUrl, ReadsTheThreeFieldsAsText) {
  PackageInfo info = AskForPackage("name=client_105.zip");
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(BaseUrl("name=client_105.zip") + "/files/client_105.zip", info.url);
  EXPECT_TRUE(IsMd5Text(info.md5));
  EXPECT_EQ("1.0.5", info.version);
  // With the vnum switch the version must still come back as the text 105.
  EXPECT_EQ("105", AskForPackage("vnum").version);
}

TEST(GetClientZipUrl, FailsWithoutAUrlOrAWellFormedDigest) {
  struct Case {
    const char* switches;
    const wchar_t* logLine;
  } cases[] = {
      {"reply=emptyurl", L"数据信息不完整"}, {"reply=emptymd5", L"数据信息不完整"},
      {"reply=badmd5", L"数据信息不完整"},   {"reply=nofields", L"数据信息不完整"},
      {"reply=emptydata", L"数据信息解析错误"}, {"reply=refuse", L"信息请求失败"},
      // The plain-HTTP port would serve the package, but it is not fetched from there.
      {"fileurl=http", L"下载地址不是HTTPS"},
      // Nested past the reader's limit: in the payload, and in the reply around it.
      {"payload=deep", L"数据信息解析错误"},   {"reply=deep", L"信息请求失败"},
  };
  for (const Case& c : cases) {
    CLogCapture log;
    PackageInfo info = AskForPackage(c.switches);
    EXPECT_FALSE(info.ok) << c.switches;
    // A failed request leaves the URL empty.
    EXPECT_EQ("", info.url) << c.switches;
    // The captured log is added as UTF-8 so a failure shows what was written.
    EXPECT_TRUE(log.Contains(c.logLine)) << c.switches << "\n" << WideToUtf8(log.Text());
  }
}

TEST(DownloadPackage, FetchesVerifiesAndReusesTheCache) {
  CTempFolder work;
  PackageInfo info = AskForPackage("md5=upper,size=70000");
  ASSERT_TRUE(info.ok);
  // The cache path is built from the working folder alone, so it ends in cache\client_pkg.zip
  // whatever the URL.
  std::wstring path = GetPackageCachePath(work.Path() + L"\\", info.url);
  EXPECT_EQ(work / L"cache\\client_pkg.zip", path);
  ASSERT_TRUE(Control()->DownloadPackage(path, info.url, info.md5));
  std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(70000u, bytes.size());
  // The downloaded bytes must hash to the announced digest once ChangeCase brings it to CMd5A's
  // letter case.
  EXPECT_EQ(ChangeCase(false, info.md5), CMd5A().GetStringMd5(bytes));

  // A matching cached file is used as it is: the URL now answers 404, so a fetch would fail.
  std::string gone = BaseUrl("dl=404") + "/files/client_pkg.zip";
  EXPECT_TRUE(Control()->DownloadPackage(path, gone, info.md5));
  EXPECT_EQ(bytes, ReadFileBytes(path));

  // A cached file with another digest is fetched again.
  ASSERT_TRUE(WriteFileBytes(path, "damaged"));
  // Only a digest match counts as a cache hit; "damaged" is replaced by a fresh download.
  EXPECT_TRUE(Control()->DownloadPackage(path, info.url, info.md5));
  EXPECT_EQ(bytes, ReadFileBytes(path));
}

namespace {
// A retry wait that returns at once, so failing downloads do not sleep between attempts.
void NoWait(unsigned) {}
}  // namespace

// A transfer that ended early is continued, and one that never completes keeps what came.
TEST(DownloadPackage, FailuresAreLoggedAndOnlyAMismatchOrAPartialLeavesItsFile) {
  struct Case {
    const char* switches;
    const wchar_t* logLine;
    bool fileStays;
  } cases[] = {
      {"md5=wrong", L"文件下载错误，md5不一致", true},
      {"dl=404", L"文件下载失败", false},
      {"dl=trunc,size=100000", L"文件下载失败", true},
  };
  Control()->SetRetryWait(&NoWait);
  for (const Case& c : cases) {
    CTempFolder work;
    CLogCapture log;
    PackageInfo info = AskForPackage(c.switches);
    ASSERT_TRUE(info.ok) << c.switches;
    std::wstring path = GetPackageCachePath(work.Path() + L"\\", info.url);
    EXPECT_FALSE(Control()->DownloadPackage(path, info.url, info.md5)) << c.switches;
    // A 404 leaves no file, while a digest mismatch or a truncated transfer keeps what was
    // written.
    EXPECT_EQ(c.fileStays, FileExists(path)) << c.switches;
    EXPECT_TRUE(log.Contains(c.logLine)) << c.switches;
  }
  // Null restores the default wait for later tests.
  Control()->SetRetryWait(nullptr);
}

TEST(DownloadPackage, AFolderInPlaceOfThePackageIsNeverACacheHit) {
  CTempFolder work;
  PackageInfo info = AskForPackage("");
  ASSERT_TRUE(info.ok);
  std::wstring path = work / L"cache\\client_pkg.zip";
  ASSERT_TRUE(::CreateDirectoryW((work / L"cache").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
  // The folder exists at the package path but is not a regular file.
  EXPECT_FALSE(IsRegularFile(path));
  EXPECT_FALSE(Control()->DownloadPackage(path, info.url, info.md5));
  // The working folder itself with an empty digest is refused as well.
  EXPECT_FALSE(Control()->DownloadPackage(work.Path(), info.url, ""));
}

TEST(InitNetwork, CreatesTheCacheFolderOfTheWorkingFolder) {
  CTempFolder work;
  NetManager::Instance()->InitNetwork(work.Path() + L"\\");
  // The cache folder is derived from the same working folder given to InitNetwork.
  DWORD attributes = ::GetFileAttributesW(GetPackageCacheFolder(work.Path() + L"\\").c_str());
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
