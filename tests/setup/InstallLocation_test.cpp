// The install folder and the levels on the way to it. Wine stores neither an owner nor an access list
// as given: it keeps only Unix mode bits, and shows every entry as owned by the user that runs the
// program (so an owner check can only be made where the system keeps owners), and it cannot make
// junctions (a Unix symbolic link stands in for one, which Wine follows without showing it). What it
// does keep: rights that let everybody change a folder (mode bits for "other"), which the checks
// below read back.
#include "setup/InstallLocation.h"

#include <gtest/gtest.h>
#include <aclapi.h>
#include <sddl.h>

#include "core/PrivateFolder.h"
#include "core/ScopedHandle.h"
#include "tests/setup/SetupTestHelpers.h"
#include "tests/support/TestSupport.h"

using setup_test::OpenToEverybody;
using testing_support::CTempFolder;
using testing_support::WriteFileBytes;

namespace {

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsKeptForAdministrators(const std::wstring& path) {
  CScopedFile folder = OpenFolderNoFollow(path, READ_CONTROL);
  return folder && KeptForAdministrators(folder.Get(), false);
}

std::wstring OwnerOf(const std::wstring& path) {
  CScopedFile folder = OpenFolderNoFollow(path, READ_CONTROL);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!folder || ::GetSecurityInfo(folder.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                   nullptr, &descriptor) != ERROR_SUCCESS)
    return std::wstring();
  wchar_t* text = nullptr;
  std::wstring sid;
  if (::ConvertSidToStringSidW(owner, &text)) {
    sid = text;
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return sid;
}

}  // namespace

TEST(SplitLocalPath, TakesOnlyAFullLocalPath) {
  std::wstring root;
  std::vector<std::wstring> parts;
  ASSERT_TRUE(SplitLocalPath(L"D:\\a\\b c\\tovik", root, parts));
  EXPECT_EQ(L"D:\\", root);
  EXPECT_EQ((std::vector<std::wstring>{L"a", L"b c", L"tovik"}), parts);
  ASSERT_TRUE(SplitLocalPath(L"E:\\", root, parts));
  EXPECT_TRUE(parts.empty());
  for (const wchar_t* refused : {L"\\\\server\\share\\tovik", L"\\\\?\\C:\\tovik", L"C:tovik", L"tovik", L"C:\\a\\\\b"})
    EXPECT_FALSE(SplitLocalPath(refused, root, parts)) << testing_support::WideToUtf8Text(refused);
}

// Every level made on the way to a new folder, and the install folder itself, belongs to the
// administrators; an install folder that was there before, open to everybody, is locked too.
TEST(CInstallLocation, EveryLevelItMakesAndTheInstallFolderBelongToTheAdministrators) {
  CTempFolder temp;
  const std::wstring a = temp / L"a", b = a + L"\\b", install = b + L"\\tovik";
  {
    CInstallLocation location;
    ASSERT_TRUE(location.Prepare(install));
    EXPECT_TRUE(SamePath(install, location.Folder().Path()));
    EXPECT_FALSE(::MoveFileExW(b.c_str(), (a + L"\\moved").c_str(), 0)) << "every level is held";
  }
  for (const std::wstring& level : {a, b, install}) {
    SCOPED_TRACE(testing_support::WideToUtf8Text(level));
    EXPECT_TRUE(IsKeptForAdministrators(level));
    // Wine shows every entry as owned by the user that runs the program, whatever was set.
    if (SystemKeepsOwners()) EXPECT_EQ(L"S-1-5-32-544", OwnerOf(level));
  }
  const std::wstring swappable = FindSwappableLevel(install + L"\\x");
  for (const std::wstring& level : {a, b, install})
    EXPECT_FALSE(SamePath(level, swappable)) << "no level the setup made can be swapped";

  OpenToEverybody(install);
  ASSERT_FALSE(IsKeptForAdministrators(install));
  CInstallLocation again;
  ASSERT_TRUE(again.Prepare(install));
  EXPECT_TRUE(IsKeptForAdministrators(install));
}

TEST(CInstallLocation, ReleasingAFailedInstallRemovesTheEmptyLevelsItMade) {
  CTempFolder temp;
  const std::wstring a = temp / L"a", install = a + L"\\b\\tovik";
  {
    CInstallLocation location;
    ASSERT_TRUE(location.Prepare(install));
    location.Release(true);
  }
  EXPECT_FALSE(Exists(a));
  ASSERT_TRUE(::CreateDirectoryW(a.c_str(), nullptr));
  {
    CInstallLocation location;
    ASSERT_TRUE(location.Prepare(install));
    ASSERT_TRUE(WriteFileBytes(a + L"\\b\\kept.txt", "written meanwhile"));
    location.Release(true);
  }
  EXPECT_FALSE(Exists(install));
  EXPECT_TRUE(Exists(a + L"\\b\\kept.txt")) << "a level something was written into stays";
}

// A link at the install folder's name, or at any level above it: nothing is made or locked through
// it, and what it leads to stays as it was.
TEST(CInstallLocation, ALinkAtTheFolderOrAboveItEndsThePreparation) {
  CTempFolder temp, elsewhere;
  MAKE_ANY_LINK_OR_SKIP(temp / L"linked", elsewhere.Path(), true);
  ASSERT_TRUE(::CreateDirectoryW((elsewhere / L"tovik").c_str(), nullptr));
  OpenToEverybody(elsewhere / L"tovik");
  const struct {
    const wchar_t* name;
    std::wstring install;
  } cases[] = {
      {L"the install folder is a link", temp / L"linked"},
      {L"a level above is a link", temp / L"linked\\tovik"},
      {L"a missing level below a link", temp / L"linked\\new\\tovik"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing_support::WideToUtf8Text(c.name));
    CInstallLocation location;
    EXPECT_FALSE(location.Prepare(c.install));
    EXPECT_FALSE(location.IsHeld());
  }
  EXPECT_FALSE(Exists(elsewhere / L"new"));
  EXPECT_FALSE(IsKeptForAdministrators(elsewhere / L"tovik")) << "locked through the link";
  EXPECT_TRUE(Exists(temp / L"linked"));
}

// A level above the install folder that others may rename or re-permission is found; one only the
// administrators can change is not.
TEST(FindSwappableLevel, NamesALevelOthersMayChange) {
  CTempFolder temp;
  // Where the user's own temporary folder is found first (Windows), nothing below it can be shown.
  if (!FindSwappableLevel(temp / L"x").empty()) GTEST_SKIP() << "the temporary folder itself can be swapped here";
  const std::wstring games = temp / L"Games", install = games + L"\\tovik";
  {
    CInstallLocation location;
    ASSERT_TRUE(location.Prepare(install));
  }
  EXPECT_EQ(L"", FindSwappableLevel(install));
  OpenToEverybody(games);
  EXPECT_TRUE(SamePath(games, FindSwappableLevel(install)));
}
