#include "core/WriteLogFile.h"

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

template <class WriteBody>
void CWriteLogFile::AppendLine(const wchar_t* source, int line, WriteBody&& writeBody) {
  if (!m_enabled) return;
  CAutoLock lock(m_lock);
  try {
    const std::wstring prefix = LinePrefix(source ? source : L"", line);
    // The log lives in the user's temporary folder: a link planted at its name is replaced, not
    // written through, and a full log is started anew through the file opened and checked here. The
    // copy a command line asked for grows without a limit.
    for (const std::wstring* path : {&m_path, &m_copyPath}) {
      if (path->empty()) continue;
      FILE* raw = OpenPlainFileForAppending(*path);
      if (!raw) continue;
      std::unique_ptr<FILE, FileCloser> file(raw);
      if (fseek(raw, 0, SEEK_END) != 0) continue;
      if (path == &m_path && static_cast<unsigned long>(ftell(raw)) > static_cast<unsigned long>(m_maxSizeKB) * 1024ul &&
          (_chsize(_fileno(raw), 0) != 0 || fseek(raw, 0, SEEK_END) != 0))
        continue;
      if (ftell(raw) == 0) WriteUnits(raw, kBom, 1);
      WriteUnits(raw, prefix.data(), prefix.size());
      writeBody(raw);
      WriteUnits(raw, kLineEnd, 2);
    }
  } catch (...) {
    // A lost log line must never take the caller down with it.
  }
}

void CWriteLogFile::SetCopyFile(const std::wstring& path) {
  CAutoLock lock(m_lock);
  m_copyPath = path;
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
  const wchar_t* text = message.data();
  AppendLine(source, line, [text](FILE* f) { WriteUnits(f, text, wcslen(text)); });
}

void CWriteLogFile::WriteLogText(const wchar_t* source, int& line, const std::wstring& text) {
  AppendLine(source, line, [&text](FILE* f) { WriteUnits(f, text.data(), text.size()); });
}
