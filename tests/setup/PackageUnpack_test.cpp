// Unpacking a package into an install folder as one change: a whole package replaces the earlier
// install's files and leaves the user's own; anything less leaves the folder exactly as it was.
#include "setup/PackageUnpack.h"

#include <gtest/gtest.h>

#include <map>

#include "core/SystemHelpers.h"
#include "tests/archive/ZipTestArchive.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/setup/SetupTestHelpers.h"
#include "tests/support/TestSupport.h"

using setup_test::PlantTree;
using setup_test::SnapshotTree;
using testing_support::CTempFolder;
using testing_support::WideToUtf8Text;
using testing_support::WriteFileBytes;
using zip_test::Build;
using zip_test::Entry;
using zip_test::File;
using Tree = setup_test::FileTree;

namespace {

const Tree kEarlierInstall = {
    {L"tvgate.exe", "old client"},    {L"unins000.exe", "old uninstaller"}, {L"docs\\readme.txt", "old readme"},
    {L"local.cfg", "[config]"},       {L"setup.ini", "[tovik]"},            {L"settings\\user.dat", "the user's"},
};

// A folder entry: a name ending in a slash, with empty content.
Entry ZipFolderEntry(const std::string& name) { return File(name, "", 0); }

// The stored CRC is forced to 1 and no longer matches the 40000 bytes, so reading this item fails
// its check.
Entry Corrupt(const std::string& name) {
  Entry e = File(name, zip_test::NoisyBytes(40000, 3));
  e.overrideCrc = true;
  e.crc = 1;
  return e;
}

// Each test gets its own temporary work folder and a log capture, whose text is printed when an
// unpack unexpectedly fails.
class PackageUnpackTest : public ::testing::Test {
 protected:
  // Every call writes the same package.zip, replacing the previous package; EXPECT rather than
  // ASSERT lets the test go on and report the write failure.
  std::wstring WritePackage(const std::string& bytes) {
    std::wstring path = work / L"package.zip";
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  }

  CTempFolder work;
  log_capture::CLogCapture log;
};

}  // namespace

TEST_F(PackageUnpackTest, AWholePackageReplacesTheEarlierInstallAndKeepsTheUsersFiles) {
  const std::wstring install = work / L"install";
  ASSERT_TRUE(PlantTree(install, kEarlierInstall));
  std::wstring package = WritePackage(Build({File("tvgate.exe", "new client"), File("unins000.exe", "new uninstaller"),
                                             ZipFolderEntry("docs/"), File("docs/readme.txt", "new readme"),
                                             File("lang/zh-cn.txt", "texts")}));

  ASSERT_TRUE(UnpackPackage(package, install)) << WideToUtf8Text(log.Text());
  // The expected result is the earlier install with the package's three files replaced and
  // lang\zh-cn.txt added. Snapshots list folders with "<folder>" as their content.
  Tree expected = kEarlierInstall;
  expected[L"tvgate.exe"] = "new client";
  expected[L"unins000.exe"] = "new uninstaller";
  expected[L"docs\\readme.txt"] = "new readme";
  expected[L"lang\\zh-cn.txt"] = "texts";
  for (const wchar_t* folder : {L"docs", L"lang", L"settings"}) expected[folder] = "<folder>";
  EXPECT_EQ(expected, SnapshotTree(install));
}

TEST_F(PackageUnpackTest, ALeftoverStagingFolderIsClearedButFilesMovedAsideAreKept) {
  // In the first case the leftover staging folder holds only unpacked files and is cleared. In the
  // second it also holds an "old" copy of the client, so the whole folder is kept under a new name
  // instead.
  const std::wstring staging = kStagingFolderName;
  struct Case {
    Tree leftover;
    Tree kept;  // what is kept under another name
  } cases[] = {
      {{{staging + L"\\new\\stale.txt", "unpacked by an interrupted install"}}, {}},
      {{{staging + L"\\new\\stale.txt", "unpacked"}, {staging + L"\\old\\tvgate.exe", "the only copy"}},
       {{L"new", "<folder>"}, {L"new\\stale.txt", "unpacked"}, {L"old", "<folder>"}, {L"old\\tvgate.exe", "the only copy"}}},
  };
  // The same package serves every case, since unpacking only reads it.
  std::wstring package = WritePackage(Build({File("tvgate.exe", "new client"), File("unins000.exe", "new uninstaller")}));
  for (const Case& c : cases) {
    CTempFolder root;
    const std::wstring install = root / L"install";
    ASSERT_TRUE(PlantTree(install, c.leftover));
    ASSERT_TRUE(UnpackPackage(package, install)) << WideToUtf8Text(log.Text());
    Tree left = SnapshotTree(install);
    EXPECT_EQ("new client", left[L"tvgate.exe"]);
    EXPECT_FALSE(PathExists(install + L"\\stale.txt"));
    EXPECT_FALSE(PathExists(install + L"\\" + staging));
    // The one folder besides the package's items, if any, holds what was moved aside.
    left.erase(L"tvgate.exe");
    left.erase(L"unins000.exe");
    if (c.kept.empty()) {
      EXPECT_TRUE(left.empty());
      continue;
    }
    ASSERT_FALSE(left.empty());
    const std::wstring keptName = left.begin()->first;
    // rfind with position 0 matches only at the start, so the kept folder's name must begin with
    // the staging name and a dash.
    EXPECT_EQ(0u, keptName.rfind(staging + L"-", 0)) << WideToUtf8Text(keptName);
    EXPECT_EQ(c.kept, SnapshotTree(install + L"\\" + keptName));
  }
}

TEST_F(PackageUnpackTest, AnythingLessThanAWholePackageChangesNothing) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"an archive without items", Build({})},
      {"no uninstaller", Build({File("tvgate.exe", "new client"), File("docs/readme.txt", "new readme")})},
      {"no client", Build({File("unins000.exe", "new uninstaller")})},
      {"the client only in a subfolder", Build({File("bin/tvgate.exe", "c"), File("unins000.exe", "u")})},
      {"a folder named like the client", Build({ZipFolderEntry("tvgate.exe/"), File("unins000.exe", "u")})},
      {"a broken item after the client", Build({File("tvgate.exe", "c"), File("unins000.exe", "u"), Corrupt("big.bin")})},
      {"an item outside the folder", Build({File("tvgate.exe", "c"), File("unins000.exe", "u"), File("../evil.txt", "e")})},
      {"an item named like the staging folder",
       Build({File("tvgate.exe", "c"), File("unins000.exe", "u"), File(".tovik-staging/x.txt", "x")})},
      {"not an archive", std::string("PK but nothing more")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTempFolder root;
    // fresh is two levels deep and does not exist yet, so a failed install must remove every
    // folder it created, up to root\fresh.
    const std::wstring earlier = root / L"earlier", fresh = root / L"fresh\\deeper";
    ASSERT_TRUE(PlantTree(earlier, kEarlierInstall));
    const Tree before = SnapshotTree(earlier);
    std::wstring package = WritePackage(c.bytes);

    EXPECT_FALSE(UnpackPackage(package, earlier));
    // Even the broken item placed after valid ones leaves the earlier files byte for byte as they
    // were.
    EXPECT_EQ(before, SnapshotTree(earlier));
    // A folder made for a failed install is not left behind either.
    EXPECT_FALSE(UnpackPackage(package, fresh));
    EXPECT_FALSE(PathExists(root / L"fresh"));
    // From root\earlier, "../evil.txt" would land at root\evil.txt; its absence shows nothing was
    // written outside the install folder.
    EXPECT_FALSE(PathExists(root / L"evil.txt"));
  }
}

TEST_F(PackageUnpackTest, AHeldPackageIsReadThroughItsHandleNotAgainByName) {
  // What was checked is what gets unpacked: once the package is open, another file put at its name
  // (here one lacking the client, which would fail the install) changes nothing.
  std::wstring package = WritePackage(Build({File("tvgate.exe", "checked client"), File("unins000.exe", "uninstaller")}));
  // FILE_SHARE_DELETE lets the open file be renamed below while this handle keeps reading the
  // original bytes.
  CScopedFile held(::CreateFileW(package.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  ASSERT_TRUE(::MoveFileExW(package.c_str(), (work / L"moved-away.zip").c_str(), 0));
  // The new file at the old name lacks the client, so unpacking it by name would fail the install.
  ASSERT_TRUE(WriteFileBytes(package, Build({File("unins000.exe", "swapped in")})));

  const std::wstring install = work / L"install";
  ASSERT_TRUE(UnpackPackage(held.Get(), package, install)) << WideToUtf8Text(log.Text());
  Tree expected = {{L"tvgate.exe", "checked client"}, {L"unins000.exe", "uninstaller"}};
  EXPECT_EQ(expected, SnapshotTree(install));

  // A handle that is not open is a clear failure that leaves nothing behind.
  const std::wstring other = work / L"other";
  // No folder is created when the handle is not open.
  EXPECT_FALSE(UnpackPackage(INVALID_HANDLE_VALUE, package, other));
  EXPECT_FALSE(PathExists(other));
}
