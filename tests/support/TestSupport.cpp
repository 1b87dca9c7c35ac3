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

bool RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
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
