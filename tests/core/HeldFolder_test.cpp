// A held folder and the entries reached through it. Links are made as this system can: junctions on
// Windows, Unix symbolic links under Wine, which follows them without showing a reparse point; the
// held folder then knows them by where the entry really is.
#include <gtest/gtest.h>

#include "core/HeldFolder.h"
#include "tests/support/TestSupport.h"

using testing_support::CTempFolder;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace {

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

TEST(IsPathBelow, TakesOnlyPathsThatStayBelowTheirFolder) {
  const struct {
    const wchar_t* path;
    bool below;
  } cases[] = {
      {L"a", true},          {L"a\\b c\\d.txt", true}, {L"", false},       {L"\\a", false},
      {L"a\\", false},       {L"a\\\\b", false},       {L"..", false},     {L"a\\..\\..\\b", false},
      {L".\\a", false},      {L"C:\\a", false},        {L"a:stream", false}, {L"a/b", false},
      {L"a\nb", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.below, IsPathBelow(c.path)) << testing_support::WideToUtf8Text(c.path);
  EXPECT_FALSE(IsPathBelow(std::wstring(1025, L'a')));
}

TEST(CHeldFolder, ReachesEntriesPartByPartAndCannotBeMovedWhileHeld) {
  CTempFolder temp;
  ASSERT_TRUE(::CreateDirectoryW((temp / L"a").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((temp / L"a\\b").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(temp / L"a\\b\\file.txt", "bytes"));
  CHeldFolder held;
  ASSERT_TRUE(held.Open(temp.Path())) << ::GetLastError();
  EXPECT_TRUE(SamePath(temp.Path(), held.Path()));

  std::string bytes;
  EXPECT_TRUE(held.ReadFile(L"a\\b\\file.txt", 100, bytes));
  EXPECT_EQ("bytes", bytes);
  EXPECT_FALSE(held.ReadFile(L"a\\b\\file.txt", 4, bytes)) << "over the limit";
  EXPECT_EQ(EEntryKind::kFolder, held.KindOf(L"a\\b"));
  EXPECT_EQ(EEntryKind::kFile, held.KindOf(L"a\\b\\file.txt"));
  EXPECT_EQ(EEntryKind::kMissing, held.KindOf(L"a\\nothing\\file.txt"));

  EXPECT_TRUE(held.Rename(L"a\\b\\file.txt", L"a\\moved.txt")) << ::GetLastError();
  EXPECT_EQ("bytes", ReadFileBytes(temp / L"a\\moved.txt"));
  ASSERT_TRUE(WriteFileBytes(temp / L"a\\b\\file.txt", "again"));
  EXPECT_FALSE(held.Rename(L"a\\b\\file.txt", L"a\\moved.txt")) << "never replaces";

  CHeldFolder below;
  ASSERT_TRUE(below.OpenBelow(held, L"a\\b"));
  std::vector<std::wstring> names;
  ASSERT_TRUE(below.List(names));
  EXPECT_EQ(std::vector<std::wstring>{L"file.txt"}, names);

  // Nobody renames or deletes a held folder.
  EXPECT_FALSE(::MoveFileExW((temp / L"a\\b").c_str(), (temp / L"a\\c").c_str(), 0));
  below.Close();
  EXPECT_TRUE(held.RemoveTree(L"a"));
  EXPECT_FALSE(Exists(temp / L"a"));
}

// A link at the folder, above it, or on the way to an entry: nothing is opened, renamed or removed
// through it, and what it leads to stays as it was.
TEST(CHeldFolder, NeverGoesThroughALink) {
  CTempFolder temp, elsewhere;
  ASSERT_TRUE(WriteFileBytes(elsewhere / L"victim.txt", "keep me"));
  ASSERT_TRUE(::CreateDirectoryW((temp / L"inside").c_str(), nullptr));
  MAKE_ANY_LINK_OR_SKIP(temp / L"inside\\link", elsewhere.Path(), true);

  CHeldFolder held;
  EXPECT_FALSE(held.Open(temp / L"inside\\link")) << "a link at the folder itself";
  EXPECT_EQ(kErrorLinkOnTheWay, ::GetLastError());
  ASSERT_TRUE(held.Open(temp / L"inside"));
  std::string bytes;
  EXPECT_FALSE(held.ReadFile(L"link\\victim.txt", 100, bytes));
  EXPECT_EQ(kErrorLinkOnTheWay, ::GetLastError());
  EXPECT_EQ(EEntryKind::kLink, held.KindOf(L"link"));
  CHeldFolder through;
  EXPECT_FALSE(through.OpenBelow(held, L"link"));
  EXPECT_FALSE(held.Rename(L"link\\victim.txt", L"stolen.txt"));
  EXPECT_FALSE(held.OpenEntry(L"link\\planted.txt", GENERIC_WRITE, 0, FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE));
  // Removing the folder that holds the link takes at most the link.
  held.Close();
  CHeldFolder top;
  ASSERT_TRUE(top.Open(temp.Path()));
  top.RemoveTree(L"inside");
  EXPECT_EQ("keep me", ReadFileBytes(elsewhere / L"victim.txt"));
  EXPECT_FALSE(Exists(elsewhere / L"planted.txt"));
  EXPECT_FALSE(Exists(elsewhere / L"stolen.txt"));
}

// A file name that is a link left dangling: opening it to append must not create the file it names
// (a system that follows links while it creates, as Wine does, would).
TEST(CHeldFolder, OpenOrCreateNeverCreatesThroughALink) {
  CTempFolder temp, elsewhere;
  ASSERT_TRUE(WriteFileBytes(elsewhere / L"made-through-the-link.txt", ""));
  MAKE_ANY_LINK_OR_SKIP(temp / L"log.txt", elsewhere / L"made-through-the-link.txt", false);
  ASSERT_TRUE(::DeleteFileW((elsewhere / L"made-through-the-link.txt").c_str()));
  CHeldFolder held;
  ASSERT_TRUE(held.Open(temp.Path()));
  EXPECT_FALSE(held.OpenEntry(L"log.txt", FILE_APPEND_DATA, 0, FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE));
  EXPECT_FALSE(Exists(elsewhere / L"made-through-the-link.txt"));
  CScopedFile made = held.OpenEntry(L"new.txt", FILE_APPEND_DATA, 0, FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE);
  EXPECT_TRUE(made.IsValid());
}

// A short (8.3) name on the way is no link: it leads to the folder it names.
TEST(CHeldFolder, TakesShortNamesOnTheWay) {
  CTempFolder temp;
  const std::wstring folder = temp / L"a folder with a long name";
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(folder + L"\\file.txt", "bytes"));
  wchar_t shortPath[MAX_PATH] = {};
  const DWORD length = ::GetShortPathNameW(folder.c_str(), shortPath, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || folder == shortPath) GTEST_SKIP() << "this volume keeps no short names";
  const std::wstring shortName = std::wstring(shortPath).substr(std::wstring(shortPath).find_last_of(L'\\') + 1);
  CHeldFolder held, top;
  EXPECT_TRUE(held.Open(shortPath)) << ::GetLastError();
  ASSERT_TRUE(top.Open(temp.Path()));
  std::string bytes;
  EXPECT_TRUE(top.ReadFile(shortName + L"\\file.txt", 100, bytes)) << ::GetLastError();
  EXPECT_EQ("bytes", bytes);
}
