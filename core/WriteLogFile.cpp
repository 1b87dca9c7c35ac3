#include "core/WriteLogFile.h"

#include "core/HeldFolder.h"
#include "core/PlainPaths.h"
#include "core/ScopedHandle.h"

#include <io.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <vector>

CWriteLogFile g_logFile;

namespace {

constexpr wchar_t kBom[] = {0xFEFF};
constexpr wchar_t kLineEnd[] = L"\r\n";

void WriteUnits(FILE* file, const wchar_t* text, size_t count) {
  if (count) fwrite(text, sizeof(wchar_t), count, file);
}

// The time stamp and source in front of every line. _snwprintf keeps the C runtime's wide
// conventions, where "%s" is a wide string.
std::wstring LinePrefix(const wchar_t* source, int line) {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  std::vector<wchar_t> buffer(64 + wcslen(source), L'\0');
  _snwprintf(buffer.data(), buffer.size() - 1, L"[%04d-%02d-%02d %02d:%02d:%02d][%s %d]", now.wYear, now.wMonth,
             now.wDay, now.wHour, now.wMinute, now.wSecond, source, line);
  return buffer.data();
}

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

}  // namespace

CWriteLogFile::CWriteLogFile() = default;
CWriteLogFile::~CWriteLogFile() = default;

void CWriteLogFile::SetLogFile(const std::wstring& path, int maxSizeKB) {
  if (static_cast<unsigned>(GetLogFileSize(path)) > static_cast<unsigned>(maxSizeKB) * 1024u) {
    // Emptied through the checked file itself, never deleted or truncated by name.
    std::unique_ptr<FILE, FileCloser> emptied(CreatePlainFileForWriting(path));
  }
  CAutoLock lock(m_lock);
  m_path = path;
  m_maxSizeKB = maxSizeKB;
}

int CWriteLogFile::GetLogFileSize(const std::wstring& path) {
  // The entry itself: a link at the log's name is no log, and its target's size says nothing.
  CScopedFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  LARGE_INTEGER size = {};
  if (!file || !::GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) return 0;
  return size.QuadPart > INT_MAX ? INT_MAX : static_cast<int>(size.QuadPart);
}

std::wstring CWriteLogFile::GetPath() {
  CAutoLock lock(m_lock);
  return m_path;
}

void CWriteLogFile::AppendLine(const wchar_t* source, int line, const wchar_t* text, size_t length) {
  if (!m_enabled) return;
  CAutoLock lock(m_lock);
  try {
    std::wstring whole = LinePrefix(source ? source : L"", line);
    whole.append(text, length);
    whole += kLineEnd;
    // The log lives in the user's temporary folder: a link planted at its name is replaced, not
    // written through, and a full log is started anew through the file opened and checked here.
    if (!m_path.empty()) {
      if (FILE* raw = OpenPlainFileForAppending(m_path)) {
        std::unique_ptr<FILE, FileCloser> file(raw);
        const bool full = fseek(raw, 0, SEEK_END) == 0 &&
                          static_cast<unsigned long>(ftell(raw)) > static_cast<unsigned long>(m_maxSizeKB) * 1024ul;
        if (!full || (_chsize(_fileno(raw), 0) == 0 && fseek(raw, 0, SEEK_END) == 0)) {
          if (ftell(raw) == 0) WriteUnits(raw, kBom, 1);
          WriteUnits(raw, whole.data(), whole.size());
        }
      }
    }
    AppendToCopy(whole);
  } catch (...) {
    // A lost log line must never take the caller down with it.
  }
}

namespace {

constexpr ACCESS_MASK kCopyAccess = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES;

// The copy's file, opened (or made) through its held folder: never through a link, and only a plain
// file that has no other name, so that appending to it can change nothing but this file.
CScopedFile OpenCopyFile(const CHeldFolder& folder, const std::wstring& name, std::wstring* why) {
  CScopedFile file = folder.OpenEntry(name, kCopyAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF,
                                      FILE_NON_DIRECTORY_FILE);
  if (!file) {
    const DWORD error = ::GetLastError();
    if (why)
      *why = error == kErrorLinkOnTheWay ? L"a link stands at the file's name"
                                         : L"the file cannot be opened or made (error " + std::to_wstring(error) + L")";
    return CScopedFile();
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!::GetFileInformationByHandle(file.Get(), &info) || info.nNumberOfLinks != 1) {
    if (why) *why = L"the file has another name as well (a hard link)";
    return CScopedFile();
  }
  return file;
}

}  // namespace

void CWriteLogFile::AppendToCopy(const std::wstring& line) {
  if (!m_copyFolder) return;
  CScopedFile file = OpenCopyFile(*m_copyFolder, m_copyName, nullptr);
  LARGE_INTEGER size = {};
  if (!file || !::GetFileSizeEx(file.Get(), &size)) return;
  const std::wstring text = size.QuadPart == 0 ? std::wstring(kBom, 1) + line : line;
  DWORD written = 0;
  // Opened for appending only: every write lands at the end, whatever else appends meanwhile.
  ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
}

bool CWriteLogFile::SetCopyFile(const std::wstring& path, std::wstring* why) {
  CAutoLock lock(m_lock);
  m_copyFolder.reset();
  m_copyName.clear();
  if (path.empty()) return true;
  const size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos || slash < 2 || slash + 1 >= path.size() || path[1] != L':') {
    if (why) *why = L"not a full path to a file";
    return false;
  }
  // "C:\log.txt" is held through its drive's root, which keeps its backslash.
  const std::wstring folderPath = path.substr(0, slash == 2 ? 3 : slash);
  auto folder = std::make_unique<CHeldFolder>();
  if (!folder->Open(folderPath)) {
    const DWORD error = ::GetLastError();
    if (why)
      *why = error == kErrorLinkOnTheWay      ? L"a link stands at the folder or above it"
             : error == ERROR_PATH_NOT_FOUND ? L"the folder does not exist"
             : error == ERROR_DIRECTORY      ? L"the folder is no folder"
                                              : L"the folder cannot be opened (error " + std::to_wstring(error) + L")";
    return false;
  }
  const std::wstring name = path.substr(slash + 1);
  if (!OpenCopyFile(*folder, name, why)) return false;
  m_copyFolder = std::move(folder);
  m_copyName = name;
  return true;
}

void CWriteLogFile::WriteLog(const wchar_t* source, int& line, const wchar_t* format, ...) {
  if (!m_enabled || !format) return;
  std::vector<wchar_t> message(kMessageCapacity, L'\0');
  va_list args;
  va_start(args, format);
  // Cut to the buffer less its terminator; _vsnwprintf leaves the terminator to us when it cuts.
  _vsnwprintf(message.data(), kMessageCapacity - 1, format, args);
  va_end(args);
  message[kMessageCapacity - 1] = L'\0';
  AppendLine(source, line, message.data(), wcslen(message.data()));
}

void CWriteLogFile::WriteLogText(const wchar_t* source, int& line, const std::wstring& text) {
  AppendLine(source, line, text.data(), text.size());
}
