// The test prefix's Internet settings, set for the length of a test and put back afterwards (the
// prefix is shared by every test), and the CONNECT proxy that the proxy fixture starts
// (tools/connect_proxy), with its record of the tunnels it was asked for.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/ScopedHandle.h"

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

// An automatic configuration script that tells whether it was asked about a server or about a
// request: for hosts ending in domain it names liveProxy when the URL it is given is a server's
// root ("https://host[:port]/") and deadProxy when the URL has anything after that first "/"
// (a path, a query); other hosts go direct. A script asked with whole request URLs thus sends
// those requests to deadProxy.
std::string ServerOnlyScript(const std::string& domain, const std::string& liveProxy, const std::string& deadProxy);

// Serves one automatic configuration script over plain HTTP on loopback from a thread of this test
// program, and records each request for it. With challenge set it answers every request with 401
// and a request for a Windows logon (Negotiate, NTLM) instead of the script.
class CScriptServer {
 public:
  struct TRequest {
    std::string requestLine;
    bool carriedLogon = false;  // an Authorization header came with it
  };

  explicit CScriptServer(std::string script, bool challenge = false);
  ~CScriptServer();
  CScriptServer(const CScriptServer&) = delete;
  CScriptServer& operator=(const CScriptServer&) = delete;

  bool Listening() const { return m_thread.IsValid(); }
  // "http://127.0.0.1:<port>/proxy.pac"
  std::string Url() const;
  std::vector<TRequest> Requests() const;

 private:
  static DWORD WINAPI Serve(void* self);
  void Answer(UINT_PTR connection);

  std::string m_script;
  bool m_challenge;
  UINT_PTR m_listener;
  int m_port = 0;
  volatile LONG m_stop = 0;
  mutable CCriticalSection m_lock;
  std::vector<TRequest> m_requests;
  CScopedHandle m_thread;
};

}  // namespace proxy_test
