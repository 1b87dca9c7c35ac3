// Putting a staged tree in place: new entries arrive, older files are replaced and kept aside, the
// install folder's other files stay, and any entry that cannot be moved takes every move back.
#include "setup/StagedTreeMove.h"

#include <gtest/gtest.h>

#include <map>

#include "core/ScopedHandle.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/setup/SetupTestHelpers.h"
#include "tests/support/TestSupport.h"

using setup_test::PlantTree;
using setup_test::SnapshotTree;
using testing_support::CTempFolder;
using Tree = setup_test::FileTree;

namespace {

const Tree kEarlierInstall = {
    {L"tvgate.exe", "old client"},       {L"unins000.exe", "old uninstaller"},
    {L"docs\\readme.txt", "old readme"}, {L"docs\\notes\\user.txt", "the user's own notes"},
    {L"local.cfg", "[config]"},          {L"logs\\today.log", "client log"},
};

const Tree kStaged = {
    {L"tvgate.exe", "new client"},       {L"unins000.exe", "new uninstaller"},
    {L"docs\\readme.txt", "new readme"}, {L"docs\\guide\\start.txt", "a folder the install lacks"},
    {L"lang\\zh-cn.txt", "a top folder the install lacks"},
};

class StagedTreeMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PlantTree(Install(), kEarlierInstall));
    ASSERT_TRUE(PlantTree(Staged(), kStaged));
  }
  std::wstring Install() const { return root / L"install"; }
  std::wstring Staged() const { return root / L"install\\.staging\\new"; }
  std::wstring Backup() const { return root / L"install\\.staging\\old"; }
  TStagedMove Move() const { return MoveStagedTree(Staged(), Install(), Backup()); }
  // The install folder without the staging folder inside it.
  Tree InstallFiles() const {
    Tree tree = SnapshotTree(Install());
    for (auto it = tree.begin(); it != tree.end();) {
      it = it->first.rfind(L".staging", 0) == 0 ? tree.erase(it) : std::next(it);
    }
    return tree;
  }

  CTempFolder root;
  log_capture::CLogCapture log;
};

}  // namespace

TEST_F(StagedTreeMoveTest, BringsNewEntriesReplacesOlderFilesAndKeepsTheRest) {
  // A read-only file of the earlier install is replaced like any other.
  ASSERT_TRUE(::SetFileAttributesW((Install() + L"\\unins000.exe").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(TStagedMove::Moved, Move()) << testing_support::WideToUtf8Text(log.Text());

  Tree expected = kStaged;
  for (const wchar_t* kept : {L"docs\\notes\\user.txt", L"local.cfg", L"logs\\today.log"})
    expected[kept] = kEarlierInstall.at(kept);
  for (const wchar_t* folder : {L"docs", L"docs\\notes", L"docs\\guide", L"lang", L"logs"}) expected[folder] = "<folder>";
  EXPECT_EQ(expected, InstallFiles());
  // The replaced files wait in the backup folder; the staged folder keeps only the folders the
  // install already had.
  EXPECT_EQ((Tree{{L"tvgate.exe", "old client"}, {L"unins000.exe", "old uninstaller"},
                  {L"docs", "<folder>"}, {L"docs\\readme.txt", "old readme"}}),
            SnapshotTree(Backup()));
  EXPECT_EQ((Tree{{L"docs", "<folder>"}}), SnapshotTree(Staged()));
}

TEST_F(StagedTreeMoveTest, AFileInUseUndoesEveryReplacementWhereverItComesInTheOrder) {
  // Each file the package replaces, held in turn: whether it is met first, last or in a subfolder,
  // the install ends up exactly as it was.
  for (const wchar_t* held : {L"tvgate.exe", L"unins000.exe", L"docs\\readme.txt"}) {
    SCOPED_TRACE(testing_support::WideToUtf8Text(held));
    const Tree installBefore = InstallFiles();
    const Tree stagedBefore = SnapshotTree(Staged());
    CScopedFile holder(::CreateFileW((Install() + L"\\" + held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                     nullptr));
    ASSERT_TRUE(holder.IsValid());
    EXPECT_EQ(TStagedMove::Undone, Move());
    holder.Reset();
    EXPECT_EQ(installBefore, InstallFiles());
    EXPECT_EQ(stagedBefore, SnapshotTree(Staged()));
    EXPECT_TRUE(log.Contains(std::wstring(L"cannot move ") + Install() + L"\\" + held)) << testing_support::WideToUtf8Text(log.Text());
  }
  // Released, the same move goes through.
  EXPECT_EQ(TStagedMove::Moved, Move());
  EXPECT_EQ("new client", testing_support::ReadFileBytes(Install() + L"\\tvgate.exe"));
}

TEST_F(StagedTreeMoveTest, AFileWhereThePackageHasAFolderOrTheOtherWayRoundChangesNothing) {
  const Tree cases[] = {
      {{L"lang", "a file where the package has a folder"}, {L"keep.txt", "kept"}},
      {{L"tvgate.exe\\inside.txt", "a folder where the package has a file"}, {L"keep.txt", "kept"}},
  };
  for (const Tree& earlier : cases) {
    SCOPED_TRACE(testing_support::WideToUtf8Text(earlier.rbegin()->first));
    CTempFolder other;
    const std::wstring install = other / L"install";
    ASSERT_TRUE(PlantTree(install, earlier));
    const Tree installBefore = SnapshotTree(install);
    const Tree stagedBefore = SnapshotTree(Staged());
    EXPECT_EQ(TStagedMove::Undone, MoveStagedTree(Staged(), install, other / L"old"));
    EXPECT_EQ(installBefore, SnapshotTree(install));
    EXPECT_EQ(stagedBefore, SnapshotTree(Staged()));
  }
}

// An earlier install holding a junction where the package has a folder ("docs" pointing elsewhere):
// the junction moves aside as the link and the package's folder takes its place; whatever the link
// pointed to keeps exactly its files, also when the move is undone. (Skipped where reparse points
// cannot be made, as under Wine 8.)
TEST_F(StagedTreeMoveTest, AJunctionInTheInstallIsMovedAsideAsALinkNeverFollowed) {
  CTempFolder elsewhere;
  ASSERT_TRUE(PlantTree(elsewhere.Path(), {{L"docs\\readme.txt", "someone else's readme"}}));
  const Tree outside = SnapshotTree(elsewhere.Path());
  ASSERT_TRUE(testing_support::RemoveTree(Install() + L"\\docs"));
  MAKE_LINK_OR_SKIP(Install() + L"\\docs", elsewhere / L"docs", true);
  ASSERT_EQ(TStagedMove::Moved, Move()) << testing_support::WideToUtf8Text(log.Text());
  EXPECT_EQ(outside, SnapshotTree(elsewhere.Path()));
  EXPECT_EQ("new readme", testing_support::ReadFileBytes(Install() + L"\\docs\\readme.txt"));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((Backup() + L"\\docs").c_str())) << "the link, aside";
}
