#include "setup/CommandLine.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"

namespace {

std::string Narrow(const std::wstring& text) { return testing_support::WideToUtf8Text(text); }

}  // namespace

// What deployment scripts write, read as they mean it.
TEST(ParseCommandLine, UnderstoodLines) {
  struct Case {
    const wchar_t* line;
    ESetupMode mode;
    const wchar_t* folder;
    bool tasksGiven, desktop, pin, autostart;
    ESetupLanguage language;
    const wchar_t* logCopy;
    bool run, help;
  } cases[] = {
      {L"", ESetupMode::Interactive, L"", false, false, false, false, ESetupLanguage::System, L"", false, false},
      {L"  /S  ", ESetupMode::Silent, L"", false, false, false, false, ESetupLanguage::System, L"", false, false},
      {L"-silent", ESetupMode::Silent, L"", false, false, false, false, ESetupLanguage::System, L"", false, false},
      {L"/s /SILENT", ESetupMode::Silent, L"", false, false, false, false, ESetupLanguage::System, L"", false, false},
      {L"/Passive /run", ESetupMode::Passive, L"", false, false, false, false, ESetupLanguage::System, L"", true, false},
      {L"/?", ESetupMode::Interactive, L"", false, false, false, false, ESetupLanguage::System, L"", false, true},
      {L"-HELP /lang=zh-tw", ESetupMode::Interactive, L"", false, false, false, false, ESetupLanguage::Traditional,
       L"", false, true},
      // Quoting: the value, the whole switch, or a part of it.
      {L"/S /DIR=\"C:\\Program Files\\Tovik Games\"", ESetupMode::Silent, L"C:\\Program Files\\Tovik Games", false,
       false, false, false, ESetupLanguage::System, L"", false, false},
      {L"\"/dir=D:\\a b\" /S", ESetupMode::Silent, L"D:\\a b", false, false, false, false, ESetupLanguage::System, L"",
       false, false},
      {L"/DIR=D:\\\"a b\"\\c", ESetupMode::Interactive, L"D:\\a b\\c", false, false, false, false,
       ESetupLanguage::System, L"", false, false},
      // The folder is read in its normal form.
      {L"/DIR=d:/games/./tovik/", ESetupMode::Interactive, L"d:\\games\\tovik", false, false, false, false,
       ESetupLanguage::System, L"", false, false},
      // "/D=" takes the rest of the line, blanks and all, and is read like a folder anywhere else.
      {L"/S /TASKS=pin /D=C:\\Program Files (x86)\\My Games  ", ESetupMode::Silent,
       L"C:\\Program Files (x86)\\My Games", true, false, true, false, ESetupLanguage::System, L"", false, false},
      {L"/PASSIVE /D=C:\\Games -S\\tovik", ESetupMode::Passive, L"C:\\Games -S\\tovik", false, false, false, false,
       ESetupLanguage::System, L"", false, false},
      // A "-" word in a folder's name is part of it unless it is one of the setup's switches.
      {L"/S /D=D:\\Net -Cafe\\-run -silently", ESetupMode::Silent, L"D:\\Net -Cafe\\-run -silently", false, false,
       false, false, ESetupLanguage::System, L"", false, false},
      {L"-S -d=E:\\", ESetupMode::Silent, L"E:\\", false, false, false, false, ESetupLanguage::System, L"", false,
       false},
      {L"/S /D=\"C:\\a b\"", ESetupMode::Silent, L"C:\\a b", false, false, false, false, ESetupLanguage::System, L"",
       false, false},
      // Tasks: any of three, any case, blanks around them; an empty list means none.
      {L"/TASKS=\"desktop,PIN, autostart\"", ESetupMode::Interactive, L"", true, true, true, true, ESetupLanguage::System,
       L"", false, false},
      {L"/S /TASKS=", ESetupMode::Silent, L"", true, false, false, false, ESetupLanguage::System, L"", false, false},
      {L"/S /TASKS=\"\"", ESetupMode::Silent, L"", true, false, false, false, ESetupLanguage::System, L"", false,
       false},
      {L"/TASKS=desktop,,desktop", ESetupMode::Interactive, L"", true, true, false, false, ESetupLanguage::System, L"",
       false, false},
      {L"/LANG=ZH-cn /LOG=\"C:\\deploy logs\\tovik.log\"", ESetupMode::Interactive, L"", false, false, false, false,
       ESetupLanguage::Simplified, L"C:\\deploy logs\\tovik.log", false, false},
      // The log's copy is read in its normal form too.
      {L"/S /LOG=c:/deploy/./logs/../tovik.log", ESetupMode::Silent, L"", false, false, false, false,
       ESetupLanguage::System, L"c:\\deploy\\tovik.log", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.line));
    const TSetupOptions options = ParseCommandLine(c.line);
    EXPECT_TRUE(options.IsValid()) << Narrow(options.error);
    EXPECT_EQ(c.mode, options.mode);
    EXPECT_EQ(c.folder, options.folder);
    EXPECT_EQ(c.tasksGiven, options.tasksGiven);
    EXPECT_EQ(c.desktop, options.desktopIcon);
    EXPECT_EQ(c.pin, options.taskbarPin);
    EXPECT_EQ(c.autostart, options.autostart);
    EXPECT_EQ(c.language, options.language);
    EXPECT_EQ(c.logCopy, options.logCopy);
    EXPECT_EQ(c.run, options.run);
    EXPECT_EQ(c.help, options.help);
  }
}

// A refused line says why, and keeps the mode it asked for, so that a silent run stays silent.
TEST(ParseCommandLine, RefusedLinesSayWhyAndKeepTheirMode) {
  struct Case {
    const wchar_t* line;
    ESetupMode mode;
    const wchar_t* named;  // what the reason names
  } cases[] = {
      {L"/Q", ESetupMode::Interactive, L"/Q"},
      {L"/S /VERYSILENT", ESetupMode::Silent, L"/VERYSILENT"},
      {L"/VERYSILENT /S", ESetupMode::Silent, L"/VERYSILENT"},
      {L"install /S", ESetupMode::Silent, L"install"},
      {L"/S=1", ESetupMode::Interactive, L"/S=1"},
      {L"/RUN=yes /PASSIVE", ESetupMode::Passive, L"/RUN=yes"},
      {L"/DIR /S", ESetupMode::Silent, L"/DIR"},
      {L"/S /DIR=games\\tovik", ESetupMode::Silent, L"games\\tovik"},
      {L"/S /DIR=C:tovik", ESetupMode::Silent, L"C:tovik"},
      {L"/S /DIR=\"C:\\a|b\"", ESetupMode::Silent, L"C:\\a|b"},
      {L"/S /DIR=", ESetupMode::Silent, L"/DIR"},
      {L"/S /D=", ESetupMode::Silent, L"/D"},
      {L"/S /D=relative folder", ESetupMode::Silent, L"relative folder"},
      {L"/S /DIR=C:\\a /D=C:\\b", ESetupMode::Silent, L"twice"},
      {L"/S /TASKS=desktop,start", ESetupMode::Silent, L"start"},
      {L"/S /LANG=en", ESetupMode::Silent, L"en"},
      {L"/S /LOG=", ESetupMode::Silent, L"/LOG"},
      {L"/S /PASSIVE", ESetupMode::Silent, L"exclude"},
      {L"/", ESetupMode::Interactive, L"\"/\""},
      // Only a full path on a local drive, each part meaning what it reads.
      {L"/S /D=\\\\server\\share\\tovik", ESetupMode::Silent, L"\\\\server\\share\\tovik"},
      {L"/S /DIR=\\\\?\\C:\\tovik", ESetupMode::Silent, L"\\\\?\\C:\\tovik"},
      {L"/S /DIR=C:\\Games.\\tovik", ESetupMode::Silent, L"C:\\Games.\\tovik"},
      {L"/S /D=C:\\Games \\tovik", ESetupMode::Silent, L"C:\\Games \\tovik"},
      // A switch after "/D=" is no part of the folder; a silent or passive one still decides the mode,
      // so that the refusal shows nothing where nobody would answer it.
      {L"/D=C:\\x /S", ESetupMode::Silent, L"\"/S\""},
      {L"/D=C:\\Program Files\\x /Silent", ESetupMode::Silent, L"\"/Silent\""},
      {L"/D=C:\\x /PASSIVE", ESetupMode::Passive, L"\"/PASSIVE\""},
      {L"/D=C:\\x -s", ESetupMode::Silent, L"\"-s\""},
      {L"/D=C:\\x -RUN -passive", ESetupMode::Passive, L"\"-RUN\""},
      {L"/D=\"C:\\a b\" /S", ESetupMode::Silent, L"\"/S\""},
      {L"/D=C:\\x \"/S\"", ESetupMode::Silent, L"\"/S\""},
      {L"/S /D=C:\\x /D=C:\\y", ESetupMode::Silent, L"\"/D=C:\\y\""},
      {L"/D=C:\\x -log=C:\\l.txt", ESetupMode::Interactive, L"\"-log=C:\\l.txt\""},
      {L"/D=C:\\x /Q", ESetupMode::Interactive, L"\"/Q\""},
      {L"/D=C:\\x /", ESetupMode::Interactive, L"\"/\""},
      // The log's copy: no relative, network, device or pipe path, and a file, not a folder.
      {L"/S /LOG=tovik.log", ESetupMode::Silent, L"[tovik.log]"},
      {L"/S /LOG=C:tovik.log", ESetupMode::Silent, L"[C:tovik.log]"},
      {L"/S /LOG=\\deploy\\tovik.log", ESetupMode::Silent, L"[\\deploy"},
      {L"/S /LOG=\\\\.\\pipe\\x", ESetupMode::Silent, L"pipe"},
      {L"/S /LOG=\\\\?\\C:\\deploy\\tovik.log", ESetupMode::Silent, L"[\\\\?"},
      {L"/S /LOG=\\\\server\\share\\tovik.log", ESetupMode::Silent, L"server"},
      {L"/S /LOG=CON", ESetupMode::Silent, L"[CON]"},
      {L"/S /LOG=C:\\deploy\\nul.log", ESetupMode::Silent, L"nul.log"},
      {L"/S /LOG=C:\\deploy\\COM1", ESetupMode::Silent, L"COM1"},
      {L"/S /LOG=C:\\deploy.\\tovik.log", ESetupMode::Silent, L"deploy."},
      {L"/S /LOG=C:\\deploy\\", ESetupMode::Silent, L"/LOG takes"},
      {L"/S /LOG=C:\\", ESetupMode::Silent, L"/LOG takes"},
      {L"/S /LOG=C:\\deploy\\tovik.log:hidden", ESetupMode::Silent, L"hidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.line));
    const TSetupOptions options = ParseCommandLine(c.line);
    ASSERT_FALSE(options.IsValid());
    EXPECT_NE(std::wstring::npos, options.error.find(c.named)) << Narrow(options.error);
    EXPECT_EQ(c.mode, options.mode);
  }
}

TEST(ExitCodeMeaning, EveryCodeHasItsOwnWords) {
  for (int code = kExitInstalled; code <= kExitSetupBroken; ++code) {
    EXPECT_STRNE(L"unknown", ExitCodeMeaning(code)) << code;
    for (int other = kExitInstalled; other < code; ++other)
      EXPECT_STRNE(ExitCodeMeaning(other), ExitCodeMeaning(code)) << other << " " << code;
  }
}
