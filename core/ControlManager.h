// Finds and fetches the current client package: chooses a reachable API host, asks the API for the
// package's URL, digest and version, and downloads the package into the cache folder, accepting it
// only when its MD5 digest matches. The install worker calls the three operations in this order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/RangedDownload.h"
#include "core/ScopedHandle.h"

// What the package download is doing, for the progress page.
struct TDownloadStatus {
  bool active = false;          // the download has begun and not yet ended
  int64_t received = 0;         // bytes of the package in the cache folder
  int64_t total = -1;           // the package's length, -1 while unknown
  double bytesPerSecond = 0;    // over the last three seconds
  int64_t secondsLeft = -1;     // -1 while unknown
  int reconnection = 0;         // while waiting to reconnect: which reconnection comes next (1, 2, ...)
};

// The waits between the transfers of a download: 1, 2, 4, 8, 16 and then 30 s for the wait with
// index 0, 1, ..., each moved by jitter (from -1 to 1) times 20 %.
unsigned RetryWaitMs(int waitIndex, double jitter);
// Transfers in a row that add less than kProgressBytes before a download gives up.
constexpr int kFruitlessTransfers = 8;
constexpr int64_t kProgressBytes = 64 * 1024;

// The record that lets a later run continue a partial package, whatever URL the package comes from
// then: its file name and digest say which package it is, the validator lets the server say whether
// the bytes can be continued, and every range the file still lacks is listed (at most
// split_policy::kMaxRanges; while the total is unknown, the one range from the file's end on). Read as
// hostile input: true when text is a well-formed record; the fields it names come back.
struct TPartialRecord {
  std::string name, md5, validator;
  int64_t total = -1;
  std::vector<TByteRange> missing;
};
std::string FormatPartialRecord(const TPartialRecord& record);
bool ParsePartialRecord(const std::string& text, TPartialRecord& record);
constexpr size_t kMaxPartialRecordBytes = 4096;

class CWindowMultiThreadManager {
 public:
  static CWindowMultiThreadManager* Instance();

  // Probes the primary and then the secondary API endpoint and stores the first that answers in
  // DataManager (the secondary is always the fallback). Always true; when neither answers nothing
  // is stored and a later request fails.
  bool SelectApiHost();
  // True when the API gave a non-empty HTTPS URL and a 32-digit hexadecimal digest (version may be
  // empty). A reply or payload that cannot be read fails the request; nothing is thrown.
  bool GetClientZipUrl(std::string& url, std::string& md5, std::string& version);
  // True when the regular file at path has the expected digest, downloading it unless the cached
  // copy already matches. The download runs in rounds of transfers (see CRangedDownload: over more
  // connections where that pays); a round that ends early is followed by another that continues
  // every part where it ended, after a wait that grows while rounds bring nothing; after
  // kFruitlessTransfers of those in a row it gives up. What was received stays in the cache folder
  // with a record of it (the partial-download record beside it), so that a later run asking for the
  // package of the same file name and digest continues it, from whatever URL; any other partial is
  // deleted, and so is one that could not be written or emptied, with its record (the next run starts
  // afresh). A finished file with the wrong digest is fetched once more from the start; a second one
  // stays and returns false. The process's stop (CStopSignal) ends it within about a second, keeping
  // the partial and record. The file is held from its first byte on (others may read it, nobody
  // else may change, rename or delete it); with held, the verified file comes back held so (read
  // only), for the unpacking; without it, it is let go.
  bool DownloadPackage(const std::wstring& path, const std::string& url, const std::string& md5,
                       CScopedFile* held = nullptr);
  TDownloadStatus DownloadStatus();

  // Seconds below 1 KB/s after which a transfer is ended and continued.
  void SetDownloadStallLimit(long seconds) { m_stallSeconds = seconds; }
  // How the waits between transfers are waited (tests shorten them); null restores Sleep.
  void SetRetryWait(void (*wait)(unsigned ms)) { m_wait = wait; }

 private:
  class CWatcher;
  CWindowMultiThreadManager() = default;
  bool RequestPackageInfo(std::string& url, std::string& md5, std::string& version);
  bool FetchPackage(const std::wstring& path, const std::string& url, const std::string& md5, CScopedFile* held);
  bool TransferWithRetries(CRangedDownload& download, CHttpClient& client, const std::wstring& path,
                           const std::string& url, const std::string& md5);
  // False when the process's stop came during the wait.
  bool Wait(unsigned ms);
  long m_stallSeconds = 15;
  void (*m_wait)(unsigned ms) = nullptr;
  CCriticalSection m_statusLock;
  TDownloadStatus m_status;
  // Received counts with their tick times, for the moving average.
  struct TSample {
    uint64_t tick;
    int64_t received;
  };
  TSample m_samples[64] = {};
  int m_sampleCount = 0;
  void AddSample(int64_t received, bool restart);
};

// The partial-download record of the cache folder (a file of its own beside the packages).
std::wstring GetPartialRecordPath(const std::wstring& cacheFolder);

// The package cache folder for a working folder (which ends with a backslash): "<work>cache".
std::wstring GetPackageCacheFolder(const std::wstring& workDir);

// Opens the package cache folder of the working folder as a private folder (see CPrivateFolder) and
// holds it until the program ends; a package is only ever verified and unpacked from there. On a
// volume that keeps no access rights, the packages an earlier run left in it are deleted: anybody may
// have changed them. True when the folder is held (at once when it already was); false, with one log
// line, when it cannot be had.
bool OpenPackageCacheFolder(const std::wstring& workDir);
// Where the package of a URL is kept: "<work>cache\<safe file name of the URL>".
std::wstring GetPackageCachePath(const std::wstring& workDir, const std::string& url);
// True for an existing regular file (a folder never counts as a cached package).
bool IsRegularFile(const std::wstring& path);
