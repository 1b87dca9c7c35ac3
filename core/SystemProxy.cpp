#include "core/SystemProxy.h"

#include <windows.h>
#include <winhttp.h>

#include <cctype>
#include <vector>

#include "core/ScopedHandle.h"
#include "core/ServerCertificate.h"
#include "core/TextUtils.h"

namespace {

// A script server that does not answer must not hold the install: each step of fetching the
// script gets this long.
constexpr int kScriptTimeoutMs = 5000;
constexpr char kLoopbackOptOut[] = "<-loopback>";
constexpr char kLocalNames[] = "<local>";

// WinHTTP hands out its strings from the global heap; the caller frees them.
struct GlobalStringTraits {
  using Type = LPWSTR;
  static Type Invalid() { return nullptr; }
  static void Close(Type text) { ::GlobalFree(text); }
};

struct InternetHandleTraits {
  using Type = HINTERNET;
  static Type Invalid() { return nullptr; }
  static void Close(Type handle) { ::WinHttpCloseHandle(handle); }
};

using CScopedGlobalString = CScopedObject<GlobalStringTraits>;
using CScopedInternet = CScopedObject<InternetHandleTraits>;

struct TUserSettings {
  bool autoDetect = false;
  std::string autoConfigUrl;
  std::string proxy;
  std::string bypass;
};

struct TUrlParts {
  std::string scheme;
  std::string host;
  std::string port;
};

std::string Narrow(const CScopedGlobalString& text) { return text ? WideToUtf8(text.Get()) : std::string(); }

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("; \t\r\n,", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// "host[:port]" or "[v6][:port]" into host and port (port empty when none is given). A bare IPv6
// address has several colons and no port.
void SplitHostPort(const std::string& text, std::string& host, std::string& port) {
  port.clear();
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    host = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close != std::string::npos && close + 1 < text.size() && text[close + 1] == ':') port = text.substr(close + 2);
    return;
  }
  size_t colon = text.find(':');
  if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    return;
  }
  host = text;
}

TUrlParts SplitUrl(const std::string& url) {
  TUrlParts parts;
  size_t scheme = url.find("://");
  if (scheme != std::string::npos) parts.scheme = ChangeCase(false, url.substr(0, scheme));
  parts.host = ChangeCase(false, HostOfUrl(url));
  size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
  authority.erase(0, authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
  std::string host;
  SplitHostPort(authority, host, parts.port);
  if (parts.port.empty()) parts.port = parts.scheme == "http" ? "80" : "443";
  return parts;
}

// "*" stands for any run of characters; letter case is ignored.
bool WildcardMatch(const std::string& pattern, const std::string& text) {
  size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() &&
               tolower(static_cast<unsigned char>(pattern[p])) == tolower(static_cast<unsigned char>(text[t]))) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1" || host == "0:0:0:0:0:0:0:1") return true;
  if (host.compare(0, 4, "127.") != 0) return false;
  return host.find_first_not_of("0123456789.") == std::string::npos;
}

bool MatchesBypassEntry(std::string entry, const TUrlParts& url) {
  size_t scheme = entry.find("://");
  if (scheme != std::string::npos) {
    if (ChangeCase(false, entry.substr(0, scheme)) != url.scheme) return false;
    entry.erase(0, scheme + 3);
  }
  std::string host, port;
  SplitHostPort(entry, host, port);
  if (!port.empty() && port != "*" && port != url.port) return false;
  return !host.empty() && WildcardMatch(host, url.host);
}

// The server part of one proxy list entry as "host:port", or empty when it cannot be used: libcurl
// is told to reach the proxy over plain HTTP, which is what a server written with another scheme
// is not.
std::string NormaliseServer(std::string server) {
  size_t scheme = server.find("://");
  if (scheme != std::string::npos) {
    if (ChangeCase(false, server.substr(0, scheme)) != "http") return std::string();
    server.erase(0, scheme + 3);
  }
  while (!server.empty() && server.back() == '/') server.pop_back();
  std::string host, port;
  SplitHostPort(server, host, port);
  if (host.empty() || (!port.empty() && !AllDigits(port))) return std::string();
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return host + ":" + (port.empty() ? "80" : port);
}

bool ReadUserSettings(TUserSettings& settings) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  BOOL ok = ::WinHttpGetIEProxyConfigForCurrentUser(&config);
  CScopedGlobalString autoConfigUrl(config.lpszAutoConfigUrl);
  CScopedGlobalString proxy(config.lpszProxy);
  CScopedGlobalString bypass(config.lpszProxyBypass);
  if (!ok) return false;
  settings.autoDetect = config.fAutoDetect != FALSE;
  settings.autoConfigUrl = Narrow(autoConfigUrl);
  settings.proxy = Narrow(proxy);
  settings.bypass = Narrow(bypass);
  return true;
}

// The automatic configuration's answer for url: true with the proxy list (empty for a direct
// connection) when the script or the detection answered; false when neither could be had.
bool AskAutomaticConfiguration(const std::string& url, const TUserSettings& settings, std::string& list) {
  CScopedInternet session(::WinHttpOpen(L"TovikSetup", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return false;
  ::WinHttpSetTimeouts(session.Get(), kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs);
  std::wstring scriptUrl = Utf8ToWide(settings.autoConfigUrl);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  // The script is code from wherever the settings point, and this process is elevated: it runs in
  // Windows' own proxy service, never here. Where that service cannot run it, there is no answer and
  // the manual settings apply.
  options.dwFlags = WINHTTP_AUTOPROXY_RUN_OUTPROCESS_ONLY;
  if (settings.autoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!scriptUrl.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = scriptUrl.c_str();
  }
  // The script's server may ask for a logon: it gets none. This process holds the administrator's
  // logon, and whoever can set the user's Internet settings can name any server.
  options.fAutoLogonIfChallenged = FALSE;
  std::wstring target = Utf8ToWide(CSystemProxy::ScriptQueryUrl(url));
  WINHTTP_PROXY_INFO info{};
  BOOL ok = ::WinHttpGetProxyForUrl(session.Get(), target.c_str(), &options, &info);
  CScopedGlobalString proxy(info.lpszProxy);
  CScopedGlobalString bypass(info.lpszProxyBypass);
  if (!ok) return false;
  list = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY ? Narrow(proxy) : std::string();
  return true;
}

TProxyChoice Proxied(const std::string& server) {
  TProxyChoice choice;
  if (server.empty()) return choice;
  choice.source = TProxyChoice::Source::kProxy;
  choice.proxy = server;
  return choice;
}

// The variable's proxy as it may appear in a log: no scheme, no credentials, no path.
std::string ProxyForLog(std::string value) {
  size_t scheme = value.find("://");
  if (scheme != std::string::npos) value.erase(0, scheme + 3);
  value = value.substr(0, value.find('/'));
  size_t at = value.rfind('@');
  return at == std::string::npos ? value : value.substr(at + 1);
}

}  // namespace

TProxyChoice CSystemProxy::ForUrl(const std::string& url) {
  TProxyChoice choice;
  std::string environment = EnvironmentProxy();
  if (!environment.empty()) {
    choice.source = TProxyChoice::Source::kEnvironment;
    choice.proxy = ProxyForLog(environment);
    return choice;
  }
  TUserSettings settings;
  if (!ReadUserSettings(settings)) return choice;
  std::string scheme = SplitUrl(url).scheme;
  if (settings.autoDetect || !settings.autoConfigUrl.empty()) {
    std::string list;
    if (AskAutomaticConfiguration(url, settings, list)) return Proxied(PickProxy(list, scheme));
    // No script and nothing detected: the manual settings, if any, as Windows falls back to them.
  }
  if (settings.proxy.empty() || Bypasses(settings.bypass, url)) return choice;
  return Proxied(PickProxy(settings.proxy, scheme));
}

std::string CSystemProxy::ScriptQueryUrl(const std::string& url) {
  TUrlParts parts = SplitUrl(url);
  if (parts.scheme.empty()) parts.scheme = "https";
  std::string host = parts.host.find(':') == std::string::npos ? parts.host : "[" + parts.host + "]";
  const char* defaultPort = parts.scheme == "http" ? "80" : "443";
  std::string port = parts.port == defaultPort ? std::string() : ":" + parts.port;
  return parts.scheme + "://" + host + port + "/";
}

std::string CSystemProxy::EnvironmentProxy() {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    // The first call gives the size with the terminator; the value may change in between.
    DWORD size = ::GetEnvironmentVariableA(name, nullptr, 0);
    if (size <= 1) continue;
    std::string value(size, '\0');
    DWORD length = ::GetEnvironmentVariableA(name, &value[0], size);
    if (length > 0 && length < size) return value.substr(0, length);
  }
  return std::string();
}

std::string CSystemProxy::PickProxy(const std::string& list, const std::string& scheme) {
  std::string forAll;
  std::string wanted = ChangeCase(false, scheme);
  for (const std::string& entry : SplitList(list)) {
    size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      if (forAll.empty()) forAll = NormaliseServer(entry);
      continue;
    }
    if (ChangeCase(false, entry.substr(0, equals)) != wanted) continue;
    std::string server = NormaliseServer(entry.substr(equals + 1));
    if (!server.empty()) return server;
  }
  return forAll;
}

bool CSystemProxy::Bypasses(const std::string& bypassList, const std::string& url) {
  TUrlParts parts = SplitUrl(url);
  bool loopbackOptOut = false;
  for (const std::string& entry : SplitList(bypassList)) {
    std::string lower = ChangeCase(false, entry);
    if (lower == kLoopbackOptOut) {
      loopbackOptOut = true;
    } else if (lower == kLocalNames) {
      if (parts.host.find_first_of(".:") == std::string::npos && !parts.host.empty()) return true;
    } else if (MatchesBypassEntry(entry, parts)) {
      return true;
    }
  }
  return !loopbackOptOut && IsLoopback(parts.host);
}

std::string CSystemProxy::Note(const TProxyChoice& choice) {
  if (choice.source == TProxyChoice::Source::kDirect || choice.proxy.empty()) return std::string();
  return " via proxy " + choice.proxy;
}
