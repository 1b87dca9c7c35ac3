#include "core/HttpClient.h"

// libcurl brings in winsock2, which must come before windows.h.
#include <curl/curl.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <io.h>
#include <memory>

#include "core/PlainPaths.h"
#include "core/ServerCertificate.h"
#include "core/StopSignal.h"
#include "core/SystemHelpers.h"
#include "core/TextUtils.h"

namespace {

constexpr char kBrowserUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";
constexpr size_t kExtraHeaderCapacity = 1024;
constexpr long kDefaultTimeoutSeconds = 30;
// Large transfer buffers keep the per-chunk overhead of a big package download small.
constexpr long kDownloadBufferSize = 512 * 1024;
constexpr size_t kDownloadFileBuffer = 1024 * 1024;
constexpr char kOnlyHttps[] = "https";
constexpr char kReplyTooLarge[] = "the reply is larger than the 1048576 bytes a reply may have";
constexpr char kNoHttpsOnlyTransfer[] = "this libcurl cannot be limited to HTTPS";

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

void WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  std::unique_ptr<FILE, FileCloser> file(CreatePlainFileForWriting(path));
  if (file && !bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file.get());
}

void CreateParentFolders(const std::wstring& path) {
  size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos && separator > 0) CreateDirectoryTree(path.substr(0, separator));
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool StartsWithNoCase(const std::string& line, const char* prefix) {
  size_t n = strlen(prefix);
  return line.size() >= n && _strnicmp(line.c_str(), prefix, n) == 0;
}

}  // namespace

void ReadReplyHeaderLine(TReplyHead& head, const std::string& raw) {
  std::string line = Trim(raw);
  if (StartsWithNoCase(line, "HTTP/")) {
    head = TReplyHead();
    size_t space = line.find(' ');
    if (space != std::string::npos) head.status = static_cast<long>(ParseDecimal(line.substr(space + 1, 3)));
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  std::string value = Trim(line.substr(colon + 1));
  std::string name = line.substr(0, colon);
  if (_stricmp(name.c_str(), "Content-Range") == 0) head.contentRange = value;
  else if (_stricmp(name.c_str(), "ETag") == 0) head.etag = value;
  else if (_stricmp(name.c_str(), "Last-Modified") == 0) head.lastModified = value;
  else if (_stricmp(name.c_str(), "Content-Length") == 0) head.length = ParseDecimal(value);
  else if (_stricmp(name.c_str(), "Accept-Ranges") == 0) head.acceptsRanges = _stricmp(value.c_str(), "bytes") == 0;
}

bool ParseContentRange(const std::string& value, int64_t& first, int64_t& last, int64_t& total) {
  // "bytes <first>-<last>/<total>", the total a number: a range of an unknown whole cannot be
  // checked against the file it would continue.
  if (!StartsWithNoCase(value, "bytes ")) return false;
  std::string rest = Trim(value.substr(6));
  size_t dash = rest.find('-'), slash = rest.find('/');
  if (dash == std::string::npos || slash == std::string::npos || dash > slash) return false;
  first = ParseDecimal(rest.substr(0, dash));
  last = ParseDecimal(rest.substr(dash + 1, slash - dash - 1));
  total = ParseDecimal(rest.substr(slash + 1));
  return first >= 0 && last >= first && total > last;
}

namespace {

struct DownloadTarget {
  FILE* file;
  CURL* handle;
  TPartialDownload* state;
  bool verified = false;
  bool decided = false;     // the body's fate was settled at its first byte
  bool accepted = false;    // the body goes into the file
  bool mismatch = false;    // a 206 that does not continue the file
  const char* localError = nullptr;  // the file could not be written or emptied
  int64_t added = 0;
  ULONGLONG lastFlush = 0;  // when the file's buffer last went to disk
  TReplyHead head;
  std::string error;
};

// A setup ended while it downloads (closed, killed, the power gone) keeps what reached the disk for the
// next run to continue: the file's buffer goes there at least once a second, not only when it fills.
constexpr ULONGLONG kFlushIntervalMs = 1000;

size_t OnDownloadHeader(char* data, size_t size, size_t count, void* context) {
  auto* target = static_cast<DownloadTarget*>(context);
  // A header line is short; one beyond any reason is not ours to parse.
  if (size * count < 8192) ReadReplyHeaderLine(target->head, std::string(data, size * count));
  return size * count;
}

bool EmptyFile(FILE* file) { return fflush(file) == 0 && _chsize_s(_fileno(file), 0) == 0; }

// Settles, at the first byte of a body, whether it goes into the file: a 200 is the whole file from
// its start, a 206 only the continuation of exactly what the file holds, anything else nothing.
bool DecideBody(DownloadTarget& target) {
  TPartialDownload& state = *target.state;
  const TReplyHead& head = target.head;
  target.decided = true;
  if (head.status == 200) {
    if (state.received > 0 && !EmptyFile(target.file)) {
      target.localError = "the file cannot be emptied";
      return false;
    }
    state.received = 0;
    state.total = head.length;
    state.validator = !head.etag.empty() ? head.etag : head.lastModified;
  } else if (head.status == 206) {
    int64_t first = 0, last = 0, total = 0;
    if (!ParseContentRange(head.contentRange, first, last, total) || first != state.received ||
        (state.total >= 0 && total != state.total)) {
      target.mismatch = true;
      return false;
    }
    state.total = total;
    if (state.validator.empty()) state.validator = !head.etag.empty() ? head.etag : head.lastModified;
  } else {
    return false;
  }
  target.accepted = true;
  return true;
}

size_t OnFileChunk(char* data, size_t size, size_t count, void* context) {
  auto* target = static_cast<DownloadTarget*>(context);
  // Not one byte from a server whose certificate does not verify reaches the disk.
  if (!target->verified) {
    if (!VerifyServerCertificate(target->handle, target->error)) return 0;
    target->verified = true;
  }
  if (!target->decided && !DecideBody(*target)) return 0;
  if (!target->accepted) return 0;
  // Fewer items than handed over makes libcurl abort the transfer.
  size_t written = fwrite(data, size, count, target->file);
  target->added += static_cast<int64_t>(written * size);
  target->state->received += static_cast<int64_t>(written * size);
  if (written != count) {
    target->localError = "the file cannot be written";
    return written;
  }
  const ULONGLONG now = ::GetTickCount64();
  if (now - target->lastFlush >= kFlushIntervalMs) {
    target->lastFlush = now;
    if (fflush(target->file) != 0) {
      target->localError = "the file cannot be written";
      return 0;
    }
  }
  return size * count;
}

bool IsCertificateFailure(CURLcode result) {
  switch (result) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Failures that another transfer would only repeat: the address or the rules forbid it.
bool IsLastingTransferFailure(int curlCode) {
  const CURLcode result = static_cast<CURLcode>(curlCode);
  switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_URL_MALFORMAT:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
      return true;
    default:
      return IsCertificateFailure(result);
  }
}

bool IsEndedByStop(int curlCode) { return curlCode == CURLE_ABORTED_BY_CALLBACK && CStopSignal::IsRaised(); }

namespace {

struct ProgressContext {
  int32_t userValue;
  CURL* handle;
  DownloadProgressFn callback;
  bool stopped = false;
};

// libcurl calls this at least once a second in every phase of a transfer (resolving, connecting, the
// TLS handshake, waiting for the reply, receiving it), which is what lets a stop end any of them.
int OnProgress(void* context, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t) {
  auto* progress = static_cast<ProgressContext*>(context);
  if (CStopSignal::IsRaised()) {
    progress->stopped = true;
    return 1;
  }
  if (!progress->callback) return 0;
  curl_off_t speed = 0;
  curl_easy_getinfo(progress->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed);
  return progress->callback(progress->userValue, downloadTotal, downloaded, static_cast<double>(speed)) ? 0 : 1;
}

int OnStopCheck(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return CStopSignal::IsRaised() ? 1 : 0; }

void WatchForStop(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnStopCheck);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
}

}  // namespace

CHttpClient::~CHttpClient() { ReleaseLibCurl(); }

bool CHttpClient::GlobalInitLibCurl() { return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; }

// The product's replies carry code that runs as administrator and the digest it is checked
// against: never accept a certificate that does not verify, and never let a redirect take the
// transfer off HTTPS (to plain HTTP, which anyone on the way may answer, or to another protocol);
// a redirect chain is short or it is a trap. Revocation is checked where the certificate names a
// reachable list, and not held against a server when it cannot be checked. False when libcurl
// refuses the restriction: the transfer must then not run at all.
bool CHttpClient::ApplyTransportPolicy(CURL* handle) {
  if (curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kOnlyHttps) != CURLE_OK ||
      curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kOnlyHttps) != CURLE_OK ||
      curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects) != CURLE_OK)
    return false;
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  // The presented chain, for the check that does not rely on the TLS provider.
  curl_easy_setopt(handle, CURLOPT_CERTINFO, 1L);
  return true;
}

// Windows' own HTTP stack follows the user's proxy settings, and a network that is reachable only
// through its proxy fails every transfer that does not. A direct answer sets an empty proxy so that
// libcurl guesses nothing more; when libcurl's own proxy variables are set, they decide alone.
void CHttpClient::UseProxyFor(CURL* handle, const std::string& url) {
  // Chosen for the URL without its surrounding blanks, as the Host line is built from it.
  m_proxy = CSystemProxy::ForUrl(Trim(url));
  if (m_proxy.source == TProxyChoice::Source::kEnvironment) {
    curl_easy_setopt(handle, CURLOPT_PROXY, nullptr);
    return;
  }
  std::string proxy = m_proxy.source == TProxyChoice::Source::kProxy ? "http://" + m_proxy.proxy : std::string();
  curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
}

// The log of a failed transfer names the proxy it went through: a proxy that is down looks exactly
// like a server that is.
void CHttpClient::FailWith(const std::string& error) { m_errorText = error + ProxyNote(); }

bool CHttpClient::InitLibCurl(const char* cookieFile) {
  m_errorText.clear();
  ReleaseLibCurl();
  m_handle = curl_easy_init();
  if (!m_handle) return false;
  if (!ApplyTransportPolicy(m_handle)) {
    ReleaseLibCurl();
    m_errorText = kNoHttpsOnlyTransfer;
    return false;
  }
  curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &CHttpClient::OnBody);
  curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(m_handle, CURLOPT_HEADERFUNCTION, &CHttpClient::OnHeader);
  curl_easy_setopt(m_handle, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(m_handle, CURLOPT_HEADER, 0L);
  curl_easy_setopt(m_handle, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 1L);
  WatchForStop(m_handle);
  if (cookieFile && *cookieFile) {
    curl_easy_setopt(m_handle, CURLOPT_COOKIEFILE, cookieFile);
    curl_easy_setopt(m_handle, CURLOPT_COOKIEJAR, cookieFile);
  }
  SetTimeouts(kDefaultTimeoutSeconds, kDefaultTimeoutSeconds);
  return true;
}

bool CHttpClient::SetTimeouts(int totalSeconds, int connectSeconds) {
  if (!m_handle) return true;
  curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(m_handle, CURLOPT_TIMEOUT, static_cast<long>(totalSeconds));
  curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectSeconds));
  return true;
}

void CHttpClient::SetPostFields(const std::string& body) {
  if (body.empty() || !m_handle) return;
  curl_easy_setopt(m_handle, CURLOPT_POST, 1L);
  curl_easy_setopt(m_handle, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(m_handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
}

std::string CHttpClient::BuildHostLine(const std::string& url) {
  std::string stripped = Trim(url);
  size_t scheme = stripped.find("://");
  if (scheme == std::string::npos) return std::string();
  size_t start = scheme + 3;
  size_t end = stripped.find('/', start);
  return "Host: " + stripped.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> CHttpClient::SplitExtraHeaders(const char* extraHeaders) {
  std::vector<std::string> lines;
  if (!extraHeaders) return lines;
  // The header block is far shorter than this; anything beyond it is not sent.
  std::string text(extraHeaders, strnlen(extraHeaders, kExtraHeaderCapacity - 1));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n;", start);
    if (end == std::string::npos) end = text.size();
    if (end - start >= 2) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool CHttpClient::Perform(const std::string& url, RequestMethod method, const char* extraHeaders) {
  m_responseHeaders.clear();
  m_responseBody.clear();
  m_untrusted = false;
  m_overflowed = false;
  if (!m_handle) return false;
  if (CStopSignal::IsRaised()) {
    m_errorText = kStoppedError;
    return false;
  }
  std::unique_ptr<curl_slist, CurlListDeleter> headers;
  auto append = [&headers](const std::string& line) {
    if (line.empty()) return;  // libcurl would send nothing for it anyway
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown) {
      (void)headers.release();
      headers.reset(grown);
    }
  };
  append("Accept: */*");
  append("Accept-Language: zh-CN");
  append("User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
  append("Accept-Encoding: gzip, deflate");
  append(BuildHostLine(url));
  append("Connection: Keep-Alive");
  if (method == 3) append("X-HTTP-Method-Override: PATCH");
  for (const std::string& line : SplitExtraHeaders(extraHeaders)) append(line);

  curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(m_handle, CURLOPT_ACCEPT_ENCODING, "gzip");
  if (method == 1) curl_easy_setopt(m_handle, CURLOPT_HTTPGET, 1L);
  if (method == 3) curl_easy_setopt(m_handle, CURLOPT_CUSTOMREQUEST, "PATCH");
  curl_easy_setopt(m_handle, CURLOPT_URL, url.c_str());
  UseProxyFor(m_handle, url);
  CURLcode result = curl_easy_perform(m_handle);
  // The list must not outlive the handle's use of it.
  curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, nullptr);
  if (result != CURLE_OK) {
    FailWith(m_overflowed ? kReplyTooLarge : IsEndedByStop(result) ? kStoppedError : curl_easy_strerror(result));
    // A reply cut at the bound is no reply; nothing of it may be taken for the whole.
    m_responseBody.clear();
    return false;
  }
  if (!VerifyServerCertificate(m_handle, m_errorText, &m_verifiedConnection)) {
    m_responseBody.clear();
    m_untrusted = true;
    return false;
  }
  return true;
}

long CHttpClient::GetResponseCode() {
  long code = 0;
  if (!m_handle || curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) return 0;
  return code;
}

long CHttpClient::HttpRequest(const std::string& url, RequestMethod method, std::string& text,
                              const char* extraHeaders, const std::wstring& downloadPath) {
  m_downloadPath = downloadPath;
  // Emptied rather than deleted: a delete that fails would leave new bytes behind stale ones.
  if (!m_downloadPath.empty()) WriteWholeFile(m_downloadPath, std::string());
  if (url.empty()) return 0;
  if (!downloadPath.empty()) CreateParentFolders(downloadPath);
  std::string target = url;
  if (target.find("http://") == std::string::npos && target.find("https://") == std::string::npos)
    target = "http://" + target;
  bool ok = Perform(target, method, extraHeaders);
  // An answer from a server that failed the certificate check is no answer at all.
  long code = m_untrusted ? 0 : GetResponseCode();
  if (ok) {
    text = m_responseBody;
    // Written once the certificate has been checked, never piecemeal from an unverified server.
    if (!m_downloadPath.empty()) WriteWholeFile(m_downloadPath, m_responseBody);
  } else
    text = m_handle ? m_errorText : std::string("InitLibCurl is not invoked");
  return code;
}

bool CHttpClient::ProbeUrl(const std::string& url, int seconds) {
  if (url.empty()) return false;
  if (CStopSignal::IsRaised()) {
    m_errorText = kStoppedError;
    return false;
  }
  std::unique_ptr<CURL, CurlEasyDeleter> probe(curl_easy_init());
  if (!probe || !ApplyTransportPolicy(probe.get())) return false;
  // The probe's answer is collected like any reply, within the same bound.
  m_responseHeaders.clear();
  m_responseBody.clear();
  CURL* h = probe.get();
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(seconds));
  curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(seconds));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CHttpClient::OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CHttpClient::OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  WatchForStop(h);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  UseProxyFor(h, url);
  CURLcode result = curl_easy_perform(h);
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  if (result != CURLE_OK) {
    FailWith(IsEndedByStop(result) ? kStoppedError : curl_easy_strerror(result));
    return false;
  }
  std::string error;
  if (!VerifyServerCertificate(h, error)) {
    FailWith(error);
    return false;
  }
  if (code >= 400) {
    FailWith("HTTP status " + std::to_string(code));
    return false;
  }
  return true;
}

bool CHttpClient::DownloadFile(int32_t userValue, const std::string& url, const std::wstring& path,
                               DownloadProgressFn progress) {
  if (url.empty()) {
    ::DeleteFileW(path.c_str());
    return false;
  }
  CreateParentFolders(path);
  // Truncating, not appending after a delete: a delete that failed would leave stale bytes first.
  // A new plain file: a link planted at the package's name in the cache is removed, never written through.
  std::unique_ptr<FILE, FileCloser> file(CreatePlainFileForWriting(path));
  if (!file) return false;
  TPartialDownload state;
  TAttemptResult result = RunTransfer(url, file.get(), state, userValue, progress);
  bool flushed = fflush(file.get()) == 0;
  file.reset();
  if (result.end == EAttemptEnd::kComplete && result.status == 200 && flushed) return true;
  ::DeleteFileW(path.c_str());
  return false;
}

bool CHttpClient::PrepareDownloadHandle(CURL* h, const std::string& url) {
  if (!ApplyTransportPolicy(h)) return false;
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, m_connectSeconds);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kBrowserUserAgent);
  // A server that stops sending, or trickles, would otherwise hold the install for as long as it likes.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, m_stallSeconds);
  WatchForStop(h);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  UseProxyFor(h, url);
  return true;
}

TAttemptResult CHttpClient::RunTransfer(const std::string& url, FILE* file, TPartialDownload& state,
                                        int32_t userValue, DownloadProgressFn progress) {
  TAttemptResult outcome;
  if (CStopSignal::IsRaised()) {
    outcome.end = EAttemptEnd::kStopped;
    outcome.error = kStoppedError;
    FailWith(outcome.error);
    return outcome;
  }
  setvbuf(file, nullptr, _IOFBF, kDownloadFileBuffer);
  // One handle for every transfer of this client: its options start afresh, but the TLS session and
  // credentials of the last connection are kept, so continuing a cut transfer does not pay for a
  // whole new handshake.
  if (m_download) curl_easy_reset(m_download);
  else m_download = curl_easy_init();
  if (!m_download || !PrepareDownloadHandle(m_download, url)) {
    outcome.error = m_download ? kNoHttpsOnlyTransfer : "no transfer handle";
    FailWith(outcome.error);
    return outcome;
  }
  CURL* h = m_download;
  DownloadTarget target{file, h, &state};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnFileChunk);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &target);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnDownloadHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &target);
  ProgressContext context{userValue, h, progress};
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &context);
  CURLcode result = curl_easy_perform(h);
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  outcome.status = code;
  outcome.added = target.added;
  // An empty body never reached the file callback's check.
  if (!target.verified && target.error.empty() && result == CURLE_OK) {
    if (VerifyServerCertificate(h, target.error)) target.verified = true;
  }
  auto fail = [&](EAttemptEnd end, const std::string& error) {
    outcome.end = end;
    outcome.error = error;
    FailWith(error);
    return outcome;
  };
  if (!target.error.empty()) return fail(EAttemptEnd::kFatal, target.error);
  if (target.localError) return fail(EAttemptEnd::kDiscard, target.localError);
  if (context.stopped) return fail(EAttemptEnd::kStopped, kStoppedError);
  if (target.mismatch)
    return fail(EAttemptEnd::kRestart, "a partial reply that does not continue the file: Content-Range " +
                                           target.head.contentRange.substr(0, 80));
  const std::string transport = curl_easy_strerror(result);
  if (target.accepted) {
    if (result == CURLE_OK) {
      if (state.total >= 0 && state.received != state.total)
        return fail(EAttemptEnd::kResume, "the body ended at " + std::to_string(state.received) + " of " +
                                              std::to_string(state.total) + " bytes");
      outcome.end = EAttemptEnd::kComplete;
      return outcome;
    }
    return fail(IsLastingTransferFailure(result) ? EAttemptEnd::kFatal : EAttemptEnd::kResume, transport);
  }
  if (IsLastingTransferFailure(result)) return fail(EAttemptEnd::kFatal, transport);
  // No byte of a body was taken: the status decides.
  if (code == 200 && result == CURLE_OK) {
    // A whole file that is empty.
    if (state.received > 0 && !EmptyFile(file)) return fail(EAttemptEnd::kDiscard, "the file cannot be emptied");
    state.received = 0;
    state.total = target.head.length >= 0 ? target.head.length : 0;
    state.validator = !target.head.etag.empty() ? target.head.etag : target.head.lastModified;
    outcome.end = EAttemptEnd::kComplete;
    return outcome;
  }
  if (code == 206 && result == CURLE_OK) return fail(EAttemptEnd::kRestart, "a partial reply without a body");
  if (code == 408 || code == 429 || code >= 500) return fail(EAttemptEnd::kResume, "HTTP status " + std::to_string(code));
  if (code != 0) return fail(EAttemptEnd::kFatal, "HTTP status " + std::to_string(code));
  return fail(IsLastingTransferFailure(result) ? EAttemptEnd::kFatal : EAttemptEnd::kResume, transport);
}

void CHttpClient::ReleaseLibCurl() {
  if (m_handle) curl_easy_cleanup(m_handle);
  m_handle = nullptr;
  if (m_download) curl_easy_cleanup(m_download);
  m_download = nullptr;
  m_verifiedConnection = ~0ull;
}

// The bound holds after content decoding: libcurl hands over decoded chunks, so a small gzip body
// that would unpack to gigabytes stops here at the bound. No exception may unwind through libcurl.
bool CHttpClient::Collect(std::string& into, const char* data, size_t bytes) {
  if (into.size() > kMaxReplyBytes || bytes > kMaxReplyBytes - into.size()) return false;
  try {
    into.append(data, bytes);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Taking fewer bytes than handed over makes libcurl end the transfer with an error.
size_t CHttpClient::OnBody(char* data, size_t size, size_t count, void* client) {
  auto* self = static_cast<CHttpClient*>(client);
  if (Collect(self->m_responseBody, data, size * count)) return size * count;
  self->m_overflowed = true;
  return 0;
}

size_t CHttpClient::OnHeader(char* data, size_t size, size_t count, void* client) {
  auto* self = static_cast<CHttpClient*>(client);
  if (Collect(self->m_responseHeaders, data, size * count)) return size * count;
  self->m_overflowed = true;
  return 0;
}
