// The proxy the user's Internet settings name, as the setup finds it and as its transfers use it:
// the parsing of proxy and bypass lists on their own, then the test prefix's real settings read
// through WinHTTP, and transfers of the HTTP client, the API request and the download through the
// recording CONNECT proxy (tools/connect_proxy).
#include "core/SystemProxy.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winhttp.h>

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
using proxy_test::CScriptServer;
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

// The script's answer for url asked straight through WinHTTP, as the setup asked before it kept the
// request's path and query to itself: the proxy list, or "DIRECT", or "(no answer)".
std::string AskScriptAbout(const std::string& scriptUrl, const std::string& url) {
  HINTERNET session =
      ::WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return "(no answer)";
  std::wstring script = Wide(scriptUrl);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
  options.lpszAutoConfigUrl = script.c_str();
  WINHTTP_PROXY_INFO info{};
  std::string answer = "(no answer)";
  if (::WinHttpGetProxyForUrl(session, Wide(url).c_str(), &options, &info))
    answer = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy ? WideToUtf8(info.lpszProxy)
                                                                                     : "DIRECT";
  if (info.lpszProxy) ::GlobalFree(info.lpszProxy);
  if (info.lpszProxyBypass) ::GlobalFree(info.lpszProxyBypass);
  ::WinHttpCloseHandle(session);
  return answer;
}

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

TEST(ScriptQueryUrl, KeepsSchemeHostAndAnOtherThanDefaultPortOnly) {
  struct Case {
    const char* url;
    const char* expected;
  } cases[] = {
      {"https://api.example.com/wpapi/version/getClientZipUrl?ts=1", "https://api.example.com/"},
      {"https://API.Example.com:8443/files/pkg.zip", "https://api.example.com:8443/"},
      {"https://api.example.com:443/files/pkg.zip", "https://api.example.com/"},
      {"https://user:secret@api.example.com/x#part", "https://api.example.com/"},
      {"https://api.example.com?ts=1", "https://api.example.com/"},
      {"https://api.example.com#part", "https://api.example.com/"},
      {"https://[fe80::1]:8443/x?y", "https://[fe80::1]:8443/"},
      {"http://pkg.example.com:80/x", "http://pkg.example.com/"},
      {"http://pkg.example.com:443/x", "http://pkg.example.com:443/"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, CSystemProxy::ScriptQueryUrl(c.url)) << c.url;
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

// The script names a dead proxy for any URL with a path or query: it is asked about the server only,
// and so names the live one whatever the request. Wine has no proxy service and runs the script in
// this process whatever the setup asks for; on Windows the script would be fetched and run by the
// WinHTTP proxy service, which no test here can tell from the outside.
TEST(SystemProxyForUrl, TheScriptIsAskedAboutTheServerNeverTheRequest) {
  CScriptServer script(proxy_test::ServerOnlyScript(".proxy.test", ProxyAddress(), proxy_test::DeadProxyAddress()));
  ASSERT_TRUE(script.Listening());
  TSettings automatic;
  automatic.autoConfigUrl = Wide(script.Url());
  CInternetSettings settings(automatic);
  ASSERT_TRUE(settings.Applied());
  const std::string base = StandinUrlAt(kApiHost);
  // Without this the test could pass with a script that ignores the URL.
  ASSERT_EQ(proxy_test::DeadProxyAddress(), AskScriptAbout(script.Url(), base + "/wpapi/version/getClientZipUrl"));
  ASSERT_EQ(ProxyAddress(), AskScriptAbout(script.Url(), base + "/"));

  for (const std::string& url : {base, base + "/", base + "/wpapi/version/getClientZipUrl?ts=1&sign=x",
                                 base + "?ts=1", StandinUrlAt(kPackageHost) + "/files/pkg.zip",
                                 "https://user:secret@" + std::string(kApiHost) + ":1/x"}) {
    TProxyChoice choice = CSystemProxy::ForUrl(url);
    EXPECT_EQ(Source::kProxy, choice.source) << url;
    EXPECT_EQ(ProxyAddress(), choice.proxy) << url;
  }
  EXPECT_FALSE(script.Requests().empty());
}

// A script server that asks for a Windows logon gets none, and the manual proxy applies. Wine's
// WinHTTP takes any answer but 200 as no script and never logs on to a script's server, whatever
// the setup allows, so under Wine this holds with the old retry too; on Windows the retry sent the
// administrator's logon in an Authorization header, which the record would show.
TEST(SystemProxyForUrl, AScriptServerAskingForALogonGetsNoneAndTheManualProxyApplies) {
  CScriptServer script(proxy_test::ServerOnlyScript(".proxy.test", "127.0.0.1:1", "127.0.0.1:1"), true);
  ASSERT_TRUE(script.Listening());
  TSettings settings;
  settings.autoConfigUrl = Wide(script.Url());
  settings.proxy = Wide(ProxyAddress());
  CInternetSettings applied(settings);
  ASSERT_TRUE(applied.Applied());
  TProxyChoice choice = CSystemProxy::ForUrl(ApiUrl());
  EXPECT_EQ(Source::kProxy, choice.source);
  EXPECT_EQ(ProxyAddress(), choice.proxy);
  std::vector<CScriptServer::TRequest> requests = script.Requests();
  EXPECT_FALSE(requests.empty()) << "the script was never asked for";
  for (const CScriptServer::TRequest& request : requests)
    EXPECT_FALSE(request.carriedLogon) << request.requestLine;
}
