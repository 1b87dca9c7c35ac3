// Runs the setup's own update steps in a process of its own, so that a test can end that process at
// a chosen point as the task manager would, and then run the next start's recovery.
// usage: tovik_update_runner update <package.zip> <install folder> [end after n renames [end after n undos
//        [end after n steps of the clean-up]]]
//        tovik_update_runner recover <install folder>
// Exit codes: update 0 in place, 1 failed (undone); recover the ERecovery value; 9 ended on purpose.
#include <windows.h>

#include <cwchar>
#include <string>

#include "core/WriteLogFile.h"
#include "setup/PackageUnpack.h"
#include "setup/StagedTreeMove.h"
#include "setup/UpdateRecovery.h"

namespace {

size_t g_endAfter[3] = {0, 0, 0};

void EndAtChosenRename(EStagedMoveStep step, size_t count) {
  const size_t endAt = g_endAfter[static_cast<int>(step)];
  if (endAt != 0 && count == endAt) ::TerminateProcess(::GetCurrentProcess(), 9);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"recover") return static_cast<int>(RecoverInterruptedUpdate(argv[2], 2000));
  if (mode != L"update" || argc < 4) return 2;
  if (argc > 4) g_endAfter[0] = static_cast<size_t>(_wtoi(argv[4]));
  if (argc > 5) g_endAfter[1] = static_cast<size_t>(_wtoi(argv[5]));
  if (argc > 6) g_endAfter[2] = static_cast<size_t>(_wtoi(argv[6]));
  SetStagedMoveObserver(&EndAtChosenRename);
  return UnpackPackage(argv[2], argv[3]) ? 0 : 1;
}
