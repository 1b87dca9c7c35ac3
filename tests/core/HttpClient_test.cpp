/*
 * Drives CHttpClient against a local HTTPS test server from api_standin, whose behaviour is picked
 * by switch strings that BaseUrl folds into the URL, such as "probe=404" or "hops=6". The pure
 * helpers (BuildHostLine, SplitExtraHeaders, IsHttpsUrl, HostOfUrl) are checked on fixed tables;
 * HttpRequest, ProbeUrl and DownloadFile are checked as transfers. HttpRequest needs InitLibCurl
 * first, while ProbeUrl and DownloadFile are also run on clients that never had it. The transfer
 * cases cover certificate checks, HTTPS-only redirects capped at five, a one-mebibyte cap on
 * decoded replies, removal of the target file when a download fails, and a process-wide
 * CStopSignal raised from a second thread.
 */
#include "core/HttpClient.h"

#include <gtest/gtest.h>
#include <process.h>

#include "core/Md5.h"
#include "core/RangedDownload.h"
#include "core/ScopedHandle.h"
#include "core/ServerCertificate.h"
#include "core/StopSignal.h"
#include "core/TextUtils.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/support/TestSupport.h"

using api_standin::BaseUrl;
using api_standin::PlainUrl;
using testing_support::CTempFolder;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace {

// Used after failed transfers to show that no target file was left behind.
bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The stand-in's package bytes for the default seed, fetched by a client known to work: libcurl
// through the API handle.
std::string PackageBytes(const std::string& switches) {
  // Yields the reference bytes that download tests compare against, so its switches must match
  // theirs: for example "size=300000" here and in the download URL.
  CHttpClient client;
  client.InitLibCurl(nullptr);
  std::string text;
  // A status other than 200 fails the calling test but still returns whatever text came back.
  EXPECT_EQ(200, client.HttpRequest(BaseUrl(switches) + "/files/p.zip", 1, text, nullptr, L""));
  return text;
}

// Shared by every use of CountProgress; only WritesTheBodyAndReportsProgress resets and reads it.
int g_progressCalls = 0;
// Checks that the user value 7 given to DownloadFile reaches the callback unchanged, and returns
// true so the transfer goes on.
bool CountProgress(int32_t userValue, int64_t, int64_t, double) {
  EXPECT_EQ(7, userValue);
  ++g_progressCalls;
  return true;
}
// Returning false is what makes the "size=100000" download case fail and leave no file.
bool RefuseProgress(int32_t, int64_t, int64_t, double) { return false; }

}  // namespace

TEST(HttpClient, HostLineComesFromTheStrippedUrl) {
  struct Case {
    const char* url;
    const char* line;
  } cases[] = {
      {"https://api.example:8443/wpapi/x", "Host: api.example:8443"},
      {"  https://api.example/a  ", "Host: api.example"},
      {"http://api.example", "Host: api.example"},
      {"api.example/path", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, CHttpClient::BuildHostLine(c.url)) << c.url;
}

// Pieces are cut at CR, LF and ';', then empty and one-letter pieces are dropped: in "Userid:
// 0\r\nLang: zh-cn;x" the trailing "x" goes.
TEST(HttpClient, ExtraHeaderTextIsCutAtLineEndsAndSemicolonsDroppingOneLetterPieces) {
  EXPECT_EQ((std::vector<std::string>{"Userid: 0", "Lang: zh-cn"}),
            CHttpClient::SplitExtraHeaders("Userid: 0\r\nLang: zh-cn;x"));
  // Leading separators, doubled semicolons and blank lines yield only empty pieces, which vanish.
  EXPECT_EQ((std::vector<std::string>{"A: 1", "B: 2"}), CHttpClient::SplitExtraHeaders("\r\n;A: 1;;\n\nB: 2\r\n"));
  // A null pointer and an empty string both give no headers.
  EXPECT_TRUE(CHttpClient::SplitExtraHeaders(nullptr).empty());
  EXPECT_TRUE(CHttpClient::SplitExtraHeaders("").empty());
}

TEST(HttpClient, RequestWithoutHandleSaysSo) {
  CHttpClient client;
  std::string text = "unchanged";
  // With an empty URL the call returns 0 and leaves the text untouched.
  EXPECT_EQ(0, client.HttpRequest("", 0, text, nullptr, L""));
  EXPECT_EQ("unchanged", text);
  // With a URL but no InitLibCurl, the text is overwritten with this fixed message.
  EXPECT_EQ(0, client.HttpRequest(BaseUrl(), 0, text, nullptr, L""));
  EXPECT_EQ("InitLibCurl is not invoked", text);
}

// The status is passed back as is, even 404, together with its body.
TEST(HttpClient, RequestReturnsAnyStatusAndCanMirrorTheBodyIntoAFreshFile) {
  CTempFolder dir;
  CHttpClient client;
  ASSERT_TRUE(client.InitLibCurl(nullptr));
  std::string text;
  EXPECT_EQ(404, client.HttpRequest(BaseUrl("probe=404"), 1, text, nullptr, L""));
  EXPECT_EQ("standin", text);
  // A stale, longer file in the way is replaced, not appended to.
  std::wstring mirror = dir / L"sub\\body.txt";
  ASSERT_TRUE(::CreateDirectoryW((dir / L"sub").c_str(), nullptr));
  // The stale mirror is longer than the new body, so an exact "standin" afterwards shows the file
  // was truncated rather than overwritten in place or appended to.
  ASSERT_TRUE(WriteFileBytes(mirror, "stale content that is longer"));
  EXPECT_EQ(200, client.HttpRequest(BaseUrl(), 1, text, nullptr, mirror));
  EXPECT_EQ("standin", ReadFileBytes(mirror));
}

// RefusedUrl leads to a refused connection, so the text receives the same message ErrorText
// reports.
TEST(HttpClient, TransportFailureGivesStatusZeroAndTheErrorText) {
  CHttpClient client;
  ASSERT_TRUE(client.InitLibCurl(nullptr));
  std::string text;
  EXPECT_EQ(0, client.HttpRequest(api_standin::RefusedUrl(), 1, text, nullptr, L""));
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(client.ErrorText(), text);
}

// Each failure below must come from the certificate check: the last probe shows the trusted server
// itself is reachable.
TEST(HttpClient, CertificatesAreVerifiedOnEveryKindOfTransfer) {
  CTempFolder dir;
  // The rogue server presents a certificate from a CA nobody trusts; "localhost" is not a name
  // the trusted certificate carries.
  std::string wrongName = "https://localhost:" + std::to_string(api_standin::Get().trusted);
  for (const std::string& base : {api_standin::RogueUrl(), wrongName}) {
    CHttpClient client;
    ASSERT_TRUE(client.InitLibCurl(nullptr));
    std::string text;
    // Status 0 means the transfer failed before any HTTP status was read.
    EXPECT_EQ(0, client.HttpRequest(base + "/", 1, text, nullptr, L"")) << base;
    // The refused connection may be kept alive by libcurl; reusing it must not slip past the check.
    EXPECT_EQ(0, client.HttpRequest(base + "/", 1, text, nullptr, L"")) << base;
    // No body from the refused server is kept for the caller.
    EXPECT_EQ("", client.ResponseBody());
    EXPECT_FALSE(client.ProbeUrl(base, 5)) << base;
    // A download refused at the certificate must also leave no file.
    EXPECT_FALSE(client.DownloadFile(0, base + "/files/p.zip", dir / L"p.zip", nullptr)) << base;
    EXPECT_FALSE(FileExists(dir / L"p.zip"));
  }
  CHttpClient client;
  // A fresh client without InitLibCurl probes the trusted server successfully.
  EXPECT_TRUE(client.ProbeUrl(BaseUrl(), 5));
}

TEST(HttpClient, EveryKindOfTransferStaysOnHttpsAndFollowsAtMostFiveRedirects) {
  struct Case {
    std::string base;
    const char* error;  // null: the transfer succeeds
  } cases[] = {
      {BaseUrl("hops=1"), nullptr},  // an HTTPS redirect to another path
      {BaseUrl("hops=5"), nullptr},
      {BaseUrl("hops=6"), "redirects"},
      {BaseUrl("hops=loop"), "redirects"},
      // The plain-HTTP port serves the same routes: only the protocol rule stops the transfer.
      {BaseUrl("to=http"), "protocol"},
      {PlainUrl(), "protocol"},
  };
  CTempFolder dir;
  std::wstring path = dir / L"p.zip";
  for (const Case& c : cases) {
    // Timed per case so a redirect loop must end at the hop limit rather than at a time-out.
    const ULONGLONG start = ::GetTickCount64();
    CHttpClient client;
    ASSERT_TRUE(client.InitLibCurl(nullptr));
    std::string text;
    long status = client.HttpRequest(c.base + "/", 1, text, nullptr, L"");
    bool probed = client.ProbeUrl(c.base, 10);
    // A separate client for the download, so its ErrorText is checked apart from the request's.
    CHttpClient downloader;
    bool downloaded = downloader.DownloadFile(0, c.base + "/files/p.zip", path, nullptr);
    if (!c.error) {
      EXPECT_EQ(200, status) << c.base;
      EXPECT_EQ("standin", text) << c.base;
      EXPECT_TRUE(probed) << c.base;
      EXPECT_TRUE(downloaded) << c.base;
      // PackageBytes("") is the default package, which every successful case must deliver after
      // its redirects.
      EXPECT_EQ(PackageBytes(""), ReadFileBytes(path)) << c.base;
      continue;
    }
    EXPECT_NE(200, status) << c.base;
    EXPECT_EQ(client.ErrorText(), text) << c.base;
    // After ChangeCase(false, ...), the error text must contain the word for the rule that stopped
    // it, "redirects" or "protocol".
    EXPECT_NE(std::string::npos, ChangeCase(false, text).find(c.error)) << c.base << ": " << text;
    EXPECT_FALSE(probed) << c.base;
    EXPECT_FALSE(downloaded) << c.base;
    EXPECT_NE(std::string::npos, ChangeCase(false, downloader.ErrorText()).find(c.error)) << downloader.ErrorText();
    // No case may leave the file, even after following some redirects.
    EXPECT_FALSE(FileExists(path)) << c.base;
    // A loop ends at the limit, not at a time-out.
    EXPECT_LT(::GetTickCount64() - start, 8000u) << c.base;
  }
}

// The limit is measured after decompression: the gzip cases must obey the same bound as plain
// ones.
TEST(HttpClient, RepliesAreHeldToOneMebibyteAfterDecoding) {
  const size_t bound = CHttpClient::kMaxReplyBytes;
  struct Case {
    std::string switches;
    bool ok;
  } cases[] = {
      {"replylen=" + std::to_string(bound), true},
      {"replylen=" + std::to_string(bound) + ",gzip", true},
      {"replylen=" + std::to_string(bound + 1), false},
      {"replylen=" + std::to_string(bound + 1) + ",gzip", false},
      // A few kilobytes on the wire that would unpack to 64 MiB.
      {"replylen=" + std::to_string(64 * bound) + ",gzip", false},
  };
  for (const Case& c : cases) {
    CHttpClient client;
    ASSERT_TRUE(client.InitLibCurl(nullptr));
    std::string text;
    // The status is ignored; only the text and ErrorText decide each case.
    client.HttpRequest(BaseUrl(c.switches) + "/", 1, text, nullptr, L"");
    if (c.ok) {
      // At exactly the bound the whole body arrives, all 'x'.
      EXPECT_EQ(bound, text.size()) << c.switches;
      EXPECT_EQ(std::string::npos, text.find_first_not_of('x')) << c.switches;
      continue;
    }
    // Over the bound the text holds the error, which mentions "larger than", and no partial body
    // is kept.
    EXPECT_EQ(client.ErrorText(), text) << c.switches;
    EXPECT_NE(std::string::npos, text.find("larger than")) << c.switches << ": " << text;
    EXPECT_EQ("", client.ResponseBody()) << c.switches;
  }
  CHttpClient client;
  // The probe obeys the same bound: kMaxReplyBytes passes, one byte more fails.
  EXPECT_TRUE(client.ProbeUrl(BaseUrl("replylen=" + std::to_string(bound)), 10));
  EXPECT_FALSE(client.ProbeUrl(BaseUrl("replylen=" + std::to_string(bound + 1)), 10));
}

// Any status below 400 counts as reachable, so 302 and 399 pass while 404 and 500 fail; a refused
// connection and an empty URL fail too.
TEST(HttpClient, ProbeSucceedsBelowStatus400Only) {
  CHttpClient client;
  EXPECT_TRUE(client.ProbeUrl(BaseUrl("probe=302"), 5));
  EXPECT_TRUE(client.ProbeUrl(BaseUrl("probe=399"), 5));
  EXPECT_FALSE(client.ProbeUrl(BaseUrl("probe=404"), 5));
  EXPECT_FALSE(client.ProbeUrl(BaseUrl("probe=500"), 5));
  EXPECT_FALSE(client.ProbeUrl(api_standin::RefusedUrl(), 5));
  EXPECT_FALSE(client.ProbeUrl("", 5));
}

TEST(DownloadFile, WritesTheBodyAndReportsProgress) {
  CTempFolder dir;
  // The folders deep and er do not exist yet, so DownloadFile must create the missing parents.
  std::wstring path = dir / L"deep\\er\\p.zip";
  g_progressCalls = 0;
  CHttpClient client;
  ASSERT_TRUE(client.DownloadFile(7, BaseUrl("size=300000") + "/files/p.zip", path, &CountProgress));
  EXPECT_EQ(PackageBytes("size=300000"), ReadFileBytes(path));
  // At least one callback, and CountProgress itself checks the user value 7.
  EXPECT_GT(g_progressCalls, 0);
}

// Every case starts with an "old" file in place: a failure must remove it instead of keeping the
// old bytes, and success with an empty body must leave an empty file.
TEST(DownloadFile, FailuresLeaveNoFileButAnEmptyBodyLeavesAnEmptyFile) {
  CTempFolder dir;
  std::wstring path = dir / L"p.zip";
  struct Case {
    const char* switches;
    DownloadProgressFn progress;
    bool ok;
  } cases[] = {
      {"dl=404", nullptr, false},        {"dl=404", &CountProgress, false},
      {"dl=trunc", nullptr, false},      {"size=100000", &RefuseProgress, false},
      {"dl=empty", nullptr, true},       {"dl=empty", &CountProgress, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFileBytes(path, "old"));
    CHttpClient client;
    EXPECT_EQ(c.ok, client.DownloadFile(7, BaseUrl(c.switches) + "/files/p.zip", path, c.progress)) << c.switches;
    // The file exists exactly when the download succeeded.
    EXPECT_EQ(c.ok, FileExists(path)) << c.switches;
    if (c.ok) {
      EXPECT_EQ("", ReadFileBytes(path)) << c.switches;
    }
  }
  CHttpClient client;
  ASSERT_TRUE(WriteFileBytes(path, "old"));
  // Even an empty URL removes the earlier file.
  EXPECT_FALSE(client.DownloadFile(0, "", path, nullptr));
  EXPECT_FALSE(FileExists(path));
}

TEST(DownloadFile, AServerThatStallsFailsAfterTheStallLimit) {
  CTempFolder dir;
  CHttpClient client;
  // Two seconds without data ends the download, long before the server's twenty-second stall is
  // over.
  client.SetDownloadStallLimit(2);
  EXPECT_FALSE(client.DownloadFile(7, BaseUrl("dl=stall,size=200000,stallfor=20") + "/files/p.zip", dir / L"p.zip",
                                   &CountProgress));
  EXPECT_FALSE(FileExists(dir / L"p.zip"));
}

TEST(DownloadFile, GivesUpOnAServerThatTakesTheConnectionButNeverAnswers) {
  CTempFolder dir;
  CHttpClient client;
  // SilentUrl takes the connection but never answers, so only this two-second connect limit can
  // end it.
  client.SetDownloadConnectLimit(2);
  const ULONGLONG start = ::GetTickCount64();
  EXPECT_FALSE(client.DownloadFile(7, api_standin::SilentUrl() + "/files/p.zip", dir / L"p.zip", &CountProgress));
  // The stall limit (60 s) does not cover the handshake; only the connect limit ends it this soon.
  EXPECT_LT(::GetTickCount64() - start, 20000u);
  EXPECT_FALSE(FileExists(dir / L"p.zip"));
}

TEST(DownloadFile, ReplacesAFileThatCannotBeDeletedInsteadOfAppendingToIt) {
  CTempFolder dir;
  std::wstring path = dir / L"p.zip";
  ASSERT_TRUE(WriteFileBytes(path, std::string(10000, 'S')));
  // Another process holds the old file open without delete sharing: deleting it fails, but it may
  // still be rewritten.
  CScopedFile holder(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder.IsValid());
  CHttpClient client;
  ASSERT_TRUE(client.DownloadFile(0, BaseUrl("size=5000") + "/files/p.zip", path, nullptr));
  // The holding handle is released before the bytes are read back.
  holder.Reset();
  // The 10000 'S' bytes must be gone entirely, leaving only the 5000-size package.
  EXPECT_EQ(PackageBytes("size=5000"), ReadFileBytes(path));
}

// The scheme is matched without regard to case but must start the string and be followed by "://":
// a leading space, a single slash or another scheme all fail.
TEST(ServerCertificate, OnlyAnHttpsSchemeCountsAsHttps) {
  struct Case {
    const char* url;
    bool https;
  } cases[] = {
      {"https://api.example/a", true}, {"HTTPS://api.example", true}, {"http://api.example/a", false},
      {"https:/api.example", false},   {" https://api.example", false}, {"ftp://api.example", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.https, IsHttpsUrl(c.url)) << c.url;
}

// User info, port, query, fragment and IPv6 brackets are removed, leaving only the name the
// certificate must carry.
TEST(ServerCertificate, HostOfUrlIsTheNameTheCertificateMustCarry) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://api.example/a/b", "api.example"},
      {"https://api.example:8443/a", "api.example"},
      {"https://user:pw@api.example:8443?x=1", "api.example"},
      {"https://[::1]:8443/a", "::1"},
      {"https://127.0.0.1#f", "127.0.0.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.host, HostOfUrl(c.url)) << c.url;
}

namespace {

// Raises the process's stop after a moment, from a thread of its own, and lowers it again at the end.
class CStopSoon {
 public:
  // The thread starts at once; _beginthreadex returns its handle as an integer, which
  // CScopedHandle then owns.
  CStopSoon() { m_thread.Reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Raise, nullptr, 0, nullptr))); }
  ~CStopSoon() {
    ::WaitForSingleObject(m_thread.Get(), INFINITE);
    // Waiting for the thread first keeps Raise from landing after Lower, so the next case starts
    // with the stop lowered.
    CStopSignal::Lower();
  }

 private:
  // The half-second delay lets the transfer reach the silent server before the stop arrives.
  static unsigned __stdcall Raise(void*) {
    ::Sleep(500);
    CStopSignal::Raise();
    return 0;
  }
  CScopedHandle m_thread;
};

}  // namespace

// A transfer to a server that takes the connection and then says nothing would wait out its own
// limits (10 s for a probe, 30 s for a request, the download's connect limit); the stop ends each in
// the TLS handshake, and a transfer asked for while it stands does not start.
TEST(TransferStop, EndsEveryKindOfTransferAndKeepsNewOnesFromStarting) {
  // Each kind returns its error text so one check covers all three; each case runs twice, once
  // before and once after the stop.
  struct Case {
    const char* kind;
    std::string (*run)(CHttpClient& client, const CTempFolder& dir);
  } cases[] = {
      {"probe", [](CHttpClient& client, const CTempFolder&) {
         client.ProbeUrl(api_standin::SilentUrl(), 10);
         return client.ErrorText();
       }},
      {"request", [](CHttpClient& client, const CTempFolder&) {
         client.InitLibCurl(nullptr);
         std::string text;
         client.HttpRequest(api_standin::SilentUrl() + "/wpapi/version/getClientZipUrl", 0, text, nullptr, L"");
         return text;
       }},
      {"download", [](CHttpClient& client, const CTempFolder& dir) {
         // The download kind goes through CRangedDownload, whose Attempt reports kStopped as its
         // end.
         CRangedDownload download(client);
         if (!download.Open(dir / L"p.zip")) return std::string("not opened");
         TAttemptResult result = download.Attempt(api_standin::SilentUrl() + "/files/p.zip", nullptr);
         return std::string(result.end == EAttemptEnd::kStopped ? "stopped: " : "not stopped: ") + result.error;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CTempFolder dir;
    CHttpClient client;
    // Thirty seconds of connect limit means only the stop can end the download within the test's
    // time.
    client.SetDownloadConnectLimit(30);
    {
      CStopSoon stop;
      const std::string error = c.run(client, dir);
      // The stop ended the transfer rather than one of its own limits.
      EXPECT_NE(std::string::npos, error.find(CHttpClient::kStoppedError)) << error;
      EXPECT_TRUE(CStopSignal::IsRaised());
      // Raised, nothing starts.
      const std::string again = c.run(client, dir);
      EXPECT_NE(std::string::npos, again.find(CHttpClient::kStoppedError)) << again;
    }
    // CStopSoon's destructor lowered the signal again.
    EXPECT_FALSE(CStopSignal::IsRaised());
  }
}
