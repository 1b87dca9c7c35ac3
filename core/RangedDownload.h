// The package download: one file filled over one or more rounds of transfers, each round by one
// connection or, where it pays, by up to split_policy::kMaxConnections at once over byte ranges of the
// same URL (libcurl's multi interface, all on the calling thread). Every connection takes the
// transport policy, limits and proxy of the CHttpClient given (HTTPS only, verified certificates,
// bounded redirects, the stall and connect limits, the process's stop). What the file lacks is known
// as a list of byte ranges, so that a later round, or a later run, continues each part. The file is
// held from Open until it is given up: others may read it, but nobody else may write, rename or
// delete it. Its MD5 grows over its contiguous start while the bytes arrive, so that the check at the
// end hashes only what is left.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/HttpClient.h"
#include "core/Md5.h"
#include "core/ScopedHandle.h"

// Bytes [begin, end) of a file.
struct TByteRange {
  int64_t begin = 0;
  int64_t end = 0;
};

// Where the one range a file lacks ends while its length is not known.
constexpr int64_t kUnknownLength = INT64_MAX;

// What is known of a package file that is being filled.
struct TPackageState {
  int64_t total = -1;     // the full length the server named, -1 while unknown
  std::string validator;  // the ETag, else the Last-Modified, of the reply that began the file
  // What the file lacks: ascending, disjoint, not empty ranges within [0, total); while the total is
  // unknown, exactly one range, which ends at kUnknownLength.
  std::vector<TByteRange> missing;
  // Bytes of the file in place (while the total is unknown: up to where the one range begins).
  int64_t Received() const;
};

// Merges overlapping or touching ranges and drops empty ones, in ascending order.
std::vector<TByteRange> NormalizeRanges(std::vector<TByteRange> ranges);

// When a download is spread over more connections, and how far.
namespace split_policy {
constexpr int kMaxConnections = 4;
constexpr int64_t kMinPackage = 4 * 1024 * 1024;  // smaller packages keep one connection
constexpr int64_t kMinPart = 1024 * 1024;         // no connection is given less
constexpr uint64_t kFirstLookMs = 500;            // the speed is judged from this long on
constexpr double kMinSecondsLeft = 3.0;           // at the speed so far, what is left must take longer
// A running part is halved only when it would still take longer than this at its own speed: what the
// server already sent past its new end is sent for nothing, which only a part that takes a while
// pays for.
constexpr double kMinSecondsToTakeOver = 1.0;
constexpr size_t kMaxRanges = 16;                 // what the file lacks stays this few ranges

// Into how many parts (the running connection's among them) the `left` bytes of a package of `total`
// are split now, `ms` after its connection's first body byte, having brought `gained` bytes since;
// 1: not now.
int PartsFor(int64_t total, int64_t left, int64_t gained, uint64_t ms);
// The far half of a running part [at, end), which a connection done with its own takes over so that
// both end together; false when either half would be below kMinPart.
bool FarHalf(int64_t at, int64_t end, TByteRange& half);
// Whether a running part with `left` bytes to go, whose connection brought `gained` bytes in the `ms`
// since its first body byte, is worth halving.
bool WorthTakingOver(int64_t left, int64_t gained, uint64_t ms);
}  // namespace split_policy

// Told about the download on the downloading thread, from inside libcurl's callbacks. Must not throw.
class IPackageWatcher {
 public:
  virtual ~IPackageWatcher() = default;
  // The file holds everything outside state.missing (already written): what a later run may continue.
  virtual void OnCheckpoint(const TPackageState& state) = 0;
  // Bytes in place in all; restarted when the count began again (a new round, a file started over).
  virtual void OnProgress(int64_t received, int64_t total, bool restarted) = 0;
};

class CRangedDownload {
 public:
  // client: whose transport policy, limits and proxy every connection takes; it outlives this.
  explicit CRangedDownload(CHttpClient& client);
  ~CRangedDownload();
  CRangedDownload(const CRangedDownload&) = delete;
  CRangedDownload& operator=(const CRangedDownload&) = delete;

  // Takes and holds the plain file at path (made when missing, never through a link), keeping what it
  // holds; the state is that of an empty file until Continue or StartAfresh. False when it cannot be
  // had.
  bool Open(const std::wstring& path);
  // The MD5 of the whole held file as it is (32 lowercase hexadecimal digits); empty when it cannot
  // be read.
  std::string DigestOfFile();
  // Continues what an earlier run recorded, as far as the file bears it out: whatever lies past the
  // file's end is missing, and bytes found past where the last range began (which is written from
  // its start onward) count as received. A file longer than the recorded total starts afresh. False
  // when the file had to be emptied and could not be.
  bool Continue(const TPackageState& earlier);
  // Empties the file and starts from nothing. False when it cannot be emptied.
  bool StartAfresh();

  // One round of transfers from url, on until every connection of it has ended. It starts with one
  // connection; once the server has shown that it honours ranges (a 206 with the expected
  // Content-Range, or Accept-Ranges with a strong validator), the ranges still lacking get
  // connections of their own, and a lone connection's part is split by split_policy. A connection
  // done with its part takes over what went back (a further connection's part, when it was refused,
  // answered 429, 503 or 200, or given a wrong Content-Range: no further connection is opened for this
  // download then) or the far half of the largest part still running, where that pays
  // (split_policy::WorthTakingOver). A reply whose validator differs
  // from the file's means the file changed: what was received is dropped and the download goes on
  // from the start over one connection (once; a second change ends it as kFatal). kComplete: nothing
  // is lacking. kDiscard: the file could not be written or emptied and is deleted. The file's state
  // goes to the watcher (may be null) at least four times a second while bytes come.
  TAttemptResult Attempt(const std::string& url, IPackageWatcher* watcher);

  const TPackageState& State() const { return m_state; }
  // Connections that took part in the last round.
  int ConnectionsUsed() const { return m_connectionsUsed; }
  // After kComplete: the MD5 of the file, reading back only what was not hashed as it came; empty
  // when the file cannot be read or is not as long as its total.
  std::string FinishDigest();
  // The held file, to read only (its sharing stays: still nobody else writes, renames or deletes it);
  // this download is done with it.
  CScopedFile TakeFile();
  // Lets the file go, keeping it.
  void Close();
  // Lets the file go and deletes it.
  void Discard();

 private:
  struct TConnection;
  class CTransferEngine;

  static size_t OnHeader(char* data, size_t size, size_t count, void* connection);
  static size_t OnBody(char* data, size_t size, size_t count, void* connection);
  bool Verify(TConnection& c);
  bool Decide(TConnection& c);
  bool AdoptWholeFile(TConnection& c, bool changed);
  bool Store(TConnection& c, const char* data, size_t size);
  bool Flush(TConnection& c);
  bool FlushAll();
  bool Request(TConnection& c, const TByteRange& range, bool whole);
  void Finish(TConnection& c, int result);
  void FinishFirst(TConnection& c, int result, long code);
  void Release(TConnection& c);
  bool TakeNext(TConnection& c);
  TConnection* FreshSlot();
  void OpenFurther();
  void Split(TConnection& c);
  void DropAllBut(const TConnection* keep);
  std::vector<TByteRange> Missing() const;
  void CatchUpDigest(int64_t budget);
  void Checkpoint();
  bool EmptyFile();
  bool WriteAt(int64_t offset, const char* data, size_t size);
  bool ReadAt(int64_t offset, char* data, size_t size);
  void ResetDigest();
  int Busy() const;

  CHttpClient& m_client;
  std::wstring m_path;
  CScopedFile m_file;
  TPackageState m_state;
  CMd5Context m_md5;
  int64_t m_hashed = 0;  // the file's first bytes that the digest holds
  int m_changes = 0;     // times the file changed on the server during this download
  bool m_noMore = false;       // no further connection for this download
  bool m_singleOnly = false;   // one connection from here on
  std::unique_ptr<CTransferEngine> m_engine;
  std::vector<std::unique_ptr<TConnection>> m_connections;
  std::vector<std::string> m_verifiedConnections;  // local addresses of connections that passed
  std::vector<char> m_readBuffer;

  // The round in progress.
  std::string m_url;
  IPackageWatcher* m_watcher = nullptr;
  std::vector<TByteRange> m_unclaimed;  // lacking, and no connection's part
  int64_t m_received = 0;
  int64_t m_added = 0;
  bool m_rangesHonoured = false;
  bool m_spread = false;        // the round has opened its further connections
  // The round began with parts an earlier round or run left open, beside the first connection's.
  bool m_carried = false;
  bool m_ending = false;        // the round is ending: nothing more is handed out
  bool m_changed = false;       // a partial reply showed another validator
  bool m_restart = false;       // the first reply cannot continue the file
  std::string m_fatal;          // ends the round as kFatal
  std::string m_localError;     // the file cannot be written or emptied
  TAttemptResult m_first;       // how the round's first request ended, when it decides the round
  int m_connectionsUsed = 0;
};
