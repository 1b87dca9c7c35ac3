/*
 * Drives the setup wizard's main window in-process through the CWizard helper and checks what a
 * person would see and get: the start page, window sizes, the default install folder, agreement
 * gating, language texts, caption dragging, closing and quitting, the non-empty-folder question,
 * and screenshots and reference pixels. Every test starts from SetUp, which prepares the wizard
 * and deletes the uninstall registry key, so no earlier install is seen unless a case writes one.
 * Exit codes the wizard records land in the shared g_exits list. Any message box is answered by a
 * WhenWindowAppears handler registered before the click that opens it. The ScaledWizardTest cases
 * run only when TOVIK_TEST_DPI names a display DPI, and they check that sizes, places and fonts
 * follow that scale.
 */
#include "setup/MainWnd.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/DataManager.h"
#include "core/SystemHelpers.h"
#include "setup/MessageBoxEx.h"
#include "setup/Startup.h"
#include "setup/WizardTexts.h"
#include "tests/core/support/ApiStandin.h"
#include "tests/support/TestSupport.h"
#include "tests/wizard/RenderedPixels.h"
#include "tests/wizard/WizardTestSupport.h"
#include "ui/controls/ComboUI.h"
#include "ui/controls/ControlUI.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/LayoutUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/ProgressUI.h"
#include "ui/core/DpiScale.h"

using namespace wizard_test;
using SkinUI::CControlUI;

namespace {

// HKLM uninstall entry that the wizard reads to find an earlier install; SetUp deletes it and
// SetEarlierInstall writes its UninstallString.
constexpr wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\岚鹊加速器";

// Bound once for the whole file, so tests that expect an exit must clear it between cases. It
// stays empty while the wizard keeps running and holds {0} once the setup ends normally.
std::vector<UINT>& g_exits = RecordedExits();

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed preparation stops the test here. The delete that follows ignores its result,
    // because an absent key already gives the wanted state.
    ASSERT_TRUE(PrepareInProcessWizard());
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kUninstallKey);
  }
};

void SetEarlierInstall(const wchar_t* uninstaller) {
  HKEY key = nullptr;
  // A failed ASSERT here returns from this helper only; the calling test goes on with its
  // remaining checks.
  ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                             &key, nullptr));
  ::RegSetValueExW(key, L"UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(uninstaller),
                   static_cast<DWORD>((wcslen(uninstaller) + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

}  // namespace

TEST_F(MainWindowTest, StartsOnTheShortStartPageWithTheOptionsAndFolderOfThisMachine) {
  wchar_t system[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  // The first two characters of the system directory are the drive, e.g. "C:" from
  // "C:\Windows\system32".
  const std::wstring drive(system, 2);
  // The no-install case must come first: once the key is written it stays until the end of the
  // test, so the order of cases matters.
  struct Case {
    const wchar_t* uninstaller;  // null: no earlier install
    std::wstring expected;
  } cases[] = {
      {nullptr, drive + L"\\Program Files (x86)\\tovik"},
      {L"D:\\Games\\tovik\\unins000.exe", L"D:\\Games\\tovik"},
  };
  for (const Case& c : cases) {
    if (c.uninstaller) SetEarlierInstall(c.uninstaller);
    // A new wizard for each case, so the folder is read again after the registry changes.
    CWizard wizard;
    EXPECT_EQ(0, wizard.Page());
    // 800 x 430 is the start page's client size at 96 DPI.
    EXPECT_EQ(800, wizard.ClientSize().cx);
    EXPECT_EQ(430, wizard.ClientSize().cy);
    // The chosen folder must agree in three places: the edit text, its tool tip and
    // SelectedFolder. With an earlier install, the uninstaller's file name is dropped.
    EXPECT_EQ(c.expected, wizard.Text(L"path_edit"));
    EXPECT_EQ(c.expected, wizard.Tip(L"path_edit"));
    EXPECT_EQ(c.expected, wizard.Wnd().SelectedFolder());
    EXPECT_TRUE(wizard.Option(L"power_up_opt")->IsSelected());
    EXPECT_TRUE(wizard.Option(L"create_desktop_icon_opt")->IsSelected());
    EXPECT_FALSE(wizard.Option(L"fast_start_bar_opt")->IsSelected());
    EXPECT_FALSE(wizard.Option(L"agree_opt")->IsSelected());
    // Both install buttons stay disabled until the agreement is ticked.
    EXPECT_FALSE(wizard.Find(L"immediate_install_btn")->IsEnabled());
    EXPECT_FALSE(wizard.Find(L"immediate_install_btn1")->IsEnabled());
  }
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kUninstallKey);
}

TEST_F(MainWindowTest, CustomPageGrowsTheWindowAndTheWayBackShrinksIt) {
  CWizard wizard;
  wizard.Click(L"self_install_btn");
  EXPECT_EQ(1, wizard.Page());
  EXPECT_EQ(550, wizard.ClientSize().cy);
  EXPECT_TRUE(wizard.Find(L"space_line_lab")->IsVisible());
  // The rounded region follows the new size.
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn returns ERROR when the window has no region, so this also proves that a region is
  // set.
  EXPECT_NE(ERROR, ::GetWindowRgn(wizard.Window(), region));
  RECT box = {};
  ::GetRgnBox(region, &box);
  ::DeleteObject(region);
  // The region box must reach the new 550-pixel client height, allowing one pixel less.
  EXPECT_GE(box.bottom, 549);
  wizard.Click(L"return_btn");
  EXPECT_EQ(0, wizard.Page());
  EXPECT_EQ(430, wizard.ClientSize().cy);
  EXPECT_FALSE(wizard.Find(L"space_line_lab")->IsVisible());
}

TEST_F(MainWindowTest, AgreementChecksMirrorEachOtherAndGateBothInstallButtons) {
  CWizard wizard;
  wizard.Click(L"agree_opt");
  EXPECT_TRUE(wizard.Option(L"agree_opt")->IsSelected());
  // agree_opt on the start page and agree_opt1 on the custom page follow each other whichever one
  // is clicked.
  EXPECT_TRUE(wizard.Option(L"agree_opt1")->IsSelected());
  EXPECT_TRUE(wizard.Find(L"immediate_install_btn")->IsEnabled());
  EXPECT_TRUE(wizard.Find(L"immediate_install_btn1")->IsEnabled());
  // An enabled install button carries no tip. A disabled one gets the agreement tip in the
  // simplified script, which the wizard starts in.
  EXPECT_EQ(L"", wizard.Tip(L"immediate_install_btn1"));
  wizard.Click(L"self_install_btn");
  wizard.Click(L"agree_opt1");
  EXPECT_FALSE(wizard.Option(L"agree_opt")->IsSelected());
  EXPECT_FALSE(wizard.Option(L"agree_opt1")->IsSelected());
  EXPECT_FALSE(wizard.Find(L"immediate_install_btn")->IsEnabled());
  EXPECT_FALSE(wizard.Find(L"immediate_install_btn1")->IsEnabled());
  EXPECT_EQ(WizardTexts::kAgreementNeededTip.simplified, wizard.Tip(L"immediate_install_btn"));
  EXPECT_EQ(WizardTexts::kAgreementNeededTip.simplified, wizard.Tip(L"immediate_install_btn1"));
}

TEST_F(MainWindowTest, LanguageSwitchSetsEveryTextOfTheSkinAndBack) {
  CWizard wizard;
  wizard.Click(L"agree_opt");
  // Two clicks leave the agreement unticked, but the disabled buttons now carry the agreement tip,
  // which the language switch must then translate as well.
  wizard.Click(L"agree_opt");  // the agreement handling set its own tool tip
  size_t count = 0;
  const WizardTexts::TControlText* texts = WizardTexts::ControlTexts(count);
  // Traditional first, then back to simplified, so the switch is checked in both directions.
  for (bool simplified : {false, true}) {
    wizard.Wnd().ApplyLanguage(simplified);
    EXPECT_EQ(simplified, wizard.Wnd().IsSimplified());
    for (size_t i = 0; i < count; ++i) {
      // Each table entry says which property holds its text, and the matching accessor is read:
      // tool tip, accessible name, or else the control's text.
      const std::wstring shown = texts[i].property == WizardTexts::TTextProperty::ToolTip ? wizard.Tip(texts[i].controlName)
                                 : texts[i].property == WizardTexts::TTextProperty::AccessibleName
                                     ? wizard.AccessibleName(texts[i].controlName)
                                     : wizard.Text(texts[i].controlName);
      // The failure message names the control, converted to UTF-8 for gtest output.
      EXPECT_EQ(texts[i].text.Pick(simplified), shown) << testing_support::WideToUtf8Text(texts[i].controlName);
    }
  }
}

TEST_F(MainWindowTest, CaptionBandDragsExceptOverItsButtons) {
  CWizard wizard;
  auto hit = [&](POINT client) {
    ::ClientToScreen(wizard.Window(), &client);
    // WM_NCHITTEST takes screen coordinates, so the client point is converted first.
    return ::SendMessageW(wizard.Window(), WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y));
  };
  EXPECT_EQ(HTCAPTION, hit(POINT{300, 20}));
  // A label inside the band still drags the window. Only the buttons, and anything below the band,
  // answer HTCLIENT.
  EXPECT_EQ(HTCAPTION, hit(POINT{80, 20}));  // over the product name label
  EXPECT_EQ(HTCLIENT, hit(CentreOf(wizard.Wnd().Manager(), L"close_btn")));
  EXPECT_EQ(HTCLIENT, hit(CentreOf(wizard.Wnd().Manager(), L"min_btn")));
  EXPECT_EQ(HTCLIENT, hit(POINT{300, 200}));
}

TEST_F(MainWindowTest, SystemCloseOnlyHidesTheWizard) {
  CWizard wizard;
  ::SendMessageW(wizard.Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
  // Pump lets the posted hide run. The window must survive, and no exit code may be recorded.
  Pump(100);
  EXPECT_TRUE(::IsWindow(wizard.Window()));
  EXPECT_FALSE(::IsWindowVisible(wizard.Window()));
  EXPECT_TRUE(g_exits.empty());
}

TEST_F(MainWindowTest, QuitAsksBeforeTheLastPageAndNotOnIt) {
  {
    CWizard wizard;
    // The handler is registered before the click because the quit box is modal. At the box's
    // 96-DPI layout, (287, 208) lands on the second button and (157, 208) on OK.
    WhenWindowAppears(CMessageBoxExWnd::kClassName, [](HWND box) { ClickBoxButton(box, POINT{287, 208}); });
    wizard.Click(L"close_btn");
    Pump(300);
    EXPECT_TRUE(g_exits.empty()) << "the second button keeps the wizard";
    EXPECT_TRUE(::IsWindowVisible(wizard.Window()));
    WhenWindowAppears(CMessageBoxExWnd::kClassName, [](HWND box) { ClickBoxButton(box, POINT{157, 208}); });
    wizard.Click(L"close_btn");
    // Waits at most 5000 ms for OK to end the setup with exit code 0.
    PumpUntil([] { return !g_exits.empty(); }, 5000);
    EXPECT_EQ(std::vector<UINT>{0}, g_exits);
  }
  g_exits.clear();
  {
    CWizard wizard;
    // Jumps straight to the finished page without running an install.
    wizard.Tab()->SelectItem(CMainWnd::kPageFinished, false);
    bool asked = false;
    // The handler is limited to 1000 ms. If a box does appear, it is closed so the test cannot
    // hang, and asked records that it appeared.
    WhenWindowAppears(CMessageBoxExWnd::kClassName, [&](HWND box) { asked = true; ::PostMessageW(box, WM_CLOSE, 0, 0); },
                      1000);
    wizard.Click(L"close_btn");
    Pump(1200);
    EXPECT_FALSE(asked);
    EXPECT_EQ(std::vector<UINT>{0}, g_exits);
  }
}

TEST_F(MainWindowTest, AFolderThatIsNotAFullPathIsExplainedAndNothingStarts) {
  CWizard wizard;
  wizard.Click(L"agree_opt");
  // A bare name is not a full path, so pressing install must explain this in a box instead of
  // starting.
  wizard.Find(L"path_edit")->SetText(L"tovik");
  bool explained = false;
  WhenWindowAppears(CMessageBoxExWnd::kClassName, [&](HWND box) {
    explained = true;
    SaveScreenshot(box, L"msgbox-invalid-folder");
    // (222, 208) is the centre of a one-button box: 444 / 2 = 222.
    ClickBoxButton(box, POINT{222, 208});
  });
  wizard.Click(L"immediate_install_btn");
  PumpUntil([&] { return explained; }, 5000);
  Pump(300);
  EXPECT_TRUE(explained);
  EXPECT_EQ(0, wizard.Page());
  // A worker count of zero shows that no install work was started.
  EXPECT_EQ(0u, wizard.Wnd().WorkerCount());
  EXPECT_TRUE(g_exits.empty());
}

TEST_F(MainWindowTest, EnterWithoutTheAgreementStartsNothing) {
  CWizard wizard;
  ::SendMessageW(wizard.Window(), WM_KEYDOWN, VK_RETURN, 0);
  Pump(200);
  EXPECT_EQ(0, wizard.Page());
  EXPECT_EQ(0u, wizard.Wnd().WorkerCount());
}

// Enter on the finished page does what "立即体验" does: the client starts with "-install" from the
// install folder and the setup ends with exit code 0.
TEST_F(MainWindowTest, EnterOnTheFinishedPageStartsTheClientAndEndsTheSetup) {
  const std::wstring folder = g_workDir + L"enter-finished";
  testing_support::RemoveTree(folder);
  ::CreateDirectoryW(folder.c_str(), nullptr);
  // Copies the built client into the folder so that Enter on the finished page has a program to
  // start.
  const std::wstring client = testing_support::EnvironmentPath("TOVIK_BINARY_DIR") + L"\\bin\\tvgate.exe";
  ASSERT_TRUE(::CopyFileW(client.c_str(), (folder + L"\\tvgate.exe").c_str(), FALSE));
  {
    CWizard wizard;
    wizard.Wnd().SetInstallFolder(folder);
    wizard.Tab()->SelectItem(CMainWnd::kPageFinished, false);
    ::SendMessageW(wizard.Window(), WM_KEYDOWN, VK_RETURN, 0);
    // The exit is checked while the wizard object still lives; the client is checked after it is
    // destroyed.
    EXPECT_TRUE(PumpUntil([] { return !g_exits.empty(); }, 5000));
    EXPECT_EQ(std::vector<UINT>{0}, g_exits);
  }
  // The copied client writes its command line to tvgate-started.txt. The wait is up to 20 s
  // because it starts in another process.
  EXPECT_TRUE(PumpUntil([&] { return testing_support::ReadFileBytes(folder + L"\\tvgate-started.txt") == "-install"; },
                        20000));
  HWND started = nullptr;
  PumpUntil([&] { return (started = ::FindWindowW(nullptr, L"岚鹊加速器")) != nullptr; }, 10000);
  // The client window is closed so that RemoveTree can delete its folder.
  if (started) ::PostMessageW(started, WM_CLOSE, 0, 0);
  // The client holds its folder while it runs.
  PumpUntil([] { return ::FindWindowW(nullptr, L"岚鹊加速器") == nullptr; }, 5000);
  testing_support::RemoveTree(folder);
}

// The folder question: a folder holding other files gets a "tovik" subfolder, an earlier install
// is reused, and "取消" keeps the wizard where it was. The install itself is refused by the
// stand-in here; its error box ends the run.
TEST_F(MainWindowTest, NonEmptyFolderIsConfirmedFirst) {
  const std::wstring base = g_workDir + L"folder-question";
  struct Case {
    const wchar_t* file;  // what the folder holds
    bool answerOk;
    std::wstring expectedFolder;
    int expectedPage;
  } cases[] = {
      {L"other.txt", false, base, 0},
      {L"other.txt", true, base + L"\\tovik", 2},
      {L"tvgate.exe", true, base, 2},
  };
  // Both endpoints answer with reply=refuse, so every install request fails and ends in the error
  // box.
  DataManager::Instance()->SetApiEndpoints(api_standin::BaseUrl("reply=refuse"), api_standin::BaseUrl("reply=refuse"));
  for (const Case& c : cases) {
    // Each case starts from a fresh folder holding only its one file.
    testing_support::RemoveTree(base);
    ::CreateDirectoryW(base.c_str(), nullptr);
    testing_support::WriteFileBytes(base + L"\\" + c.file, "x");
    // Cleared because the previous case may have ended its setup and recorded an exit.
    g_exits.clear();
    CWizard wizard;
    wizard.Click(L"agree_opt");
    wizard.Find(L"path_edit")->SetText(base.c_str());
    int boxes = 0;
    // Copied to a local so the handler captures the answer by value.
    const bool ok = c.answerOk;
    WhenWindowAppears(CMessageBoxExWnd::kClassName, [&boxes, ok](HWND box) {
      ++boxes;
      ClickBoxButton(box, ok ? POINT{157, 208} : POINT{287, 208});
    });
    wizard.Click(L"immediate_install_btn");
    // Waits for the first box only. Pump(200) then lets the answer take effect before the folder
    // and page are read.
    PumpUntil([&] { return boxes == 1; }, 5000);
    Pump(200);
    EXPECT_EQ(c.expectedFolder, wizard.Wnd().SelectedFolder()) << testing_support::WideToUtf8Text(c.file);
    EXPECT_EQ(c.expectedPage, wizard.Page());
    if (c.expectedPage == 2) {
      // The refused request ends in the error box (重试, 确定, 打开官网); its OK ends the setup.
      WhenWindowAppears(CMessageBoxExWnd::kClassName, [](HWND box) { ClickBoxButton(box, POINT{222, 208}); }, 30000);
      EXPECT_TRUE(PumpUntil([] { return !g_exits.empty(); }, 40000));
      // The worker count is read after the exit, to show that ending the setup also ends its
      // workers.
      EXPECT_EQ(0u, wizard.Wnd().WorkerCount()) << "ending the setup ends its workers";
    }
  }
  testing_support::RemoveTree(base);
}

namespace {

// The language chosen through the list, as a person would, so that the list and the texts agree.
void ChooseScript(CWizard& wizard, bool simplified) {
  // CastToInterface yields null for a control that is not a combo; the ASSERT then leaves this
  // helper.
  auto* languages = static_cast<SkinUI::CComboUI*>(wizard.Find(L"lang_select_combo")->CastToInterface(L"Combo"));
  ASSERT_TRUE(languages);
  // Item 0 is the simplified script and item 1 the traditional one; the check after Pump confirms
  // the selection reached the window.
  languages->SelectItem(simplified ? 0 : 1);
  Pump(100);
  EXPECT_EQ(simplified, wizard.Wnd().IsSimplified());
}

// Each page as a person sees it during an install; the progress page stands at 42 %.
void ShowPageForPicture(CWizard& wizard, int page) {
  // Pages 0 and 1 go through ShowPage. Pages 2 and 3 are reached by resizing with
  // ResizeForPage(false) and selecting the tab directly, without starting an install.
  if (page <= 1) {
    wizard.Wnd().ShowPage(page);
  } else {
    wizard.Wnd().ResizeForPage(false);
    wizard.Tab()->SelectItem(page, false);
  }
  // A fixed 42 % on the progress page keeps its picture and its pixels repeatable.
  if (page == 2) {
    wizard.Find(L"progress_tip_lab")->SetText(L"42%");
    static_cast<SkinUI::CProgressUI*>(wizard.Find(L"setup_process")->CastToInterface(L"Progress"))->SetValue(42);
  }
  Pump(300);
}

std::wstring PictureName(int page, bool simplified) {
  // E.g. page 2 in simplified gives "page2-simplified".
  return L"page" + std::to_wstring(page) + (simplified ? L"-simplified" : L"-traditional");
}

}  // namespace

TEST_F(MainWindowTest, ScreenshotsOfEveryPageInBothScripts) {
  CWizard wizard;
  wizard.Click(L"agree_opt");
  ::SetCursorPos(0, 0);
  for (bool simplified : {true, false}) {
    ChooseScript(wizard, simplified);
    for (int page = 0; page < 4; ++page) {
      ShowPageForPicture(wizard, page);
      EXPECT_TRUE(SaveScreenshot(wizard.Window(), PictureName(page, simplified))) << page;
    }
  }
}

// At 96 DPI every page draws, pixel for pixel, what it drew before the wizard knew of display
// scales (tests/wizard/fixtures/ref96-*.png). No click and the pointer away: no hover state.
TEST_F(MainWindowTest, EveryPageDrawsItsReferencePixelsAt96Dpi) {
  ::SetCursorPos(0, 0);
  CWizard wizard;
  // Ticked without a click, so that no pressed or focused look enters the pixels.
  wizard.Option(L"agree_opt")->SetSelected(true, true);
  for (bool simplified : {true, false}) {
    ChooseScript(wizard, simplified);
    for (int page = 0; page < 4; ++page) {
      ShowPageForPicture(wizard, page);
      // CompareWithReference returns "" on a match and otherwise describes the difference.
      EXPECT_EQ("", CompareWithReference(wizard.Wnd().Manager(), L"ref96-" + PictureName(page, simplified)))
          << page << (simplified ? " simplified" : " traditional");
    }
  }
}

// ---- at other display scales ----
// Run by the wizard_scaled_<dpi> entries (tests/wizard/area.cmake), each in a Wine prefix whose
// display scale ("LogPixels") it sets, naming the DPI in TOVIK_TEST_DPI; the ordinary run skips them.

namespace {

UINT ExpectedDpi() {
  const char* value = std::getenv("TOVIK_TEST_DPI");
  // Gives 0 when TOVIK_TEST_DPI is unset, and atoi also gives 0 for text that is not a number;
  // either way the scaled tests skip.
  return value ? static_cast<UINT>(std::atoi(value)) : 0;
}

class ScaledWizardTest : public MainWindowTest {
 protected:
  void SetUp() override {
    m_dpi = SkinUI::CDpiScale(ExpectedDpi());
    // GTEST_SKIP in SetUp skips the test body. m_dpi is set just before it, so it is assigned in
    // either case.
    if (ExpectedDpi() == 0) GTEST_SKIP() << "run by the wizard_scaled_<dpi> entries at a display scale they set";
    MainWindowTest::SetUp();
  }
  std::wstring Percent() const { return std::to_wstring(m_dpi.Percent()); }
  SkinUI::CDpiScale m_dpi;
};

// A control and the page on which it is visible, so it can be shown before its place is read.
struct TPlaced {
  const wchar_t* name;
  int page;
};
// The order matters: PlaceEveryControl returns rectangles in this order, and the comparison pairs
// them by index with these names.
constexpr TPlaced kPlacedControls[] = {
    {L"close_btn", 0},        {L"lang_select_combo", 0},      {L"immediate_install_btn", 0}, {L"agree_opt", 0},
    {L"show_policy_btn", 0},  {L"self_install_btn", 0},       {L"path_edit", 1},             {L"selected_path_btn", 1},
    {L"power_up_opt", 1},     {L"space_line_lab", 1},         {L"setup_process", 2},         {L"progress_tip_lab", 2},
    {L"immediate_startup_btn", 3},
};

std::vector<RECT> PlaceEveryControl(CWizard& wizard) {
  std::vector<RECT> placed;
  for (const TPlaced& c : kPlacedControls) {
    ShowPageForPicture(wizard, c.page);
    // A control that Find does not return is recorded as {-1, -1, -1, -1}, which fails the
    // comparison instead of crashing.
    placed.push_back(wizard.Find(c.name) ? wizard.Find(c.name)->GetPos() : RECT{-1, -1, -1, -1});
  }
  return placed;
}

// Moves the window to a "monitor" of another DPI as Windows does: WM_DPICHANGED with the rectangle
// it suggests, the window's size at the new scale.
void ChangeDpi(CWizard& wizard, UINT dpi, int heightAt96) {
  RECT window = {};
  ::GetWindowRect(wizard.Window(), &window);
  const SkinUI::CDpiScale scale(dpi);
  // The suggested rectangle is the 96-DPI window scaled; at 144 DPI, 800 x 430 becomes 1200 x 645.
  RECT suggested = {window.left, window.top, window.left + scale.Scale(800), window.top + scale.Scale(heightAt96)};
  ::SendMessageW(wizard.Window(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  Pump(300);
}

}  // namespace

TEST_F(ScaledWizardTest, WindowIsTheSkinSizeAtTheDisplayScale) {
  CWizard wizard;
  EXPECT_EQ(m_dpi.Dpi(), wizard.Wnd().Manager().Dpi().Dpi()) << "the window's DPI";
  struct Case {
    UINT dpi;
    SIZE start, custom;
  } cases[] = {{96, {800, 430}, {800, 550}}, {120, {1000, 538}, {1000, 688}}, {144, {1200, 645}, {1200, 825}}, {192, {1600, 860}, {1600, 1100}}};
  for (const Case& c : cases) {
    // Only the row for this run's DPI is checked; at any other DPI, only the window DPI check
    // above runs.
    if (c.dpi != m_dpi.Dpi()) continue;
    EXPECT_EQ(c.start.cx, wizard.ClientSize().cx);
    EXPECT_EQ(c.start.cy, wizard.ClientSize().cy);
    wizard.Click(L"self_install_btn");
    EXPECT_EQ(1, wizard.Page());
    EXPECT_EQ(c.custom.cx, wizard.ClientSize().cx);
    EXPECT_EQ(c.custom.cy, wizard.ClientSize().cy);
    // The rounded region and the caption band follow the scale as well.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    ::GetWindowRgn(wizard.Window(), region);
    RECT box = {};
    ::GetRgnBox(region, &box);
    ::DeleteObject(region);
    EXPECT_GE(box.bottom, c.custom.cy - 1);
    auto hit = [&](POINT client) {
      ::ClientToScreen(wizard.Window(), &client);
      return ::SendMessageW(wizard.Window(), WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y));
    };
    // The caption band is 40 pixels high at 96 DPI. At 120 DPI, row 49 must still drag and row 50
    // must be client.
    EXPECT_EQ(HTCAPTION, hit(POINT{m_dpi.Scale(300), m_dpi.Scale(40) - 1}));
    EXPECT_EQ(HTCLIENT, hit(POINT{m_dpi.Scale(300), m_dpi.Scale(40)}));
    EXPECT_EQ(HTCLIENT, hit(CentreOf(wizard.Wnd().Manager(), L"close_btn")));
  }
}

// Every control's rectangle is its 96-DPI rectangle scaled. The 96-DPI places come from the same
// window after a WM_DPICHANGED to 96 DPI, which must then draw the 96-DPI reference pixels exactly.
// Each skin length is rounded on its own, so an edge may lie up to 2 pixels from the scaled one.
TEST_F(ScaledWizardTest, ControlsSitAtTheir96DpiPlacesScaledAndAMoveTo96DpiRedrawsTheReference) {
  ::SetCursorPos(0, 0);
  CWizard wizard;
  // Places are taken at the display's own scale first; the same window is then moved to 96 DPI for
  // the base places.
  const std::vector<RECT> scaled = PlaceEveryControl(wizard);
  ShowPageForPicture(wizard, 0);
  ChangeDpi(wizard, 96, 430);
  EXPECT_EQ(96u, wizard.Wnd().Manager().Dpi().Dpi());
  EXPECT_EQ(800, wizard.ClientSize().cx);
  EXPECT_EQ(430, wizard.ClientSize().cy);
  const std::vector<RECT> base = PlaceEveryControl(wizard);
  for (size_t i = 0; i < base.size(); ++i) {
    // The 96-DPI rectangle is scaled and compared with up to 2 pixels of slack, since each skin
    // length rounds on its own.
    const RECT want = m_dpi.Scale(base[i]);
    const RECT& got = scaled[i];
    const std::string what = testing_support::WideToUtf8Text(kPlacedControls[i].name);
    EXPECT_NEAR(want.left, got.left, 2) << what;
    EXPECT_NEAR(want.top, got.top, 2) << what;
    EXPECT_NEAR(want.right, got.right, 2) << what;
    EXPECT_NEAR(want.bottom, got.bottom, 2) << what;
  }
  wizard.Option(L"agree_opt")->SetSelected(true, true);
  ChooseScript(wizard, true);
  for (int page = 0; page < 4; ++page) {
    ShowPageForPicture(wizard, page);
    // After the move, the same window must match the simplified 96-DPI references exactly, as a
    // fresh 96-DPI window does.
    EXPECT_EQ("", CompareWithReference(wizard.Wnd().Manager(), L"ref96-" + PictureName(page, true))) << page;
  }
  // And back to the display's own scale.
  ShowPageForPicture(wizard, 0);
  ChangeDpi(wizard, m_dpi.Dpi(), 430);
  EXPECT_EQ(m_dpi.Scale(800), wizard.ClientSize().cx);
  EXPECT_EQ(m_dpi.Scale(430), wizard.ClientSize().cy);
  // Returning to the display scale must put close_btn back at exactly its first recorded left
  // edge.
  EXPECT_EQ(scaled.front().left, wizard.Find(L"close_btn")->GetPos().left);
}

TEST_F(ScaledWizardTest, InstallButtonTextHasTheScaledFontHeight) {
  CWizard wizard;
  auto* button = static_cast<SkinUI::CLabelUI*>(wizard.Find(L"immediate_install_btn")->CastToInterface(L"Label"));
  ASSERT_TRUE(button);
  LOGFONTW font = {};
  ASSERT_TRUE(::GetObjectW(wizard.Wnd().Manager().FontById(button->Font()), sizeof(font), &font));
  // A negative lfHeight is the character height in pixels, e.g. -27 at 144 DPI (18 * 1.5).
  EXPECT_EQ(-m_dpi.Scale(18), font.lfHeight) << "markup font 2 is 18 px";
  EXPECT_EQ(m_dpi.Scale(220), button->GetWidth());
  EXPECT_EQ(m_dpi.Scale(48), button->GetHeight());
}

// Pages 0 to 3 in both scripts at this scale, for people to look at: scale<N>-* in the screenshot
// folder (<build>/screenshots-scaled in the scaled run).
TEST_F(ScaledWizardTest, ScreenshotsOfEveryPageInBothScripts) {
  ::SetCursorPos(0, 0);
  CWizard wizard;
  wizard.Option(L"agree_opt")->SetSelected(true, true);
  for (bool simplified : {true, false}) {
    ChooseScript(wizard, simplified);
    for (int page = 0; page < 4; ++page) {
      ShowPageForPicture(wizard, page);
      // SaveRendering draws from the manager, and Percent names the file by the scale, e.g.
      // scale150-page0-simplified if Percent gives 150.
      EXPECT_TRUE(SaveRendering(wizard.Wnd().Manager(), L"scale" + Percent() + L"-" + PictureName(page, simplified)))
          << page;
    }
  }
}
