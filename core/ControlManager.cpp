#include "core/ControlManager.h"

#include <windows.h>

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>

#include "core/DataManager.h"
#include "core/HttpClient.h"
#include "core/JsonReply.h"
#include "core/Md5.h"
#include "core/PrivateFolder.h"
#include "core/ScopedHandle.h"
#include "core/SystemHelpers.h"
#include "core/NetManager.h"
#include "core/ServerCertificate.h"
#include "core/TextUtils.h"
#include "core/ServiceLock.h"
#include "core/StopSignal.h"
#include "core/WriteLogFile.h"
#include "core/PlainPaths.h"

#define LOG_SOURCE L"..\\core\\ControlManager.cpp"

namespace {

constexpr char kClientZipPath[] = "/wpapi/version/getClientZipUrl";
constexpr int kClientZipRequestTag = 100;

std::atomic<CWindowMultiThreadManager*> g_controlManager{nullptr};

// A field as text: numbers and booleans in their JSON spelling, anything else (missing, object,
// array) as nothing.
std::string FieldText(const Json::Value& payload, const char* name) {
  const Json::Value& value = payload[name];
  if (value.isNull() || value.isArray() || value.isObject()) return std::string();
  return value.asString();
}

// No exception leaves an operation for the install worker, which has nothing to catch it with:
// running out of memory inside one ends as that operation's failure, with its log line.
template <class Operation>
bool Guarded(const wchar_t* failureLine, Operation&& operation) {
  try {
    return operation();
  } catch (const std::exception&) {
    WRITE_LOG(L"%s", failureLine);
    return false;
  }
}

bool SameDigest(const std::string& a, const std::string& b) {
  return !a.empty() && ChangeCase(false, a) == ChangeCase(false, b);
}

}  // namespace

CWindowMultiThreadManager* CWindowMultiThreadManager::Instance() {
  return GetOrCreateService(g_controlManager, [] { return new CWindowMultiThreadManager(); });
}

bool CWindowMultiThreadManager::SelectApiHost() {
  Guarded(L"无可访问的服务器", [] {
    DataManager* data = DataManager::Instance();
    std::string candidates[] = {data->GetPrimaryApiUrl(), data->GetSecondaryApiUrl()};
    for (int index = 1; index <= 2; ++index) {
      if (NetManager::Instance()->CheckHost(candidates[index - 1])) {
        data->SetApiHosts(candidates[index - 1], candidates[1], index);
        return true;
      }
    }
    WRITE_LOG(L"无可访问的服务器");
    return false;
  });
  return true;
}

bool CWindowMultiThreadManager::GetClientZipUrl(std::string& url, std::string& md5, std::string& version) {
  return Guarded(L"信息请求失败", [&] { return RequestPackageInfo(url, md5, version); });
}

bool CWindowMultiThreadManager::RequestPackageInfo(std::string& url, std::string& md5, std::string& version) {
  ApiParams params{{"ts", NetManager::GetTimestamp()}};
  std::string payload;
  std::wstring message;
  int code = -1;
  if (!NetManager::Instance()->SignedRequest(kClientZipPath, params, payload, message, code,
                                             kClientZipRequestTag)) {
    WRITE_LOG_TEXT(L"信息请求失败");
    return false;
  }
  Json::Value root;
  if (!ParseJsonReply(payload, root) || !root.isObject()) {
    WRITE_LOG_TEXT(L"数据信息解析错误");
    return false;
  }
  std::string fileUrl = FieldText(root, "file_url");
  std::string fileMd5 = FieldText(root, "file_md5");
  // Without a URL and a well-formed digest there is nothing that could be verified: an empty
  // digest would even "match" whatever the cache check compares it with.
  if (fileUrl.empty() || !IsMd5Text(fileMd5)) {
    WRITE_LOG_TEXT(L"数据信息不完整: " + ReplyExcerpt(payload));
    return false;
  }
  // What is fetched runs as administrator: over HTTPS or not at all.
  if (!IsHttpsUrl(fileUrl)) {
    WRITE_LOG_TEXT(L"下载地址不是HTTPS: " + ReplyExcerpt(fileUrl));
    return false;
  }
  url = fileUrl;
  md5 = fileMd5;
  version = FieldText(root, "version_code");
  return true;
}

bool CWindowMultiThreadManager::DownloadPackage(const std::wstring& path, const std::string& url,
                                                const std::string& md5, CScopedFile* held) {
  return Guarded(L"文件下载失败", [&] { return FetchPackage(path, url, md5, held); });
}

namespace {

constexpr char kRecordHeader[] = "tovik-partial-download 2";
constexpr wchar_t kRecordName[] = L"partial-download.txt";
constexpr size_t kMaxRecordField = 2048;
constexpr uint64_t kSpeedWindowMs = 3000;

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

// A field that goes into a header line or names a file in the cache: printable ASCII only, so that
// a record written by someone else can neither add header lines nor point outside the folder.
bool IsPrintable(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

std::string FileNameOf(const std::wstring& path) { return WideToUtf8(GetFileNameFromPath(path)); }

std::wstring FolderOf(const std::wstring& path) {
  size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

const wchar_t* EndName(EAttemptEnd end) {
  switch (end) {
    case EAttemptEnd::kComplete: return L"complete";
    case EAttemptEnd::kResume: return L"ended early, continued";
    case EAttemptEnd::kRestart: return L"cannot be continued, started again";
    case EAttemptEnd::kChanged: return L"the package changed on the server, started again";
    case EAttemptEnd::kDiscard: return L"the file was given up";
    case EAttemptEnd::kStopped: return L"stopped";
    default: return L"failed";
  }
}

}  // namespace

unsigned RetryWaitMs(int waitIndex, double jitter) {
  static const unsigned kSteps[] = {1000, 2000, 4000, 8000, 16000, 30000};
  const int last = static_cast<int>(sizeof kSteps / sizeof kSteps[0]) - 1;
  const unsigned base = kSteps[std::min(std::max(waitIndex, 0), last)];
  jitter = std::min(1.0, std::max(-1.0, jitter));
  return static_cast<unsigned>(base * (1.0 + 0.2 * jitter) + 0.5);
}

std::string FormatPartialRecord(const TPartialRecord& record) {
  std::string text = std::string(kRecordHeader) + "\nname=" + record.name + "\nmd5=" + record.md5 +
                     "\nvalidator=" + record.validator + "\ntotal=" + std::to_string(record.total) + "\n";
  for (const TByteRange& range : record.missing)
    text += "missing=" + std::to_string(range.begin) + "-" +
            (range.end == kUnknownLength ? std::string() : std::to_string(range.end)) + "\n";
  return text;
}

namespace {

// "<begin>-<end>", or "<begin>-" for the one range of a file of unknown length.
bool ParseRecordRange(const std::string& text, bool openEnd, TByteRange& range) {
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return false;
  range.begin = ParseDecimal(text.substr(0, dash));
  const std::string end = text.substr(dash + 1);
  range.end = openEnd ? (end.empty() ? kUnknownLength : -1) : ParseDecimal(end);
  return range.begin >= 0 && range.end > range.begin;
}

}  // namespace

bool ParsePartialRecord(const std::string& text, TPartialRecord& record) {
  if (text.size() > kMaxPartialRecordBytes) return false;
  const char* names[] = {"name=", "md5=", "validator=", "total="};
  std::string values[4];
  std::vector<std::string> ranges;
  size_t start = 0;
  for (int index = -1; start < text.size(); ++index) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (index < 0) {
      if (line != kRecordHeader) return false;
      continue;
    }
    const char* name = index < 4 ? names[index] : "missing=";
    size_t length = strlen(name);
    if (line.compare(0, length, name) != 0) return false;
    std::string value = line.substr(length);
    if (value.size() > kMaxRecordField || !IsPrintable(value)) return false;
    if (index < 4) values[index] = value;
    else ranges.push_back(value);
    if (ranges.size() > split_policy::kMaxRanges) return false;
  }
  if (values[0].empty() && values[1].empty()) return false;  // no more than the header
  const std::string& total = values[3];
  const int64_t number = total == "-1" ? -1 : ParseDecimal(total);
  if (total.empty() || (number < 0 && total != "-1")) return false;
  // While the length is not known, the file is its start: one range from its end on.
  if (number < 0 && ranges.size() != 1) return false;
  std::vector<TByteRange> missing;
  for (const std::string& value : ranges) {
    TByteRange range;
    if (!ParseRecordRange(value, number < 0, range)) return false;
    if (number >= 0 && range.end > number) return false;
    if (!missing.empty() && range.begin <= missing.back().end) return false;
    missing.push_back(range);
  }
  if (!IsPlainFileName(values[0]) || !IsMd5Text(values[1])) return false;
  record.name = values[0];
  record.md5 = values[1];
  record.validator = values[2];
  record.total = number;
  record.missing = missing;
  return true;
}

std::wstring GetPartialRecordPath(const std::wstring& cacheFolder) { return cacheFolder + L"\\" + kRecordName; }

// Keeps the record of the file in step with what the transfers have written, and the status the
// progress page reads. Runs inside libcurl's callbacks: nothing may throw out of it.
class CWindowMultiThreadManager::CWatcher : public IPackageWatcher {
 public:
  CWatcher(CWindowMultiThreadManager& owner, const std::wstring& recordPath, TPartialRecord record)
      : m_owner(owner), m_recordPath(recordPath), m_record(std::move(record)) {}

  void OnCheckpoint(const TPackageState& state) override {
    try {
      const std::string validator = IsPrintable(state.validator) && state.validator.size() <= kMaxRecordField
                                        ? state.validator
                                        : std::string();
      if (m_written && validator == m_record.validator && state.total == m_record.total &&
          SameRanges(state.missing, m_record.missing))
        return;
      m_record.validator = validator;
      m_record.total = state.total;
      m_record.missing = state.missing;
      // Written beside it and renamed over it: a run ended in the middle of writing it (it is
      // rewritten a few times a second) would otherwise leave half a record, and with it the whole
      // partial would be fetched again.
      const std::string text = FormatPartialRecord(m_record);
      const std::wstring fresh = m_recordPath + L".new";
      bool written = false;
      {
        std::unique_ptr<FILE, FileCloser> file(CreatePlainFileForWriting(fresh));
        written = file && fwrite(text.data(), 1, text.size(), file.get()) == text.size() && fflush(file.get()) == 0;
      }
      m_written = written && ::MoveFileExW(fresh.c_str(), m_recordPath.c_str(), MOVEFILE_REPLACE_EXISTING);
    } catch (const std::exception&) {
    }
  }

  void OnProgress(int64_t received, int64_t total, bool restarted) override {
    m_owner.AddSample(received, restarted);
    Publish(received, total);
  }

  void Publish(int64_t received, int64_t total) {
    CAutoLock hold(m_owner.m_statusLock);
    m_owner.m_status.received = received;
    m_owner.m_status.total = total;
  }

 private:
  static bool SameRanges(const std::vector<TByteRange>& a, const std::vector<TByteRange>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const TByteRange& x, const TByteRange& y) {
             return x.begin == y.begin && x.end == y.end;
           });
  }

  CWindowMultiThreadManager& m_owner;
  std::wstring m_recordPath;
  TPartialRecord m_record;
  bool m_written = false;
};

void CWindowMultiThreadManager::AddSample(int64_t received, bool restart) {
  CAutoLock hold(m_statusLock);
  const uint64_t now = ::GetTickCount64();
  if (restart) m_sampleCount = 0;
  // Samples at least 100 ms apart: 64 of them reach back further than the average looks.
  if (m_sampleCount > 0 && now - m_samples[m_sampleCount - 1].tick < 100) {
    m_samples[m_sampleCount - 1].received = received;
    return;
  }
  if (m_sampleCount == 64) {
    std::move(m_samples + 1, m_samples + 64, m_samples);
    --m_sampleCount;
  }
  m_samples[m_sampleCount++] = {now, received};
}

TDownloadStatus CWindowMultiThreadManager::DownloadStatus() {
  CAutoLock hold(m_statusLock);
  TDownloadStatus status = m_status;
  if (!status.active || m_sampleCount == 0) return status;
  const uint64_t now = ::GetTickCount64();
  const uint64_t from = now > kSpeedWindowMs ? now - kSpeedWindowMs : 0;
  // The count at the start of the window: the last sample taken at or before it, else the first.
  int base = 0;
  for (int index = 0; index < m_sampleCount; ++index)
    if (m_samples[index].tick <= from) base = index;
  const uint64_t since = std::max(from, m_samples[base].tick);
  const uint64_t span = now - since;
  const int64_t gained = m_samples[m_sampleCount - 1].received - m_samples[base].received;
  // Less than half a second of samples says nothing yet about the speed.
  if (span >= 500 && gained >= 0) status.bytesPerSecond = gained * 1000.0 / span;
  if (status.bytesPerSecond >= 1 && status.total >= status.received && status.total > 0)
    status.secondsLeft = static_cast<int64_t>((status.total - status.received) / status.bytesPerSecond + 0.999);
  return status;
}

bool CWindowMultiThreadManager::Wait(unsigned ms) {
  if (!m_wait) return CStopSignal::Wait(ms);
  m_wait(ms);
  return !CStopSignal::IsRaised();
}

bool CWindowMultiThreadManager::FetchPackage(const std::wstring& path, const std::string& url,
                                             const std::string& md5, CScopedFile* held) {
  struct StatusEnd {
    CWindowMultiThreadManager& owner;
    ~StatusEnd() {
      CAutoLock hold(owner.m_statusLock);
      owner.m_status = TDownloadStatus();
    }
  } statusEnd{*this};
  const std::wstring recordPath = GetPartialRecordPath(FolderOf(path));
  // What an earlier run left: continued only for the same package (file name and digest, whatever
  // URL it came from), deleted otherwise.
  bool tooLarge = false;
  TPartialRecord record;
  std::string recordText;
  ReadBoundedFile(recordPath, kMaxPartialRecordBytes, recordText, &tooLarge);
  bool continued = false;
  if (!recordText.empty() || tooLarge) {
    const bool readable = !tooLarge && ParsePartialRecord(recordText, record);
    continued = readable && record.name == FileNameOf(path) && SameDigest(record.md5, md5) && IsRegularFile(path);
    if (!continued) {
      if (!readable) WRITE_LOG(L"partial download record unreadable; ignored");
      else if (record.name != FileNameOf(path)) ::DeleteFileW((FolderOf(path) + L"\\" + Utf8ToWide(record.name)).c_str());
      ::DeleteFileW(recordPath.c_str());
    }
  }
  // A record that lists what the file lacks says that it is no whole package; otherwise the file may
  // be the package, from the cache.
  const bool mayBeWhole = IsRegularFile(path) && !(continued && !record.missing.empty());
  CHttpClient client;
  client.SetDownloadStallLimit(m_stallSeconds);
  CRangedDownload download(client);
  if (!download.Open(path)) {
    WRITE_LOG(L"文件下载失败: the package file cannot be opened for writing");
    ::DeleteFileW(recordPath.c_str());
    return false;
  }
  auto deliver = [&] {
    ::DeleteFileW(recordPath.c_str());
    if (held) *held = download.TakeFile();
    else download.Close();
    return true;
  };
  if (mayBeWhole && SameDigest(download.DigestOfFile(), md5)) return deliver();
  TPackageState earlier;
  earlier.total = record.total;
  earlier.validator = record.validator;
  earlier.missing = record.missing;
  // A file that cannot be emptied would fail every later run the same way: it goes, with its record.
  if (continued ? !download.Continue(earlier) : !download.StartAfresh()) {
    WRITE_LOG(L"文件下载失败: the partial package cannot be emptied");
    download.Discard();
    ::DeleteFileW(recordPath.c_str());
    return false;
  }
  if (continued)
    WRITE_LOG(L"继续上次未完成的下载 (%s): %lld / %lld 字节", Utf8ToWide(record.name).c_str(),
              static_cast<long long>(download.State().Received()), static_cast<long long>(download.State().total));
  {
    CAutoLock hold(m_statusLock);
    m_status = TDownloadStatus();
    m_status.active = true;
    m_sampleCount = 0;
  }
  for (int round = 1; round <= 2; ++round) {
    if (!TransferWithRetries(download, client, path, url, md5)) {
      // Nothing received is nothing worth keeping, and a file that could not be written is already
      // gone: its record goes too, so that the next run starts afresh instead of failing on it again.
      if (download.State().Received() <= 0) {
        download.Discard();
        ::DeleteFileW(recordPath.c_str());
      } else {
        download.Close();
      }
      // Stopped, what was received stays with its record for the next run to continue.
      if (CStopSignal::IsRaised())
        WRITE_LOG(L"download stopped: the setup is ending; %lld bytes kept",
                  static_cast<long long>(download.State().Received()));
      else
        WRITE_LOG(L"文件下载失败%s", Utf8ToWide(client.ProxyNote()).c_str());
      return false;
    }
    if (SameDigest(download.FinishDigest(), md5)) return deliver();
    WRITE_LOG(L"文件下载错误，md5不一致");
    if (round == 2) break;
    if (!download.StartAfresh()) break;
  }
  ::DeleteFileW(recordPath.c_str());
  download.Close();
  return false;
}

bool CWindowMultiThreadManager::TransferWithRetries(CRangedDownload& download, CHttpClient& client,
                                                    const std::wstring& path, const std::string& url,
                                                    const std::string& md5) {
  TPartialRecord record;
  record.name = FileNameOf(path);
  record.md5 = ChangeCase(false, md5);
  CWatcher watcher(*this, GetPartialRecordPath(FolderOf(path)), record);
  std::minstd_rand random(static_cast<unsigned>(::GetTickCount64() ^ ::GetCurrentThreadId()));
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  int fruitless = 0, waitIndex = 0;
  for (int attempt = 1;; ++attempt) {
    TAttemptResult result = download.Attempt(url, &watcher);
    const TPackageState& state = download.State();
    const std::wstring connections =
        download.ConnectionsUsed() > 1 ? L", " + std::to_wstring(download.ConnectionsUsed()) + L" connections" : L"";
    WRITE_LOG(L"下载第%d次: HTTP %ld, %s, 本次 %lld 字节, 已有 %lld / %lld 字节%s%s%s", attempt, result.status,
              EndName(result.end), static_cast<long long>(result.added), static_cast<long long>(state.Received()),
              static_cast<long long>(state.total), connections.c_str(), result.error.empty() ? L"" : L": ",
              Utf8ToWide(result.error).c_str());
    watcher.Publish(state.Received(), state.total);
    if (result.end == EAttemptEnd::kComplete) return true;
    if (result.end == EAttemptEnd::kFatal || result.end == EAttemptEnd::kDiscard || result.end == EAttemptEnd::kStopped)
      return false;
    // The file changed on the server: started over at once, as a new download.
    if (result.end == EAttemptEnd::kChanged) continue;
    if (result.added >= kProgressBytes) {
      fruitless = 0;
      waitIndex = 0;
    } else if (++fruitless >= kFruitlessTransfers) {
      return false;
    }
    {
      CAutoLock hold(m_statusLock);
      m_status.reconnection = attempt;
    }
    const bool waited = Wait(RetryWaitMs(waitIndex++, jitter(random)));
    {
      CAutoLock hold(m_statusLock);
      m_status.reconnection = 0;
    }
    if (!waited) return false;
  }
}

std::wstring GetPackageCacheFolder(const std::wstring& workDir) { return workDir + L"cache"; }

bool OpenPackageCacheFolder(const std::wstring& workDir) {
  static CPrivateFolder cache;
  static CCriticalSection lock;
  CAutoLock hold(lock);
  const std::wstring folder = GetPackageCacheFolder(workDir);
  if (cache.IsOpen() && _wcsicmp(cache.Path().c_str(), folder.c_str()) == 0) return true;
  const bool opened = cache.Open(folder);
  if (!cache.Note().empty()) WRITE_LOG(L"cache folder: %s", cache.Note().c_str());
  if (!opened) return false;
  if (!cache.MadeNew() && !cache.RightsHold()) {
    WRITE_LOG(L"cache folder: the volume of %s keeps no access rights; earlier packages are not used", folder.c_str());
    RemoveFolderContents(folder);
  }
  return true;
}

std::wstring GetPackageCachePath(const std::wstring& workDir, const std::string& url) {
  return GetPackageCacheFolder(workDir) + L"\\" + MakePackageFileName(url);
}

bool IsRegularFile(const std::wstring& path) {
  if (path.empty()) return false;
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
