// The wizard and its message box driven by the keyboard alone: the order Tab visits, Space and
// Enter, Esc in the box, the language list's arrows, and the focus ring that shows only once the
// keyboard is in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "setup/MainWnd.h"
#include "setup/MessageBoxEx.h"
#include "setup/Startup.h"
#include "setup/WizardTexts.h"
#include "tests/support/TestSupport.h"
#include "tests/wizard/WizardTestSupport.h"
#include "ui/controls/ControlUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/core/FocusNavigation.h"

using namespace wizard_test;
using SkinUI::CControlUI;

namespace {

constexpr COLORREF kRing = RGB(0x4F, 0xC3, 0xFF);  // the skin's "focusringcolor"

using Names = std::vector<std::wstring>;

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PrepareInProcessWizard());
    ::SetCursorPos(0, 0);
  }

  // Tab from nothing focused through one full round: the names in the order visited.
  static Names TabRound(CWizard& wizard, bool forward) {
    wizard.Wnd().Manager().FocusControl(nullptr);
    Names visited;
    for (int i = 0; i < 20; ++i) {
      PressKey(wizard.Window(), VK_TAB, !forward);
      const std::wstring name = wizard.Focused();
      if (!visited.empty() && name == visited.front()) break;
      visited.push_back(name);
    }
    return visited;
  }

  // Whether the ring's colour is on the ring's left edge, as the window paints it.
  static bool RingAround(CWizard& wizard, const wchar_t* name) {
    ::RedrawWindow(wizard.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = wizard.Wnd().Manager().OffscreenDC();
    CControlUI* control = wizard.Find(name);
    if (!dc || !control) return false;
    const RECT ring = SkinUI::FocusRingBounds(control);
    const int y = (ring.top + ring.bottom) / 2;
    return ::GetPixel(dc, ring.left, y) == kRing || ::GetPixel(dc, ring.left + 1, y) == kRing;
  }

};

const Names kStartPageOrder = {L"lang_select_combo", L"min_btn",         L"close_btn", L"agree_opt",
                               L"show_policy_btn",   L"immediate_install_btn", L"self_install_btn"};
const Names kCustomPageOrder = {L"lang_select_combo",   L"min_btn",         L"close_btn",
                                L"agree_opt1",          L"show_policy_btn1", L"immediate_install_btn1",
                                L"return_btn",          L"path_edit",       L"selected_path_btn",
                                L"create_desktop_icon_opt", L"fast_start_bar_opt", L"power_up_opt"};

Names Without(Names names, const std::wstring& name) {
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
  return names;
}

Names Reversed(Names names) {
  std::reverse(names.begin(), names.end());
  return names;
}

}  // namespace

TEST_F(KeyboardTest, TabVisitsEachPageInReadingOrderSkippingTheLockedInstallButton) {
  CWizard wizard;
  // The install buttons wait for the agreement: Tab passes them by.
  EXPECT_EQ(Without(kStartPageOrder, L"immediate_install_btn"), TabRound(wizard, true));
  wizard.Wnd().Manager().FocusControl(wizard.Find(L"agree_opt"));
  PressKey(wizard.Window(), VK_SPACE);
  ASSERT_TRUE(wizard.Option(L"agree_opt")->IsSelected());
  EXPECT_EQ(kStartPageOrder, TabRound(wizard, true));
  // Shift+Tab walks the same round backwards, from the last.
  Names backwards = Reversed(kStartPageOrder);
  EXPECT_EQ(backwards, TabRound(wizard, false));

  wizard.Wnd().ShowPage(CMainWnd::kPageCustom);
  Pump(200);
  EXPECT_EQ(kCustomPageOrder, TabRound(wizard, true));
  EXPECT_EQ(Reversed(kCustomPageOrder), TabRound(wizard, false));
}

// Space toggles the focused check box and presses the focused button; the arrows move the language
// list; Enter keeps its own meaning (the page's install) whatever has the focus.
TEST_F(KeyboardTest, SpacePressesAndTogglesAndArrowsChooseTheLanguage) {
  CWizard wizard;
  auto focusOn = [&](const wchar_t* name) {
    for (int i = 0; i < 20 && wizard.Focused() != name; ++i) PressKey(wizard.Window(), VK_TAB);
    return wizard.Focused() == name;
  };
  ASSERT_TRUE(focusOn(L"lang_select_combo"));
  PressKey(wizard.Window(), VK_DOWN);
  EXPECT_FALSE(wizard.Wnd().IsSimplified());
  EXPECT_EQ(WizardTexts::kCloseButtonName.traditional, wizard.AccessibleName(L"close_btn"));
  PressKey(wizard.Window(), VK_UP);
  EXPECT_TRUE(wizard.Wnd().IsSimplified());

  ASSERT_TRUE(focusOn(L"agree_opt"));
  PressKey(wizard.Window(), VK_SPACE);
  EXPECT_TRUE(wizard.Option(L"agree_opt")->IsSelected());
  EXPECT_TRUE(wizard.Find(L"immediate_install_btn")->IsEnabled());
  PressKey(wizard.Window(), VK_SPACE);
  EXPECT_FALSE(wizard.Option(L"agree_opt")->IsSelected());
  EXPECT_FALSE(wizard.Find(L"immediate_install_btn")->IsEnabled());

  ASSERT_TRUE(focusOn(L"self_install_btn"));
  PressKey(wizard.Window(), VK_SPACE);
  Pump(200);
  EXPECT_EQ(CMainWnd::kPageCustom, wizard.Page());
  EXPECT_EQ(L"agree_opt1", wizard.Focused()) << "the new page's first control takes the focus";
  ASSERT_TRUE(focusOn(L"fast_start_bar_opt"));
  PressKey(wizard.Window(), VK_SPACE);
  EXPECT_TRUE(wizard.Option(L"fast_start_bar_opt")->IsSelected());
  ASSERT_TRUE(focusOn(L"return_btn"));
  PressKey(wizard.Window(), VK_SPACE);
  Pump(200);
  EXPECT_EQ(CMainWnd::kPageStart, wizard.Page());

  // Without the agreement Enter starts nothing, even with the focus on a button.
  PressKey(wizard.Window(), VK_RETURN);
  Pump(200);
  EXPECT_EQ(CMainWnd::kPageStart, wizard.Page());
  EXPECT_EQ(0u, wizard.Wnd().WorkerCount());
}

// The folder box takes typed text while it has the focus, and Tab leaves it for the next control.
TEST_F(KeyboardTest, TheFolderBoxIsTypedIntoAndLeftWithTab) {
  CWizard wizard;
  wizard.Wnd().ShowPage(CMainWnd::kPageCustom);
  Pump(200);
  for (int i = 0; i < 20 && wizard.Focused() != L"path_edit"; ++i) PressKey(wizard.Window(), VK_TAB);
  ASSERT_EQ(L"path_edit", wizard.Focused());
  HWND box = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (box = wizard.Find(L"path_edit")->NativeWindowHandle()) != nullptr; }, 2000));
  EXPECT_EQ(box, ::GetFocus());
  const std::wstring before = wizard.Text(L"path_edit");
  for (wchar_t ch : std::wstring(L"-kb")) ::SendMessageW(box, WM_CHAR, ch, 1);
  EXPECT_EQ(before + L"-kb", wizard.Text(L"path_edit"));
  PressKey(wizard.Window(), VK_TAB);
  EXPECT_EQ(L"selected_path_btn", wizard.Focused());
  EXPECT_FALSE(::IsWindow(box)) << "leaving the box closes its native window";
  EXPECT_EQ(before + L"-kb", wizard.Text(L"path_edit"));
}

// A screenshot with the ring on each focusable control of the start and custom pages; each shows the
// ring at its control and nowhere else.
TEST_F(KeyboardTest, ScreenshotsShowTheRingOnEveryFocusableControl) {
  CWizard wizard;
  wizard.Click(L"agree_opt");
  for (int page : {CMainWnd::kPageStart, CMainWnd::kPageCustom}) {
    wizard.Wnd().ShowPage(page);
    Pump(200);
    for (const std::wstring& name : page == CMainWnd::kPageStart ? kStartPageOrder : kCustomPageOrder) {
      for (int i = 0; i < 20 && wizard.Focused() != name; ++i) PressKey(wizard.Window(), VK_TAB);
      ASSERT_EQ(name, wizard.Focused());
      Pump(150);
      EXPECT_TRUE(RingAround(wizard, name.c_str())) << testing_support::WideToUtf8Text(name);
      EXPECT_TRUE(SaveScreenshot(wizard.Window(), L"focus-page" + std::to_wstring(page) + L"-" + name));
    }
  }
}

TEST_F(KeyboardTest, MouseClicksAloneNeverShowTheRing) {
  CWizard wizard;
  ASSERT_FALSE(wizard.Wnd().Manager().AreFocusCuesShown()) << "a new wizard shows no ring";
  wizard.Click(L"agree_opt");
  wizard.Click(L"self_install_btn");
  Pump(200);
  wizard.Click(L"power_up_opt");
  wizard.Click(L"path_edit");
  wizard.Click(L"fast_start_bar_opt");
  Pump(200);
  EXPECT_EQ(L"fast_start_bar_opt", wizard.Focused()) << "clicks do move the focus";
  // The ring's colour is also the accent's end colour, so the art is not searched: the ring's place
  // around every control that can hold the focus is.
  for (const std::wstring& name : kCustomPageOrder)
    EXPECT_FALSE(RingAround(wizard, name.c_str())) << testing_support::WideToUtf8Text(name);
  SaveScreenshot(wizard.Window(), L"focus-none-after-clicks");
}

namespace {

enum class TBoxButton { Ok, Cancel };

// One step in the box: wait until the ring is on that button (the box shows it since the wizard was
// in keyboard use), take a screenshot, then press the key.
struct TBoxStep {
  TBoxButton ring;
  WPARAM key;
};

bool RingOnBoxButton(HWND box, TBoxButton button) {
  // The left edge of the ring around the button: OK spans 102..212 of the box, the other 232..342,
  // both 190..226 down.
  POINT at = {button == TBoxButton::Ok ? 98 : 228, 208};
  ::ClientToScreen(box, &at);
  HDC screen = ::GetDC(nullptr);
  const bool ring = ::GetPixel(screen, at.x, at.y) == kRing || ::GetPixel(screen, at.x + 1, at.y) == kRing;
  ::ReleaseDC(nullptr, screen);
  return ring;
}

// The quit question, reached and answered by keys alone: Tab to the wizard's close button and
// Space, then the steps in the box. Returns whether the wizard would have quit; `reached` counts
// the steps whose ring showed where expected.
bool AnswerQuitQuestion(CWizard& wizard, const std::vector<TBoxStep>& steps, const std::wstring& shotPrefix,
                        size_t& reached) {
  RecordedExits().clear();
  reached = 0;
  size_t next = 0;
  int waits = 0;
  std::function<void(HWND)> step = [&](HWND box) {
    if (next >= steps.size()) return;
    const TBoxStep& current = steps[next];
    if (!RingOnBoxButton(box, current.ring) && ++waits < 40) {
      WhenWindowAppears(CMessageBoxExWnd::kClassName, step, 3000);  // not painted yet: look again
      return;
    }
    if (RingOnBoxButton(box, current.ring)) ++reached;
    SaveScreenshot(box, shotPrefix + std::to_wstring(next) + (current.ring == TBoxButton::Ok ? L"-ok" : L"-second"));
    waits = 0;
    PostKey(box, current.key);
    if (++next < steps.size()) WhenWindowAppears(CMessageBoxExWnd::kClassName, step, 3000);
  };
  WhenWindowAppears(CMessageBoxExWnd::kClassName, step);
  for (int i = 0; i < 20 && wizard.Focused() != L"close_btn"; ++i) PressKey(wizard.Window(), VK_TAB);
  if (wizard.Focused() != L"close_btn") return false;
  PressKey(wizard.Window(), VK_SPACE);  // returns once the box has closed
  Pump(300);
  return !RecordedExits().empty();
}

}  // namespace

// The box opens with the focus on OK, as a system message box does; Tab moves it to the second
// button (and the ring with it), Enter presses the focused button and Esc is the close button.
TEST_F(KeyboardTest, MessageBoxButtonsAreReachedWithTabPressedWithEnterAndEscCloses) {
  CWizard wizard;
  size_t reached = 0;
  EXPECT_FALSE(AnswerQuitQuestion(wizard, {{TBoxButton::Ok, VK_TAB}, {TBoxButton::Cancel, VK_RETURN}},
                                  L"msgbox-focus-", reached))
      << "Enter on the second button keeps the wizard";
  EXPECT_EQ(2u, reached);
  EXPECT_TRUE(::IsWindowVisible(wizard.Window()));
  EXPECT_FALSE(AnswerQuitQuestion(wizard, {{TBoxButton::Ok, VK_ESCAPE}}, L"msgbox-esc-", reached))
      << "Esc keeps the wizard";
  EXPECT_TRUE(::IsWindowVisible(wizard.Window()));
  EXPECT_TRUE(AnswerQuitQuestion(wizard, {{TBoxButton::Ok, VK_RETURN}}, L"msgbox-ok-", reached));
  EXPECT_EQ(1u, reached);
  EXPECT_EQ(std::vector<UINT>{0}, RecordedExits());
}
