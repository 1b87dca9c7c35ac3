// Small stateless helpers that act on the operating system. None of them shows a window or writes to
// the log, and only the scheduler's helpers wait for the child process they start (bounded); each
// reports success through its result.
#pragma once

#include <windows.h>

#include <string>

// The folder Windows keeps its own programs in, with no trailing backslash ("C:\windows\system32").
std::wstring GetSystemFolder();

// Ends every process with the given image name and its children through a hidden "taskkill".
// Returns ShellExecuteW's instance code (greater than 32 when the interpreter was started).
INT_PTR KillProcessTree(const std::wstring& imageName);
// The "/c ..." parameter text handed to the command interpreter.
std::wstring BuildKillProcessParams(const std::wstring& imageName);

// Runs a command (system code page) through a hidden command interpreter without waiting.
// Returns whether the interpreter was started.
bool RunHiddenCommand(const std::string& command);

// Creates a folder and any missing parents; true when the folder exists afterwards.
bool CreateDirectoryTree(const std::wstring& path);

// True for an existing file or folder; false for an empty path.
bool PathExists(const std::wstring& path);

// Deletes a folder with everything in it, read-only files included. Every entry is judged by what was
// opened at its name, never followed: a junction or symbolic link (also one at `path` itself) is
// removed as the link, without touching what it points to. True when nothing is left at `path`.
bool RemoveDirectoryTree(const std::wstring& path);

// Deletes everything a folder holds, as RemoveDirectoryTree does, and keeps the folder. True when it
// is empty afterwards.
bool RemoveFolderContents(const std::wstring& folder);

// True while a process with this image name ("tvgate.exe", any case) runs in any session this
// process can list.
bool IsProcessRunning(const std::wstring& imageName);

// True when the service exists and is not stopped (running, or starting, stopping, pausing or
// paused). False when it is stopped, does not exist, or the service manager cannot be asked.
bool IsServiceActive(const std::wstring& serviceName);

// Reads a value as the stated type (REG_SZ, REG_BINARY or REG_DWORD; the latter two as the first
// four bytes in signed decimal), trying the 64-bit view when the value is missing from the default
// one. Clears text first; false when the key or value cannot be read.
bool ReadRegistryValue(HKEY rootKey, const std::wstring& subKey, const std::wstring& valueName, DWORD type,
                       std::wstring& text);

// The folder of the module (null: the running program), ending with a backslash.
std::wstring GetModuleDirectory(HMODULE module);

// The text after the last slash or backslash; the whole path when there is neither.
std::wstring GetFileNameFromPath(const std::wstring& path);

// True when the folder holds no entry besides "." and "..". False when it holds something, or when it
// cannot be listed; in the latter case message (capacity code units, terminator included) is filled
// with "检测文件夹是否为空失败[<folder>\*.*]". message may be null.
bool IsDirectoryEmpty(const std::wstring& folder, wchar_t* message, size_t capacity);

// How a run of a system program ended.
struct TProgramRun {
  enum class EEnd {
    kRefused,     // not run: its command line could not be built (too long for the program)
    kNotStarted,  // the program could not be started
    kTimedOut,    // still running when the wait was over; it was ended
    kExited,      // it ended by itself with exitCode
  };
  EEnd end = EEnd::kRefused;
  DWORD exitCode = 0;
  bool Succeeded() const { return end == EEnd::kExited && exitCode == 0; }
};

// How long the scheduler program may take: a scheduler that hangs must not hang the install.
constexpr DWORD kSchedulerWaitMs = 30000;
// The longest program command ("/tr", quotes included) that the scheduler takes; it refuses longer.
constexpr size_t kTaskRunLimit = 261;

// Creates (replacing) the scheduled task that starts a program at every logon, 15 seconds after
// logon, with the highest run level or the user's limited one. True only when the scheduler
// finished within kSchedulerWaitMs with exit code 0: the task now exists. run (may be null) receives
// how the scheduler's run ended.
bool CreateLogonTask(const std::wstring& taskName, const std::wstring& programPath, bool highestRights,
                     TProgramRun* run = nullptr);
// Deletes that task. True when the scheduler ran to its end, whatever its exit code: it answers 1
// both for a failure and for a task that does not exist, which is no failure here.
bool DeleteLogonTask(const std::wstring& taskName, TProgramRun* run = nullptr);
// The scheduler's parameter texts; empty when the program's command (quoted) is longer than
// kTaskRunLimit or the text would not fit in 512 code units.
std::wstring BuildCreateLogonTaskParams(const std::wstring& taskName, const std::wstring& programPath,
                                        bool highestRights = true);
std::wstring BuildDeleteLogonTaskParams(const std::wstring& taskName);

// Starts a program from the system folder, hidden, with the system folder as its working folder, so
// that nothing planted next to the setup or in the current folder is run instead. Does not wait.
bool StartSystemProgramHidden(const std::wstring& programName, const std::wstring& parameters);
// The same, waiting for the program's end at most timeoutMs; a program still running then is ended
// (exit code ERROR_TIMEOUT), so that none is left behind.
TProgramRun RunSystemProgramHidden(const std::wstring& programName, const std::wstring& parameters, DWORD timeoutMs);
