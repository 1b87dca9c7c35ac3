#include "tests/support/TestSupport.h"

#include <shellapi.h>
#include <winioctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testing_support {

namespace {
int g_folderCounter = 0;
}

CTempFolder::CTempFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  for (;;) {
    m_path = std::wstring(temp) + L"tovik-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(++g_folderCounter);
    if (::CreateDirectoryW(m_path.c_str(), nullptr)) break;
  }
}

CTempFolder::~CTempFolder() { RemoveTree(m_path); }

namespace {

using UnixNameFn = char*(CDECL*)(LPCWSTR);

// Wine's own export that names the Unix file behind a Windows path; null elsewhere.
UnixNameFn UnixFileNameFunction() {
  return reinterpret_cast<UnixNameFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

std::string UnixFileName(const std::wstring& path) {
  UnixNameFn toUnix = UnixFileNameFunction();
  char* name = toUnix ? toUnix(path.c_str()) : nullptr;
  if (!name) return std::string();
  std::string unix(name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  return unix;
}

bool EntryExists(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW(path.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  ::FindClose(find);
  return true;
}

// Runs a Unix program (Wine starts one for a Windows program) and waits until `done` holds.
template <class Done>
bool RunUnixProgram(const wchar_t* program, const std::string& arguments, Done done) {
  std::wstring commandLine = std::wstring(program) + L" " + Utf8ToWideText(arguments);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  // Wine hands back no real process to wait for: the result is looked for instead.
  for (int i = 0; i < 250; ++i) {
    if (done()) return true;
    ::Sleep(20);
  }
  return false;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A Unix link that Wine shows as what it leads to: removed as the link, through the system's rm.
bool RemoveUnixLinkAt(const std::wstring& path) {
  const std::string unix = UnixFileName(path);
  return !unix.empty() && RunUnixProgram(L"Z:\\bin\\rm", "-f " + Quoted(unix), [&] { return !EntryExists(path); });
}

bool IsUnixLinkAt(const std::wstring& path) {
  if (!UnixFileNameFunction()) return false;
  HANDLE entry = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (entry == INVALID_HANDLE_VALUE) {
    // A link whose target is gone cannot be opened, though its name is listed.
    const DWORD error = ::GetLastError();
    return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && EntryExists(path);
  }
  wchar_t final[MAX_PATH * 4] = {};
  const DWORD length = ::GetFinalPathNameByHandleW(entry, final, MAX_PATH * 4, 0);
  ::CloseHandle(entry);
  const std::wstring expected = L"\\\\?\\" + path;
  return length > 0 && _wcsicmp(final, expected.c_str()) != 0;
}

}  // namespace

bool MakeUnixLink(const std::wstring& link, const std::wstring& target) {
  const std::string unixLink = UnixFileName(link), unixTarget = UnixFileName(target);
  if (unixLink.empty() || unixTarget.empty()) return false;
  return RunUnixProgram(L"Z:\\bin\\ln", "-s " + Quoted(unixTarget) + " " + Quoted(unixLink),
                        [&] { return EntryExists(link); });
}

bool MakeAnyLink(const std::wstring& link, const std::wstring& target, bool folder) {
  if (UnixFileNameFunction()) return MakeUnixLink(link, target);
  return MakeLink(link, target, folder);
}

bool RemoveTree(const std::wstring& path) {
  // Never into what a Unix link leads to: the link goes, the folder it names stays.
  if (IsUnixLinkAt(path)) return RemoveUnixLinkAt(path);
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (IsUnixLinkAt(child))
        RemoveUnixLinkAt(child);
      else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(child);
      else
        ::DeleteFileW(child.c_str());
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
  }
  return ::RemoveDirectoryW(path.c_str()) != FALSE;
}

std::string ReadFileBytes(const std::wstring& path) {
  std::string bytes;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.append(buffer, n);
  fclose(f);
  return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

std::wstring Utf8ToWideText(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

std::string WideToUtf8Text(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], n, nullptr, nullptr);
  return narrow;
}

std::wstring TestProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring EnvironmentPath(const char* name) {
  const char* value = getenv(name);
  if (!value || !*value) return std::wstring();
  std::wstring path = Utf8ToWideText(value);
  // Wine shows the Unix root as drive Z:.
  if (!path.empty() && path[0] == L'/') {
    for (auto& c : path)
      if (c == L'/') c = L'\\';
    path = L"Z:" + path;
  }
  return path;
}

int RunAndWait(const std::wstring& commandLine, DWORD timeoutMs, const wchar_t* environment) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  std::wstring mutableLine = commandLine;
  if (!::CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, FALSE,
                        environment ? CREATE_UNICODE_ENVIRONMENT : 0, const_cast<wchar_t*>(environment), nullptr,
                        &startup, &info))
    return -1;
  ::CloseHandle(info.hThread);
  DWORD start = ::GetTickCount();
  int result = -1;
  for (;;) {
    DWORD elapsed = ::GetTickCount() - start;
    if (elapsed >= timeoutMs) {
      ::TerminateProcess(info.hProcess, 1);
      break;
    }
    DWORD wait = ::MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) {
      DWORD code = 0;
      ::GetExitCodeProcess(info.hProcess, &code);
      result = static_cast<int>(code);
      break;
    }
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  ::CloseHandle(info.hProcess);
  return result;
}

// A reparse point at `link` leading to `target`: a mount point (junction) for a folder, a symbolic
// link for a file, set with FSCTL_SET_REPARSE_POINT as a planting program would. Wine 8 can make
// neither (no CreateSymbolicLinkW, FSCTL_SET_REPARSE_POINT refused) and follows Unix symbolic links in
// its drives without showing them as reparse points, so under Wine these tests skip; on Windows they
// run.
bool MakeLink(const std::wstring& link, const std::wstring& target, bool folder) {
  if (folder ? !::CreateDirectoryW(link.c_str(), nullptr) : !WriteFileBytes(link, "")) return false;
  HANDLE handle = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\?" L"?\\" + target;  // \??\ written so no trigraph is read
  const std::wstring print = target;
  const size_t names = (substitute.size() + print.size() + 2) * sizeof(wchar_t);
  // Tag, data length, reserved; then the names' offsets and lengths, and for a symbolic link its flags.
  const size_t header = 8 + 8 + (folder ? 0 : 4);
  std::vector<BYTE> buffer(header + names, 0);
  auto put16 = [&](size_t at, size_t value) { buffer[at] = BYTE(value); buffer[at + 1] = BYTE(value >> 8); };
  const DWORD tag = folder ? IO_REPARSE_TAG_MOUNT_POINT : IO_REPARSE_TAG_SYMLINK;
  memcpy(buffer.data(), &tag, 4);
  put16(4, buffer.size() - 8);
  put16(8, 0);
  put16(10, substitute.size() * sizeof(wchar_t));
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));
  put16(14, print.size() * sizeof(wchar_t));
  memcpy(buffer.data() + header, substitute.c_str(), substitute.size() * sizeof(wchar_t));
  memcpy(buffer.data() + header + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(), print.size() * sizeof(wchar_t));
  DWORD returned = 0;
  const BOOL set = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                     nullptr, 0, &returned, nullptr);
  ::CloseHandle(handle);
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  return set && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}


}  // namespace testing_support
