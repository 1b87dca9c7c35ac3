/*
 * A single process-wide service that talks to the product API. InitNetwork has to run before any
 * request, because it loads the transfer libraries and starts libcurl for the whole process.
 * SignedRequest is the entry point, and each call takes this path: BuildSignedBody signs the
 * parameters, Exchange posts them to the chosen host with the client header lines and falls back
 * once to another host, ParseJsonReply reads the envelope, ReadReply checks its code, and
 * DecryptReply turns the data field into the payload. A reply that cannot be read ends with
 * kGenericFailureMessage and a log line quoting it.
 */
#include "core/NetManager.h"

#include <windows.h>

#include <json/json.h>

#include <atomic>
#include <cstdio>
#include <ctime>

#include "core/ApiCrypto.h"
#include "core/ControlManager.h"
#include "core/DataManager.h"
#include "core/HttpClient.h"
#include "core/JsonReply.h"
#include "core/Md5.h"
#include "core/PlainPaths.h"
#include "core/SystemHelpers.h"
#include "core/SystemLibraries.h"
#include "core/TextUtils.h"
#include "core/ServiceLock.h"
#include "core/StopSignal.h"
#include "core/WriteLogFile.h"

#define LOG_SOURCE L"..\\core\\NetManager.cpp"

// This one key is appended to every signature text and decrypts every reply's data field.
const char NetManager::kSigningKey[] = "Hx4nPq9WcL2tRb6Z";
const wchar_t NetManager::kGenericFailureMessage[] = L"网络获取信息错误或解析失败,请稍后重试";

namespace {

constexpr int kProbeSeconds = 10;
// Each decrypted payload begins with this many bytes, and they are dropped before the caller sees
// the rest.
constexpr size_t kPayloadPrefixLength = 10;

std::atomic<NetManager*> g_netManager{nullptr};

// A reply whose fields cannot be read as the envelope says.
struct ReplyShapeError : std::exception {};

// An absent or null field gives an empty string, and numbers and booleans come back as their text.
// Arrays, objects and anything else not convertible throw ReplyShapeError, which ReadReply counts
// as an unreadable reply.
std::string ReadText(const Json::Value& object, const char* name) {
  const Json::Value& value = object[name];
  if (value.isNull()) return std::string();
  if (!value.isConvertibleTo(Json::stringValue) || value.isArray() || value.isObject()) throw ReplyShapeError();
  return value.asString();
}

// An absent code reads as 0. A code that is not an int, such as "200" sent as text or 200.5,
// throws.
int ReadCode(const Json::Value& object) {
  const Json::Value& value = object["code"];
  if (value.isNull()) return 0;
  if (!value.isInt()) throw ReplyShapeError();
  return value.asInt();
}

}  // namespace

NetManager* NetManager::Instance() {
  return GetOrCreateService(g_netManager, [] { return new NetManager(); });
}

void NetManager::InitNetwork(const std::wstring& workDir) {
  // The flag is set before the work is done, so a second call does nothing, even one made after a
  // failed cache folder.
  if (m_networkReady) return;
  m_networkReady = true;
  // libcurl's start loads the TLS stack by name: its libraries come from the system folder first.
  PreloadTransferLibraries();
  CHttpClient::GlobalInitLibCurl();
  if (!OpenPackageCacheFolder(workDir)) WRITE_LOG_TEXT(L"缓存目录创建失败");
}

bool NetManager::CheckHost(const std::string& baseUrl) {
  CHttpClient client;
  if (client.ProbeUrl(baseUrl, kProbeSeconds)) return true;
  // Without a proxy the host choice's own line says enough; through one, the proxy may be what
  // failed, and the line has to say which it was.
  if (!client.ProxyNote().empty())
    WRITE_LOG(L"主机不可访问 %s: %s", Utf8ToWide(baseUrl).c_str(), Utf8ToWide(client.ErrorText()).c_str());
  return false;
}

std::string NetManager::GetTimestamp() {
  char text[32];
  // The current time() in whole seconds, as plain decimal text.
  snprintf(text, sizeof text, "%lld", static_cast<long long>(time(nullptr)));
  return text;
}

// The signature text passes each value through ChangeCase after UrlEncode, while the body carries
// the UrlEncode result alone.
std::string NetManager::EncodeForSign(const std::string& value) { return ChangeCase(false, UrlEncode(value)); }

// Pairs go out in ApiParams order and names are not encoded. Example: {a:"1", b:"x"} gives
// "a=1&b=x&sign=" followed by the MD5 of "a=1&b=x" plus the key. With no parameters at all, the
// body is "&sign=" followed by the MD5 of the key alone.
std::string NetManager::BuildSignedBody(const ApiParams& params) {
  std::string body;
  std::string signText;
  for (const auto& [name, value] : params) {
    if (!body.empty()) {
      body += '&';
      signText += '&';
    }
    body += name + "=" + UrlEncode(value);
    signText += name + "=" + EncodeForSign(value);
  }
  signText += kSigningKey;
  return body + "&sign=" + CMd5A().GetStringMd5(signText);
}

std::string NetManager::BuildClientHeaders() {
  DataManager* data = DataManager::Instance();
  std::string innerIp = data->GetInnerIp();
  std::string lines[] = {
      "Userid: 0",
      "Clientuuid: " + data->GetClientUuid(),
      "Version: " + data->GetVersion(),
      "Channel: " + std::to_string(data->GetChannel()),
      "Systype: " + std::to_string(data->GetSysType()),
      "Yychannelid: 0",
      "Yychannelsign: 0",
      "Apihost: " + std::to_string(data->GetApiHostIndex()),
      "Lang: " + data->GetLang(),
      "Outerip: 0.0.0.0",
      "Innerip: " + (innerIp.empty() ? std::string("0.0.0.0") : innerIp),
      "Computer: " + data->GetMachineName(),
      "Clientapp: 0",
  };
  std::string block;
  for (const std::string& line : lines) {
    if (!block.empty()) block += "\r\n";
    block += line;
  }
  return block;
}

// Returns an empty string on every failure: empty data, Base64 that decodes to nothing, or failed
// decryption. tooShort is set only when the plaintext, cut at its first NUL, is shorter than the
// prefix.
std::string NetManager::DecryptReply(const std::string& data, bool* tooShort) {
  if (tooShort) *tooShort = false;
  if (data.empty()) return std::string();
  std::string bytes = Base64Decode(data);
  if (bytes.empty()) return std::string();
  std::string plain;
  if (!XxteaDecrypt(bytes, kSigningKey, plain)) return std::string();
  plain = plain.substr(0, plain.find('\0'));
  if (plain.size() < kPayloadPrefixLength) {
    if (tooShort) *tooShort = true;
    return std::string();
  }
  return plain.substr(kPayloadPrefixLength);
}

bool NetManager::SignedRequest(const std::string& path, const ApiParams& params, std::string& payload,
                               std::wstring& message, int& code, int requestTag) {
  // Stays -1 when no envelope was read.
  code = -1;
  std::string text;
  try {
    Json::Value root;
    if (Exchange(path, params, text) && ParseJsonReply(text, root)) {
      ReplyOutcome outcome = ReadReply(root, payload, message, code, requestTag);
      // A refusal returns false but keeps the server's own message instead of the generic one.
      if (outcome != ReplyOutcome::kUnreadable) return outcome == ReplyOutcome::kSuccess;
    }
  } catch (const std::exception&) {
    // Memory ran out on the way: the request failed like one that got no usable answer.
  }
  message = kGenericFailureMessage;
  WRITE_LOG(L"网络获取信息异常或解析失败%s,%d", ReplyExcerpt(text).c_str(), requestTag);
  return false;
}

bool NetManager::Exchange(const std::string& path, const ApiParams& params, std::string& text) {
  std::string body = BuildSignedBody(params);
  DataManager* data = DataManager::Instance();
  std::string host = data->GetApiHost();
  if (host.empty()) {
    // The host choice found no server; waiting for one would hold the install forever.
    text = "no API host was chosen";
    return false;
  }
  std::string headers = BuildClientHeaders();
  CHttpClient client;
  client.InitLibCurl(nullptr);
  client.SetPostFields(body);
  long status = client.HttpRequest(host + path, 0, text, headers.c_str(), std::wstring());
  // Any status from 200 to 300 with a body is accepted. Otherwise the same body and headers are
  // sent once to the fallback host, and whatever that second request puts in text replaces the
  // first reply.
  if (status < 200 || status > 300 || text.empty()) {
    WRITE_LOG_TEXT(ReplyExcerpt(text));
    // A setup that is ending wants no second try; text already says why the first one ended.
    if (CStopSignal::Wait(kRetryDelayMs)) {
      client.SetPostFields(body);
      client.HttpRequest(data->GetFallbackApiHost() + path, 0, text, headers.c_str(), std::wstring());
    }
  }
  client.ReleaseLibCurl();
  return true;
}

NetManager::ReplyOutcome NetManager::ReadReply(const Json::Value& root, std::string& payload, std::wstring& message,
                                               int& code, int requestTag) {
  try {
    if (!root.isObject()) throw ReplyShapeError();
    code = ReadCode(root);
    // Only for a refused code are the message field and the code logged.
    if (code != kSuccessCode) {
      message = Utf8ToWide(ReadText(root, "message"));
      WRITE_LOG(L"%d,%s,%d", code, message.c_str(), requestTag);
      return ReplyOutcome::kRefused;
    }
    bool tooShort = false;
    std::string decrypted = DecryptReply(ReadText(root, "data"), &tooShort);
    // A payload shorter than the prefix counts as unreadable. An empty data field, by contrast,
    // succeeds with an empty payload.
    if (tooShort) throw ReplyShapeError();
    payload = decrypted;
    return ReplyOutcome::kSuccess;
  } catch (const std::exception&) {
    // Our own ReplyShapeError, or jsoncpp's complaint about a value read as the wrong type.
  }
  WRITE_LOG(L"信息异常,%d", requestTag);
  return ReplyOutcome::kUnreadable;
}
