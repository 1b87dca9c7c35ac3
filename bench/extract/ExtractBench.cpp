// usage: tovik_bench_extract <package.zip> <target folder>
// Extracts the package the way an install does: into a staging folder inside the target, which is
// then moved into place; then does it once more over the result, as an update does. Prints
// "ms=<ExtractAll time> peak_mb=<peak working set> staging_move_ms=<move into an empty folder>
// staging_update_ms=<move over the earlier copy, replaced files deleted>" and exits 0 when every step
// succeeded, leaving the package's tree in the target folder.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "archive/ZipExtractor.h"
#include "core/SystemHelpers.h"
#include "setup/PackageUnpack.h"
#include "setup/StagedTreeMove.h"

namespace {

double NowMs() {
  LARGE_INTEGER frequency, now;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The move and the clean-up after it, timed; what an install adds to the plain extraction.
bool TimedMove(const std::wstring& staging, const std::wstring& target, double& ms) {
  double start = NowMs();
  bool moved = MoveStagedTree(staging + L"\\new", target, staging + L"\\old") == TStagedMove::Moved &&
               RemoveDirectoryTree(staging);
  ms = NowMs() - start;
  return moved;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tovik_bench_extract <package.zip> <target folder>\n");
    return 2;
  }
  const std::wstring package = argv[1], target = argv[2];
  const std::wstring staging = target + L"\\" + kStagingFolderName;
  double start = NowMs();
  bool ok = ZipExtractor::ExtractAll(package, staging + L"\\new", nullptr);
  double extractMs = NowMs() - start;
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof(memory);
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof(memory));

  double freshMs = 0, updateMs = 0;
  ok = ok && TimedMove(staging, target, freshMs);
  ok = ok && ZipExtractor::ExtractAll(package, staging + L"\\new", nullptr) && TimedMove(staging, target, updateMs);
  std::printf("ms=%.1f peak_mb=%.1f staging_move_ms=%.1f staging_update_ms=%.1f\n", extractMs,
              memory.PeakWorkingSetSize / (1024.0 * 1024.0), freshMs, updateMs);
  return ok ? 0 : 1;
}
