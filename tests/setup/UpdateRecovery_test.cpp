// An update ended half-way, as the task manager or a power cut ends it: the update runs in a process
// of its own (tovik_update_runner, the setup's own update steps) that ends itself right after a
// chosen rename of the move, or of the undo of a move that failed; the next start's recovery must
// then put the earlier client back byte for byte, with no staging folder left, and a normal update
// afterwards must install the new client.
#include "setup/UpdateRecovery.h"

#include <gtest/gtest.h>

#include "core/PrivateFolder.h"
#include "core/ScopedHandle.h"
#include "setup/InstallLocation.h"
#include "setup/PackageUnpack.h"
#include "setup/UpdateJournal.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/archive/ZipTestArchive.h"
#include "tests/setup/SetupTestHelpers.h"
#include "tests/support/TestSupport.h"

using setup_test::PlantTree;
using setup_test::SnapshotTree;
using testing_support::CTempFolder;
using Tree = setup_test::FileTree;

namespace {

// An earlier client of a few folders, the user's own files beside it, and a last file in name
// order ("zz\last.dll") that a test can hold to make the move fail late.
const Tree kEarlier = {
    {L"tvgate.exe", "old client"},      {L"unins000.exe", "old uninstaller"}, {L"files.lst", "old list"},
    {L"core\\a.dll", "old a"},          {L"core\\b.dll", "old b"},            {L"core\\c.dll", "old c"},
    {L"docs\\readme.txt", "old readme"}, {L"docs\\notes\\user.txt", "the user's notes"},
    {L"lang\\zh-cn.txt", "old cn"},     {L"lang\\zh-tw.txt", "old tw"},      {L"local.cfg", "[config]"},
    {L"zz\\last.dll", "old last"},
};
const Tree kPackage = {
    {L"tvgate.exe", "new client"},      {L"unins000.exe", "new uninstaller"}, {L"files.lst", "new list"},
    {L"core\\a.dll", "new a"},          {L"core\\b.dll", "new b"},            {L"core\\c.dll", "new c"},
    {L"core\\d.dll", "new d"},          {L"docs\\readme.txt", "new readme"},  {L"docs\\guide\\start.txt", "new guide"},
    {L"lang\\zh-cn.txt", "new cn"},     {L"lang\\zh-tw.txt", "new tw"},       {L"plugins\\p.dll", "new plugin"},
    {L"zz\\last.dll", "new last"},
};

std::string Narrow(const std::wstring& text) { return testing_support::WideToUtf8Text(text); }

class UpdateEndedHalfWay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<zip_test::Entry> entries;
    for (const auto& item : kPackage) {
      std::string name = Narrow(item.first);
      for (char& c : name) c = c == '\\' ? '/' : c;
      entries.push_back(zip_test::File(name, item.second));
    }
    ASSERT_TRUE(testing_support::WriteFileBytes(package, zip_test::Build(entries)));
    Tree files = kEarlier;
    for (const auto& item : kPackage) files[item.first] = item.second;
    updated = SnapshotOf(files);
  }

  // The earlier client, afresh.
  void PlantEarlier() {
    testing_support::RemoveTree(folder);
    ASSERT_TRUE(PlantTree(folder, kEarlier));
    earlier = SnapshotTree(folder);
  }

  // Files as SnapshotTree lists them once planted, with their folders.
  static Tree SnapshotOf(const Tree& files) {
    CTempFolder scratch;
    PlantTree(scratch.Path(), files);
    return SnapshotTree(scratch.Path());
  }

  DWORD Run(const std::wstring& arguments) {
    std::wstring command = L"\"" + testing_support::TestProgramFolder() + L"tovik_update_runner.exe\" " + arguments;
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
      return 1000;
    CScopedHandle process(info.hProcess), thread(info.hThread);
    if (::WaitForSingleObject(process.Get(), 60000) != WAIT_OBJECT_0) return 1001;
    DWORD code = 1002;
    ::GetExitCodeProcess(process.Get(), &code);
    return code;
  }
  DWORD Update(size_t endAfterRenames, size_t endAfterUndos = 0, size_t endAfterCleanUps = 0) {
    return Run(L"update \"" + package + L"\" \"" + folder + L"\" " + std::to_wstring(endAfterRenames) + L" " +
               std::to_wstring(endAfterUndos) + L" " + std::to_wstring(endAfterCleanUps));
  }
  DWORD Recover() { return Run(L"recover \"" + folder + L"\""); }

  // The staging folder, or one set aside for removal.
  bool StagingLeft() const {
    WIN32_FIND_DATAW found;
    CScopedFind find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!find) return false;
    const std::wstring prefix = kStagingFolderName;
    do {
      if (std::wstring(found.cFileName).compare(0, prefix.size(), prefix) == 0) return true;
    } while (::FindNextFileW(find.Get(), &found));
    return false;
  }

  // After an update ended at this point: the next start finds the earlier client whole again, and
  // a normal update then brings the new one.
  void ExpectRecoveredThenUpdated(const char* point) {
    SCOPED_TRACE(point);
    EXPECT_EQ(static_cast<DWORD>(ERecovery::kUndone), Recover());
    EXPECT_EQ(earlier, SnapshotTree(folder));
    EXPECT_FALSE(StagingLeft());
    EXPECT_EQ(static_cast<DWORD>(ERecovery::kNothing), Recover()) << "a second start has nothing to do";
    EXPECT_EQ(0u, Update(0));
    EXPECT_EQ(updated, SnapshotTree(folder));
    EXPECT_FALSE(StagingLeft());
  }

  CTempFolder root;
  const std::wstring folder = root / L"tovik", package = root / L"package.zip";
  Tree earlier, updated;
};

}  // namespace

TEST_F(UpdateEndedHalfWay, AfterEveryRenameOfTheMove) {
  size_t points = 0;
  for (size_t n = 1; n < 200; ++n) {
    ASSERT_NO_FATAL_FAILURE(PlantEarlier());
    const DWORD code = Update(n);
    if (code == 0) break;  // past the last rename: the update went through
    ASSERT_EQ(9u, code) << "ended after rename " << n;
    ASSERT_TRUE(StagingLeft());
    ExpectRecoveredThenUpdated(("after rename " + std::to_string(n)).c_str());
    ++points;
  }
  EXPECT_GE(points, 20u);
  RecordProperty("points", static_cast<int>(points));
}

// The move fails at its last file (held open without sharing), and the undo is ended after each of
// its renames in turn; the recovery then has to finish the undo once the file is free.
TEST_F(UpdateEndedHalfWay, AfterEveryRenameOfTheUndo) {
  size_t points = 0;
  for (size_t n = 1; n < 200; ++n) {
    ASSERT_NO_FATAL_FAILURE(PlantEarlier());
    DWORD code = 0;
    {
      CScopedFile held(::CreateFileW((folder + L"\\zz\\last.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                     nullptr));
      ASSERT_TRUE(held.IsValid());
      code = Update(0, n);
    }
    if (code == 1) {  // past the last undo: the failed update took everything back itself
      EXPECT_EQ(earlier, SnapshotTree(folder));
      EXPECT_FALSE(StagingLeft());
      break;
    }
    ASSERT_EQ(9u, code) << "ended after undo " << n;
    ExpectRecoveredThenUpdated(("after undo " + std::to_string(n)).c_str());
    ++points;
  }
  EXPECT_GE(points, 10u);
  RecordProperty("points", static_cast<int>(points));
}

// A file of the install held open when the next start recovers: it tries for its patience, then
// leaves the journal and every file for the start after, which finishes once the file is free.
TEST_F(UpdateEndedHalfWay, ARecoveryThatCannotFinishLeavesEverythingForTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(PlantEarlier());
  ASSERT_EQ(9u, Update(6));
  const Tree halfway = SnapshotTree(folder);
  {
    // After six renames "core\a.dll" (new) is in place; its taking back needs it free.
    CScopedFile held(::CreateFileW((folder + L"\\core\\a.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
    ASSERT_TRUE(held.IsValid());
    EXPECT_EQ(static_cast<DWORD>(ERecovery::kLeft), Recover());
    EXPECT_TRUE(StagingLeft());
  }
  ExpectRecoveredThenUpdated("once the file is free");
}

// A committed update's clean-up (the staging folder set aside, its items, its journal last, the
// folder) ended after each of its steps: the next start removes what is left, and the new client
// stays in place.
TEST_F(UpdateEndedHalfWay, AfterEveryStepOfACommittedUpdatesCleanUp) {
  size_t points = 0;
  for (size_t n = 1; n < 20; ++n) {
    ASSERT_NO_FATAL_FAILURE(PlantEarlier());
    const DWORD code = Update(0, 0, n);
    if (code == 0) break;  // past the last step
    ASSERT_EQ(9u, code) << "ended after clean-up step " << n;
    SCOPED_TRACE("after clean-up step " + std::to_string(n));
    if (!StagingLeft()) break;  // ended right after the last step
    EXPECT_EQ(static_cast<DWORD>(ERecovery::kCompleted), Recover());
    EXPECT_FALSE(StagingLeft());
    EXPECT_EQ(updated, SnapshotTree(folder));
    ++points;
  }
  EXPECT_GE(points, 4u);
}

namespace {

// An install folder holding a staging folder and a journal written as an update writes it.
class ForgedJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      CInstallLocation location;
      ASSERT_TRUE(location.Prepare(install));
    }
    CHeldFolder held;
    ASSERT_TRUE(held.Open(install));
    finalInstall = held.Path();
    for (const wchar_t* level : {L"", L"\\new", L"\\old"})
      ASSERT_TRUE(::CreateDirectoryW((staging + level).c_str(), nullptr));
  }
  void WriteJournal(const std::vector<TPlannedMove>& moves) {
    CUpdateJournalWriter writer;
    ASSERT_TRUE(writer.Start(staging, finalInstall, moves));
    for (size_t i = 0; i < moves.size(); ++i) ASSERT_TRUE(writer.RecordDone(i));
  }
  bool JournalLeft() const { return ::GetFileAttributesW(JournalPath(staging).c_str()) != INVALID_FILE_ATTRIBUTES; }

  CTempFolder root, outside;
  const std::wstring install = root / L"tovik", staging = install + L"\\" + kStagingFolderName;
  std::wstring finalInstall;
};

}  // namespace

// A link inside the install folder, or inside its staging folder, to a folder outside: a journal
// whose taking back would move a file through it touches nothing and stays, with a log line. Under
// Wine the link is a Unix symbolic link, which Wine follows without showing it.
TEST_F(ForgedJournal, AMoveThroughALinkTouchesNothing) {
  ASSERT_TRUE(testing_support::WriteFileBytes(outside / L"victim.dll", "a system file"));
  const struct {
    const char* name;
    std::wstring link;
    TPlannedMove move;
  } cases[] = {
      // "in": would take install\sub\victim.dll back into the staging folder.
      {"a link in the install folder", install + L"\\sub", {false, L"sub\\victim.dll"}},
      // "aside": would put staging\old\sub\victim.dll back into the install folder.
      {"a link in the staging folder", staging + L"\\old\\sub", {true, L"sub\\victim.dll"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MAKE_ANY_LINK_OR_SKIP(c.link, outside.Path(), true);
    ASSERT_NO_FATAL_FAILURE(WriteJournal({c.move}));
    log_capture::CLogCapture log;
    EXPECT_EQ(ERecovery::kLeft, RecoverInterruptedUpdate(install, 0));
    EXPECT_TRUE(log.Contains(L"names a move through a link")) << testing_support::WideToUtf8Text(log.Text());
    EXPECT_EQ("a system file", testing_support::ReadFileBytes(outside / L"victim.dll"));
    EXPECT_TRUE(JournalLeft());
    testing_support::RemoveTree(c.link);
    ::DeleteFileW(JournalPath(staging).c_str());
  }
}

// The same journal, which would put the earlier client back, in an install folder or staging folder
// that others may change: not replayed. Wine keeps no owner, so only the rights are shown here.
TEST_F(ForgedJournal, AJournalInAFolderOthersMayChangeIsNotReplayed) {
  ASSERT_TRUE(testing_support::WriteFileBytes(staging + L"\\old\\tvgate.exe", "moved aside"));
  ASSERT_NO_FATAL_FAILURE(WriteJournal({{true, L"tvgate.exe"}}));
  for (const std::wstring& opened : {install, staging}) {
    SCOPED_TRACE(testing_support::WideToUtf8Text(opened));
    ASSERT_NO_FATAL_FAILURE(setup_test::OpenToEverybody(opened));
    log_capture::CLogCapture log;
    EXPECT_EQ(ERecovery::kLeft, RecoverInterruptedUpdate(install, 0));
    EXPECT_TRUE(log.Contains(L"is not replayed") || log.Contains(L"no journal in it is replayed"))
        << testing_support::WideToUtf8Text(log.Text());
    EXPECT_FALSE(::GetFileAttributesW((install + L"\\tvgate.exe").c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(JournalLeft());
    // Locked again, for the next case (Wine takes the rights of the folder itself only).
    for (const std::wstring& folder : {install, staging}) {
      CScopedFile held(::CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      ASSERT_TRUE(held.IsValid() && LockFolderForAdministrators(held.Get()));
    }
  }
  EXPECT_EQ(ERecovery::kUndone, RecoverInterruptedUpdate(install, 0)) << "once only the administrators can change it";
  EXPECT_EQ("moved aside", testing_support::ReadFileBytes(install + L"\\tvgate.exe"));
}
