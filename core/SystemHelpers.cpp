/*
 * Wraps Windows calls for the install: starting system programs hidden, building and removing
 * folder trees, asking about processes and services, reading registry values and managing a
 * scheduled logon task. The two task functions share one path: a Build function makes the
 * scheduler's parameter text with Format, RunScheduler refuses empty text, and
 * RunSystemProgramHidden starts the program through StartHidden and waits a bounded time. The
 * functions share no state beyond these constants; each call works alone.
 */
#include "core/SystemHelpers.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "core/HeldFolder.h"
#include "core/ScopedHandle.h"
#include "core/TextUtils.h"

namespace {

// The byte count RegQueryValueExW may fill; a larger value fails the query, so ReadRegistryValue
// reports false for it.
constexpr DWORD kRegistryDataLimit = 10240;
constexpr size_t kTaskParamsCapacity = 512;
constexpr int kLogonDelaySeconds = 15;

// At most capacity - 1 units are written into a zeroed buffer, and a result of that length or more
// counts as possibly cut and gives empty text: with capacity 512, text of 511 units is refused and
// 510 is the longest kept.
std::wstring Format(size_t capacity, const wchar_t* format, ...) {
  std::vector<wchar_t> buffer(capacity, L'\0');
  va_list args;
  va_start(args, format);
  int written = _vsnwprintf(buffer.data(), capacity - 1, format, args);
  va_end(args);
  if (written < 0 || static_cast<size_t>(written) >= capacity - 1) return std::wstring();
  return buffer.data();
}

// status carries the open's or the query's own error so the caller can tell a missing key or value
// (ERROR_FILE_NOT_FOUND) from other failures. The zero fill clears what an earlier attempt left,
// so a shorter value read now is terminated.
bool QueryValue(HKEY root, const std::wstring& subKey, REGSAM extraAccess, const std::wstring& valueName,
                std::vector<BYTE>& data, LONG& status) {
  CScopedRegKey key;
  status = ::RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE | extraAccess, key.Receive());
  if (status != ERROR_SUCCESS) return false;
  std::fill(data.begin(), data.end(), 0);
  // Two bytes stay back so a string stored without its terminator still ends inside the buffer.
  DWORD size = kRegistryDataLimit;
  status = ::RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, nullptr, data.data(), &size);
  return status == ERROR_SUCCESS;
}

}  // namespace

// Empty when the call fails or the path would not fit; callers treat empty as failure.
std::wstring GetSystemFolder() {
  wchar_t buffer[1024] = {};
  UINT length = ::GetSystemDirectoryW(buffer, 1024);
  if (length == 0 || length >= 1024) return std::wstring();
  return std::wstring(buffer, length);
}

namespace {

// The program's process, or null when it could not be started.
CScopedHandle StartHidden(const std::wstring& programName, const std::wstring& parameters) {
  std::wstring folder = GetSystemFolder();
  if (folder.empty()) return CScopedHandle();
  std::wstring program = folder + L"\\" + programName;
  // The program is quoted as the first token so a space in the folder does not split it.
  std::wstring commandLine = L"\"" + program + L"\" " + parameters;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info = {};
  // The full path as application name means no search for the program takes place.
  if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        folder.c_str(), &startup, &info))
    return CScopedHandle();
  // Wrapped only so the thread handle is closed on return; the caller gets the process handle.
  CScopedHandle thread(info.hThread);
  return CScopedHandle(info.hProcess);
}

}  // namespace

bool StartSystemProgramHidden(const std::wstring& programName, const std::wstring& parameters) {
  return StartHidden(programName, parameters).IsValid();
}

TProgramRun RunSystemProgramHidden(const std::wstring& programName, const std::wstring& parameters, DWORD timeoutMs) {
  TProgramRun run;
  // Set first so that a program that fails to start is reported as not started.
  run.end = TProgramRun::EEnd::kNotStarted;
  CScopedHandle process = StartHidden(programName, parameters);
  if (!process) return run;
  // Any answer but signalled, WAIT_FAILED included, is handled as a timeout.
  if (::WaitForSingleObject(process.Get(), timeoutMs) != WAIT_OBJECT_0) {
    // Left running, it would do its work at some unknown later time, or hold on for good.
    ::TerminateProcess(process.Get(), ERROR_TIMEOUT);
    ::WaitForSingleObject(process.Get(), 5000);
    run.end = TProgramRun::EEnd::kTimedOut;
    run.exitCode = ERROR_TIMEOUT;
    return run;
  }
  run.end = TProgramRun::EEnd::kExited;
  // When the exit code cannot be read, exitCode holds the last error instead.
  if (!::GetExitCodeProcess(process.Get(), &run.exitCode)) run.exitCode = ::GetLastError();
  return run;
}

std::wstring BuildKillProcessParams(const std::wstring& imageName) {
  // /f forces the end and /t takes the children too; "tvgate.exe" gives /c "taskkill /f /im
  // tvgate.exe /t".
  return L"/c \"taskkill /f /im " + imageName + L" /t\"";
}

INT_PTR KillProcessTree(const std::wstring& imageName) {
  std::wstring params = BuildKillProcessParams(imageName);
  std::wstring folder = GetSystemFolder();
  std::wstring interpreter = folder + L"\\cmd.exe";
  ::OutputDebugStringW(params.c_str());
  // The interpreter runs in the system folder so "taskkill" resolves there, not next to the setup.
  return reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", interpreter.c_str(), params.c_str(), folder.c_str(), SW_HIDE));
}

bool RunHiddenCommand(const std::string& command) {
  return StartSystemProgramHidden(L"cmd.exe", L"/c \"" + AnsiToWide(command) + L"\"");
}

// Walks up to the nearest existing ancestor by recursion, then creates each level on the way back
// down. A path with no separator that is not already a folder gives false.
bool CreateDirectoryTree(const std::wstring& path) {
  if (::PathIsDirectoryW(path.c_str())) return true;
  size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return false;
  std::wstring parent = path.substr(0, separator);
  if (parent.empty()) return false;
  if (!::PathIsDirectoryW(parent.c_str()) && !CreateDirectoryTree(parent)) return false;
  // ERROR_ALREADY_EXISTS is accepted, since the folder may have appeared between the check and the
  // create.
  if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  return true;
}

bool PathExists(const std::wstring& path) {
  if (path.empty()) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != FALSE;
}

bool RemoveDirectoryTree(const std::wstring& path) {
  // Judged by the entry opened, never by its name or a listing: a junction or symbolic link is
  // deleted as the link, and a real folder is held open without sharing deletion while it is
  // emptied, so that nobody can swap it for a link half-way.
  CScopedFile entry(::CreateFileW(path.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES |
                                                    FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  // An entry that is not there counts as removed; any other open error is a failure.
  if (!entry) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  const bool marked = RemoveOpenEntry(entry.Get(), path);
  // The result needs both the removal call's success and, after the handle is closed, nothing
  // answering at path.
  entry.Reset();
  return marked && ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool RemoveFolderContents(const std::wstring& folder) {
  // Held as a removal holds it: not replaced by a link while it is emptied.
  CHeldFolder held;
  return held.Open(folder) && held.RemoveContents();
}

bool IsProcessRunning(const std::wstring& imageName) {
  CScopedFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
    // Only the file name part of szExeFile is compared, ignoring case, so an entry holding a full
    // path still matches.
    if (_wcsicmp(GetFileNameFromPath(entry.szExeFile).c_str(), imageName.c_str()) == 0) return true;
  }
  return false;
}

bool IsServiceActive(const std::wstring& serviceName) {
  CScopedServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  // Every failed step gives false, so a missing service or an unreachable manager looks the same
  // as a stopped one.
  if (!manager) return false;
  CScopedServiceHandle service(::OpenServiceW(manager.Get(), serviceName.c_str(), SERVICE_QUERY_STATUS));
  if (!service) return false;
  SERVICE_STATUS status = {};
  if (!::QueryServiceStatus(service.Get(), &status)) return false;
  return status.dwCurrentState != SERVICE_STOPPED;
}

bool ReadRegistryValue(HKEY rootKey, const std::wstring& subKey, const std::wstring& valueName, DWORD type,
                       std::wstring& text) {
  text.clear();
  std::vector<BYTE> data(kRegistryDataLimit + sizeof(wchar_t), 0);
  LONG status = ERROR_SUCCESS;
  if (!QueryValue(rootKey, subKey, 0, valueName, data, status)) {
    // Only a missing key or value tries the 64-bit view; access denied and other errors give false
    // at once.
    if (status != ERROR_FILE_NOT_FOUND) return false;
    if (!QueryValue(rootKey, subKey, KEY_WOW64_64KEY, valueName, data, status)) return false;
  }
  // The type argument chooses how the bytes are read, whatever type is stored; any other type
  // leaves text empty and still returns true.
  if (type == REG_SZ) {
    text = reinterpret_cast<const wchar_t*>(data.data());
  } else if (type == REG_DWORD || type == REG_BINARY) {
    LONG number;
    // Signed: stored bytes FF FF FF FF give "-1".
    memcpy(&number, data.data(), sizeof(number));
    text = std::to_wstring(number);
  }
  return true;
}

std::wstring GetModuleDirectory(HMODULE module) {
  wchar_t path[512] = {};
  ::GetModuleFileNameW(module, path, 512);
  wchar_t drive[32] = {}, folder[512] = {}, name[512] = {}, extension[128] = {};
  // _wsplitpath_s keeps the folder's trailing backslash, so "C:\setup\app.exe" gives "C:\setup\".
  _wsplitpath_s(path, drive, 32, folder, 512, name, 512, extension, 128);
  return std::wstring(drive) + folder;
}

std::wstring GetFileNameFromPath(const std::wstring& path) {
  size_t separator = path.find_last_of(L"\\/");
  // "a/b\c.txt" gives "c.txt"; a path ending in a separator gives empty text.
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

bool IsDirectoryEmpty(const std::wstring& folder, wchar_t* message, size_t capacity) {
  std::wstring pattern = folder + L"\\*.*";
  WIN32_FIND_DATAW entry;
  CScopedFind find(::FindFirstFileW(pattern.c_str(), &entry));
  if (!find) {
    if (message && capacity > 0) {
      _snwprintf(message, capacity - 1, L"检测文件夹是否为空失败[%s]", pattern.c_str());
      message[capacity - 1] = L'\0';
    }
    return false;
  }
  do {
    // The first entry other than "." or ".." ends the scan with false.
    if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0) return false;
  } while (::FindNextFileW(find.Get(), &entry));
  return true;
}

std::wstring BuildCreateLogonTaskParams(const std::wstring& taskName, const std::wstring& programPath,
                                        bool highestRights) {
  // The scheduler refuses a longer /tr outright; a task made from a cut path would run another file.
  if (programPath.size() + 2 > kTaskRunLimit) return std::wstring();
  // The path sits in escaped quotes so the task's command keeps them around a path with spaces;
  // the delay of 15 is written as "0000:15".
  return Format(kTaskParamsCapacity, L"/create /tn %s /tr \"\\\"%s\\\"\"  /sc ONLOGON /DELAY 0000:%2d /RL %s /f ",
                taskName.c_str(), programPath.c_str(), kLogonDelaySeconds, highestRights ? L"HIGHEST" : L"LIMITED");
}

std::wstring BuildDeleteLogonTaskParams(const std::wstring& taskName) {
  return Format(kTaskParamsCapacity, L"/delete /tn %s /f", taskName.c_str());
}

namespace {

TProgramRun RunScheduler(const std::wstring& params) {
  // Empty text means the Build function refused; the default run reports kRefused and nothing is
  // started.
  if (params.empty()) return TProgramRun();
  return RunSystemProgramHidden(L"schtasks.exe", params, kSchedulerWaitMs);
}

}  // namespace

bool CreateLogonTask(const std::wstring& taskName, const std::wstring& programPath, bool highestRights,
                     TProgramRun* run) {
  const TProgramRun done = RunScheduler(BuildCreateLogonTaskParams(taskName, programPath, highestRights));
  if (run) *run = done;
  return done.Succeeded();
}

bool DeleteLogonTask(const std::wstring& taskName, TProgramRun* run) {
  const TProgramRun done = RunScheduler(BuildDeleteLogonTaskParams(taskName));
  if (run) *run = done;
  // Only the end is checked, so any exit code of a finished run counts as success here.
  return done.end == TProgramRun::EEnd::kExited;
}
