// The one place that speaks HTTP: API requests collected in memory, reachability probes, and file
// downloads streamed to disk, all over libcurl. Every transfer speaks HTTPS only, for the request and
// for each of at most kMaxRedirects redirects, and certificates are verified on every transfer (peer
// and host name, revocation where it can be checked). Replies collected in memory hold at most
// kMaxReplyBytes after content decoding; a longer one fails its transfer. A client is used by one
// thread at a time. Each transfer goes through the proxy that the user's Internet settings name
// for its URL (an HTTP CONNECT tunnel: TLS and the certificate checks stay end to end), or direct.
// Every transfer ends within about a second of the process's stop request (CStopSignal), and none
// starts while it stands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/SystemProxy.h"

typedef void CURL;

// 0: as prepared (POST after SetPostFields, otherwise GET); 1: GET; 3: PATCH. Others act as 0.
using RequestMethod = int;

// (user value, bytes expected in all, bytes received, download speed in bytes per second);
// false aborts the download.
using DownloadProgressFn = bool (*)(int32_t userValue, int64_t total, int64_t received, double speed);

// What is known of a file that a download fills.
struct TPartialDownload {
  int64_t received = 0;   // bytes in the file
  int64_t total = -1;     // the full length the server named, -1 while unknown
  std::string validator;  // the ETag, else the Last-Modified, of the reply that began the file
};

// How one transfer (or one round of transfers) of a download that may be continued ended.
enum class EAttemptEnd {
  kComplete,  // the file holds the whole body
  kResume,    // ended early; what the file holds stays and the next transfer continues from it
  kRestart,   // what the file held cannot be continued; it is emptied, the next transfer starts at 0
  kChanged,   // the file changed on the server: everything received is dropped, the next transfer starts at 0
  kFatal,     // not worth another transfer: certificate, redirect off HTTPS, refused
  kDiscard,   // the file could not be opened, written or emptied: it is deleted, and state starts afresh
  kStopped,   // the process's stop (CStopSignal) ended it; the file keeps what it holds
};

struct TAttemptResult {
  EAttemptEnd end = EAttemptEnd::kFatal;
  int64_t added = 0;  // body bytes this transfer wrote to the file
  long status = 0;    // the final HTTP status, 0 when none came
  std::string error;  // why it did not complete
};

// Reads a Content-Range value "bytes <first>-<last>/<total>" with a numeric total; false for anything
// else (an unknown total, a range past the total, text around the numbers).
bool ParseContentRange(const std::string& value, int64_t& first, int64_t& last, int64_t& total);

// The parts of a reply's header that decide what its body may do to a file. A redirect's headers come
// first; each status line begins the next reply's, so that what is read last is the final reply's.
struct TReplyHead {
  long status = 0;
  int64_t length = -1;  // Content-Length, -1 when absent or not a number
  std::string contentRange, etag, lastModified;
  bool acceptsRanges = false;  // "Accept-Ranges: bytes"
  // The validator a later If-Range names: the ETag, else the Last-Modified.
  std::string Validator() const { return !etag.empty() ? etag : lastModified; }
};
// Takes one header line as libcurl hands it over (line end included).
void ReadReplyHeaderLine(TReplyHead& head, const std::string& line);

// True for a libcurl result (CURLcode) that another transfer would only repeat: the address or the
// rules forbid it, or the certificate does not verify.
bool IsLastingTransferFailure(int curlCode);
// True for a libcurl result that the process's stop (CStopSignal) caused.
bool IsEndedByStop(int curlCode);

class CHttpClient {
 public:
  static constexpr long kMaxRedirects = 5;
  static constexpr size_t kMaxReplyBytes = 1024 * 1024;
  // The error text of a transfer that CStopSignal ended (or kept from starting).
  static constexpr char kStoppedError[] = "the transfer was stopped: the setup is ending";

  CHttpClient() = default;
  ~CHttpClient();
  CHttpClient(const CHttpClient&) = delete;
  CHttpClient& operator=(const CHttpClient&) = delete;

  // Once per process, before any handle exists.
  static bool GlobalInitLibCurl();

  // Creates the API handle; cookieFile (may be null or empty) enables a cookie file.
  bool InitLibCurl(const char* cookieFile);
  bool SetTimeouts(int totalSeconds, int connectSeconds);
  // The body must stay alive until the transfer ends; an empty body changes nothing.
  void SetPostFields(const std::string& body);
  // True when the transfer completed, whatever the HTTP status. extraHeaders is cut into header
  // lines at CR, LF and ";"; pieces of one character are dropped.
  bool Perform(const std::string& url, RequestMethod method, const char* extraHeaders);
  long GetResponseCode();
  // The HTTP status (0 when none). text receives the body, or the transport's error description
  // when the transfer failed ("InitLibCurl is not invoked" without a handle). With a download path,
  // the body is written to that file too (the file is emptied first).
  long HttpRequest(const std::string& url, RequestMethod method, std::string& text, const char* extraHeaders,
                   const std::wstring& downloadPath);
  // True when the URL answered below 400 within the time limit.
  bool ProbeUrl(const std::string& url, int seconds);
  // True when the file was fetched whole with status 200. The target is always written afresh; a
  // failed download leaves no file. A connection not made within the connect limit, or a transfer
  // slower than kStallBytesPerSecond for the stall limit, fails the download; there is no overall limit.
  bool DownloadFile(int32_t userValue, const std::string& url, const std::wstring& path,
                    DownloadProgressFn progress);
  // Sets up a package transfer's handle for url: the transport policy of every transfer, the user's
  // proxy for the URL, the browser user agent, the connect and stall limits below, and the stop
  // (CStopSignal) through the handle's progress callback, which must stay as set here. False when the
  // policy cannot be applied: the transfer must then not run.
  bool PrepareDownloadHandle(CURL* handle, const std::string& url);
  void ReleaseLibCurl();

  // Seconds below kStallBytesPerSecond after which a download transfer ends (default 15).
  void SetDownloadStallLimit(long seconds) { m_stallSeconds = seconds; }
  static constexpr long kStallBytesPerSecond = 1024;
  // Seconds a download may take to connect, TLS handshake included (default 30).
  void SetDownloadConnectLimit(long seconds) { m_connectSeconds = seconds; }

  const std::string& ResponseHeaders() const { return m_responseHeaders; }
  const std::string& ResponseBody() const { return m_responseBody; }
  const std::string& ErrorText() const { return m_errorText; }
  // " via proxy host:port" when the last transfer went through a proxy (the user's Internet
  // settings or libcurl's environment variables name one for its URL), empty when it went direct.
  // A failed transfer's ErrorText ends with the same note.
  std::string ProxyNote() const { return CSystemProxy::Note(m_proxy); }

  // The header lines Perform sends before the extra ones, and how extra header text is cut; exposed
  // because the order and content are part of the wire format.
  static std::string BuildHostLine(const std::string& url);
  static std::vector<std::string> SplitExtraHeaders(const char* extraHeaders);

 private:
  static size_t OnBody(char* data, size_t size, size_t count, void* client);
  static size_t OnHeader(char* data, size_t size, size_t count, void* client);
  static bool ApplyTransportPolicy(CURL* handle);
  void UseProxyFor(CURL* handle, const std::string& url);
  void FailWith(const std::string& error);
  static bool Collect(std::string& into, const char* data, size_t bytes);

  std::string m_responseHeaders;
  std::string m_responseBody;
  std::string m_errorText;
  std::wstring m_downloadPath;
  TProxyChoice m_proxy;
  CURL* m_handle = nullptr;
  CURL* m_download = nullptr;  // the package transfers' handle, kept from one attempt to the next
  TAttemptResult RunTransfer(const std::string& url, FILE* file, TPartialDownload& state, int32_t userValue,
                             DownloadProgressFn progress);
  long m_stallSeconds = 15;
  long m_connectSeconds = 30;
  bool m_untrusted = false;
  bool m_overflowed = false;
  uint64_t m_verifiedConnection = ~0ull;
};
