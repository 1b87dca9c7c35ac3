/*
 * Tests the records an install leaves behind and how they are read back: the setup program's path
 * in setup.ini, the uninstall entry under HKEY_LOCAL_MACHINE, the installed size in kilobytes, the
 * install date text, the earlier install folder taken from UninstallString, and the autostart flag
 * in the client's config. The tests that use the registry share one uninstall key, so each one
 * deletes it before and after. The next start reads the folder through the same UninstallString
 * value that WriteUninstallEntry writes, so the two are checked together.
 */
#include "setup/InstallRecords.h"

#include <gtest/gtest.h>

#include "core/SystemHelpers.h"
#include "setup/ClientContract.h"
#include "setup/MessageBoxEx.h"
#include "setup/ProductIdentity.h"
#include "tests/setup/SetupTestHelpers.h"
#include "tests/support/TestSupport.h"

using setup_test::DeleteKeyTree;
using setup_test::FileTree;
using setup_test::PlantTree;
using setup_test::ReadProfileValue;
using setup_test::ReadStringValue;
using testing_support::CTempFolder;
using testing_support::WideToUtf8Text;

namespace {

// Reads a string value from the product's uninstall key, going through the shared helper.
std::wstring UninstallValue(const wchar_t* name) {
  return ReadStringValue(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey, name);
}

// A REG_DWORD value of the entry; MAXDWORD when there is none of that type.
DWORD UninstallDword(const wchar_t* name) {
  // size must hold the buffer's byte count before the call; RRF_RT_REG_DWORD makes a value of any
  // other type fail like a missing one.
  DWORD value = 0, size = sizeof(value);
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
    return MAXDWORD;
  return value;
}

}  // namespace

TEST(InstallRecords, SetupRecordNamesTheSetupProgramAndIsRewrittenInPlace) {
  CTempFolder folder;
  ASSERT_TRUE(WriteSetupRecord(folder.Path(), L"C:\\Downloads\\TovikSetup.exe"));
  // The profile writer creates the file in the system code page, so the text stays within it here.
  ASSERT_TRUE(WriteSetupRecord(folder.Path(), L"D:\\Downloads\\TovikSetup.exe"));
  // Only the second path is left under [tovik] packpath, so a later write replaces the value
  // rather than adding a second one.
  EXPECT_EQ(L"D:\\Downloads\\TovikSetup.exe", ReadProfileValue(folder / L"setup.ini", L"tovik", L"packpath"));
  // The folder was never created, so the record cannot be written and the call reports false
  // instead of creating the folder.
  EXPECT_FALSE(WriteSetupRecord(folder / L"missing", L"C:\\TovikSetup.exe"));

  // The running program is this test executable, so its path must exist and end in "exe".
  std::wstring self = GetRunningProgramPath();
  EXPECT_TRUE(PathExists(self)) << self;
  EXPECT_EQ(L"exe", self.substr(self.size() - 3));
}

TEST(InstallRecords, UninstallEntryHoldsEveryValueAndTheLatestRunWins) {
  CTempFolder earlier, folder;
  // 1000 + 3000 + 5000 bytes: 8.8 KB, given as 9.
  ASSERT_TRUE(PlantTree(folder.Path(), {{L"tvgate.exe", std::string(1000, 'c')},
                                        {L"unins000.exe", std::string(3000, 'u')},
                                        {L"docs\\readme.txt", std::string(5000, 'r')}}));
  // The earlier run's folder holds 200000 bytes, which would give 196 KB; a 9 below proves the
  // size came from the latest run's folder.
  ASSERT_TRUE(PlantTree(earlier.Path(), {{L"tvgate.exe", std::string(200000, 'c')}}));
  // Starts from no entry, so nothing left by another test or an earlier setup can satisfy the
  // checks.
  DeleteKeyTree(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey);
  SYSTEMTIME before = {}, after = {};
  ::GetLocalTime(&before);
  // The first run gives a desktop link and an older version; every value checked below must come
  // from the second run that follows.
  EXPECT_TRUE(WriteUninstallEntry(earlier.Path(), L"C:\\users\\u\\Desktop\\岚鹊加速器.lnk", L"1.0.4"));
  EXPECT_TRUE(WriteUninstallEntry(folder.Path(), L"", L"1.0.5"));
  ::GetLocalTime(&after);

  // The name holds even though the latest run gave no desktop link.
  EXPECT_EQ(L"岚鹊加速器", UninstallValue(L"DisplayName"));
  // Quoted: Windows runs the value as a command line.
  EXPECT_EQ(L"\"" + folder / L"unins000.exe" + L"\"", UninstallValue(L"UninstallString"));
  EXPECT_EQ(folder / L"tvgate.exe", UninstallValue(L"DisplayIcon"));
  // No desktop link in this run: the value is there, empty.
  EXPECT_EQ(L"", UninstallValue(L"DisplayShortcut"));
  EXPECT_EQ(L"1.0.5", UninstallValue(L"DisplayVersion"));
  EXPECT_EQ(ProductIdentity::kCompanyName, UninstallValue(L"Publisher"));
  // InstallLocation is the folder exactly as given, with no trailing backslash.
  EXPECT_EQ(folder.Path(), UninstallValue(L"InstallLocation"));
  EXPECT_EQ(ProductWebSiteUrl(), UninstallValue(L"URLInfoAbout"));
  // Today, in whichever of the two days the writes fell.
  const std::wstring date = UninstallValue(L"InstallDate");
  EXPECT_TRUE(date == InstallDateText(before) || date == InstallDateText(after)) << WideToUtf8Text(date);
  // EstimatedSize is a REG_DWORD; MAXDWORD here would mean it is missing or was written as another
  // type.
  EXPECT_EQ(9u, UninstallDword(L"EstimatedSize"));
  EXPECT_EQ(1u, UninstallDword(L"NoModify"));
  EXPECT_EQ(1u, UninstallDword(L"NoRepair"));

  // The next start finds the folder through the same value.
  EXPECT_EQ(folder.Path(), ReadEarlierInstallFolder());
  // Leaves the machine without the entry, so later tests start clean.
  DeleteKeyTree(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey);
}

// Each case plants one tree in a fresh folder; the total of all file sizes at any depth is rounded
// up to whole kilobytes, so 1 byte gives 1, 2048 gives 2, 2049 gives 3, and 3000 + 1000 = 4000
// bytes (3.9 KB) gives 4.
TEST(InstallRecords, InstalledSizeCountsEveryFileBelowInWholeKilobytes) {
  const struct {
    const char* name;
    FileTree tree;
    DWORD kb;
  } cases[] = {
      {"an empty folder", {{L"sub", "<folder>"}}, 0},
      {"one byte", {{L"a", "x"}}, 1},
      {"exactly 2 KB", {{L"a", std::string(2048, 'x')}}, 2},
      {"one byte more", {{L"a", std::string(2048, 'x')}, {L"b", "x"}}, 3},
      {"nested", {{L"a\\b\\c\\d.bin", std::string(3000, 'x')}, {L"a\\e.bin", std::string(1000, 'x')}}, 4},
  };
  for (const auto& c : cases) {
    CTempFolder folder;
    ASSERT_TRUE(PlantTree(folder.Path(), c.tree)) << c.name;
    EXPECT_EQ(c.kb, InstalledSizeKb(folder.Path())) << c.name;
  }
  // A folder that does not exist counts as 0 instead of failing.
  EXPECT_EQ(0u, InstalledSizeKb(L"C:\\no such folder"));

  SYSTEMTIME date = {};
  date.wYear = 2026;
  date.wMonth = 3;
  date.wDay = 7;
  // YYYYMMDD, with month and day padded to two digits: March 7 becomes 0307.
  EXPECT_EQ(L"20260307", InstallDateText(date));
}

TEST(InstallRecords, EarlierInstallFolderIsReadFromQuotedAndFromBareValues) {
  struct Case {
    const wchar_t* value;
    const wchar_t* folder;
  } cases[] = {
      {L"\"C:\\Program Files (x86)\\tovik\\unins000.exe\"", L"C:\\Program Files (x86)\\tovik"},
      // As setups before the quoting wrote it, blanks and all.
      {L"C:\\Program Files (x86)\\tovik\\unins000.exe", L"C:\\Program Files (x86)\\tovik"},
      {L"  \"D:\\Games\\tovik\\unins000.exe\" /SILENT", L"D:\\Games\\tovik"},
      {L"\"D:\\Games\\tovik\\unins000.exe", L"D:\\Games\\tovik"},  // closing quote missing
      {L"\"E:\\unins000.exe\"", L"E:\\"},  // a drive root stays a root, not the drive's current folder
      {L"E:\\unins000.exe", L"E:\\"},
      {L"unins000.exe", L""},
      {L"\"\"", L""},
      {L"", L""},
  };
  // The path is taken from inside the quotes when the value starts with one, ignoring leading
  // blanks and any arguments after the closing quote, or from the whole value when it is bare. The
  // folder is everything before the last backslash, and a value without one gives an empty folder.
  for (const Case& c : cases) EXPECT_EQ(c.folder, UninstallerFolder(c.value)) << c.value;

  const std::wstring longFolder = L"C:\\" + std::wstring(1100, L'a');
  // A folder of 1103 characters comes back cut to its first 1023 characters instead of failing.
  EXPECT_EQ(longFolder.substr(0, 1023), UninstallerFolder(L"\"" + longFolder + L"\\unins000.exe\""));

  // Through the registry, as the wizard reads it at start.
  for (const wchar_t* value : {L"\"D:\\Old Games\\tovik\\unins000.exe\"", L"D:\\Old Games\\tovik\\unins000.exe"}) {
    DeleteKeyTree(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey);
    ASSERT_TRUE(setup_test::CreateKey(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey));
    // The byte size counts the terminating null along with the characters.
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey, L"UninstallString",
                                               REG_SZ, value, static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t))));
    EXPECT_EQ(L"D:\\Old Games\\tovik", ReadEarlierInstallFolder()) << value;
  }
  DeleteKeyTree(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey);
  // With no uninstall key at all, there is no earlier folder.
  EXPECT_EQ(L"", ReadEarlierInstallFolder());
}

TEST(InstallRecords, AutostartRecordsWhatTheSchedulerWasAskedToDo) {
  CTempFolder folder;
  std::wstring config = folder / L"local.cfg";
  // An existing key in [config] shows that the autostart write updates the file rather than
  // replacing it.
  ASSERT_TRUE(WriteClientConfigValue(config, L"lang", L"zh-cn"));

  ApplyAutostart(true, folder / L"tvgate.exe", config);
  // powerup records the request as "1" or "0" in the [config] section.
  EXPECT_EQ(L"1", ReadProfileValue(config, L"config", L"powerup"));
  ApplyAutostart(false, folder / L"tvgate.exe", config);
  EXPECT_EQ(L"0", ReadProfileValue(config, L"config", L"powerup"));
  EXPECT_EQ(L"zh-cn", ReadProfileValue(config, L"config", L"lang"));
}

TEST(InstallRecords, AutostartWritesNothingWhenTheSchedulerCannotBeAsked) {
  CTempFolder folder;
  std::wstring config = folder / L"local.cfg";
  // A client path too long for the scheduler's command line: the scheduler is never started.
  ApplyAutostart(true, std::wstring(600, L'x'), config);
  // The expected "<missing>" and the check that the file does not exist together show that no
  // record was written when the scheduler was never run.
  EXPECT_EQ(L"<missing>", ReadProfileValue(config, L"config", L"powerup"));
  EXPECT_FALSE(PathExists(config));
}
