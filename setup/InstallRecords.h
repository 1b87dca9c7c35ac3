// The records an install leaves for the client and for Windows: the setup record and the client
// configuration in the install folder, the uninstall entry, and the start-at-logon task. Each step
// reports whether it was done; only the autostart step's outcome decides what it writes.
#pragma once

#include <windows.h>

#include <string>

#include "core/SystemHelpers.h"

constexpr wchar_t kProductDisplayName[] = L"岚鹊加速器";
constexpr wchar_t kUninstallDisplayName[] = L"DisplayName";
constexpr wchar_t kUninstallDisplayShortcut[] = L"DisplayShortcut";
constexpr wchar_t kUninstallDisplayVersion[] = L"DisplayVersion";

// installFolder\setup.ini: [tovik] packpath = setupPath.
bool WriteSetupRecord(const std::wstring& installFolder, const std::wstring& setupPath);

// The full path of the running program; empty when it does not fit in 511 code units.
std::wstring GetRunningProgramPath();

// One value of section [config] of a client configuration file (folder\local.cfg).
bool WriteClientConfigValue(const std::wstring& configPath, const wchar_t* key, const wchar_t* value);

// HKEY_LOCAL_MACHINE uninstall entry, in the running program's registry view (a 32-bit setup's is the
// 32-bit one on 64-bit Windows): display name, uninstaller (quoted, as a command line) and icon in
// folder, the desktop link ("" when none was made in this run), and what Apps & Features and
// deployment tools show and compare: "DisplayVersion" = version (the package's, as the product API
// announced it), "Publisher", "InstallLocation" = folder, "EstimatedSize" (REG_DWORD) = the size of
// the files in folder now (InstalledSizeKb), "InstallDate" = today's local date (yyyymmdd),
// "URLInfoAbout" = the product's web site, and "NoModify" = "NoRepair" = 1 (REG_DWORD: the uninstaller
// is the only action). Values already there are overwritten. True when the key was opened and every
// value written.
bool WriteUninstallEntry(const std::wstring& folder, const std::wstring& desktopLinkPath, const std::wstring& version);

// The size of the files in folder and every folder below it, in KB rounded up; junctions and symbolic
// links are neither followed nor counted. What cannot be listed counts as nothing.
DWORD InstalledSizeKb(const std::wstring& folder);
// A date as the uninstall entry's "InstallDate" takes it: yyyymmdd.
std::wstring InstallDateText(const SYSTEMTIME& date);

// The folder of the uninstaller that an "UninstallString" value names, whether quoted (as written
// now) or bare (as earlier setups wrote it); at most 1023 code units. Empty when it names none.
std::wstring UninstallerFolder(const std::wstring& uninstallString);
// The folder an earlier install registered (through its uninstall entry's "UninstallString"), for
// the wizard to offer again; empty when there is no entry or it names no folder.
std::wstring ReadEarlierInstallFolder();

// The folder an install goes to unless the user or an earlier install says otherwise: "tovik" in the
// system's folder for 32-bit programs ("C:\Program Files (x86)", or "C:\Program Files" on a 32-bit
// Windows). Empty when the system cannot name that folder.
std::wstring DefaultInstallFolder();

// enabled: (re)creates the logon task for clientPath, at the highest run level or the user's limited
// one, and writes powerup = "1" once the scheduler made it; otherwise deletes the task and writes
// powerup = "0" once the scheduler ran (a task that was not there counts as deleted). True when that
// was done and the value written; schedulerRun (may be null) tells how the scheduler's run ended.
bool ApplyAutostart(bool enabled, const std::wstring& clientPath, const std::wstring& configPath,
                    bool highestRights = true, TProgramRun* schedulerRun = nullptr);
