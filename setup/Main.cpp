#include <windows.h>

#include <string>

#include "core/DataManager.h"
#include "core/SystemLibraries.h"
#include "core/TextUtils.h"
#include "core/WriteLogFile.h"
#include "setup/CommandLine.h"
#include "setup/MainWnd.h"
#include "setup/Startup.h"
#include "setup/StagedTreeMove.h"
#include "setup/StartupTiming.h"

#define LOG_SOURCE L".\\Main.cpp"

namespace {

#ifdef TOVIK_DEV_ENDPOINTS
// The development program only (TovikSetupDev.exe of the test builds): TOVIK_DEV_API_URL points
// both API endpoints at a local stand-in, so that tests install without the product's servers.
// TovikSetup.exe is compiled without this and always talks to the product API.
void UseDevelopmentEndpoints() {
  wchar_t url[512] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"TOVIK_DEV_API_URL", url, 512);
  if (length == 0 || length >= 512) return;
  const std::string endpoint = WideToUtf8(url);
  DataManager::Instance()->SetApiEndpoints(endpoint, endpoint);
}

// TOVIK_DEV_END_AFTER_RENAMES=<n> (or TOVIK_DEV_END_AFTER_UNDOS=<n>, TOVIK_DEV_END_AFTER_CLEANUPS=<n>):
// the development program ends itself, as the task manager would end it, right after the n-th rename
// of an update (of its undo, of the removal of its staging folder), so that the tests can show what
// the next start makes of an update ended there.
size_t g_endAfterRenames = 0, g_endAfterUndos = 0, g_endAfterCleanups = 0;

size_t EnvironmentCount(const wchar_t* name) {
  wchar_t text[32] = {};
  const DWORD length = ::GetEnvironmentVariableW(name, text, 32);
  return length == 0 || length >= 32 ? 0 : static_cast<size_t>(_wtoi(text));
}

void EndAtChosenRename(EStagedMoveStep step, size_t count) {
  const size_t endAt = step == EStagedMoveStep::kMoved     ? g_endAfterRenames
                       : step == EStagedMoveStep::kTakenBack ? g_endAfterUndos
                                                             : g_endAfterCleanups;
  if (endAt != 0 && count == endAt) ::TerminateProcess(::GetCurrentProcess(), 9);
}

void UseDevelopmentSwitches() {
  UseDevelopmentEndpoints();
  g_endAfterRenames = EnvironmentCount(L"TOVIK_DEV_END_AFTER_RENAMES");
  g_endAfterUndos = EnvironmentCount(L"TOVIK_DEV_END_AFTER_UNDOS");
  g_endAfterCleanups = EnvironmentCount(L"TOVIK_DEV_END_AFTER_CLEANUPS");
  if (g_endAfterRenames || g_endAfterUndos || g_endAfterCleanups) SetStagedMoveObserver(&EndAtChosenRename);
}
#else
void UseDevelopmentSwitches() {}
#endif

int RunInstaller(HINSTANCE instance, const TSetupOptions& options) {
  if (!IsLibrarySearchRestricted())
    WRITE_LOG(L"library search: this Windows cannot restrict it to the system folder; loading by full path only");
  UseDevelopmentSwitches();
  CMainWnd wizard(instance);
  wizard.SetCommandLine(options);
  if (options.mode == ESetupMode::Silent) return wizard.RunWithoutWindow();
  if (!wizard.Create(nullptr, kWizardWindowTitle, 0x16000000, 0, 0, 0, 0, 0))
    return static_cast<int>(wizard.ExitCode(kExitSetupBroken));
  wizard.CenterOnOwner();
  MarkStartup(EStartupPoint::kWindowCreated);
  wizard.RunModal();
  // A passive install ends the process itself once it is done; a wizard closed before that
  // cancelled it.
  return static_cast<int>(wizard.ExitCode(kExitCancelled));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int) {
  // Before anything can load a library by name: the setup runs elevated from a folder anyone can
  // write to, and a library found there instead of in the system folder would run as administrator.
  RestrictLibrarySearch();
  MarkStartup(EStartupPoint::kEntered);
  PreloadSystemLibraries();
  MarkStartup(EStartupPoint::kLibrariesLoaded);
  return RunSetup(instance, ParseCommandLine(arguments), &RunInstaller);
}
