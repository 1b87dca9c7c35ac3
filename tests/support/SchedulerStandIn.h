// The task scheduler of the test prefixes: scripts/wine-template.sh puts a stand-in
// (tests/support/programs/SchedulerStandIn.cpp) in their system folders in place of Wine's, which
// cannot make the setup's logon task. This reads what it was asked and chooses what it answers.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testing_support {

// While it lives, the stand-in answers as told (0 at first) and its calls are those made since it was
// made; afterwards it answers 0 again, with no calls recorded.
class CSchedulerStandIn {
 public:
  CSchedulerStandIn() { Reset(); }
  ~CSchedulerStandIn() { Reset(); }
  CSchedulerStandIn(const CSchedulerStandIn&) = delete;
  CSchedulerStandIn& operator=(const CSchedulerStandIn&) = delete;

  // The exit code of every later run; with waitMs, each run first waits that long (a hung scheduler).
  static bool Answer(int exitCode, DWORD waitMs = 0) {
    return WriteFileBytes(kAnswerFile, std::to_string(exitCode) + " " + std::to_string(waitMs));
  }
  // Each run's command line, in order.
  static std::vector<std::wstring> Calls() {
    std::vector<std::wstring> calls;
    const std::string text = ReadFileBytes(kCallsFile);
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      calls.push_back(Utf8ToWideText(text.substr(start, end - start)));
      start = end + 1;
    }
    return calls;
  }
  // A command line cut into its arguments by the system's rules (CommandLineToArgvW).
  static std::vector<std::wstring> Arguments(const std::wstring& commandLine) {
    std::vector<std::wstring> arguments;
    int count = 0;
    LPWSTR* list = ::CommandLineToArgvW(commandLine.c_str(), &count);
    if (!list) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(list[i]);
    ::LocalFree(list);
    return arguments;
  }
  // The value that follows a switch ("/tr"), or "<missing>".
  static std::wstring ValueOf(const std::vector<std::wstring>& arguments, const wchar_t* name) {
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
      if (_wcsicmp(arguments[i].c_str(), name) == 0) return arguments[i + 1];
    return L"<missing>";
  }

 private:
  static constexpr wchar_t kCallsFile[] = L"C:\\schtasks-standin-calls.txt";
  static constexpr wchar_t kAnswerFile[] = L"C:\\schtasks-standin-answer.txt";
  static void Reset() {
    ::DeleteFileW(kCallsFile);
    ::DeleteFileW(kAnswerFile);
  }
};

}  // namespace testing_support
