#include <winsock2.h>

#include "tests/proxy/ProxyTestSupport.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>

#include "setup/RegistryKey.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/support/TestSupport.h"

namespace proxy_test {

namespace {

constexpr wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t kConnectionSettings[] = L"DefaultConnectionSettings";

// Flags of the binary connection settings.
constexpr DWORD kDirect = 0x01;
constexpr DWORD kManualProxy = 0x02;
constexpr DWORD kScriptUrl = 0x04;
constexpr DWORD kAutoDetect = 0x08;
constexpr DWORD kSettingsVersion = 0x46;

struct TProxyState {
  int port = 0;
  std::wstring record;
};

const TProxyState& State() {
  static const TProxyState state = [] {
    std::wstring folder = testing_support::EnvironmentPath("TOVIK_BINARY_DIR") + L"\\connect_proxy\\";
    Json::Value json;
    Json::Reader().parse(testing_support::ReadFileBytes(folder + L"proxy.json"), json);
    return TProxyState{json["port"].asInt(), folder + L"tunnels.txt"};
  }();
  return state;
}

std::vector<std::string> ReadLines(const std::wstring& path, size_t from) {
  std::string bytes = testing_support::ReadFileBytes(path);
  std::vector<std::string> lines;
  size_t start = std::min(from, bytes.size());
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) break;  // a line still being written
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void AppendDword(std::vector<BYTE>& blob, DWORD value) {
  for (int shift = 0; shift < 32; shift += 8) blob.push_back(static_cast<BYTE>(value >> shift));
}

void AppendText(std::vector<BYTE>& blob, const std::wstring& text) {
  std::string narrow = testing_support::WideToUtf8Text(text);
  AppendDword(blob, static_cast<DWORD>(narrow.size()));
  blob.insert(blob.end(), narrow.begin(), narrow.end());
}

// The layout Windows writes: version, change counter, flags, then the proxy list, the bypass list
// and the script address, each as a length and 8-bit text, then fields this test leaves zero.
std::vector<BYTE> ConnectionSettingsBlob(const TSettings& settings) {
  DWORD flags = kDirect;
  if (!settings.proxy.empty()) flags |= kManualProxy;
  if (!settings.autoConfigUrl.empty()) flags |= kScriptUrl;
  if (settings.autoDetect) flags |= kAutoDetect;
  std::vector<BYTE> blob;
  AppendDword(blob, kSettingsVersion);
  AppendDword(blob, ::GetTickCount());
  AppendDword(blob, flags);
  AppendText(blob, settings.proxy);
  AppendText(blob, settings.bypass);
  AppendText(blob, settings.autoConfigUrl);
  blob.resize(blob.size() + 32, 0);
  return blob;
}

LONG WriteValue(HKEY key, const wchar_t* name, DWORD type, const void* data, size_t bytes) {
  return ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes));
}

LONG WriteText(HKEY key, const wchar_t* name, const std::wstring& text) {
  if (text.empty()) {
    LONG status = ::RegDeleteValueW(key, name);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
  }
  return WriteValue(key, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

}  // namespace

std::string StandinUrlAt(const std::string& host, const std::string& switches) {
  return "https://" + host + ":" + std::to_string(api_standin::Get().trusted) +
         (switches.empty() ? std::string() : "/s/" + switches);
}

std::string ProxyAddress() { return "127.0.0.1:" + std::to_string(State().port); }
std::string DeadProxyAddress() { return "127.0.0.1:" + std::to_string(api_standin::Get().closed); }

CInternetSettings::CInternetSettings(const TSettings& settings) {
  m_saved = {{kInternetSettings, L"ProxyEnable"},
             {kInternetSettings, L"ProxyServer"},
             {kInternetSettings, L"ProxyOverride"},
             {kInternetSettings, L"AutoConfigURL"},
             {kConnections, kConnectionSettings}};
  for (TSavedValue& saved : m_saved) {
    CRegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, saved.subKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) continue;
    DWORD bytes = 0;
    if (::RegQueryValueExW(key.Get(), saved.name, nullptr, &saved.type, nullptr, &bytes) != ERROR_SUCCESS) continue;
    saved.data.resize(bytes);
    saved.present = ::RegQueryValueExW(key.Get(), saved.name, nullptr, &saved.type, saved.data.data(), &bytes) ==
                    ERROR_SUCCESS;
    saved.data.resize(bytes);
  }
  CRegistryKey internet, connections;
  if (internet.Create(HKEY_CURRENT_USER, kInternetSettings, nullptr, 0, KEY_SET_VALUE, nullptr) != ERROR_SUCCESS ||
      connections.Create(HKEY_CURRENT_USER, kConnections, nullptr, 0, KEY_SET_VALUE, nullptr) != ERROR_SUCCESS)
    return;
  DWORD enable = settings.proxy.empty() ? 0 : 1;
  std::vector<BYTE> blob = ConnectionSettingsBlob(settings);
  m_applied = WriteValue(internet.Get(), L"ProxyEnable", REG_DWORD, &enable, sizeof enable) == ERROR_SUCCESS &&
              WriteText(internet.Get(), L"ProxyServer", settings.proxy) == ERROR_SUCCESS &&
              WriteText(internet.Get(), L"ProxyOverride", settings.bypass) == ERROR_SUCCESS &&
              WriteText(internet.Get(), L"AutoConfigURL", settings.autoConfigUrl) == ERROR_SUCCESS &&
              WriteValue(connections.Get(), kConnectionSettings, REG_BINARY, blob.data(), blob.size()) ==
                  ERROR_SUCCESS;
}

CInternetSettings::~CInternetSettings() {
  for (const TSavedValue& saved : m_saved) {
    CRegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, saved.subKey, KEY_SET_VALUE) != ERROR_SUCCESS) continue;
    if (saved.present)
      WriteValue(key.Get(), saved.name, saved.type, saved.data.data(), saved.data.size());
    else
      ::RegDeleteValueW(key.Get(), saved.name);
  }
}

CTunnelRecord::CTunnelRecord() : m_start(testing_support::ReadFileBytes(State().record).size()) {}

std::vector<std::string> CTunnelRecord::Tunnels() const { return ReadLines(State().record, m_start); }

bool CTunnelRecord::Saw(const std::string& hostPort) const {
  std::vector<std::string> tunnels = Tunnels();
  return std::find(tunnels.begin(), tunnels.end(), hostPort) != tunnels.end();
}

bool CTunnelRecord::SawHost(const std::string& host) const {
  for (const std::string& tunnel : Tunnels())
    if (tunnel.compare(0, host.size() + 1, host + ":") == 0) return true;
  return false;
}

std::string ServerOnlyScript(const std::string& domain, const std::string& liveProxy, const std::string& deadProxy) {
  return "function FindProxyForURL(url, host) {\n"
         "  if (!dnsDomainIs(host, \"" + domain + "\")) return \"DIRECT\";\n"
         "  var rest = url.substring(url.indexOf(\"://\") + 3);\n"
         "  if (rest.indexOf(\"/\") == rest.length - 1) return \"PROXY " + liveProxy + "\";\n"
         "  return \"PROXY " + deadProxy + "\";\n"
         "}\n";
}

namespace {

// Polled so that the serving thread notices the end of the test without a closed socket to fail on.
constexpr long kPollMicroseconds = 100000;
constexpr size_t kMostHeaderBytes = 64 * 1024;

bool HasHeader(const std::string& head, const std::string& name) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return lower.find("\r\n" + name + ":") != std::string::npos;
}

void SendAll(SOCKET connection, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    int n = ::send(connection, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

CScriptServer::CScriptServer(std::string script, bool challenge)
    : m_script(std::move(script)), m_challenge(challenge), m_listener(INVALID_SOCKET) {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::closesocket(listener);
    return;
  }
  m_listener = listener;
  m_port = ntohs(address.sin_port);
  m_thread.Reset(::CreateThread(nullptr, 0, &CScriptServer::Serve, this, 0, nullptr));
}

CScriptServer::~CScriptServer() {
  ::InterlockedExchange(&m_stop, 1);
  if (m_thread) ::WaitForSingleObject(m_thread.Get(), INFINITE);
  if (m_listener != INVALID_SOCKET) ::closesocket(m_listener);
  ::WSACleanup();
}

std::string CScriptServer::Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/proxy.pac"; }

std::vector<CScriptServer::TRequest> CScriptServer::Requests() const {
  CAutoLock lock(m_lock);
  return m_requests;
}

DWORD WINAPI CScriptServer::Serve(void* self) {
  auto* server = static_cast<CScriptServer*>(self);
  while (!::InterlockedCompareExchange(&server->m_stop, 0, 0)) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(server->m_listener, &ready);
    timeval wait{0, kPollMicroseconds};
    if (::select(0, &ready, nullptr, nullptr, &wait) != 1) continue;
    SOCKET connection = ::accept(server->m_listener, nullptr, nullptr);
    if (connection == INVALID_SOCKET) continue;
    server->Answer(connection);
    ::shutdown(connection, SD_SEND);
    ::closesocket(connection);
  }
  return 0;
}

void CScriptServer::Answer(UINT_PTR connection) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMostHeaderBytes) {
    int n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<size_t>(n));
  }
  {
    CAutoLock lock(m_lock);
    m_requests.push_back({head.substr(0, head.find("\r\n")), HasHeader(head, "authorization")});
  }
  if (m_challenge) {
    SendAll(connection,
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Negotiate\r\nWWW-Authenticate: NTLM\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  SendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\nContent-Length: " +
                          std::to_string(m_script.size()) + "\r\nConnection: close\r\n\r\n" + m_script);
}

}  // namespace proxy_test
