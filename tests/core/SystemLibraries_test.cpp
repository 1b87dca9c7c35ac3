#include "core/SystemLibraries.h"

#include <gtest/gtest.h>

#include <delayimp.h>

#include <string>
#include <vector>

#include "core/SystemHelpers.h"
#include "core/WriteLogFile.h"
#include "tests/support/TestSupport.h"

using testing_support::RunAndWait;
using testing_support::TestProgramFolder;

namespace {

// The folders a system library may be mapped from: a 32-bit program on 64-bit Windows asks for the
// system folder and is given the WoW64 one.
std::vector<std::wstring> SystemFolders() {
  std::vector<std::wstring> folders{GetSystemFolder()};
  wchar_t wow64[MAX_PATH] = {};
  const UINT length = ::GetSystemWow64DirectoryW(wow64, MAX_PATH);
  if (length > 0 && length < MAX_PATH) folders.emplace_back(wow64, length);
  return folders;
}

bool IsFromSystemFolder(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  std::wstring folder(path, length);
  folder.erase(folder.find_last_of(L'\\'));
  for (const std::wstring& system : SystemFolders())
    if (::lstrcmpiW(folder.c_str(), system.c_str()) == 0) return true;
  return false;
}

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A library that exists only beside the test program, under a name no system library has: the
// shape of a planted library. It leaves "<its path>.loaded" when anything loads it.
class PlantedLibraryTest : public ::testing::Test {
 protected:
  static constexpr const wchar_t* kName = L"tovik-planted-probe.dll";

  void SetUp() override {
    m_library = TestProgramFolder() + kName;
    m_marker = m_library + L".loaded";
    ::DeleteFileW(m_marker.c_str());
    ASSERT_TRUE(::CopyFileW((TestProgramFolder() + L"tovik_planted.dll").c_str(), m_library.c_str(), FALSE));
  }
  void TearDown() override {
    if (HMODULE loaded = ::GetModuleHandleW(kName)) ::FreeLibrary(loaded);
    ::DeleteFileW(m_library.c_str());
    ::DeleteFileW(m_marker.c_str());
  }
  // Without this the refusals below could pass because the copy cannot be loaded at all: a
  // separate, unrestricted program loads it by name and the marker appears.
  void ExpectLoadableByName() {
    ::DeleteFileW(m_marker.c_str());
    const std::wstring command = L"\"" + TestProgramFolder() + L"tovik_load_by_name.exe\" " + kName;
    EXPECT_EQ(0, RunAndWait(command, 30000));
    EXPECT_TRUE(FileExists(m_marker)) << "the planted copy does not run when loaded by name";
    ::DeleteFileW(m_marker.c_str());
  }

  std::wstring m_library;
  std::wstring m_marker;
};

}  // namespace

TEST(LoadSystemLibrary, RefusesNamesThatCouldLeaveTheSystemFolder) {
  const wchar_t* const names[] = {
      nullptr,
      L"",
      L".",
      L"..",
      L"C:\\windows\\system32\\version.dll",
      L"..\\version.dll",
      L"sub\\version.dll",
      L"sub/version.dll",
      L"C:version.dll",
      L"version.dll:stream",
      L"\\\\server\\share\\version.dll",
  };
  for (const wchar_t* name : names) {
    ::SetLastError(0);
    EXPECT_EQ(nullptr, LoadSystemLibrary(name)) << (name ? testing_support::WideToUtf8Text(name) : "(null)");
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), ::GetLastError());
  }
  // The 8-bit form takes ASCII names only.
  EXPECT_EQ(nullptr, LoadSystemLibraryA(nullptr));
  EXPECT_EQ(nullptr, LoadSystemLibraryA("..\\version.dll"));
  EXPECT_EQ(nullptr, LoadSystemLibraryA("versi\xF3n.dll"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), ::GetLastError());
}

TEST(LoadSystemLibrary, TakesTheSystemFoldersCopy) {
  for (const wchar_t* name : {L"version.dll", L"msimg32.dll", L"msftedit.dll"}) {
    HMODULE module = LoadSystemLibrary(name);
    ASSERT_NE(nullptr, module) << testing_support::WideToUtf8Text(name);
    EXPECT_TRUE(IsFromSystemFolder(module)) << testing_support::WideToUtf8Text(name);
    ::FreeLibrary(module);
  }
  HMODULE module = LoadSystemLibraryA("iphlpapi.dll");
  ASSERT_NE(nullptr, module);
  EXPECT_TRUE(IsFromSystemFolder(module));
  ::FreeLibrary(module);
}

TEST_F(PlantedLibraryTest, SystemFolderLoadsNeverFallBackToTheProgramsFolder) {
  ExpectLoadableByName();
  EXPECT_EQ(nullptr, LoadSystemLibrary(kName));
  EXPECT_EQ(nullptr, LoadSystemLibraryA("tovik-planted-probe.dll"));
  EXPECT_FALSE(FileExists(m_marker));
}

// The delay-load helper of every library linked for delay loading asks this hook first. If the
// hook were missing from the program (the runtime's empty default linked instead), the helper
// would load the library by bare name.
TEST_F(PlantedLibraryTest, DelayLoadHookAnswersWithTheSystemFoldersCopyOnly) {
  ASSERT_NE(nullptr, __pfnDliNotifyHook2);
  DelayLoadInfo info = {};
  info.cb = sizeof(info);
  info.szDll = "version.dll";
  HMODULE module = reinterpret_cast<HMODULE>(__pfnDliNotifyHook2(dliNotePreLoadLibrary, &info));
  ASSERT_NE(nullptr, module);
  EXPECT_TRUE(IsFromSystemFolder(module));
  ::FreeLibrary(module);

  // Only the library load is answered; the helper resolves functions itself.
  EXPECT_EQ(nullptr, __pfnDliNotifyHook2(dliNotePreGetProcAddress, &info));
  EXPECT_EQ(nullptr, __pfnDliNotifyHook2(dliStartProcessing, &info));
}

// A library the system folder lacks gets no answer that the helper could follow with a load by name:
// the decision is the end of the program, and nothing was loaded on the way to it.
TEST_F(PlantedLibraryTest, DelayLoadOfALibraryMissingFromTheSystemFolderEndsTheProgram) {
  ExpectLoadableByName();
  for (const char* name : {"tovik-planted-probe.dll", "tovik-no-such-library.dll", "..\\tovik-planted-probe.dll", ""}) {
    TDelayLoadAnswer answer = AnswerDelayLoad(name);
    EXPECT_TRUE(answer.EndsProgram()) << name;
    EXPECT_EQ(nullptr, answer.module) << name;
    EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), answer.error) << name;
  }
  EXPECT_TRUE(AnswerDelayLoad(nullptr).EndsProgram());
  EXPECT_FALSE(FileExists(m_marker));
  TDelayLoadAnswer system = AnswerDelayLoad("version.dll");
  ASSERT_FALSE(system.EndsProgram());
  EXPECT_TRUE(IsFromSystemFolder(system.module));
  ::FreeLibrary(system.module);
}

// The real end, in a copy of this test program that gtest starts for the statement: the hook, asked
// as the helper asks it, logs one line naming the library and ends the process with its exit code;
// the planted copy beside the program, which a load by name would take here (the child's search is
// not restricted), never runs.
TEST_F(PlantedLibraryTest, DelayLoadHookEndsTheProcessWithALogLineNamingTheLibrary) {
  ExpectLoadableByName();
  const std::wstring log = m_library + L".log";
  ::DeleteFileW(log.c_str());
  EXPECT_EXIT(
      {
        g_logFile.SetLogFile(log, 1024);
        DelayLoadInfo info = {};
        info.cb = sizeof(info);
        info.szDll = "tovik-planted-probe.dll";
        __pfnDliNotifyHook2(dliNotePreLoadLibrary, &info);
      },
      ::testing::ExitedWithCode(static_cast<int>(kMissingLibraryExitCode)), "");
  EXPECT_FALSE(FileExists(m_marker)) << "the planted copy was loaded";
  const std::string bytes = testing_support::ReadFileBytes(log);
  const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
  size_t lines = 0;
  for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at + 2)) ++lines;
  EXPECT_EQ(1u, lines) << testing_support::WideToUtf8Text(text);
  EXPECT_NE(std::wstring::npos, text.find(L"library tovik-planted-probe.dll is not in the system folder"))
      << testing_support::WideToUtf8Text(text);
  ::DeleteFileW(log.c_str());
}

namespace {

template <size_t N>
size_t AvailableInSystemFolder(const wchar_t* const (&names)[N]) {
  size_t available = 0;
  for (const wchar_t* name : names)
    if (FileExists(GetSystemFolder() + L"\\" + name)) ++available;
  return available;
}

template <size_t N>
void ExpectLoadedFromSystemFolder(const wchar_t* const (&names)[N]) {
  for (const wchar_t* name : names) {
    if (!FileExists(GetSystemFolder() + L"\\" + name)) continue;
    HMODULE module = ::GetModuleHandleW(name);
    ASSERT_NE(nullptr, module) << testing_support::WideToUtf8Text(name);
    EXPECT_TRUE(IsFromSystemFolder(module)) << testing_support::WideToUtf8Text(name);
  }
}

}  // namespace

// The window's libraries at start (and the transfers' too where the search cannot be restricted), the
// transfers' before the first transfer; every one from the system folder.
TEST(PreloadSystemLibraries, LeavesEveryAvailableOneLoadedFromTheSystemFolder) {
  const size_t window = AvailableInSystemFolder(kWindowSystemLibraries);
  const size_t transfer = AvailableInSystemFolder(kTransferSystemLibraries);
  EXPECT_EQ(IsLibrarySearchRestricted() ? window : window + transfer, PreloadSystemLibraries());
  ExpectLoadedFromSystemFolder(kWindowSystemLibraries);
  EXPECT_EQ(transfer, PreloadTransferLibraries());
  ExpectLoadedFromSystemFolder(kTransferSystemLibraries);
  // Both libraries that the window code of Windows asks for by name are among them.
  EXPECT_NE(nullptr, ::GetModuleHandleW(L"uxtheme.dll"));
  EXPECT_NE(nullptr, ::GetModuleHandleW(L"dwmapi.dll"));
}

// Restricting is for the rest of this test program's life (there is no way back): from here on it
// searches as the setup does. Nothing else in this program loads a library from its own folder.
TEST_F(PlantedLibraryTest, RestrictedSearchByNameSkipsTheProgramsFolder) {
  ExpectLoadableByName();
  ASSERT_TRUE(RestrictLibrarySearch()) << "this Windows cannot restrict the search";
  EXPECT_TRUE(IsLibrarySearchRestricted());
  EXPECT_EQ(nullptr, ::LoadLibraryW(kName));
  EXPECT_FALSE(FileExists(m_marker));
  // System libraries are still found by name.
  HMODULE module = ::LoadLibraryW(L"msimg32.dll");
  ASSERT_NE(nullptr, module);
  EXPECT_TRUE(IsFromSystemFolder(module));
  ::FreeLibrary(module);
}
