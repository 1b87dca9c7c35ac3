// The host probe, the API request and the package download through the proxy that the test
// prefix's Internet settings name. The API and package hosts are names only the test proxy resolves,
// so a transfer that succeeds went through it, and its record says which tunnels it opened.
#include <gtest/gtest.h>

#include "core/ControlManager.h"
#include "core/DataManager.h"
#include "core/HttpClient.h"
#include "core/NetManager.h"
#include "core/ServerCertificate.h"
#include "core/SystemProxy.h"
#include "core/TextUtils.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/proxy/ProxyTestSupport.h"
#include "tests/support/TestSupport.h"

using log_capture::CLogCapture;
using proxy_test::CInternetSettings;
using proxy_test::CTunnelRecord;
using proxy_test::kApiHost;
using proxy_test::kPackageHost;
using proxy_test::StandinUrlAt;
using proxy_test::TSettings;

namespace {

std::string Port(int port) { return ":" + std::to_string(port); }

std::string UrlAt(const char* host, int port) { return std::string("https://") + host + Port(port); }

struct TInstallFetch {
  bool probed = false;
  bool asked = false;
  bool downloaded = false;
  std::string packageUrl;
};

// What an install fetches, in its order: the probe of the API host, the package request and the
// package, which the stand-in announces on the package host.
TInstallFetch FetchAsAnInstallDoes(const testing_support::CTempFolder& work) {
  TInstallFetch fetch;
  const std::string api = StandinUrlAt(kApiHost, std::string("filehost=") + kPackageHost);
  fetch.probed = NetManager::Instance()->CheckHost(api);
  DataManager* data = DataManager::Instance();
  data->SetClientInfo("100", 1, 1);
  data->SetApiHosts(api, api, 1);
  std::string md5, version;
  CWindowMultiThreadManager* control = CWindowMultiThreadManager::Instance();
  fetch.asked = control->GetClientZipUrl(fetch.packageUrl, md5, version);
  if (fetch.asked)
    fetch.downloaded =
        control->DownloadPackage(GetPackageCachePath(work.Path() + L"\\", fetch.packageUrl), fetch.packageUrl, md5);
  return fetch;
}

void ExpectFetchedThroughTheProxy(const TInstallFetch& fetch, const CTunnelRecord& record) {
  EXPECT_TRUE(fetch.probed);
  EXPECT_TRUE(fetch.asked);
  EXPECT_TRUE(fetch.downloaded) << fetch.packageUrl;
  EXPECT_EQ(kPackageHost, HostOfUrl(fetch.packageUrl));
  const std::string port = Port(api_standin::Get().trusted);
  EXPECT_TRUE(record.Saw(kApiHost + port));
  EXPECT_TRUE(record.Saw(kPackageHost + port));
}

}  // namespace

TEST(ProxiedTransfers, ManualProxyCarriesProbeRequestAndDownloadAndTheBypassListGoesDirect) {
  TSettings manual;
  manual.proxy = Utf8ToWide(proxy_test::ProxyAddress());
  // Loopback addresses are bypassed here by the list's own entry, not by the implicit rule.
  manual.bypass = L"<-loopback>;127.0.0.1";
  CInternetSettings settings(manual);
  ASSERT_TRUE(settings.Applied());
  testing_support::CTempFolder work;
  CTunnelRecord record;
  ExpectFetchedThroughTheProxy(FetchAsAnInstallDoes(work), record);

  CTunnelRecord bypassed;
  EXPECT_TRUE(NetManager::Instance()->CheckHost(api_standin::BaseUrl()));
  EXPECT_TRUE(bypassed.Tunnels().empty()) << bypassed.Tunnels().front();

  // TLS runs end to end through the tunnel: a certificate no trusted CA signed still fails.
  CTunnelRecord untrusted;
  const std::string rogue = UrlAt(kApiHost, api_standin::Get().rogue);
  EXPECT_FALSE(NetManager::Instance()->CheckHost(rogue));
  EXPECT_TRUE(untrusted.Saw(kApiHost + Port(api_standin::Get().rogue)));
}

// The script is asked about each server only, so the transfers to it (the request's path, the
// package's file) reach the recording proxy; asked about whole request URLs, this script would send
// them to a dead proxy and the request and download would fail.
TEST(ProxiedTransfers, AutomaticConfigurationScriptAskedAboutServersCarriesTheirTransfersThroughTheProxy) {
  proxy_test::CScriptServer script(
      proxy_test::ServerOnlyScript(".proxy.test", proxy_test::ProxyAddress(), proxy_test::DeadProxyAddress()));
  ASSERT_TRUE(script.Listening());
  TSettings automatic;
  automatic.autoConfigUrl = Utf8ToWide(script.Url());
  CInternetSettings settings(automatic);
  ASSERT_TRUE(settings.Applied());
  if (CSystemProxy::ForUrl(StandinUrlAt(kApiHost)).source != TProxyChoice::Source::kProxy)
    GTEST_SKIP() << "this Wine's WinHTTP gave no answer from the automatic configuration script";
  testing_support::CTempFolder work;
  CTunnelRecord record;
  ExpectFetchedThroughTheProxy(FetchAsAnInstallDoes(work), record);

  CTunnelRecord direct;
  EXPECT_TRUE(NetManager::Instance()->CheckHost(api_standin::BaseUrl())) << "the script says DIRECT for it";
  EXPECT_TRUE(direct.Tunnels().empty());
}

// A proxy that is down fails each transfer as an unreachable server does, at once, and the log line
// of each failure names the proxy. So does a proxy that cannot open the tunnel.
TEST(ProxiedTransfers, AProxyThatIsDownOrRefusesFailsLikeAnUnreachableServerAndIsNamedInTheLog) {
  const std::string dead = proxy_test::DeadProxyAddress();
  TSettings manual;
  manual.proxy = Utf8ToWide(dead);
  CInternetSettings settings(manual);
  ASSERT_TRUE(settings.Applied());
  const std::wstring viaDead = L"via proxy " + Utf8ToWide(dead);
  const std::string api = StandinUrlAt(kApiHost);
  {
    CLogCapture log;
    DWORD start = ::GetTickCount();
    EXPECT_FALSE(NetManager::Instance()->CheckHost(api));
    EXPECT_LT(::GetTickCount() - start, 5000u);
    EXPECT_TRUE(log.Contains(viaDead)) << WideToUtf8(log.Text());
  }
  {
    CLogCapture log;
    DataManager::Instance()->SetApiHosts(api, api, 1);
    std::string payload;
    std::wstring message;
    int code = 0;
    DWORD start = ::GetTickCount();
    EXPECT_FALSE(NetManager::Instance()->SignedRequest("/wpapi/version/getClientZipUrl",
                                                       {{"ts", NetManager::GetTimestamp()}}, payload, message, code,
                                                       100));
    // Two attempts with the retry's pause between them, and no waiting for a connection.
    EXPECT_LT(::GetTickCount() - start, 10000u);
    EXPECT_EQ(NetManager::kGenericFailureMessage, message);
    EXPECT_TRUE(log.Contains(L"网络获取信息异常或解析失败")) << WideToUtf8(log.Text());
    EXPECT_TRUE(log.Contains(viaDead)) << WideToUtf8(log.Text());
  }
  {
    CLogCapture log;
    testing_support::CTempFolder work;
    const std::wstring path = work / L"pkg.zip";
    // The package's transfers are tried again after growing pauses; those are not what this shows.
    CWindowMultiThreadManager::Instance()->SetRetryWait([](unsigned) {});
    EXPECT_FALSE(CWindowMultiThreadManager::Instance()->DownloadPackage(
        path, UrlAt(kPackageHost, api_standin::Get().trusted) + "/files/pkg.zip", std::string(32, '0')));
    CWindowMultiThreadManager::Instance()->SetRetryWait(nullptr);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(path.c_str()));
    EXPECT_TRUE(log.Contains(L"文件下载失败 " + viaDead)) << WideToUtf8(log.Text());
  }
  {
    // A running proxy that cannot reach the server answers the tunnel request with an error.
    TSettings running;
    running.proxy = Utf8ToWide(proxy_test::ProxyAddress());
    CInternetSettings live(running);
    ASSERT_TRUE(live.Applied());
    CLogCapture log;
    CTunnelRecord record;
    const std::string closed = UrlAt(kApiHost, api_standin::Get().closed);
    EXPECT_FALSE(NetManager::Instance()->CheckHost(closed));
    EXPECT_TRUE(record.Saw(kApiHost + Port(api_standin::Get().closed)));
    EXPECT_TRUE(log.Contains(L"via proxy " + Utf8ToWide(proxy_test::ProxyAddress()))) << WideToUtf8(log.Text());
  }
}
