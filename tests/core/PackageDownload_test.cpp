// The package download over a bad network: continued transfers, waits, stalls and the record that
// lets a later run continue, against the stand-in's download faults.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/ControlManager.h"
#include "core/HttpClient.h"
#include "core/Md5.h"
#include "core/ScopedHandle.h"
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

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Switches unique to one test run, so that the stand-in's transfer counts start at zero.
std::string Unique(const std::string& switches) {
  static std::atomic<int> counter{0};
  return switches + ",run=" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter) + "-" +
         std::to_string(::GetTickCount64());
}

std::string PackageUrl(const std::string& switches) { return BaseUrl(switches) + "/files/client_pkg.zip"; }

// The package bytes the stand-in serves for these switches (faults aside), fetched whole.
std::string Package(const std::string& size) {
  CTempFolder folder;
  CHttpClient client;
  EXPECT_TRUE(client.DownloadFile(0, PackageUrl("size=" + size), folder / L"package.zip", nullptr));
  return ReadFileBytes(folder / L"package.zip");
}

struct Transfer {
  std::string range, ifRange;
  int status = 0;
  long long sent = 0;
  int connection = 0;
};

std::vector<Transfer> Transfers(const std::string& switches) {
  CHttpClient client;
  client.InitLibCurl(nullptr);
  std::string text;
  client.HttpRequest(BaseUrl(switches) + "/_transfers", 1, text, nullptr, L"");
  Json::Value list;
  Json::Reader().parse(text, list);
  std::vector<Transfer> transfers;
  for (const Json::Value& item : list) {
    Transfer t;
    t.range = item["range"].isString() ? item["range"].asString() : "";
    t.ifRange = item["if_range"].isString() ? item["if_range"].asString() : "";
    t.status = item["status"].asInt();
    t.sent = item["sent"].asInt64();
    t.connection = item["conn"].asInt();
    transfers.push_back(t);
  }
  return transfers;
}

long long Served(const std::vector<Transfer>& transfers) {
  long long sent = 0;
  for (const Transfer& t : transfers) sent += t.sent;
  return sent;
}

// The most connections the stand-in had open at once with transfers of these switches.
int MostConnectionsAtOnce(const std::string& switches) {
  CHttpClient client;
  client.InitLibCurl(nullptr);
  std::string text;
  client.HttpRequest(BaseUrl(switches) + "/_connections", 1, text, nullptr, L"");
  Json::Value counted;
  Json::Reader().parse(text, counted);
  return counted["max"].asInt();
}

// The validator the stand-in names for the package of these switches.
std::string ETagOf(const std::string& url) {
  CHttpClient client;
  client.InitLibCurl(nullptr);
  std::string text;
  client.HttpRequest(url, 1, text, nullptr, L"");
  const std::string& headers = client.ResponseHeaders();
  const size_t at = headers.find("ETag: ");
  return at == std::string::npos ? std::string() : headers.substr(at + 6, headers.find('\r', at) - at - 6);
}

std::vector<unsigned> g_waits;
void RecordWait(unsigned ms) { g_waits.push_back(ms); }

// A view of a file mapped into this process, as a virus scanner or an indexer may hold one: while it
// stands, the file cannot be emptied.
class CMappedView {
 public:
  explicit CMappedView(const std::wstring& path) {
    CScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return;
    CScopedHandle mapping(::CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (mapping) m_view = ::MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
  }
  ~CMappedView() {
    if (m_view) ::UnmapViewOfFile(m_view);
  }
  CMappedView(const CMappedView&) = delete;
  CMappedView& operator=(const CMappedView&) = delete;
  bool IsMapped() const { return m_view != nullptr; }

 private:
  void* m_view = nullptr;
};

// Whether this system refuses to empty a file while a view of it is mapped (Windows and Wine 8 do).
bool MappedFilesCannotBeEmptied(const CTempFolder& folder) {
  const std::wstring path = folder / L"probe.bin";
  if (!WriteFileBytes(path, "0123456789")) return false;
  CMappedView view(path);
  CScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
  return view.IsMapped() && file && !::SetEndOfFile(file.Get());
}

// Waits recorded instead of waited; the stall limit short unless a test says otherwise.
class PackageDownload : public testing::Test {
 protected:
  void SetUp() override {
    g_waits.clear();
    Control()->SetRetryWait(&RecordWait);
    Control()->SetDownloadStallLimit(2);
  }
  void TearDown() override {
    Control()->SetRetryWait(nullptr);
    Control()->SetDownloadStallLimit(15);
  }
  std::wstring PathIn(const CTempFolder& work) { return work / L"cache\\client_pkg.zip"; }
  std::wstring RecordIn(const CTempFolder& work) { return GetPartialRecordPath(work / L"cache"); }
};

// The package over ranges of several connections: an entry of its own, as its lines are slow on purpose.
class ParallelDownload : public PackageDownload {};

}  // namespace

TEST(RetryWait, GrowsToThirtySecondsWithinTwentyPercent) {
  struct Case {
    int index;
    unsigned low, base, high;
  } cases[] = {
      {0, 800, 1000, 1200},    {1, 1600, 2000, 2400},   {2, 3200, 4000, 4800},    {3, 6400, 8000, 9600},
      {4, 12800, 16000, 19200}, {5, 24000, 30000, 36000}, {12, 24000, 30000, 36000}, {-1, 800, 1000, 1200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.low, RetryWaitMs(c.index, -1.0)) << c.index;
    EXPECT_EQ(c.base, RetryWaitMs(c.index, 0.0)) << c.index;
    EXPECT_EQ(c.high, RetryWaitMs(c.index, 1.0)) << c.index;
    EXPECT_EQ(c.high, RetryWaitMs(c.index, 7.0)) << c.index;
  }
}

TEST(SplitPolicy, SplitsOnlyALargePackageWithSecondsLeftAtTheSpeedSoFarIntoMebibytesAtLeast) {
  constexpr int64_t MB = 1024 * 1024;
  struct Case {
    const char* what;
    int64_t total, left, gained;
    uint64_t ms;
    int parts;
  } cases[] = {
      {"64 MB at 4 MB/s", 64 * MB, 62 * MB, 2 * MB, 500, 4},
      {"judged too early", 64 * MB, 62 * MB, 1 * MB, 499, 1},
      {"nothing came yet", 64 * MB, 64 * MB, 0, 2000, 1},
      {"a fast line: 2 s left", 300 * MB, 200 * MB, 50 * MB, 500, 1},
      {"3 s left is not more than 3", 64 * MB, 12 * MB, 2 * MB, 500, 1},
      {"a little over 3 s", 64 * MB, 13 * MB, 2 * MB, 500, 4},
      {"below 4 MB", 4 * MB - 1, 4 * MB - 100, 100, 1000, 1},
      {"at 4 MB: three parts of 1 MB", 4 * MB, 4 * MB - 100, 100, 1000, 3},
      {"parts of 1 MB at least", 64 * MB, 3 * MB + MB / 2, 1000, 1000, 3},
      {"two parts of 1 MB", 64 * MB, 2 * MB, 1000, 1000, 2},
      {"less than two parts", 64 * MB, 2 * MB - 1, 1000, 1000, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.parts, split_policy::PartsFor(c.total, c.left, c.gained, c.ms)) << c.what;

  TByteRange half;
  ASSERT_TRUE(split_policy::FarHalf(10, 10 + 2 * MB, half));
  EXPECT_EQ(10 + MB, half.begin);
  EXPECT_EQ(10 + 2 * MB, half.end);
  EXPECT_FALSE(split_policy::FarHalf(10, 10 + 2 * MB - 1, half));
  EXPECT_FALSE(split_policy::FarHalf(0, kUnknownLength, half));

  // Halving a running part: only one that would still take over a second at its own speed.
  const struct {
    const char* what;
    int64_t left, gained;
    uint64_t ms;
    bool worth;
  } takeOvers[] = {
      {"8 MB left at 4 MB/s", 8 * MB, 2 * MB, 500, true},
      {"a fast line: 0.2 s left", 20 * MB, 50 * MB, 500, false},
      {"1 s left is not more than 1", 4 * MB, 2 * MB, 500, false},
      {"judged too early", 8 * MB, 1 * MB, 499, false},
      {"nothing came yet", 8 * MB, 0, 2000, false},
  };
  for (const auto& t : takeOvers) EXPECT_EQ(t.worth, split_policy::WorthTakingOver(t.left, t.gained, t.ms)) << t.what;
}

TEST(ContentRange, OnlyANumericRangeWithinItsTotalIsRead) {
  struct Case {
    const char* text;
    bool ok;
    long long first, last, total;
  } cases[] = {
      {"bytes 100-199/200", true, 100, 199, 200},
      {"BYTES 0-0/1", true, 0, 0, 1},
      {"bytes 100-199/*", false},
      {"bytes */200", false},
      {"bytes 100-99/200", false},
      {"bytes 100-200/200", false},
      {"bytes -5-199/200", false},
      {"bytes 1 00-199/200", false},
      {"bytes 100-199/200x", false},
      {"items 100-199/200", false},
      {"bytes 1-2/99999999999999999999", false},
      {"", false},
  };
  for (const Case& c : cases) {
    int64_t first = -7, last = -7, total = -7;
    EXPECT_EQ(c.ok, ParseContentRange(c.text, first, last, total)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.first, first) << c.text;
      EXPECT_EQ(c.last, last) << c.text;
      EXPECT_EQ(c.total, total) << c.text;
    }
  }
}

TEST(PartialRecord, ReadsBackWhatWasWrittenAndRefusesAnythingElse) {
  TPartialRecord written{"client_pkg.zip", std::string(32, 'a'), "\"v-1\"", 123456, {{100, 2000}, {5000, 123456}}};
  const std::string text = FormatPartialRecord(written);
  TPartialRecord read;
  ASSERT_TRUE(ParsePartialRecord(text, read));
  EXPECT_EQ(written.name, read.name);
  EXPECT_EQ(written.md5, read.md5);
  EXPECT_EQ(written.validator, read.validator);
  EXPECT_EQ(written.total, read.total);
  ASSERT_EQ(2u, read.missing.size());
  EXPECT_EQ(5000, read.missing[1].begin);
  EXPECT_EQ(123456, read.missing[1].end);
  // Of a file of unknown length, the one range from its end on; of a whole one, none.
  written.total = -1;
  written.validator.clear();
  written.missing = {{777, kUnknownLength}};
  ASSERT_TRUE(ParsePartialRecord(FormatPartialRecord(written), read));
  EXPECT_EQ(-1, read.total);
  ASSERT_EQ(1u, read.missing.size());
  EXPECT_EQ(777, read.missing[0].begin);
  EXPECT_EQ(kUnknownLength, read.missing[0].end);
  written.total = 50;
  written.missing.clear();
  ASSERT_TRUE(ParsePartialRecord(FormatPartialRecord(written), read));
  EXPECT_TRUE(read.missing.empty());
  std::string many = FormatPartialRecord({"p.zip", std::string(32, 'a'), "", 100000, {}});
  for (int i = 0; i < 16; ++i) many += "missing=" + std::to_string(i * 10) + "-" + std::to_string(i * 10 + 5) + "\n";
  EXPECT_TRUE(ParsePartialRecord(many, read));

  auto with = [&](const std::string& from, const std::string& to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  const std::string hostile[] = {
      "",
      text.substr(0, text.size() - 1),                       // cut short
      text + "more=1\n",                                      // a line too many
      with("tovik-partial-download 2", "tovik-partial-download 1"),
      with("name=client_pkg.zip", "name=..\\..\\evil.exe"),
      with("name=client_pkg.zip", "name=.."),
      with("name=client_pkg.zip", "name="),
      with("validator=\"v-1\"", "validator=\"v\"\r\nX-Evil: 1"),
      with("md5=", "md5=zz"),
      with("total=123456", "total=-2"),
      with("total=123456", "total=12x"),
      with("total=123456", "total=1234567890123456789"),
      with("validator=", "validator=" + std::string(5000, 'v')),
      text + std::string(5000, ' '),
      std::string("\xFF\xFE") + text,
      // What the file lacks: ascending, apart, not empty, within the total; one open range while the
      // total is unknown; a bounded number of them.
      with("missing=5000-123456", "missing=5000-123457"),
      with("missing=5000-123456", "missing=1500-123456"),
      with("missing=5000-123456", "missing=2000-123456"),
      with("missing=5000-123456", "missing=5000-5000"),
      with("missing=5000-123456", "missing=5000-"),
      with("missing=5000-123456", "missing=-5000"),
      with("missing=5000-123456", "missing=5000+123456"),
      with("total=123456\nmissing=100-2000\nmissing=5000-123456", "total=-1\nmissing=100-200"),
      with("total=123456\nmissing=100-2000\nmissing=5000-123456", "total=-1\nmissing=1-\nmissing=5-"),
      many + "missing=1000-1001\n",
  };
  for (const std::string& record : hostile) EXPECT_FALSE(ParsePartialRecord(record, read)) << record;
}

// Every way a transfer can end early, each finishing with the right package: what the stand-in was
// asked for shows that each continuation began where the file ended, or started over when it had to.
TEST_F(PackageDownload, ATransferEndedEarlyIsContinuedOrStartedOver) {
  struct Case {
    const char* switches;
    std::vector<std::string> ranges;  // the Range of each transfer, in order
    std::vector<int> statuses;
    size_t waits;
  } cases[] = {
      // Cut twice: continued twice from where the file ended.
      {"cut=60000,times=2", {"", "bytes=60000-", "bytes=120000-"}, {200, 206, 206}, 2},
      // Continued without If-Range when the first reply named no validator.
      {"cut=60000,validator=none", {"", "bytes=60000-"}, {200, 206}, 1},
      {"cut=60000,validator=lastmod", {"", "bytes=60000-"}, {200, 206}, 1},
      // A server that ignores Range: the 200 starts the file again.
      {"cut=60000,norange", {"", "bytes=60000-"}, {200, 200}, 1},
      // The file changed on the server: If-Range fails, the whole new file comes with a 200.
      {"cut=60000,etagchange", {"", "bytes=60000-"}, {200, 200}, 1},
      // A Content-Range that does not continue the file is never written; the next transfer starts at 0.
      {"cut=60000,badrange=start", {"", "bytes=60000-", ""}, {200, 206, 200}, 2},
      {"cut=60000,badrange=total", {"", "bytes=60000-", ""}, {200, 206, 200}, 2},
      // Busy once.
      {"fail=503", {"", ""}, {503, 200}, 1},
      {"fail=429", {"", ""}, {429, 200}, 1},
      // Silent after some bytes, and a trickle below 1 KB/s: ended by the stall limit and continued.
      {"silent=70000,stallfor=30", {"", "bytes=70000-"}, {200, 206}, 1},
      {"rate=400", {"", "bytes="}, {200, 206}, 1},
  };
  const std::string package = Package("300000");
  for (const Case& c : cases) {
    g_waits.clear();
    CTempFolder work;
    CLogCapture log;
    const std::string switches = Unique(std::string(c.switches) + ",size=300000");
    ASSERT_TRUE(Control()->DownloadPackage(PathIn(work), PackageUrl(switches), CMd5A().GetStringMd5(package)))
        << c.switches << "\n" << WideToUtf8(log.Text());
    EXPECT_EQ(package, ReadFileBytes(PathIn(work))) << c.switches;
    EXPECT_FALSE(FileExists(RecordIn(work))) << c.switches;
    std::vector<Transfer> transfers = Transfers(switches);
    ASSERT_EQ(c.ranges.size(), transfers.size()) << c.switches;
    for (size_t i = 0; i < transfers.size(); ++i) {
      // A trickle ends at whatever byte the stall found it.
      if (c.ranges[i] == "bytes=")
        EXPECT_EQ(0u, transfers[i].range.find("bytes=")) << c.switches;
      else
        EXPECT_EQ(c.ranges[i], transfers[i].range) << c.switches << " transfer " << i;
      EXPECT_EQ(c.statuses[i], transfers[i].status) << c.switches << " transfer " << i;
    }
    EXPECT_EQ(c.waits, g_waits.size()) << c.switches;
    if (std::string(c.switches).find("validator=none") != std::string::npos) {
      EXPECT_EQ("", transfers[1].ifRange);
    }
    if (std::string(c.switches).find("lastmod") != std::string::npos) {
      EXPECT_NE(std::string::npos, transfers[1].ifRange.find("GMT"));
    }
    if (std::string(c.switches) == "cut=60000,times=2") {
      long long sent = 0;
      for (const Transfer& t : transfers) sent += t.sent;
      EXPECT_LE(sent, static_cast<long long>(package.size() * 105 / 100));
      EXPECT_EQ("\"", transfers[1].ifRange.substr(0, 1));
    }
  }
}

// What is not worth another transfer fails at once, as a failed download always did; what keeps
// failing fails after eight transfers without progress, keeping what it received.
TEST_F(PackageDownload, GivesUpAtOnceOnLastingFailuresAndAfterEightFruitlessTransfers) {
  const std::string package = Package("300000");
  const std::string md5 = CMd5A().GetStringMd5(package);
  struct Case {
    std::string switches;  // empty: the server whose certificate does not verify
    size_t transfers;
    bool fileStays;
    std::string url;
  } cases[] = {
      {Unique("dl=404"), 0, false},  // answered before the ranged route, so not listed
      {Unique("fail=403"), 1, false},
      {Unique("fail=410"), 1, false},
      {"", 0, false},
      {Unique("to=http"), 0, false},
      {Unique("fail=503,times=99,size=300000"), 8, false},
      {Unique("cut=1000,times=99,size=300000"), 8, true},
  };
  for (Case& c : cases)
    c.url = c.switches.empty() ? api_standin::RogueUrl() + "/files/client_pkg.zip" : PackageUrl(c.switches);
  for (const Case& c : cases) {
    g_waits.clear();
    CTempFolder work;
    CLogCapture log;
    EXPECT_FALSE(Control()->DownloadPackage(PathIn(work), c.url, md5)) << c.url;
    EXPECT_TRUE(log.Contains(L"文件下载失败")) << c.url;
    const size_t lines = log.Text().find(L"下载第8次") != std::wstring::npos ? 8 : 1;
    EXPECT_EQ(c.transfers == 8 ? 8u : 1u, lines) << c.url;
    EXPECT_EQ(c.transfers == 8 ? 7u : 0u, g_waits.size()) << c.url;
    EXPECT_EQ(c.fileStays, FileExists(PathIn(work))) << c.url;
    EXPECT_EQ(c.fileStays, FileExists(RecordIn(work))) << c.url;
    if (c.fileStays) {
      EXPECT_EQ(package.substr(0, 8000), ReadFileBytes(PathIn(work)));
    }
    if (!c.switches.empty()) {
      EXPECT_EQ(c.transfers, Transfers(c.switches).size()) << c.url;
    }
  }
  // The wait sequence grows while nothing comes, and an attempt that brings 64 KB starts it again.
  for (size_t i = 0; i < g_waits.size(); ++i) {
    EXPECT_GE(g_waits[i], RetryWaitMs(static_cast<int>(i), -1.0)) << i;
    EXPECT_LE(g_waits[i], RetryWaitMs(static_cast<int>(i), 1.0)) << i;
  }
  g_waits.clear();
  CTempFolder work;
  const std::string switches = Unique("cut=70000,times=3,size=300000");
  EXPECT_TRUE(Control()->DownloadPackage(PathIn(work), PackageUrl(switches), md5));
  ASSERT_EQ(3u, g_waits.size());
  for (unsigned wait : g_waits) EXPECT_LE(wait, RetryWaitMs(0, 1.0));
}

TEST_F(PackageDownload, ADigestMismatchIsFetchedOnceMoreFromTheStart) {
  CTempFolder work;
  CLogCapture log;
  const std::string switches = Unique("md5=wrong,size=100000");
  const std::string package = Package("100000");
  const std::string wrong = CMd5A().GetStringMd5(package + "x");
  EXPECT_FALSE(Control()->DownloadPackage(PathIn(work), PackageUrl(switches), wrong));
  std::vector<Transfer> transfers = Transfers(switches);
  ASSERT_EQ(2u, transfers.size());
  EXPECT_EQ("", transfers[1].range);
  EXPECT_EQ(package, ReadFileBytes(PathIn(work)));
  EXPECT_FALSE(FileExists(RecordIn(work)));
}

// What an earlier run left in the cache folder: continued for the same URL and digest, otherwise
// deleted; a record that cannot be read is no reason to fail.
TEST_F(PackageDownload, ALaterRunContinuesOnlyItsOwnPartial) {
  const std::string package = Package("300000");
  const std::string md5 = CMd5A().GetStringMd5(package);
  enum Kind { kSame, kOtherDigest, kOtherName, kCorrupt, kHuge, kLonger };
  struct Case {
    Kind kind;
    const char* name;
  } cases[] = {{kSame, "same"},         {kOtherDigest, "other digest"}, {kOtherName, "other name"},
               {kCorrupt, "corrupt"},   {kHuge, "huge record"},         {kLonger, "longer than the total"}};
  for (const Case& c : cases) {
    CTempFolder work;
    CLogCapture log;
    const std::string switches = Unique("size=300000");
    const std::string url = PackageUrl(switches);
    ASSERT_TRUE(::CreateDirectoryW((work / L"cache").c_str(), nullptr));
    TPartialRecord record{"client_pkg.zip", md5, "", 300000, {{100000, 300000}}};
    std::string partial = package.substr(0, 100000);
    if (c.kind == kOtherDigest) record.md5 = CMd5A().GetStringMd5("other");
    if (c.kind == kOtherName) {
      record.name = "old_pkg.zip";
      ASSERT_TRUE(WriteFileBytes(work / L"cache\\old_pkg.zip", partial));
    }
    if (c.kind == kLonger) partial = package + "tail";
    ASSERT_TRUE(WriteFileBytes(PathIn(work), partial));
    std::string text = FormatPartialRecord(record);
    if (c.kind == kCorrupt) text = text.substr(0, 30);
    if (c.kind == kHuge) text += std::string(100000, '#');
    ASSERT_TRUE(WriteFileBytes(RecordIn(work), text));

    ASSERT_TRUE(Control()->DownloadPackage(PathIn(work), url, md5)) << c.name << "\n" << WideToUtf8(log.Text());
    EXPECT_EQ(package, ReadFileBytes(PathIn(work))) << c.name;
    EXPECT_FALSE(FileExists(RecordIn(work))) << c.name;
    EXPECT_FALSE(FileExists(work / L"cache\\old_pkg.zip")) << c.name;
    std::vector<Transfer> transfers = Transfers(switches);
    ASSERT_EQ(1u, transfers.size()) << c.name;
    EXPECT_EQ(c.kind == kSame ? "bytes=100000-" : "", transfers[0].range) << c.name;
  }
}

// Eight fruitless transfers end the run; the next run, given the same package, continues the file.
TEST_F(PackageDownload, APartialThatARunGaveUpOnIsContinuedByTheNext) {
  CTempFolder work;
  const std::string package = Package("300000");
  const std::string md5 = CMd5A().GetStringMd5(package);
  const std::string switches = Unique("cut=1000,times=8,size=300000");
  EXPECT_FALSE(Control()->DownloadPackage(PathIn(work), PackageUrl(switches), md5));
  EXPECT_EQ(8000u, ReadFileBytes(PathIn(work)).size());
  EXPECT_TRUE(Control()->DownloadPackage(PathIn(work), PackageUrl(switches), md5));
  EXPECT_EQ(package, ReadFileBytes(PathIn(work)));
  std::vector<Transfer> transfers = Transfers(switches);
  ASSERT_EQ(9u, transfers.size());
  EXPECT_EQ("bytes=8000-", transfers[8].range);
  EXPECT_EQ(206, transfers[8].status);
}

// A continued download answered with the whole file (200) must empty the partial first. When that
// fails (here a mapped view of it holds it; on Windows also a handle without the right to write its
// data), the partial and its record are given up, not kept to fail every later run the same way: the
// next run starts afresh and finishes.
TEST_F(PackageDownload, APartialThatCannotBeEmptiedIsDroppedAndTheNextRunStartsAfresh) {
  CTempFolder work;
  ASSERT_TRUE(::CreateDirectoryW((work / L"cache").c_str(), nullptr));
  if (!MappedFilesCannotBeEmptied(work)) GTEST_SKIP() << "this system empties a file while a view of it is mapped";
  CLogCapture log;
  const std::string package = Package("300000");
  const std::string md5 = CMd5A().GetStringMd5(package);
  const std::string switches = Unique("norange,size=300000");
  const std::string url = PackageUrl(switches);
  ASSERT_TRUE(WriteFileBytes(PathIn(work), package.substr(0, 100000)));
  ASSERT_TRUE(WriteFileBytes(RecordIn(work), FormatPartialRecord({"client_pkg.zip", md5, "", 300000, {{100000, 300000}}})));
  {
    CMappedView view(PathIn(work));
    ASSERT_TRUE(view.IsMapped());
    EXPECT_FALSE(Control()->DownloadPackage(PathIn(work), url, md5));
    EXPECT_TRUE(log.Contains(L"the file cannot be emptied")) << WideToUtf8(log.Text());
    EXPECT_FALSE(FileExists(RecordIn(work)));
    EXPECT_TRUE(g_waits.empty()) << "a file that cannot be written is not tried again in this run";
  }
  // Deleted while mapped, the file goes with the view.
  EXPECT_FALSE(FileExists(PathIn(work)));
  EXPECT_TRUE(Control()->DownloadPackage(PathIn(work), url, md5)) << WideToUtf8(log.Text());
  EXPECT_EQ(package, ReadFileBytes(PathIn(work)));
  std::vector<Transfer> transfers = Transfers(switches);
  ASSERT_EQ(2u, transfers.size());
  EXPECT_EQ("bytes=100000-", transfers[0].range);
  EXPECT_EQ(200, transfers[0].status);
  EXPECT_EQ("", transfers[1].range) << "the next run asked for the whole file";
}

// A line that caps each connection (the stand-in paces every transfer, as nginx's limit_rate does):
// the package goes over more connections. Whatever the server does to the further ones, the file is
// byte for byte the package, the stand-in never sees more than four connections at once, and it
// sends hardly more than the package (half as much again where the file changed on the server, which
// starts the download over). A fast line keeps one connection.
TEST_F(ParallelDownload, ALargePackageIsSpreadOverConnectionsOnlyWhereItPays) {
  constexpr int64_t kSize = 4718592;  // 4.5 MB
  struct Case {
    const char* switches;
    double servedAtMost;
    int connections;  // at once: 1 exactly, or more than 1
    const wchar_t* logged;
  } cases[] = {
      {"connrate=800000", 1.05, 2, L"download: 4 connections"},
      // Two connections at once, at most; the others are answered 503 and their parts go to the two.
      {"connrate=800000,maxconn=2", 1.05, 2, L"no more are opened"},
      // The second ranged request is answered with the whole file.
      {"connrate=800000,range200=2", 1.05, 2, L"no more are opened"},
      // After the first 300 KB the validator changes: the further connections' If-Range fails.
      {"connrate=800000,etagafter=300000", 1.5, 2, L"the package changed on the server"},
      {"", 1.05, 1, nullptr},
  };
  const std::string package = Package(std::to_string(kSize));
  const std::string md5 = CMd5A().GetStringMd5(package);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches);
    CTempFolder work;
    CLogCapture log;
    const std::string switches = Unique(std::string(c.switches) + ",size=" + std::to_string(kSize));
    ASSERT_TRUE(Control()->DownloadPackage(PathIn(work), PackageUrl(switches), md5)) << WideToUtf8(log.Text());
    EXPECT_EQ(package, ReadFileBytes(PathIn(work)));
    const std::vector<Transfer> transfers = Transfers(switches);
    EXPECT_LE(Served(transfers), static_cast<long long>(kSize * c.servedAtMost));
    const int most = MostConnectionsAtOnce(switches);
    EXPECT_LE(most, 4);
    if (c.connections == 1) {
      EXPECT_EQ(1, most);
    } else {
      EXPECT_GE(most, 2);
    }
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << WideToUtf8(log.Text());
    }
    EXPECT_FALSE(FileExists(RecordIn(work)));
  }
}

// An earlier run left only the first byte to fetch. What arrives out of order is hashed at the end,
// read back from the file in one go whatever its size (here more than the loop reads back between
// transfers): the package is found whole, from a one-byte transfer.
TEST_F(ParallelDownload, ThePackageDigestReadsBackAllThatDidNotArriveInOrder) {
  constexpr int64_t kSize = 12 * 1024 * 1024;
  const std::string package = Package(std::to_string(kSize));
  const std::string md5 = CMd5A().GetStringMd5(package);
  const std::string switches = Unique("size=" + std::to_string(kSize));
  const std::string etag = ETagOf(PackageUrl(Unique("size=" + std::to_string(kSize))));
  ASSERT_FALSE(etag.empty());
  CTempFolder work;
  CLogCapture log;
  ASSERT_TRUE(::CreateDirectoryW((work / L"cache").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(PathIn(work), std::string(1, '\0') + package.substr(1)));
  ASSERT_TRUE(WriteFileBytes(RecordIn(work), FormatPartialRecord({"client_pkg.zip", md5, etag, kSize, {{0, 1}}})));
  ASSERT_TRUE(Control()->DownloadPackage(PathIn(work), PackageUrl(switches), md5)) << WideToUtf8(log.Text());
  EXPECT_EQ(package, ReadFileBytes(PathIn(work)));
  const std::vector<Transfer> transfers = Transfers(switches);
  ASSERT_EQ(1u, transfers.size());
  EXPECT_EQ("bytes=0-0", transfers[0].range);
  EXPECT_EQ(206, transfers[0].status);
}

// An earlier run left four parts open. This run continues each where it ended, over a connection of
// its own once the first has shown that the server honours ranges, and fetches nothing twice: also
// when the package now comes under another URL (another port and a query string), since the record
// names the package by its file name and digest, and the server's If-Range decides.
TEST_F(ParallelDownload, EveryPartAnEarlierRunLeftOpenIsContinuedFromWhateverUrl) {
  constexpr int64_t kSize = 4718592;
  const std::string package = Package(std::to_string(kSize));
  const std::string md5 = CMd5A().GetStringMd5(package);
  const std::vector<TByteRange> open = {{300000, 1200000}, {1500000, 2400000}, {2600000, 3500000}, {3800000, kSize}};
  for (bool otherUrl : {false, true}) {
    SCOPED_TRACE(otherUrl ? "another URL" : "the same URL");
    CTempFolder work;
    CLogCapture log;
    const std::string switches = Unique("size=" + std::to_string(kSize));
    const std::string url = otherUrl ? api_standin::AltUrl(switches) + "/files/client_pkg.zip?token=run2" : PackageUrl(switches);
    const std::string etag = ETagOf(PackageUrl(Unique("size=" + std::to_string(kSize))));
    ASSERT_FALSE(etag.empty());
    // The file as the earlier run left it: what it received in place, nothing yet where parts are open.
    std::string partial = package.substr(0, 3800000);
    for (const TByteRange& range : open)
      if (range.end <= 3800000) partial.replace(range.begin, range.end - range.begin, range.end - range.begin, '\0');
    ASSERT_TRUE(::CreateDirectoryW((work / L"cache").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(PathIn(work), partial));
    ASSERT_TRUE(WriteFileBytes(RecordIn(work), FormatPartialRecord({"client_pkg.zip", md5, etag, kSize, open})));

    ASSERT_TRUE(Control()->DownloadPackage(PathIn(work), url, md5)) << WideToUtf8(log.Text());
    EXPECT_EQ(package, ReadFileBytes(PathIn(work)));
    std::vector<Transfer> transfers = Transfers(switches);
    ASSERT_EQ(4u, transfers.size());
    EXPECT_EQ("bytes=300000-1199999", transfers[0].range);
    std::vector<std::string> ranges;
    for (const Transfer& t : transfers) {
      ranges.push_back(t.range);
      EXPECT_EQ(206, t.status) << t.range;
      EXPECT_EQ(etag, t.ifRange) << t.range;
    }
    std::sort(ranges.begin() + 1, ranges.end());
    EXPECT_EQ((std::vector<std::string>{"bytes=300000-1199999", "bytes=1500000-2399999", "bytes=2600000-3499999",
                                        "bytes=3800000-"}),
              ranges);
    long long lacking = 0;
    for (const TByteRange& range : open) lacking += range.end - range.begin;
    EXPECT_EQ(lacking, Served(transfers));
    EXPECT_LE(MostConnectionsAtOnce(switches), 4);
  }
}
