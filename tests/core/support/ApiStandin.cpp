#include "tests/core/support/ApiStandin.h"

#include <windows.h>
#include <wincrypt.h>

#include <json/json.h>

#include <cstdlib>
#include <mutex>

#include "core/WriteLogFile.h"
#include "tests/support/TestSupport.h"

namespace api_standin {

namespace {

Ports Load() {
  std::wstring folder = testing_support::EnvironmentPath("TOVIK_BINARY_DIR") + L"\\api_standin\\";
  Json::Value state;
  Json::Reader().parse(testing_support::ReadFileBytes(folder + L"standin.json"), state);
  Ports ports;
  // A key missing from standin.json reads as a null value, which asInt turns into 0.
  ports.trusted = state["port"].asInt();
  ports.rogue = state["rogue_port"].asInt();
  ports.closed = state["closed_port"].asInt();
  ports.plain = state["plain_port"].asInt();
  ports.silent = state["silent_port"].asInt();
  ports.alt = state["alt_port"].asInt();
  // The harness trusts the test CA as Windows trusts a root: through the ROOT store.
  std::string der = testing_support::ReadFileBytes(folder + L"certs\\ca.der");
  if (!der.empty())
    ::CertAddEncodedCertificateToSystemStoreW(L"ROOT", reinterpret_cast<const BYTE*>(der.data()),
                                              static_cast<DWORD>(der.size()));
  return ports;
}

std::string Local(int port) { return "https://127.0.0.1:" + std::to_string(port); }

}  // namespace

const Ports& Get() {
  // The function-local static runs Load only on the first call, so the CA is added to the store
  // once and later calls reuse the same ports.
  static Ports ports = Load();
  return ports;
}

std::string BaseUrl(const std::string& switches) {
  return Local(Get().trusted) + (switches.empty() ? std::string() : "/s/" + switches);
}
std::string RefusedUrl() { return Local(Get().closed); }
std::string RogueUrl() { return Local(Get().rogue); }
std::string PlainUrl(const std::string& switches) {
  return "http://127.0.0.1:" + std::to_string(Get().plain) + (switches.empty() ? std::string() : "/s/" + switches);
}
std::string SilentUrl() { return Local(Get().silent); }
std::string AltUrl(const std::string& switches) {
  return Local(Get().alt) + (switches.empty() ? std::string() : "/s/" + switches);
}

}  // namespace api_standin

namespace log_capture {

namespace {
int g_captureCounter = 0;
}

CLogCapture::CLogCapture() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  // The counter keeps captures in one process apart: the second capture in process 4321 writes
  // tovik-core-log-4321-2.log.
  m_path = std::wstring(temp) + L"tovik-core-log-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(++g_captureCounter) + L".log";
  ::DeleteFileW(m_path.c_str());
  g_logFile.SetLogFile(m_path, 1024);
}

CLogCapture::~CLogCapture() { ::DeleteFileW(m_path.c_str()); }

std::wstring CLogCapture::Text() const {
  std::string bytes = testing_support::ReadFileBytes(m_path);
  // The byte-order mark becomes the first wide character and an odd trailing byte is dropped;
  // Contains only searches the text, so the mark does not matter there.
  std::wstring text(bytes.size() / 2, L'\0');
  memcpy(&text[0], bytes.data(), text.size() * 2);
  return text;
}

}  // namespace log_capture
