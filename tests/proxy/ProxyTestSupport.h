// The test prefix's Internet settings, set for the length of a test and put back afterwards (the
// prefix is shared by every test), and the CONNECT proxy that the proxy fixture starts
// (tools/connect_proxy), with its record of the tunnels it was asked for.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace proxy_test {

// Host names that only the test proxy resolves (to the stand-in's loopback address), so that a
// transfer to them can only succeed through it. The stand-in's certificate names both.
constexpr char kApiHost[] = "api.proxy.test";
constexpr char kPackageHost[] = "pkg.proxy.test";

// "https://<host>:<stand-in port>" with the stand-in's switches ("/s/a,b") when they are not empty.
std::string StandinUrlAt(const std::string& host, const std::string& switches = std::string());

// "127.0.0.1:<port>" of the running proxy, and of a port where nothing listens.
std::string ProxyAddress();
std::string DeadProxyAddress();

struct TSettings {
  bool autoDetect = false;
  std::wstring proxy;          // manual proxy list; empty: none
  std::wstring bypass;         // bypass list of the manual proxy
  std::wstring autoConfigUrl;  // automatic configuration script; empty: none
};

// Writes the settings as Windows' Internet options dialog does, both forms: the plain values
// (ProxyEnable, ProxyServer, ProxyOverride, AutoConfigURL; what WinINet reads) and the binary
// Connections\DefaultConnectionSettings (the only one Wine's WinHTTP reads). Destruction puts back
// every value as it was, or deletes it when it was not there.
class CInternetSettings {
 public:
  explicit CInternetSettings(const TSettings& settings);
  ~CInternetSettings();
  CInternetSettings(const CInternetSettings&) = delete;
  CInternetSettings& operator=(const CInternetSettings&) = delete;
  bool Applied() const { return m_applied; }

 private:
  struct TSavedValue {
    const wchar_t* subKey;
    const wchar_t* name;
    bool present = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
  };
  std::vector<TSavedValue> m_saved;
  bool m_applied = false;
};

// The tunnels the proxy opened from the moment this object was made: "host:port" each, in order.
class CTunnelRecord {
 public:
  CTunnelRecord();
  std::vector<std::string> Tunnels() const;
  bool Saw(const std::string& hostPort) const;
  bool SawHost(const std::string& host) const;

 private:
  size_t m_start = 0;
};

}  // namespace proxy_test
