#include "core/RangedDownload.h"

// libcurl brings in winsock2, which must come before windows.h.
#include <curl/curl.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "core/PlainPaths.h"
#include "core/ServerCertificate.h"
#include "core/StopSignal.h"
#include "core/SystemHelpers.h"
#include "core/TextUtils.h"
#include "core/WriteLogFile.h"

#define LOG_SOURCE L"..\\core\\RangedDownload.cpp"

namespace {

// What a connection gathers before it writes: large writes, and a file that sees at most a few
// thousand of them a second whatever the chunks libcurl hands over.
constexpr size_t kBufferBytes = 512 * 1024;
constexpr size_t kReadChunk = 1024 * 1024;
// Read back and hashed in one turn of the transfer loop, so that the connections are served between.
constexpr int64_t kCatchUpPerTurn = 8 * 1024 * 1024;
// How stale the record of the file may get: what a killed run fetches twice.
constexpr uint64_t kCheckpointMs = 250;
// The longest the loop sleeps without looking at the stop, the split and the record.
constexpr int kPollMs = 100;

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A weak entity tag may stand for other bytes: a range of it cannot be stitched to another one.
bool IsStrongValidator(const std::string& validator) {
  return !validator.empty() && validator.compare(0, 2, "W/") != 0;
}

std::string Describe(int64_t value) { return value == kUnknownLength ? "?" : std::to_string(value); }

}  // namespace

int64_t TPackageState::Received() const {
  if (total < 0) return missing.empty() ? 0 : missing.front().begin;
  int64_t lacking = 0;
  for (const TByteRange& range : missing) lacking += range.end - range.begin;
  return total - lacking;
}

std::vector<TByteRange> NormalizeRanges(std::vector<TByteRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const TByteRange& a, const TByteRange& b) { return a.begin < b.begin; });
  std::vector<TByteRange> merged;
  for (const TByteRange& range : ranges) {
    if (range.end <= range.begin) continue;
    if (!merged.empty() && range.begin <= merged.back().end)
      merged.back().end = std::max(merged.back().end, range.end);
    else
      merged.push_back(range);
  }
  return merged;
}

namespace split_policy {

int PartsFor(int64_t total, int64_t left, int64_t gained, uint64_t ms) {
  // Small packages, and a speed judged too early or from nothing, never pay for more connections.
  if (total < kMinPackage || ms < kFirstLookMs || gained <= 0 || left < 2 * kMinPart) return 1;
  const double secondsLeft = static_cast<double>(left) * static_cast<double>(ms) / 1000.0 / static_cast<double>(gained);
  if (secondsLeft <= kMinSecondsLeft) return 1;
  return static_cast<int>(std::min<int64_t>(kMaxConnections, left / kMinPart));
}

bool FarHalf(int64_t at, int64_t end, TByteRange& half) {
  if (end == kUnknownLength || end - at < 2 * kMinPart) return false;
  half.begin = at + (end - at) / 2;
  half.end = end;
  return true;
}

bool WorthTakingOver(int64_t left, int64_t gained, uint64_t ms) {
  if (ms < kFirstLookMs || gained <= 0 || left <= 0) return false;
  return static_cast<double>(left) * static_cast<double>(ms) / 1000.0 / static_cast<double>(gained) >
         kMinSecondsToTakeOver;
}

}  // namespace split_policy

// The multi handle that runs the connections, and the name lookups they share. Not their TLS
// sessions: a connection that resumes another's session is shown no certificate, and every
// connection's own is checked before its first byte is taken.
class CRangedDownload::CTransferEngine {
 public:
  CTransferEngine() : m_multi(curl_multi_init()), m_share(curl_share_init()) {
    if (m_share) curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    // Never more connections at once than the policy allows, whatever libcurl keeps alive.
    if (m_multi) {
      curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(split_policy::kMaxConnections));
      curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(split_policy::kMaxConnections));
    }
  }
  ~CTransferEngine() {
    if (m_multi) curl_multi_cleanup(m_multi);
    if (m_share) curl_share_cleanup(m_share);
  }
  CTransferEngine(const CTransferEngine&) = delete;
  CTransferEngine& operator=(const CTransferEngine&) = delete;
  bool IsReady() const { return m_multi != nullptr; }
  CURLM* Multi() const { return m_multi; }
  CURLSH* Share() const { return m_share; }

 private:
  CURLM* m_multi;
  CURLSH* m_share;
};

// One of the download's connections, with the request it is making.
struct CRangedDownload::TConnection {
  enum class EEnd { kNone, kPartDone, kRefused, kMismatch, kUntrusted, kLocal, kChanged };

  explicit TConnection(CRangedDownload* download) : owner(download), handle(curl_easy_init()) {
    buffer.reserve(kBufferBytes);
  }
  ~TConnection() {
    if (handle) curl_easy_cleanup(handle);
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  CRangedDownload* owner;
  CURL* handle;
  bool busy = false;     // a request of it is running
  bool opened = false;   // it has taken part in this round
  bool retired = false;  // its connection ended: it takes no more work this round
  bool first = false;    // its request is the round's first
  bool whole = false;    // it asked for the whole file, without a Range
  bool dropped = false;  // the file started over: nothing more of this request is written
  int64_t at = 0;        // where its next body byte goes
  int64_t stopAt = 0;    // where its part ends: from here on the bytes are another's
  int64_t askEnd = 0;    // where the range it asked for ends
  TReplyHead head;
  bool verified = false, decided = false, accepted = false;
  EEnd end = EEnd::kNone;
  std::string error;
  std::string range;
  std::unique_ptr<curl_slist, CurlListDeleter> headers;
  std::vector<char> buffer;  // bytes from bufferAt on, not yet written
  int64_t bufferAt = 0;
  uint64_t firstTick = 0;    // when its body's first byte came
  int64_t firstAt = 0;
};

CRangedDownload::CRangedDownload(CHttpClient& client) : m_client(client) {
  m_state.missing = {{0, kUnknownLength}};
}

CRangedDownload::~CRangedDownload() {
  for (auto& c : m_connections)
    if (c->busy && m_engine) curl_multi_remove_handle(m_engine->Multi(), c->handle);
  if (m_file) FlushAll();
  // Every handle goes before the engine whose share it names.
  m_connections.clear();
  m_engine.reset();
}

bool CRangedDownload::Open(const std::wstring& path) {
  m_path = path;
  const size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos && separator > 0) CreateDirectoryTree(path.substr(0, separator));
  m_file.Reset(OpenPlainFileForUpdate(path));
  m_state = TPackageState();
  m_state.missing = {{0, kUnknownLength}};
  ResetDigest();
  return m_file.IsValid();
}

bool CRangedDownload::WriteAt(int64_t offset, const char* data, size_t size) {
  while (size > 0) {
    OVERLAPPED place = {};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 64u << 20));
    DWORD written = 0;
    if (!::WriteFile(m_file.Get(), data, piece, &written, &place) || written == 0) return false;
    data += written;
    size -= written;
    offset += written;
  }
  return true;
}

bool CRangedDownload::ReadAt(int64_t offset, char* data, size_t size) {
  while (size > 0) {
    OVERLAPPED place = {};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!::ReadFile(m_file.Get(), data, static_cast<DWORD>(size), &read, &place) || read == 0) return false;
    data += read;
    size -= read;
    offset += read;
  }
  return true;
}

bool CRangedDownload::EmptyFile() {
  LARGE_INTEGER start = {};
  return m_file && ::SetFilePointerEx(m_file.Get(), start, nullptr, FILE_BEGIN) && ::SetEndOfFile(m_file.Get());
}

void CRangedDownload::ResetDigest() {
  m_md5.Restart();
  m_hashed = 0;
}

std::string CRangedDownload::DigestOfFile() {
  LARGE_INTEGER size = {};
  if (!m_file || !::GetFileSizeEx(m_file.Get(), &size)) return std::string();
  CMd5Context digest;
  std::vector<char> chunk(kReadChunk);
  for (int64_t offset = 0; offset < size.QuadPart;) {
    const size_t piece = static_cast<size_t>(std::min<int64_t>(kReadChunk, size.QuadPart - offset));
    if (!ReadAt(offset, chunk.data(), piece)) return std::string();
    digest.Update(chunk.data(), piece);
    offset += static_cast<int64_t>(piece);
  }
  return digest.FinishHex();
}

bool CRangedDownload::StartAfresh() {
  m_state = TPackageState();
  m_state.missing = {{0, kUnknownLength}};
  // Nothing of the file as it was may be handed out again, or recorded as still lacking.
  m_unclaimed = m_state.missing;
  ResetDigest();
  return EmptyFile();
}

bool CRangedDownload::Continue(const TPackageState& earlier) {
  LARGE_INTEGER size = {};
  if (!m_file || !::GetFileSizeEx(m_file.Get(), &size)) return false;
  const int64_t length = size.QuadPart;
  if (earlier.total >= 0 && length > earlier.total) return StartAfresh();
  m_state = earlier;
  ResetDigest();
  if (m_state.total < 0) {
    // Of a file of unknown length only its start was written, by one connection: its length is it.
    m_state.missing = {{length, kUnknownLength}};
    if (length == 0) m_state.validator.clear();
    return true;
  }
  std::vector<TByteRange> missing = NormalizeRanges(m_state.missing);
  // A record written a moment before the file grew undercounts only the part at the file's end (its
  // connection writes onward from where it began); one that claims bytes past the end overcounts.
  if (!missing.empty() && missing.back().end == m_state.total && length >= missing.back().begin) {
    missing.back().begin = length;
    if (missing.back().begin == missing.back().end) missing.pop_back();
  } else if (length < m_state.total) {
    missing.push_back({length, m_state.total});
    missing = NormalizeRanges(missing);
  }
  m_state.missing = missing;
  return true;
}

int CRangedDownload::Busy() const {
  int busy = 0;
  for (const auto& c : m_connections) busy += c->busy ? 1 : 0;
  return busy;
}

std::vector<TByteRange> CRangedDownload::Missing() const {
  std::vector<TByteRange> all = m_unclaimed;
  for (const auto& c : m_connections)
    if (c->busy && !c->dropped && c->at < c->stopAt) all.push_back({c->at, c->stopAt});
  return NormalizeRanges(all);
}

bool CRangedDownload::Flush(TConnection& c) {
  if (c.buffer.empty()) return true;
  const bool written = WriteAt(c.bufferAt, c.buffer.data(), c.buffer.size());
  c.buffer.clear();
  return written;
}

bool CRangedDownload::FlushAll() {
  bool written = true;
  for (auto& c : m_connections)
    if (!c->dropped && !Flush(*c)) written = false;
  return written;
}

void CRangedDownload::Checkpoint() {
  if (!FlushAll()) {
    if (m_localError.empty()) m_localError = "the file cannot be written";
    return;
  }
  m_state.missing = Missing();
  if (m_watcher) m_watcher->OnCheckpoint(m_state);
}

// No exception may unwind through libcurl: running out of memory in a callback ends its transfer.
size_t CRangedDownload::OnHeader(char* data, size_t size, size_t count, void* connection) {
  auto* c = static_cast<TConnection*>(connection);
  try {
    // A header line is short; one beyond any reason is not ours to parse.
    if (size * count < 8192) ReadReplyHeaderLine(c->head, std::string(data, size * count));
  } catch (const std::exception&) {
    return 0;
  }
  return size * count;
}

// Taking fewer bytes than handed over makes libcurl end the transfer.
size_t CRangedDownload::OnBody(char* data, size_t size, size_t count, void* connection) {
  auto& c = *static_cast<TConnection*>(connection);
  CRangedDownload& self = *c.owner;
  const size_t bytes = size * count;
  if (c.dropped) return 0;
  try {
    // Not one byte from a server whose certificate does not verify reaches the disk.
    if (!c.verified && !self.Verify(c)) return 0;
    if (!c.decided && !self.Decide(c)) return 0;
  } catch (const std::exception&) {
    c.end = TConnection::EEnd::kRefused;
    return 0;
  }
  if (!c.accepted) return 0;
  // Past the end of its part the bytes are another connection's: this one has done its share.
  size_t take = bytes;
  if (c.stopAt - c.at < static_cast<int64_t>(bytes)) take = static_cast<size_t>(c.stopAt - c.at);
  if (take > 0 && !self.Store(c, data, take)) return 0;
  if (take < bytes) c.end = TConnection::EEnd::kPartDone;
  return take;
}

// libcurl shows a connection's certificates only when it was made; one that a finished request left
// for the next (of any connection of this download: the engine pools them) is trusted when it passed
// before. A connection is known by its local address, which libcurl sets for the request in hand
// whether the connection is new or kept alive (its socket it reports only for the handle's own last
// connection).
bool CRangedDownload::Verify(TConnection& c) {
  char* localIp = nullptr;
  long localPort = 0;
  curl_easy_getinfo(c.handle, CURLINFO_LOCAL_IP, &localIp);
  curl_easy_getinfo(c.handle, CURLINFO_LOCAL_PORT, &localPort);
  const std::string connection =
      localIp && *localIp && localPort > 0 ? std::string(localIp) + "|" + std::to_string(localPort) : std::string();
  const bool known = !connection.empty() &&
                     std::find(m_verifiedConnections.begin(), m_verifiedConnections.end(), connection) !=
                         m_verifiedConnections.end();
  if (!VerifyServerCertificateOnConnection(c.handle, c.error, known)) {
    c.end = TConnection::EEnd::kUntrusted;
    if (m_fatal.empty()) m_fatal = c.error;
    return false;
  }
  if (!connection.empty() && !known) m_verifiedConnections.push_back(connection);
  c.verified = true;
  return true;
}

// Settles, at the first byte of a body, whether it goes into the file: a 206 only where it continues
// exactly the part asked for, of the same file; a 200 only as the whole file begun again.
bool CRangedDownload::Decide(TConnection& c) {
  c.decided = true;
  const TReplyHead& head = c.head;
  if (c.first) m_first.status = head.status;
  const std::string validator = head.Validator();
  const bool changed = !c.whole && !m_state.validator.empty() && !validator.empty() && validator != m_state.validator;
  if (head.status == 200) {
    if (c.first || changed) return AdoptWholeFile(c, changed);
    c.end = TConnection::EEnd::kRefused;
    c.error = "a range was answered with the whole file (200)";
    return false;
  }
  if (head.status != 206) {
    c.end = TConnection::EEnd::kRefused;
    c.error = "HTTP status " + std::to_string(head.status);
    return false;
  }
  int64_t first = 0, last = 0, total = 0;
  const bool open = c.askEnd == kUnknownLength;
  if (!ParseContentRange(head.contentRange, first, last, total) || first != c.at ||
      (m_state.total >= 0 && total != m_state.total) || last != (open ? total - 1 : c.askEnd - 1)) {
    c.end = c.first ? TConnection::EEnd::kMismatch : TConnection::EEnd::kRefused;
    c.error = "a partial reply that does not continue the file: Content-Range " + head.contentRange.substr(0, 80);
    return false;
  }
  if (changed) {
    // Continuing it would stitch two files together.
    c.end = TConnection::EEnd::kChanged;
    c.error = "the package changed on the server";
    m_changed = true;
    return false;
  }
  if (m_state.total < 0) {
    m_state.total = total;
    c.stopAt = c.askEnd = total;
  }
  if (m_state.validator.empty()) m_state.validator = validator;
  m_rangesHonoured = true;
  c.accepted = true;
  c.firstTick = ::GetTickCount64();
  c.firstAt = c.at;
  if (c.first && m_watcher) m_watcher->OnProgress(m_received, m_state.total, true);
  return true;
}

// A 200 is the whole file from its start: it begins the file again, on this connection alone. A
// server that answered a Range with it does not honour ranges, and a file that changed is fetched
// once more over one connection: either way, one connection from here on.
bool CRangedDownload::AdoptWholeFile(TConnection& c, bool changed) {
  const TReplyHead& head = c.head;
  if (changed && m_changes >= 1) {
    c.end = TConnection::EEnd::kChanged;
    m_fatal = "the package changed on the server again while it was downloaded";
    return false;
  }
  if (!c.whole) {
    DropAllBut(&c);
    if (!EmptyFile()) {
      c.end = TConnection::EEnd::kLocal;
      m_localError = "the file cannot be emptied";
      return false;
    }
    m_singleOnly = true;
    m_noMore = true;
    if (changed) {
      ++m_changes;
      WRITE_LOG(L"download: the package changed on the server; everything received is dropped and it starts over");
    }
  }
  ResetDigest();
  m_state.total = head.length;
  m_state.validator = head.Validator();
  m_unclaimed.clear();
  m_received = 0;
  c.at = 0;
  c.stopAt = c.askEnd = head.length >= 0 ? head.length : kUnknownLength;
  m_rangesHonoured = !m_singleOnly && head.acceptsRanges && IsStrongValidator(m_state.validator);
  c.accepted = true;
  c.firstTick = ::GetTickCount64();
  c.firstAt = 0;
  if (m_watcher) m_watcher->OnProgress(0, m_state.total, true);
  return true;
}

void CRangedDownload::DropAllBut(const TConnection* keep) {
  for (auto& c : m_connections) {
    if (c.get() == keep || !c->busy) continue;
    c->dropped = true;
    c->buffer.clear();
  }
}

bool CRangedDownload::Store(TConnection& c, const char* data, size_t size) {
  // The digest takes what continues its contiguous start as it comes; the rest is read back later.
  if (c.at == m_hashed) {
    m_md5.Update(data, size);
    m_hashed += static_cast<int64_t>(size);
  }
  bool written = true;
  if (!c.buffer.empty() && c.bufferAt + static_cast<int64_t>(c.buffer.size()) != c.at) written = Flush(c);
  if (written && c.buffer.size() + size > kBufferBytes) written = Flush(c);
  if (written && size >= kBufferBytes) {
    written = WriteAt(c.at, data, size);
  } else if (written) {
    if (c.buffer.empty()) c.bufferAt = c.at;
    c.buffer.insert(c.buffer.end(), data, data + size);  // within the reserved capacity
  }
  if (!written) {
    c.end = TConnection::EEnd::kLocal;
    m_localError = "the file cannot be written";
    return false;
  }
  c.at += static_cast<int64_t>(size);
  m_received += static_cast<int64_t>(size);
  m_added += static_cast<int64_t>(size);
  if (m_watcher) m_watcher->OnProgress(m_received, m_state.total, false);
  return true;
}

bool CRangedDownload::Request(TConnection& c, const TByteRange& range, bool whole) {
  CURL* h = c.handle;
  curl_easy_reset(h);
  if (!m_client.PrepareDownloadHandle(h, m_url)) {
    m_fatal = "this libcurl cannot be limited to HTTPS";
    return false;
  }
  curl_easy_setopt(h, CURLOPT_SHARE, m_engine->Share());
  curl_easy_setopt(h, CURLOPT_PRIVATE, &c);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CRangedDownload::OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &c);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CRangedDownload::OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &c);
  c.head = TReplyHead();
  c.verified = c.decided = c.accepted = c.dropped = false;
  c.end = TConnection::EEnd::kNone;
  c.error.clear();
  c.whole = whole;
  c.at = range.begin;
  c.stopAt = c.askEnd = range.end;
  c.headers.reset();
  if (!whole) {
    const bool open = range.end == (m_state.total >= 0 ? m_state.total : kUnknownLength);
    c.range = std::to_string(range.begin) + "-" + (open ? std::string() : std::to_string(range.end - 1));
    if (open) c.askEnd = m_state.total >= 0 ? m_state.total : kUnknownLength;
    curl_easy_setopt(h, CURLOPT_RANGE, c.range.c_str());
    // Without a validator the server cannot tell whether the file changed; the digest still will.
    if (!m_state.validator.empty()) {
      c.headers.reset(curl_slist_append(nullptr, ("If-Range: " + m_state.validator).c_str()));
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, c.headers.get());
    }
  }
  if (curl_multi_add_handle(m_engine->Multi(), h) != CURLM_OK) {
    m_fatal = "the transfer could not be started";
    return false;
  }
  c.busy = true;
  if (!c.opened) {
    c.opened = true;
    ++m_connectionsUsed;
  }
  return true;
}

// The part a connection gave up goes to the connection running just before it when that one's
// request reaches over it, else to whichever connection is free first.
void CRangedDownload::Release(TConnection& c) {
  TByteRange left{c.at, c.stopAt};
  c.at = c.stopAt;
  if (left.end <= left.begin) return;
  for (auto& d : m_connections) {
    if (!d->busy || d->dropped || d->stopAt != left.begin || d->askEnd <= d->stopAt) continue;
    d->stopAt = std::min(left.end, d->askEnd);
    left.begin = d->stopAt;
  }
  if (left.end <= left.begin) return;
  m_unclaimed.push_back(left);
  m_unclaimed = NormalizeRanges(m_unclaimed);
  if (m_ending) return;
  for (auto& d : m_connections) {
    if (m_unclaimed.empty()) break;
    if (d->opened && !d->busy && !d->retired) TakeNext(*d);
  }
}

// A connection whose request ended cleanly asks, on the same connection, for what went back, else
// for the far half of the largest part still running.
bool CRangedDownload::TakeNext(TConnection& c) {
  c.first = false;
  if (!m_unclaimed.empty()) {
    const TByteRange next = m_unclaimed.front();
    m_unclaimed.erase(m_unclaimed.begin());
    return Request(c, next, false);
  }
  TConnection* largest = nullptr;
  for (auto& d : m_connections) {
    if (!d->busy || d->dropped || d->stopAt == kUnknownLength) continue;
    if (!largest || d->stopAt - d->at > largest->stopAt - largest->at) largest = d.get();
  }
  TByteRange half;
  if (!largest || Missing().size() >= split_policy::kMaxRanges || !largest->accepted ||
      !split_policy::WorthTakingOver(largest->stopAt - largest->at, largest->at - largest->firstAt,
                                     ::GetTickCount64() - largest->firstTick) ||
      !split_policy::FarHalf(largest->at, largest->stopAt, half))
    return false;
  largest->stopAt = half.begin;
  return Request(c, half, false);
}

CRangedDownload::TConnection* CRangedDownload::FreshSlot() {
  for (auto& c : m_connections)
    if (!c->opened) return c.get();
  if (static_cast<int>(m_connections.size()) >= split_policy::kMaxConnections) return nullptr;
  m_connections.push_back(std::make_unique<TConnection>(this));
  if (m_connections.back()->handle) return m_connections.back().get();
  m_connections.pop_back();
  return nullptr;
}

// Where the server has shown that it honours ranges, a round spreads once: the ranges that an earlier
// round or run left get connections of their own, or else a lone connection's part is split as the
// policy says. Later, the connections that are free take over what is left; none is added.
void CRangedDownload::OpenFurther() {
  if (m_spread || m_noMore || m_singleOnly || !m_rangesHonoured) return;
  // A part that a failed connection gave back waits for the next round, after the wait between
  // rounds, unless a connection of this one is free: reconnecting at once would defeat the back-off.
  if (m_carried) {
    m_spread = true;
    while (!m_unclaimed.empty()) {
      TConnection* slot = FreshSlot();
      if (!slot) return;
      const TByteRange next = m_unclaimed.front();
      m_unclaimed.erase(m_unclaimed.begin());
      if (!Request(*slot, next, false)) {
        m_unclaimed.insert(m_unclaimed.begin(), next);
        return;
      }
    }
    return;
  }
  if (Busy() != 1) return;
  for (auto& c : m_connections)
    if (c->busy && c->accepted && !c->dropped) return Split(*c);
}

void CRangedDownload::Split(TConnection& c) {
  if (m_state.total < 0 || c.stopAt == kUnknownLength) return;
  const int64_t left = c.stopAt - c.at;
  const uint64_t ms = ::GetTickCount64() - c.firstTick;
  const int fresh = split_policy::kMaxConnections - m_connectionsUsed;
  const size_t ranges = Missing().size();
  const int roomForRanges = static_cast<int>(split_policy::kMaxRanges - std::min(split_policy::kMaxRanges, ranges));
  const int parts = std::min({split_policy::PartsFor(m_state.total, left, c.at - c.firstAt, ms), 1 + fresh, 1 + roomForRanges});
  if (parts < 2) return;
  m_spread = true;
  const int64_t base = c.at, end = c.stopAt, share = left / parts;
  WRITE_LOG(L"download: %d connections for the %lld bytes left of %lld (%lld KB/s so far)", parts,
            static_cast<long long>(left), static_cast<long long>(m_state.total),
            static_cast<long long>((c.at - c.firstAt) * 1000 / static_cast<int64_t>(std::max<uint64_t>(ms, 1)) / 1024));
  c.stopAt = base + share;
  for (int part = 1; part < parts; ++part) {
    const TByteRange range{base + part * share, part == parts - 1 ? end : base + (part + 1) * share};
    TConnection* slot = FreshSlot();
    // What finds no connection waits for one that is free.
    if (!slot || !Request(*slot, range, false)) {
      m_unclaimed.push_back(range);
      m_unclaimed = NormalizeRanges(m_unclaimed);
    }
  }
}

void CRangedDownload::Finish(TConnection& c, int result) {
  c.busy = false;
  if (c.dropped) {
    c.buffer.clear();
    c.retired = true;
    return;
  }
  if (!Flush(c) && m_localError.empty()) m_localError = "the file cannot be written";
  long code = 0;
  curl_easy_getinfo(c.handle, CURLINFO_RESPONSE_CODE, &code);
  using EEnd = TConnection::EEnd;
  // Retired before its part goes back, so that it is not handed its own part again.
  auto retire = [this, &c] {
    c.retired = true;
    Release(c);
  };
  if (c.end == EEnd::kUntrusted || c.end == EEnd::kLocal || c.end == EEnd::kChanged || IsEndedByStop(result))
    return retire();
  if (c.accepted) {
    if (c.first) m_first.status = code;
    if (c.at == c.stopAt) {
      // Its part is done. A request that ended where it asked to leaves its connection for more; one
      // ended early (its part was shortened) took its connection with it.
      if (c.end != EEnd::kPartDone && result == CURLE_OK) TakeNext(c);
      else c.retired = true;
      return;
    }
    if (result == CURLE_OK && c.stopAt == kUnknownLength) {
      // A body of unknown length ends where its connection does.
      m_state.total = c.at;
      c.stopAt = c.askEnd = c.at;
      return;
    }
    const std::string why = result == CURLE_OK ? "the body ended at " + std::to_string(c.at) + " of " +
                                                     Describe(c.stopAt) + " bytes"
                                               : std::string(curl_easy_strerror(static_cast<CURLcode>(result)));
    if (IsLastingTransferFailure(result) && m_fatal.empty()) m_fatal = why;
    if (c.first || m_first.error.empty()) m_first.error = why;
    return retire();
  }
  retire();
  if (c.first) return FinishFirst(c, result, code);
  // A further connection that the server would not serve as asked: the others take its part.
  if (!m_noMore)
    WRITE_LOG(L"download: a further connection was refused (%s); no more are opened for this download",
              Utf8ToWide(c.error.empty() ? curl_easy_strerror(static_cast<CURLcode>(result)) : c.error).c_str());
  m_noMore = true;
}

// The round's first request took no body: its status decides the round, as for a download over one
// connection.
void CRangedDownload::FinishFirst(TConnection& c, int result, long code) {
  m_first.status = code;
  const std::string transport = curl_easy_strerror(static_cast<CURLcode>(result));
  if (c.end == TConnection::EEnd::kMismatch) {
    m_restart = true;
    m_first.error = c.error;
  } else if (IsLastingTransferFailure(result)) {
    m_fatal = transport;
  } else if (code == 200 && result == CURLE_OK) {
    // A whole file that is empty.
    if (!c.whole && !EmptyFile()) {
      m_localError = "the file cannot be emptied";
      return;
    }
    ResetDigest();
    m_state.total = 0;
    m_state.validator = c.head.Validator();
    m_unclaimed.clear();
  } else if (code == 206 && result == CURLE_OK) {
    m_restart = true;
    m_first.error = "a partial reply without a body";
  } else if (code == 416) {
    m_restart = true;
    m_first.error = "HTTP status 416";
  } else if (code == 408 || code == 429 || code >= 500) {
    m_first.error = "HTTP status " + std::to_string(code);
  } else if (code != 0) {
    m_fatal = "HTTP status " + std::to_string(code);
  } else {
    m_first.error = transport;
  }
}

void CRangedDownload::CatchUpDigest(int64_t budget) {
  const std::vector<TByteRange> missing = Missing();
  int64_t ready = m_state.total >= 0 ? m_state.total : m_hashed;
  for (const TByteRange& range : missing) {
    if (range.end > m_hashed) {
      ready = std::max(range.begin, m_hashed);
      break;
    }
  }
  if (ready <= m_hashed) return;
  if (!FlushAll()) {
    if (m_localError.empty()) m_localError = "the file cannot be written";
    return;
  }
  m_readBuffer.resize(kReadChunk);
  // Not m_hashed + budget: an unbounded budget would overflow.
  const int64_t until = ready - m_hashed <= budget ? ready : m_hashed + budget;
  while (m_hashed < until) {
    const size_t piece = static_cast<size_t>(std::min<int64_t>(kReadChunk, until - m_hashed));
    if (!ReadAt(m_hashed, m_readBuffer.data(), piece)) {
      if (m_localError.empty()) m_localError = "the file cannot be read back";
      return;
    }
    m_md5.Update(m_readBuffer.data(), piece);
    m_hashed += static_cast<int64_t>(piece);
  }
}

TAttemptResult CRangedDownload::Attempt(const std::string& url, IPackageWatcher* watcher) {
  TAttemptResult result;
  auto end = [&result](EAttemptEnd how, const std::string& error) {
    result.end = how;
    result.error = error;
    return result;
  };
  if (CStopSignal::IsRaised()) return end(EAttemptEnd::kStopped, CHttpClient::kStoppedError);
  if (url.empty()) return end(EAttemptEnd::kFatal, "no URL");
  if (!m_file) return end(EAttemptEnd::kDiscard, "the file cannot be opened for writing");
  if (m_state.missing.empty()) return end(EAttemptEnd::kComplete, std::string());
  if (!m_engine) m_engine = std::make_unique<CTransferEngine>();
  if (m_connections.empty()) m_connections.push_back(std::make_unique<TConnection>(this));
  if (!m_engine->IsReady() || !m_connections.front()->handle) return end(EAttemptEnd::kFatal, "no transfer handle");

  m_url = url;
  m_watcher = watcher;
  for (auto& c : m_connections) {
    c->busy = c->opened = c->retired = c->first = c->dropped = false;
    c->buffer.clear();
  }
  m_connectionsUsed = 0;
  m_added = 0;
  m_rangesHonoured = m_changed = m_restart = m_spread = m_ending = false;
  m_fatal.clear();
  m_localError.clear();
  m_first = TAttemptResult();
  m_first.end = EAttemptEnd::kResume;
  m_unclaimed = m_state.missing;
  m_carried = m_unclaimed.size() > 1;
  m_received = m_state.Received();
  // Written before the transfer, so that a run killed in it leaves a record of the file.
  Checkpoint();

  TConnection& first = *m_connections.front();
  const TByteRange range = m_unclaimed.front();
  m_unclaimed.erase(m_unclaimed.begin());
  const bool whole = range.begin == 0 && range.end == (m_state.total >= 0 ? m_state.total : kUnknownLength);
  first.first = true;
  bool stopped = false;
  if (Request(first, range, whole)) {
    uint64_t lastCheckpoint = ::GetTickCount64();
    CURLM* multi = m_engine->Multi();
    while (Busy() > 0) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        m_fatal = "the transfers could not be run";
        break;
      }
      // Read out before any handle is taken from the engine, which would void the messages.
      std::vector<std::pair<CURL*, int>> ended;
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        if (message->msg == CURLMSG_DONE) ended.emplace_back(message->easy_handle, message->data.result);
      for (const auto& done : ended) {
        TConnection* c = nullptr;
        curl_easy_getinfo(done.first, CURLINFO_PRIVATE, reinterpret_cast<char**>(&c));
        if (!c || !c->busy) continue;
        // A reply without a body never reached the check made at its first byte: it is checked here,
        // while its connection is still known to the engine (once removed, the connection, which the
        // next request may reuse, is nobody's). One that fails ends as kUntrusted in Finish.
        if (!c->verified && !c->dropped && done.second == CURLE_OK) Verify(*c);
        curl_multi_remove_handle(multi, c->handle);
        Finish(*c, done.second);
      }
      // A file begun again drops the others' requests at once.
      for (auto& c : m_connections) {
        if (!c->busy || !c->dropped) continue;
        curl_multi_remove_handle(multi, c->handle);
        c->busy = false;
        c->retired = true;
      }
      if (CStopSignal::IsRaised()) {
        stopped = true;
        break;
      }
      if (!m_fatal.empty() || !m_localError.empty() || m_changed || m_restart) break;
      OpenFurther();
      CatchUpDigest(kCatchUpPerTurn);
      const uint64_t now = ::GetTickCount64();
      if (now - lastCheckpoint >= kCheckpointMs) {
        Checkpoint();
        lastCheckpoint = now;
      }
      if (Busy() == 0) break;
      curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
  }
  // Whatever still runs ends with the round; what it wrote stays.
  m_ending = true;
  for (auto& c : m_connections) {
    if (!c->busy) continue;
    curl_multi_remove_handle(m_engine->Multi(), c->handle);
    c->busy = false;
    if (c->dropped) continue;
    if (!Flush(*c) && m_localError.empty()) m_localError = "the file cannot be written";
    Release(*c);
  }
  m_ending = false;
  m_unclaimed = Missing();
  result.added = m_added;
  result.status = m_first.status;
  if (m_localError.empty()) Checkpoint();
  if (!m_localError.empty()) {
    Discard();
    m_state = TPackageState();
    m_state.missing = {{0, kUnknownLength}};
    return end(EAttemptEnd::kDiscard, m_localError);
  }
  if (stopped) return end(EAttemptEnd::kStopped, CHttpClient::kStoppedError);
  if (!m_fatal.empty()) return end(EAttemptEnd::kFatal, m_fatal);
  if (m_changed || m_restart) {
    const bool changed = m_changed;
    if (changed && m_changes >= 1) return end(EAttemptEnd::kFatal, "the package changed on the server again while it was downloaded");
    if (!StartAfresh()) {
      Discard();
      return end(EAttemptEnd::kDiscard, "the file cannot be emptied");
    }
    if (changed) {
      ++m_changes;
      m_singleOnly = m_noMore = true;
    }
    Checkpoint();
    return changed ? end(EAttemptEnd::kChanged, "the package changed on the server") : end(EAttemptEnd::kRestart, m_first.error);
  }
  if (m_state.missing.empty()) return end(EAttemptEnd::kComplete, std::string());
  return end(EAttemptEnd::kResume, m_first.error.empty() ? "the transfer ended early" : m_first.error);
}

std::string CRangedDownload::FinishDigest() {
  LARGE_INTEGER size = {};
  if (!m_file || !FlushAll() || m_state.total < 0 || !m_state.missing.empty() || !::GetFileSizeEx(m_file.Get(), &size) ||
      size.QuadPart != m_state.total)
    return std::string();
  const std::string lostError = m_localError;
  CatchUpDigest(kUnknownLength);
  if (m_hashed != m_state.total || m_localError != lostError) return std::string();
  const std::string digest = m_md5.FinishHex();
  ResetDigest();
  return digest;
}

CScopedFile CRangedDownload::TakeFile() {
  FlushAll();
  // The same open (and so the same sharing), without the right to write.
  HANDLE reader = nullptr;
  if (m_file && ::DuplicateHandle(::GetCurrentProcess(), m_file.Get(), ::GetCurrentProcess(), &reader,
                                  FILE_GENERIC_READ, FALSE, 0)) {
    m_file.Reset();
    return CScopedFile(reader);
  }
  return std::move(m_file);
}

void CRangedDownload::Close() {
  FlushAll();
  m_file.Reset();
}

void CRangedDownload::Discard() {
  for (auto& c : m_connections) c->buffer.clear();
  m_file.Reset();
  ::DeleteFileW(m_path.c_str());
}
