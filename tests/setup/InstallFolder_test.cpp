#include "setup/InstallFolder.h"

#include <gtest/gtest.h>

TEST(NormaliseInstallFolder, TakesOnlyFullPathsInTheirNormalForm) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* expected;  // null: refused
  } cases[] = {
      {L"C:\\Program Files (x86)\\tovik", L"C:\\Program Files (x86)\\tovik"},
      {L"  D:\\Games\\tovik\\  ", L"D:\\Games\\tovik"},             // blanks and a trailing backslash
      {L"d:/Games//tovik", L"d:\\Games\\tovik"},                   // slashes, doubled separators
      {L"C:\\Games\\..\\Apps\\.\\tovik", L"C:\\Apps\\tovik"},      // dot segments resolved
      {L"E:\\", L"E:\\"},                                          // a drive root keeps its backslash
      {L"C:\\ Games\\.tovik", L"C:\\ Games\\.tovik"},              // a leading blank or dot is part of a name
      {L"C:\\Games\\CONSOLE\\tovik.1", L"C:\\Games\\CONSOLE\\tovik.1"},  // only a device name itself
      {L"", nullptr},
      {L"   ", nullptr},
      {L"tovik", nullptr},              // relative to whatever the current folder is
      {L"..\\tovik", nullptr},
      {L"C:tovik", nullptr},            // relative to drive C's current folder
      {L"\\tovik", nullptr},            // relative to the current drive
      {L"C:\\to<vik", nullptr},         // characters no file name may hold
      {L"C:\\tovik\\a:b", nullptr},
      {L"C:\\tovik?", nullptr},
      // Another machine's folder, device namespaces.
      {L"\\\\server\\share\\tovik", nullptr},
      {L"//server/share/tovik", nullptr},
      {L"\\\\?\\C:\\tovik", nullptr},
      {L"\\\\.\\C:\\tovik", nullptr},
      {L"\\\\?\\UNC\\server\\share", nullptr},
      {L"\\\\server", nullptr},
      // A part that Windows would read as another name: a trailing dot or blank is dropped.
      {L"C:\\a.\\b", nullptr},
      {L"C:\\a \\b", nullptr},
      {L"C:\\a\\...\\b", nullptr},
      {L"C:\\Games\\tovik.", nullptr},
      // A device in any folder, whatever its extension.
      {L"C:\\CON", nullptr},
      {L"C:\\Games\\nul\\tovik", nullptr},
      {L"C:\\Games\\Com1.tovik", nullptr},
      {L"C:\\Games\\LPT9 .x", nullptr},
      {L"C:\\Games\\AUX", nullptr},
  };
  for (const Case& c : cases) {
    std::wstring out = L"stale";
    const bool ok = NormaliseInstallFolder(c.typed, out);
    if (c.expected) {
      EXPECT_TRUE(ok) << c.typed;
      EXPECT_EQ(std::wstring(c.expected), out) << c.typed;
    } else {
      EXPECT_FALSE(ok) << c.typed;
      EXPECT_TRUE(out.empty()) << c.typed;
    }
  }
}

TEST(InstallTargetFolder, VolumeRootsAndFoldersWithOtherFilesGetTheirOwnSubfolder) {
  struct Case {
    const wchar_t* chosen;
    bool holdsFiles, holdsClient;
    const wchar_t* target;
  } cases[] = {
      {L"D:\\Games", false, false, L"D:\\Games"},                 // missing or empty: used as it is
      {L"D:\\Games", true, false, L"D:\\Games\\tovik"},
      {L"D:\\Games\\tovik", true, true, L"D:\\Games\\tovik"},  // an earlier install is reused
      // A drive root is never installed into, empty or not, client or not.
      {L"E:\\", false, false, L"E:\\tovik"},
      {L"E:\\", true, false, L"E:\\tovik"},
      {L"E:\\", true, true, L"E:\\tovik"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.target, InstallTargetFolder(c.chosen, c.holdsFiles, c.holdsClient))
        << c.chosen << " " << c.holdsFiles << c.holdsClient;
}

TEST(IsVolumeRoot, OnlyADriveRootItself) {
  struct Case {
    const wchar_t* typed;
    bool root;
  } cases[] = {
      {L"E:\\", true},      {L"e:/", true},         {L"E:\\.", true},          {L"E:\\Games\\..", true},
      {L"E:\\tovik", false}, {L"E:\\Games\\tovik\\", false},
  };
  // Checked on the normal form, as the wizard has it when it decides.
  for (const Case& c : cases) {
    std::wstring normalised;
    ASSERT_TRUE(NormaliseInstallFolder(c.typed, normalised)) << c.typed;
    EXPECT_EQ(c.root, IsVolumeRoot(normalised)) << c.typed << " -> " << normalised;
  }
}
