// A stand-in for the system's task scheduler program, schtasks.exe, put into the test prefixes' system
// folders by scripts/wine-template.sh. Wine's own knows only "/xml": it answers the "/tr" form with
// exit code 1 and makes no task, and it answers 1 to deleting a task that does not exist, as Windows
// does. This one makes no task either, but it answers as the test says and shows what it was asked:
//   - each command line it is started with is appended, as one UTF-8 line, to kCallsFile;
//   - it ends with the exit code that kAnswerFile holds (0 when there is none), after waiting the
//     milliseconds that may follow the code there ("0 60000": a scheduler that hangs).
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

constexpr wchar_t kCallsFile[] = L"C:\\schtasks-standin-calls.txt";
constexpr wchar_t kAnswerFile[] = L"C:\\schtasks-standin-answer.txt";

void Record(const wchar_t* commandLine) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return;
  std::string line(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, &line[0], length, nullptr, nullptr);
  line.back() = '\n';
  HANDLE file = ::CreateFileW(kCallsFile, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
}

// The answer file's code and wait; 0 and 0 without one.
void ReadAnswer(int& exitCode, DWORD& waitMs) {
  exitCode = 0;
  waitMs = 0;
  HANDLE file = ::CreateFileW(kAnswerFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char text[64] = {};
  DWORD read = 0;
  ::ReadFile(file, text, sizeof(text) - 1, &read, nullptr);
  ::CloseHandle(file);
  char* rest = nullptr;
  exitCode = static_cast<int>(std::strtol(text, &rest, 10));
  waitMs = static_cast<DWORD>(std::strtoul(rest, nullptr, 10));
}

}  // namespace

int wmain() {
  Record(::GetCommandLineW());
  int exitCode = 0;
  DWORD waitMs = 0;
  ReadAnswer(exitCode, waitMs);
  if (waitMs > 0) ::Sleep(waitMs);
  return exitCode;
}
