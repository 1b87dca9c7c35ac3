#include "setup/InstallRecords.h"

#include <gtest/gtest.h>

#include "core/SystemHelpers.h"
#include "setup/ClientContract.h"
#include "tests/setup/SetupTestHelpers.h"
#include "tests/support/TestSupport.h"

using setup_test::DeleteKeyTree;
using setup_test::ReadProfileValue;
using setup_test::ReadStringValue;
using testing_support::CTempFolder;

namespace {

std::wstring UninstallValue(const wchar_t* name) {
  return ReadStringValue(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey, name);
}

}  // namespace

TEST(InstallRecords, SetupRecordNamesTheSetupProgramAndIsRewrittenInPlace) {
  CTempFolder folder;
  ASSERT_TRUE(WriteSetupRecord(folder.Path(), L"C:\\Downloads\\TovikSetup.exe"));
  // The profile writer creates the file in the system code page, so the text stays within it here.
  ASSERT_TRUE(WriteSetupRecord(folder.Path(), L"D:\\Downloads\\TovikSetup.exe"));
  EXPECT_EQ(L"D:\\Downloads\\TovikSetup.exe", ReadProfileValue(folder / L"setup.ini", L"tovik", L"packpath"));
  EXPECT_FALSE(WriteSetupRecord(folder / L"missing", L"C:\\TovikSetup.exe"));

  std::wstring self = GetRunningProgramPath();
  EXPECT_TRUE(PathExists(self)) << self;
  EXPECT_EQ(L"exe", self.substr(self.size() - 3));
}

TEST(InstallRecords, UninstallEntryHoldsTheFourValuesAndTheLatestRunWins) {
  DeleteKeyTree(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey);
  WriteUninstallEntry(L"C:\\Old\\tovik", L"C:\\users\\u\\Desktop\\岚鹊加速器.lnk");
  WriteUninstallEntry(L"D:\\Games\\tovik", L"");

  EXPECT_EQ(L"岚鹊加速器", UninstallValue(L"DisplayName"));
  // Quoted: Windows runs the value as a command line.
  EXPECT_EQ(L"\"D:\\Games\\tovik\\unins000.exe\"", UninstallValue(L"UninstallString"));
  EXPECT_EQ(L"D:\\Games\\tovik\\tvgate.exe", UninstallValue(L"DisplayIcon"));
  // No desktop link in this run: the value is there, empty.
  EXPECT_EQ(L"", UninstallValue(L"DisplayShortcut"));

  // The next start finds the folder through the same value.
  EXPECT_EQ(L"D:\\Games\\tovik", ReadEarlierInstallFolder());
  DeleteKeyTree(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey);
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
  for (const Case& c : cases) EXPECT_EQ(c.folder, UninstallerFolder(c.value)) << c.value;

  const std::wstring longFolder = L"C:\\" + std::wstring(1100, L'a');
  EXPECT_EQ(longFolder.substr(0, 1023), UninstallerFolder(L"\"" + longFolder + L"\\unins000.exe\""));

  // Through the registry, as the wizard reads it at start.
  for (const wchar_t* value : {L"\"D:\\Old Games\\tovik\\unins000.exe\"", L"D:\\Old Games\\tovik\\unins000.exe"}) {
    DeleteKeyTree(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey);
    ASSERT_TRUE(setup_test::CreateKey(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey));
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey, L"UninstallString",
                                               REG_SZ, value, static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t))));
    EXPECT_EQ(L"D:\\Old Games\\tovik", ReadEarlierInstallFolder()) << value;
  }
  DeleteKeyTree(HKEY_LOCAL_MACHINE, ClientContract::kUninstallKey);
  EXPECT_EQ(L"", ReadEarlierInstallFolder());
}

TEST(InstallRecords, AutostartRecordsWhatTheSchedulerWasAskedToDo) {
  CTempFolder folder;
  std::wstring config = folder / L"local.cfg";
  ASSERT_TRUE(WriteClientConfigValue(config, L"lang", L"zh-cn"));

  ApplyAutostart(true, folder / L"tvgate.exe", config);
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
  EXPECT_EQ(L"<missing>", ReadProfileValue(config, L"config", L"powerup"));
  EXPECT_FALSE(PathExists(config));
}
