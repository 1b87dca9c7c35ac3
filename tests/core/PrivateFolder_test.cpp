// The folders only the administrators may change: the working and cache folders in the user's
// temporary folder, and the install folder. Wine keeps no access lists: it turns the rights it is
// given into the Unix mode bits of the folder and reads them back from those (the user, SYSTEM and
// "Everyone"), and it enforces none of them for a process of the same user. So the tests here check
// what reads back the same way everywhere (nothing inherited, no change right for the world or the
// Users group, a folder with other rights told apart from one of ours) and, where the system keeps
// access lists as set, the exact list.
#include "core/PrivateFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/ControlManager.h"
#include "core/PlainPaths.h"
#include "core/SystemHelpers.h"
#include "tests/support/TestSupport.h"

using testing_support::CTempFolder;
using testing_support::ReadFileBytes;
using testing_support::WideToUtf8Text;
using testing_support::WriteFileBytes;

namespace {

std::wstring RightsAt(const std::wstring& path) {
  CScopedFile entry = OpenFolderNoFollow(path, READ_CONTROL);
  return entry ? ReadRights(entry.Get()) : std::wstring();
}

bool OthersKeptOutOf(const std::wstring& path) {
  CScopedFile entry = OpenFolderNoFollow(path, READ_CONTROL);
  return entry && KeepsOthersOut(entry.Get());
}

// Where the access list is kept as set, it is exactly the protected one (readers: the SDDL name of the
// readers' group, or empty for the current user); Wine shows its mode bits.
void ExpectProtectedRights(const std::wstring& path, const wchar_t* readers) {
  const std::wstring rights = RightsAt(path);
  SCOPED_TRACE(WideToUtf8Text(rights));
  ASSERT_FALSE(rights.empty());
  EXPECT_TRUE(OthersKeptOutOf(path));
  EXPECT_EQ(std::wstring::npos, rights.find(L";ID;")) << "an entry inherited from the parent";
  if (rights.find(L"D:P") != std::wstring::npos) {
    const std::wstring dacl = rights.substr(rights.find(L"D:"));
    EXPECT_EQ(0u, dacl.find(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;"));
    EXPECT_EQ(3, std::count(dacl.begin(), dacl.end(), L'(')) << "SYSTEM, Administrators and the readers only";
    if (*readers) {
      EXPECT_NE(std::wstring::npos, dacl.find(std::wstring(L";;;") + readers + L")"));
    }
  }
}

}  // namespace

TEST(CPrivateFolder, MakesTheFolderWithProtectedRightsAndKeepsItFromRunToRun) {
  CTempFolder temp;
  const std::wstring path = temp / L"tovikSetup";
  {
    CPrivateFolder folder;
    ASSERT_TRUE(folder.Open(path)) << WideToUtf8Text(folder.Note());
    EXPECT_TRUE(folder.MadeNew());
    EXPECT_TRUE(folder.RightsHold());
    ExpectProtectedRights(path, L"");
    ASSERT_TRUE(WriteFileBytes(path + L"\\kept.txt", "kept"));
  }
  CPrivateFolder again;
  ASSERT_TRUE(again.Open(path));
  EXPECT_FALSE(again.MadeNew());
  EXPECT_EQ("kept", ReadFileBytes(path + L"\\kept.txt"));
  // The moment's probe folder beside it is gone.
  WIN32_FIND_DATAW found;
  CScopedFind probe(::FindFirstFileW((path + L".probe-*").c_str(), &found));
  EXPECT_FALSE(probe.IsValid()) << WideToUtf8Text(found.cFileName);
}

// What another program of the user may have left at the name: a folder made with the rights the
// temporary folder passes on, or a file. Either is moved aside and removed, and a folder made anew.
TEST(CPrivateFolder, AnythingElseAtTheNameIsMovedAsideAndTheFolderMadeAnew) {
  struct Case {
    const char* what;
    bool folder;
  } cases[] = {{"a folder with inherited rights", true}, {"a file", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTempFolder temp;
    const std::wstring path = temp / L"tovikSetup";
    if (c.folder) {
      ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
      ASSERT_TRUE(WriteFileBytes(path + L"\\cache-planted.zip", "planted"));
    } else {
      ASSERT_TRUE(WriteFileBytes(path, "planted"));
    }
    const std::wstring before = RightsAt(path);
    CPrivateFolder folder;
    ASSERT_TRUE(folder.Open(path)) << WideToUtf8Text(folder.Note());
    EXPECT_TRUE(folder.MadeNew());
    EXPECT_NE(std::wstring::npos, folder.Note().find(L"moved aside")) << WideToUtf8Text(folder.Note());
    EXPECT_NE(before, RightsAt(path));
    ExpectProtectedRights(path, L"");
    EXPECT_TRUE(IsDirectoryEmpty(path, nullptr, 0));
    // Nothing is left beside it either: what was moved aside has been removed.
    WIN32_FIND_DATAW found;
    CScopedFind aside(::FindFirstFileW((path + L".old-*").c_str(), &found));
    EXPECT_FALSE(aside.IsValid()) << WideToUtf8Text(found.cFileName);
  }
}

// A junction at the name is renamed aside as the link and removed as the link: what it pointed to
// keeps its files. (Skipped where reparse points cannot be made, as under Wine 8.)
TEST(CPrivateFolder, AJunctionAtTheNameIsReplacedAndItsTargetKept) {
  CTempFolder temp;
  const std::wstring victim = temp / L"victim";
  ASSERT_TRUE(::CreateDirectoryW(victim.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(victim + L"\\keep.txt", "precious"));
  MAKE_LINK_OR_SKIP(temp / L"tovikSetup", victim, true);
  CPrivateFolder folder;
  ASSERT_TRUE(folder.Open(temp / L"tovikSetup"));
  EXPECT_FALSE(IsReparsePoint(temp / L"tovikSetup"));
  EXPECT_EQ("precious", ReadFileBytes(victim + L"\\keep.txt"));
}

// Held without sharing deletion: while the setup runs, nobody renames, deletes or replaces the
// folder (the same rule holds for another process as for another handle of this one; the attempts
// here come from this process). Once it is closed, they can.
TEST(CPrivateFolder, CannotBeRenamedOrDeletedWhileHeld) {
  CTempFolder temp;
  const std::wstring path = temp / L"tovikSetup", moved = temp / L"swapped";
  CPrivateFolder folder;
  ASSERT_TRUE(folder.Open(path));
  EXPECT_FALSE(::MoveFileExW(path.c_str(), moved.c_str(), 0));
  EXPECT_FALSE(::RemoveDirectoryW(path.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), ::GetLastError());
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(path.c_str()));
  folder.Close();
  EXPECT_TRUE(::MoveFileExW(path.c_str(), moved.c_str(), 0));
}

// The install folder gets the same protection with every local user as reader. Told apart by its
// rights from a folder that keeps what it inherited.
TEST(LockFolder, GivesTheInstallFolderProtectedRights) {
  CTempFolder temp;
  const std::wstring locked = temp / L"tovik", plain = temp / L"plain";
  ASSERT_TRUE(::CreateDirectoryW(locked.c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(plain.c_str(), nullptr));
  {
    CScopedFile folder = OpenFolderNoFollow(locked, READ_CONTROL | WRITE_DAC);
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(LockFolder(folder.Get(), EFolderReaders::kUsers)) << ::GetLastError();
  }
  ExpectProtectedRights(locked, L"BU");
  EXPECT_NE(RightsAt(plain), RightsAt(locked));
}

// The package cache: one left by somebody else (a folder with other rights, holding a package of the
// right name) is replaced, so the planted package is never used; the cache this setup made keeps
// its packages for the next run.
TEST(OpenPackageCacheFolder, APlantedCacheIsReplacedAndOurOwnKept) {
  CTempFolder temp, other;
  const std::wstring work = temp.Path() + L"\\", cache = GetPackageCacheFolder(work);
  ASSERT_TRUE(::CreateDirectoryW(cache.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(cache + L"\\client_pkg.zip", "planted package"));
  ASSERT_TRUE(OpenPackageCacheFolder(work));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((cache + L"\\client_pkg.zip").c_str()));
  ASSERT_TRUE(WriteFileBytes(cache + L"\\client_pkg.zip", "our package"));
  // Another working folder, then this one again, as the next run would find it.
  ASSERT_TRUE(OpenPackageCacheFolder(other.Path() + L"\\"));
  ASSERT_TRUE(OpenPackageCacheFolder(work));
  EXPECT_EQ("our package", ReadFileBytes(cache + L"\\client_pkg.zip"));
  ASSERT_TRUE(OpenPackageCacheFolder(other.Path() + L"\\"));  // lets the test's folders go
}
