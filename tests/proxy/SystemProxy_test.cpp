// The proxy the user's Internet settings name, as the setup finds it and as its transfers use it:
// the parsing of proxy and bypass lists on their own, then the test prefix's real settings read
// through WinHTTP, and transfers of the HTTP client, the API request and the download through the
// recording CONNECT proxy (tools/connect_proxy).
#include "core/SystemProxy.h"

#include <gtest/gtest.h>

#include "core/ControlManager.h"
#include "core/DataManager.h"
#include "core/HttpClient.h"
#include "core/NetManager.h"
#include "core/TextUtils.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/proxy/ProxyTestSupport.h"
#include "tests/support/TestSupport.h"

using log_capture::CLogCapture;
using proxy_test::CInternetSettings;
using proxy_test::CTunnelRecord;
using proxy_test::kApiHost;
using proxy_test::kPackageHost;
using proxy_test::ProxyAddress;
using proxy_test::StandinUrlAt;
using proxy_test::TSettings;
using Source = TProxyChoice::Source;

namespace {

std::wstring Wide(const std::string& text) { return Utf8ToWide(text); }

// The user's manual proxy with a bypass list.
TSettings Manual(const std::string& proxy, const std::wstring& bypass = L"") {
  TSettings settings;
  settings.proxy = Wide(proxy);
  settings.bypass = bypass;
  return settings;
}

// An environment variable for the length of a test.
class CEnvironmentVariable {
 public:
  CEnvironmentVariable(const char* name, const std::string& value) : m_name(name) {
    char old[1024];
    DWORD length = ::GetEnvironmentVariableA(name, old, sizeof old);
    m_had = length > 0 && length < sizeof old;
    if (m_had) m_old.assign(old, length);
    ::SetEnvironmentVariableA(name, value.c_str());
  }
  ~CEnvironmentVariable() { ::SetEnvironmentVariableA(m_name, m_had ? m_old.c_str() : nullptr); }

 private:
  const char* m_name;
  bool m_had = false;
  std::string m_old;
};

std::string ApiUrl(const std::string& switches = std::string()) { return StandinUrlAt(kApiHost, switches); }

}  // namespace

TEST(PickProxy, ChoosesTheServerForTheSchemeOrTheOneForAll) {
  struct Case {
    const char* list;
    const char* scheme;
    const char* expected;
  } cases[] = {
      {"proxy.corp:8080", "https", "proxy.corp:8080"},
      {"proxy.corp", "https", "proxy.corp:80"},  // Windows' default proxy port
      {"http://proxy.corp:3128/", "https", "proxy.corp:3128"},
      {"http=a:1;https=b:2", "https", "b:2"},
      {"HTTPS=b:2", "https", "b:2"},
      {"http=a:1;ftp=c:3", "https", ""},  // no proxy named for HTTPS: direct
      {"http=a:1 b:2", "https", "b:2"},   // blanks separate too; the entry for all applies
      {"https=b:2;a:1", "https", "b:2"},
      {"socks=s:1080", "https", ""},  // a SOCKS proxy is not used for HTTPS, as WinHTTP does not
      {"https=socks5://s:1", "https", ""},
      {"[fe80::1]:8080", "https", "[fe80::1]:8080"},
      {"host:notaport", "https", ""},
      {"", "https", ""},
      {" ; ", "https", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, CSystemProxy::PickProxy(c.list, c.scheme)) << c.list;
}

TEST(Bypasses, FollowsTheListAndNeverProxiesLoopback) {
  struct Case {
    const char* list;
    const char* url;
    bool bypassed;
  } cases[] = {
      {"", "https://api.example.com/", false},
      {"<local>", "https://intranet/x", true},
      {"<local>", "https://api.example.com/", false},
      {"*.example.com", "https://API.Example.com:8443/x", true},
      {"*.example.com", "https://example.com/", false},
      {"example.com", "https://example.com/", true},
      {"10.*", "https://10.1.2.3/", true},
      {"10.*", "https://110.1.2.3/", false},
      {"a.test;b.test", "https://b.test/", true},
      {"a.test b.test", "https://b.test/", true},
      {"https://a.test", "https://a.test/", true},
      {"http://a.test", "https://a.test/", false},  // the entry is for another scheme
      {"a.test:8443", "https://a.test:8443/", true},
      {"a.test:8443", "https://a.test/", false},  // the URL's port is 443
      {"", "https://127.0.0.1:9/", true},          // loopback never goes through a proxy...
      {"", "https://localhost/", true},
      {"", "https://[::1]:9/", true},
      {"<-loopback>", "https://127.0.0.1:9/", false},  // ...unless the list says so
      {"<-loopback>;127.0.0.1", "https://127.0.0.1:9/", true},
      {"*", "https://anything.test/", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.bypassed, CSystemProxy::Bypasses(c.list, c.url)) << "'" << c.list << "' " << c.url;
}

TEST(SystemProxyForUrl, FollowsTheManualSettingsOfTheUser) {
  const std::string proxy = ProxyAddress();
  struct Case {
    TSettings settings;
    std::string url;
    Source source;
    std::string proxy;
  } cases[] = {
      {TSettings(), ApiUrl(), Source::kDirect, ""},
      {Manual(proxy), ApiUrl(), Source::kProxy, proxy},
      {Manual("https=" + proxy + ";http=127.0.0.1:1"), ApiUrl(), Source::kProxy, proxy},
      {Manual("http=" + proxy), ApiUrl(), Source::kDirect, ""},
      {Manual(proxy, L"*.proxy.test"), ApiUrl(), Source::kDirect, ""},
      {Manual(proxy, L"<local>"), ApiUrl(), Source::kProxy, proxy},
      {Manual(proxy), api_standin::BaseUrl(), Source::kDirect, ""},
      {Manual(proxy, L"<-loopback>;127.0.0.1"), "https://localhost:1/", Source::kProxy, proxy},
      {Manual(proxy, L"<-loopback>;127.0.0.1"), api_standin::BaseUrl(), Source::kDirect, ""},
  };
  for (const Case& c : cases) {
    CInternetSettings settings(c.settings);
    ASSERT_TRUE(settings.Applied());
    TProxyChoice choice = CSystemProxy::ForUrl(c.url);
    EXPECT_EQ(c.source, choice.source) << WideToUtf8(c.settings.proxy) << " " << WideToUtf8(c.settings.bypass);
    EXPECT_EQ(c.proxy, choice.proxy) << WideToUtf8(c.settings.proxy);
  }
}

// A script that cannot be fetched, or automatic detection that finds nothing (nothing answers for
// "wpad" here): the manual proxy when one is set, otherwise a direct connection.
TEST(SystemProxyForUrl, WithoutAnAutomaticAnswerFallsBackToTheManualProxyOrDirect) {
  for (bool detect : {false, true}) {
    for (bool manual : {false, true}) {
      TSettings automatic;
      automatic.autoDetect = detect;
      if (!detect) automatic.autoConfigUrl = Wide(api_standin::RefusedUrl() + "/proxy.pac");
      if (manual) automatic.proxy = Wide(ProxyAddress());
      CInternetSettings settings(automatic);
      ASSERT_TRUE(settings.Applied());
      TProxyChoice choice = CSystemProxy::ForUrl(ApiUrl());
      EXPECT_EQ(manual ? Source::kProxy : Source::kDirect, choice.source) << detect << manual;
      EXPECT_EQ(manual ? ProxyAddress() : "", choice.proxy) << detect << manual;
    }
  }
}

TEST(SystemProxyForUrl, AProxyEnvironmentVariableWins) {
  CInternetSettings settings(Manual(proxy_test::DeadProxyAddress()));
  ASSERT_TRUE(settings.Applied());
  CEnvironmentVariable variable("HTTPS_PROXY", "http://user:secret@" + ProxyAddress() + "/");
  TProxyChoice choice = CSystemProxy::ForUrl(ApiUrl());
  EXPECT_EQ(Source::kEnvironment, choice.source);
  EXPECT_EQ(ProxyAddress(), choice.proxy) << "no scheme, no credentials";

  // libcurl takes the variable's proxy, not the dead one of the settings.
  CTunnelRecord record;
  EXPECT_TRUE(NetManager::Instance()->CheckHost(ApiUrl()));
  EXPECT_TRUE(record.SawHost(kApiHost));
}
