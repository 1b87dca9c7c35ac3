// Fixtures shared by the test programs: temporary folders, file contents, child processes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

// A fresh folder below the temporary folder, removed with everything in it on destruction.
class CTempFolder {
 public:
  CTempFolder();
  ~CTempFolder();
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;
  // Without a trailing backslash.
  const std::wstring& Path() const { return m_path; }
  std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

 private:
  std::wstring m_path;
};

bool RemoveTree(const std::wstring& path);
std::string ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::wstring Utf8ToWideText(const std::string& text);
std::string WideToUtf8Text(const std::wstring& text);

// The folder the test program runs from (ends with a backslash); TovikSetup.exe and the helper
// programs are built there too.
std::wstring TestProgramFolder();

// A Unix path from the environment (TOVIK_SOURCE_DIR, ...) as a Windows path.
std::wstring EnvironmentPath(const char* name);

// Starts a program and waits up to timeoutMs for it to end, pumping this thread's messages so that
// the child may send messages to windows of this thread. Returns the exit code, or -1 on failure or
// timeout (the child is then ended).
int RunAndWait(const std::wstring& commandLine, DWORD timeoutMs, const wchar_t* environment = nullptr);

// Polls a condition, pumping messages, until it is true or the time is up. Between polls it sleeps
// until a message arrives or 20 ms pass, whichever comes first: a condition that a message makes true
// is seen as soon as that message is handled.
template <class Predicate>
bool WaitFor(Predicate predicate, DWORD timeoutMs) {
  DWORD start = ::GetTickCount();
  for (;;) {
    if (predicate()) return true;
    if (::GetTickCount() - start > timeoutMs) return false;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (predicate()) return true;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

// A reparse point at `link` leading to `target`: a mount point (junction) for a folder, a symbolic
// link for a file, set as a planting program would. False where the system cannot make one (Wine 8).
bool MakeLink(const std::wstring& link, const std::wstring& target, bool folder);

// Under Wine only: a Unix symbolic link at `link` leading to `target` (Windows paths), made by the
// system's ln, which Wine runs for a Windows program that starts it. Wine follows such a link without
// showing it as a reparse point (it cannot make real junctions): the nearest it has to one planted
// by another user. False elsewhere.
bool MakeUnixLink(const std::wstring& link, const std::wstring& target);

// A link however this system can make one: a junction (folder) or symbolic link (file) where it can
// (Windows), else a Unix symbolic link (Wine). False where neither can be made.
bool MakeAnyLink(const std::wstring& link, const std::wstring& target, bool folder);

}  // namespace testing_support

#define MAKE_ANY_LINK_OR_SKIP(link, target, folder) \
  if (!testing_support::MakeAnyLink(link, target, folder)) GTEST_SKIP() << "this system can make no link at all"

// Makes the link or skips the test, saying why.
#define MAKE_LINK_OR_SKIP(link, target, folder) \
  if (!testing_support::MakeLink(link, target, folder)) GTEST_SKIP() << "this system cannot make reparse points (Wine 8 cannot)"
