#include "core/SystemHelpers.h"

#include <gtest/gtest.h>

#include "tests/support/SchedulerStandIn.h"
#include "tests/support/TestSupport.h"

using testing_support::CSchedulerStandIn;
using testing_support::CTempFolder;
using testing_support::ReadFileBytes;
using testing_support::WaitFor;
using testing_support::WriteFileBytes;

TEST(CreateDirectoryTree, CreatesMissingLevelsAndRefusesBareNames) {
  CTempFolder dir;
  EXPECT_TRUE(CreateDirectoryTree(dir.Path()));
  std::wstring deep = dir / L"a\\b\\c";
  EXPECT_TRUE(CreateDirectoryTree(deep));
  EXPECT_TRUE(PathExists(dir / L"a\\b\\c"));
  EXPECT_TRUE(CreateDirectoryTree(dir / L"x/y/"));
  EXPECT_TRUE(PathExists(dir / L"x\\y"));
  EXPECT_FALSE(CreateDirectoryTree(L"no-separator-here"));
  // A file in the way of a level cannot become a folder.
  ASSERT_TRUE(WriteFileBytes(dir / L"file", "x"));
  EXPECT_FALSE(CreateDirectoryTree(dir / L"file\\sub"));
}

TEST(PathExists, FilesAndFoldersExistEmptyAndMissingDoNot) {
  CTempFolder dir;
  ASSERT_TRUE(WriteFileBytes(dir / L"f.txt", "1"));
  EXPECT_FALSE(PathExists(L""));
  EXPECT_TRUE(PathExists(dir.Path()));
  EXPECT_TRUE(PathExists(dir / L"f.txt"));
  EXPECT_FALSE(PathExists(dir / L"missing"));
}

TEST(RemoveDirectoryTree, RemovesNestedAndReadOnlyEntriesAndAcceptsAMissingFolder) {
  CTempFolder dir;
  const std::wstring tree = dir / L"tree";
  ASSERT_TRUE(CreateDirectoryTree(tree + L"\\a\\b"));
  ASSERT_TRUE(WriteFileBytes(tree + L"\\top.txt", "1"));
  ASSERT_TRUE(WriteFileBytes(tree + L"\\a\\b\\deep.txt", "2"));
  ASSERT_TRUE(::SetFileAttributesW((tree + L"\\a\\b\\deep.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::SetFileAttributesW((tree + L"\\a").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(RemoveDirectoryTree(tree));
  EXPECT_FALSE(PathExists(tree));
  EXPECT_TRUE(PathExists(dir.Path()));
  EXPECT_TRUE(RemoveDirectoryTree(dir / L"missing"));
}

// A junction inside the tree (an earlier install's folder that another program turned into a link)
// is removed as the link: the folder it points to keeps its files. (Skipped where reparse points
// cannot be made, as under Wine 8.)
TEST(RemoveDirectoryTree, RemovesAJunctionInsideAsTheLinkAndKeepsItsTarget) {
  CTempFolder dir;
  const std::wstring tree = dir / L"tree", victim = dir / L"victim";
  ASSERT_TRUE(CreateDirectoryTree(tree) && CreateDirectoryTree(victim));
  ASSERT_TRUE(WriteFileBytes(victim + L"\\keep.txt", "precious"));
  MAKE_LINK_OR_SKIP(tree + L"\\linked", victim, true);
  EXPECT_TRUE(RemoveDirectoryTree(tree));
  EXPECT_FALSE(PathExists(tree));
  EXPECT_EQ("precious", testing_support::ReadFileBytes(victim + L"\\keep.txt"));
}

TEST(IsDirectoryEmpty, TellsEmptyFromFilledFromUnlistable) {
  CTempFolder dir;
  wchar_t message[128] = {};
  EXPECT_TRUE(IsDirectoryEmpty(dir.Path(), message, 127));
  EXPECT_STREQ(L"", message);

  ASSERT_TRUE(WriteFileBytes(dir / L"hidden", "x"));
  ::SetFileAttributesW((dir / L"hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
  EXPECT_FALSE(IsDirectoryEmpty(dir.Path(), message, 127));
  EXPECT_STREQ(L"", message);

  std::wstring missing = dir / L"missing";
  EXPECT_FALSE(IsDirectoryEmpty(missing, message, 127));
  EXPECT_EQ(L"检测文件夹是否为空失败[" + missing + L"\\*.*]", std::wstring(message));
  EXPECT_FALSE(IsDirectoryEmpty(missing, nullptr, 0));

  // A message longer than the capacity is cut and stays terminated.
  wchar_t small[16];
  wmemset(small, L'#', 16);
  EXPECT_FALSE(IsDirectoryEmpty(missing, small, 10));
  EXPECT_EQ(9u, wcslen(small));
  EXPECT_EQ(L'#', small[10]);
}

TEST(GetFileNameFromPath, TakesTextAfterLastSeparator) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
  } cases[] = {
      {L"C:\\a\\b.zip", L"b.zip"}, {L"C:\\a\\b/c.zip", L"c.zip"}, {L"plain.zip", L"plain.zip"},
      {L"C:\\a\\", L""},           {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(std::wstring(c.name), GetFileNameFromPath(c.path)) << c.path;
}

TEST(GetModuleDirectory, IsTheProgramFolderWithTrailingBackslash) {
  EXPECT_EQ(testing_support::TestProgramFolder(), GetModuleDirectory(nullptr));
}

class RegistryValue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                               &m_key, nullptr));
  }
  void TearDown() override {
    ::RegCloseKey(m_key);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  }
  void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(m_key, name, 0, type, static_cast<const BYTE*>(data), size));
  }
  static constexpr const wchar_t* kKey = L"Software\\TovikSetupTests\\Registry";
  HKEY m_key = nullptr;
};

TEST_F(RegistryValue, ReadsStringsAndNumbersAsTheCallerStates) {
  const wchar_t text[] = L"C:\\Program Files\\岚鹊\\unins000.exe";
  Set(L"UninstallString", REG_SZ, text, sizeof(text));
  DWORD all = 4294967295u, small = 42;
  Set(L"All", REG_DWORD, &all, 4);
  Set(L"Small", REG_DWORD, &small, 4);
  unsigned char blob[6] = {1, 0, 0, 0, 9, 9};
  Set(L"Blob", REG_BINARY, blob, sizeof(blob));

  std::wstring out = L"stale";
  EXPECT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, L"UninstallString", REG_SZ, out));
  EXPECT_EQ(text, out);
  EXPECT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, L"All", REG_DWORD, out));
  EXPECT_EQ(L"-1", out);
  EXPECT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, L"Small", REG_DWORD, out));
  EXPECT_EQ(L"42", out);
  EXPECT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, L"Blob", REG_BINARY, out));
  EXPECT_EQ(L"1", out);
  EXPECT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, L"Small", REG_MULTI_SZ, out));
  EXPECT_EQ(L"", out);
}

TEST_F(RegistryValue, MissingKeyOrValueIsFalseWithEmptyText) {
  std::wstring out = L"stale";
  EXPECT_FALSE(ReadRegistryValue(HKEY_CURRENT_USER, L"Software\\TovikSetupTests\\Nope", L"x", REG_SZ, out));
  EXPECT_EQ(L"", out);
  out = L"stale";
  EXPECT_FALSE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, L"missing", REG_SZ, out));
  EXPECT_EQ(L"", out);
}

TEST_F(RegistryValue, StringWithoutTerminatorFillingTheLimitStaysInsideTheBuffer) {
  // 10240 bytes of text and no terminator: the reader must still end the string itself.
  std::wstring full(5120, L'z');
  Set(L"Full", REG_SZ, full.data(), 10240);
  std::wstring out;
  // Windows hands such data back unterminated; Wine refuses it for want of room. Either way the text
  // read must be exactly the stored one, never more.
  if (ReadRegistryValue(HKEY_CURRENT_USER, kKey, L"Full", REG_SZ, out)) {
    EXPECT_EQ(full, out);
  }
  std::wstring almost(5119, L'y');
  Set(L"Almost", REG_SZ, almost.data(), 10238);
  EXPECT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, L"Almost", REG_SZ, out));
  EXPECT_EQ(almost, out);
  // Larger than the limit: the query fails rather than overrunning.
  std::wstring larger(6000, L'q');
  Set(L"Larger", REG_SZ, larger.c_str(), static_cast<DWORD>((larger.size() + 1) * 2));
  EXPECT_FALSE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, L"Larger", REG_SZ, out));
}

TEST(LogonTask, ParameterTextsQuoteThePathAndDelayFifteenSeconds) {
  EXPECT_EQ(L"/create /tn tvgwRun /tr \"\\\"C:\\Program Files\\Tovik\\tvgate.exe\\\"\"  /sc ONLOGON "
            L"/DELAY 0000:15 /RL HIGHEST /f ",
            BuildCreateLogonTaskParams(L"tvgwRun", L"C:\\Program Files\\Tovik\\tvgate.exe"));
  EXPECT_EQ(L"/delete /tn tvgwRun /f", BuildDeleteLogonTaskParams(L"tvgwRun"));
}

// The scheduler takes a "/tr" of at most 261 characters, its quotes included; a longer one is an
// error before anything runs, never a task made from a cut path.
TEST(LogonTask, ACommandLongerThanTheSchedulerTakesIsRefusedNotCut) {
  CSchedulerStandIn scheduler;
  const std::wstring longest = L"C:\\" + std::wstring(kTaskRunLimit - 2 - 3 - 11, L'd') + L"\\tvgate.exe";
  ASSERT_EQ(kTaskRunLimit - 2, longest.size());
  EXPECT_NE(L"", BuildCreateLogonTaskParams(L"tvgwRun", longest));
  for (const std::wstring& path : {longest + L"x", L"C:\\" + std::wstring(600, L'd') + L"\\tvgate.exe"}) {
    EXPECT_EQ(L"", BuildCreateLogonTaskParams(L"tvgwRun", path));
    TProgramRun run;
    run.end = TProgramRun::EEnd::kExited;
    EXPECT_FALSE(CreateLogonTask(L"tvgwRun", path, true, &run));
    EXPECT_EQ(TProgramRun::EEnd::kRefused, run.end);
  }
  EXPECT_TRUE(CSchedulerStandIn::Calls().empty()) << "the scheduler was started";
  EXPECT_EQ(L"", BuildDeleteLogonTaskParams(std::wstring(600, L'n')));
}

// The scheduler is the system folder's, asked with the task's run level, and its exit code decides:
// a task is made only on 0, while deleting counts as done whatever it answers (it answers 1 for a
// task that is not there, too). The test prefix's scheduler is the tests' stand-in (Wine's own makes
// no task from a command line).
TEST(LogonTask, TheSchedulersExitCodeDecidesWhetherTheTaskWasMade) {
  CSchedulerStandIn scheduler;
  const std::wstring client = L"C:\\Program Files\\岚鹊 Tovik\\tvgate.exe";
  struct Case {
    int answer;
    bool highestRights;
    const wchar_t* runLevel;
    bool created;
  } cases[] = {{0, true, L"HIGHEST", true}, {0, false, L"LIMITED", true}, {1, true, L"HIGHEST", false},
               {-2147024891, true, L"HIGHEST", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    CSchedulerStandIn::Answer(c.answer);
    const size_t before = CSchedulerStandIn::Calls().size();
    TProgramRun run;
    EXPECT_EQ(c.created, CreateLogonTask(L"tvgwRunTest", client, c.highestRights, &run));
    EXPECT_EQ(TProgramRun::EEnd::kExited, run.end);
    EXPECT_EQ(static_cast<DWORD>(c.answer), run.exitCode);
    EXPECT_TRUE(DeleteLogonTask(L"tvgwRunTest", &run));
    EXPECT_EQ(static_cast<DWORD>(c.answer), run.exitCode);

    const std::vector<std::wstring> calls = CSchedulerStandIn::Calls();
    ASSERT_EQ(before + 2, calls.size());
    const std::vector<std::wstring> create = CSchedulerStandIn::Arguments(calls[before]);
    ASSERT_FALSE(create.empty());
    EXPECT_EQ(0, _wcsicmp((GetSystemFolder() + L"\\schtasks.exe").c_str(), create[0].c_str()));
    EXPECT_EQ(L"/create", create[1]);
    EXPECT_EQ(L"tvgwRunTest", CSchedulerStandIn::ValueOf(create, L"/tn"));
    EXPECT_EQ(L"\"" + client + L"\"", CSchedulerStandIn::ValueOf(create, L"/tr"));
    EXPECT_EQ(c.runLevel, CSchedulerStandIn::ValueOf(create, L"/RL"));
    EXPECT_EQ(L"ONLOGON", CSchedulerStandIn::ValueOf(create, L"/sc"));
    const std::vector<std::wstring> remove = CSchedulerStandIn::Arguments(calls[before + 1]);
    ASSERT_EQ(5u, remove.size());
    EXPECT_EQ(L"/delete", remove[1]);
    EXPECT_EQ(L"tvgwRunTest", CSchedulerStandIn::ValueOf(remove, L"/tn"));
  }
}

// A scheduler that hangs is ended once the wait is over; neither deleting nor creating counts then.
TEST(LogonTask, AHungSchedulerIsEndedWhenTheWaitIsOver) {
  CSchedulerStandIn scheduler;
  CSchedulerStandIn::Answer(0, 120000);
  const TProgramRun run = RunSystemProgramHidden(L"schtasks.exe", BuildDeleteLogonTaskParams(L"tvgwRunTest"), 300);
  EXPECT_EQ(TProgramRun::EEnd::kTimedOut, run.end);
  EXPECT_FALSE(run.Succeeded());
  EXPECT_EQ(1u, CSchedulerStandIn::Calls().size());
  EXPECT_FALSE(IsProcessRunning(L"schtasks.exe"));
  EXPECT_EQ(TProgramRun::EEnd::kNotStarted,
            RunSystemProgramHidden(L"tovik_no_such_program.exe", L"", 300).end);
}

TEST(KillProcessTree, ParameterTextQuotesTheTaskkillCommand) {
  EXPECT_EQ(L"/c \"taskkill /f /im tvgate.exe /t\"", BuildKillProcessParams(L"tvgate.exe"));
}

// Wine's taskkill refuses the "/t" (whole tree) option, so under Wine the command ends nothing; this
// shows that the interpreter is found in the system folder and started with the built command.
TEST(KillProcessTree, StartsTheInterpreter_WineTaskkillLacksTheTreeOption) {
  EXPECT_GT(KillProcessTree(L"tovik_no_such_process.exe"), 32);
}

TEST(RunHiddenCommand, RunsTheInterpreterInTheSystemFolder) {
  CTempFolder dir;
  std::wstring out = dir / L"cwd.txt";
  // "cd" prints the working folder: it must be the system folder, so that programs named inside the
  // command are never taken from the setup's folder or the current one.
  std::string command = "cd > \"" + testing_support::WideToUtf8Text(out) + "\"";
  ASSERT_TRUE(RunHiddenCommand(command));
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(out).find('\n') != std::string::npos; }, 30000));
  std::string written = ReadFileBytes(out);
  std::string expected = testing_support::WideToUtf8Text(GetSystemFolder());
  EXPECT_EQ(0, _strnicmp(expected.c_str(), written.c_str(), expected.size())) << written;
}
