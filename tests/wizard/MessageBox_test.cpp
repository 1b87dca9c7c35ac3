#include "setup/MessageBoxEx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "setup/WizardTexts.h"
#include "tests/support/TestSupport.h"
#include "tests/wizard/RenderedPixels.h"
#include "tests/wizard/WizardTestSupport.h"
#include "ui/controls/ControlUI.h"
#include "ui/core/DpiScale.h"

using namespace wizard_test;

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(RegisterTestSkin()); }
};

// Creates the box as ShowMessageBoxEx does and waits for its first layout.
struct TOpenBox {
  CMessageBoxExWnd box;
  TOpenBox(const wchar_t* text, int buttons, const wchar_t* ok, const wchar_t* cancel, const wchar_t* retry = nullptr)
      : box(text, buttons, ok, cancel, retry) {
    box.Create(nullptr, WizardTexts::kWindowTitle, 0x16C00000, WS_EX_TOOLWINDOW, 0, 0, 444, 266);
    PumpUntil([&] { return Control(box.Manager(), L"ok_btn") && Control(box.Manager(), L"ok_btn")->GetWidth() > 0; },
              5000);
    Pump(200);
  }
  bool Visible(const wchar_t* name) {
    SkinUI::CControlUI* control = Control(box.Manager(), name);
    return control && control->IsVisible();
  }
  RECT Place(const wchar_t* name) {
    SkinUI::CControlUI* control = Control(box.Manager(), name);
    return control ? control->GetPos() : RECT{};
  }
};

// The retry box's three buttons side by side in one row, retry first, `gap` apart, centred in the
// box's width and whole inside it; "" when they are, else what is wrong.
std::string ThreeButtonsInARow(TOpenBox& open, int width, int buttonWidth, int gap) {
  const RECT retry = open.Place(L"retry_btn"), ok = open.Place(L"ok_btn"), second = open.Place(L"cancel_btn");
  for (const RECT& button : {retry, ok, second}) {
    if (button.right - button.left != buttonWidth) return "a button is not " + std::to_string(buttonWidth) + " wide";
    if (button.top != retry.top || button.bottom != retry.bottom) return "not in one row";
  }
  if (ok.left - retry.right != gap || second.left - ok.right != gap) return "not in order, " + std::to_string(gap) + " apart";
  if (retry.left < 0 || second.right > width) return "outside the box";
  if (std::abs(retry.left - (width - second.right)) > 1) return "not centred";
  return "";
}

// The name of the control that has the focus in the box behind that window; empty when none.
std::wstring FocusedName(HWND window) {
  auto* wnd = reinterpret_cast<SkinUI::CWindowWnd*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  auto* box = dynamic_cast<CMessageBoxExWnd*>(wnd);
  SkinUI::CControlUI* focused = box ? box->Manager().FocusedControl() : nullptr;
  return focused ? std::wstring(focused->GetName().c_str()) : std::wstring();
}

}  // namespace

TEST_F(MessageBoxTest, ButtonsShownAndTheResultOfEachWayOut) {
  struct Case {
    const char* what;
    int buttons;
    const wchar_t* cancelText;
    const wchar_t* press;  // control to click, or null for the system close command
    bool okVisible, cancelVisible;
    UINT expected;
  } cases[] = {
      {"OK of a one-button box", 1, L"取消", L"ok_btn", true, false, 1},
      {"OK of a two-button box", 2, L"取消", L"ok_btn", true, true, 1},
      {"second button 取消", 2, L"取消", L"cancel_btn", true, true, 0},
      {"close button", 2, L"取消", L"close_btn", true, true, 0},
      {"Alt+F4", 1, L"取消", nullptr, true, false, 0},
      {"neither button for another count", 4, L"取消", L"close_btn", false, false, 0},
  };
  for (const Case& c : cases) {
    TOpenBox open(L"安装尚未完成，确定退出吗？", c.buttons, L"确定", c.cancelText);
    EXPECT_EQ(c.okVisible, open.Visible(L"ok_btn")) << c.what;
    EXPECT_EQ(c.cancelVisible, open.Visible(L"cancel_btn")) << c.what;
    HWND window = open.box.Handle();
    if (c.press) {
      ASSERT_TRUE(PostClickOn(window, open.box.Manager(), c.press)) << c.what;
    } else {
      ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    EXPECT_EQ(c.expected, open.box.RunModal(true, false)) << c.what;
  }
}

// The install error box that offers a retry: 重试, 确定 and the second button, each ending the box
// with its own result.
TEST_F(MessageBoxTest, TheRetryBoxShowsThreeButtonsInARowAndEachGivesItsResult) {
  struct Case {
    const char* what;
    const wchar_t* press;  // control to click, or null for the system close command
    UINT expected;
  } cases[] = {
      {"重试", L"retry_btn", kMessageBoxRetry},
      {"确定", L"ok_btn", 1},
      {"the second button", L"cancel_btn", 0},
      {"close button", L"close_btn", 0},
      {"Alt+F4", nullptr, 0},
  };
  for (const Case& c : cases) {
    TOpenBox open(WizardTexts::kErrorRequestConfig, kMessageBoxWithRetry, L"确定", L"取消", L"重试");
    for (const wchar_t* name : {L"retry_btn", L"ok_btn", L"cancel_btn"}) EXPECT_TRUE(open.Visible(name)) << c.what;
    EXPECT_EQ("", ThreeButtonsInARow(open, 444, 110, 20)) << c.what;
    HWND window = open.box.Handle();
    if (c.press) {
      ASSERT_TRUE(PostClickOn(window, open.box.Manager(), c.press)) << c.what;
    } else {
      ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    EXPECT_EQ(c.expected, open.box.RunModal(true, false)) << c.what;
  }
  // Boxes without the retry make no retry button at all.
  TOpenBox two(WizardTexts::kErrorRequestConfig, 2, L"确定", L"打开官网");
  EXPECT_EQ(nullptr, Control(two.box.Manager(), L"retry_btn"));
  ::PostMessageW(two.box.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  two.box.RunModal(true, false);
}

// From the keyboard: the box opens with the focus on 重试, Tab goes on to 确定 and the second button
// and round again (the close button is Esc's), Enter and Space press the focused button.
TEST_F(MessageBoxTest, TheRetryBoxFromTheKeyboard) {
  struct Case {
    const char* what;
    std::vector<WPARAM> keys;
    int expected;
  } cases[] = {
      {"Enter", {VK_RETURN}, kMessageBoxRetry},
      {"Space", {VK_SPACE}, kMessageBoxRetry},
      {"Tab, Enter", {VK_TAB, VK_RETURN}, 1},
      {"two Tabs, Enter", {VK_TAB, VK_TAB, VK_RETURN}, 0},
      {"three Tabs, Enter: round to 重试", {VK_TAB, VK_TAB, VK_TAB, VK_RETURN}, kMessageBoxRetry},
      {"Esc", {VK_ESCAPE}, 0},
  };
  for (const Case& c : cases) {
    // Keys go in once the box has put the focus on 重试: a key that arrives before has nowhere to go,
    // and the modal box would wait for ever. If that never happens, the box is closed (the case fails).
    int looks = 0;
    std::function<void(HWND)> press = [&](HWND box) {
      if (FocusedName(box) != L"retry_btn" && ++looks < 50) {
        WhenWindowAppears(CMessageBoxExWnd::kClassName, press, 3000);
        return;
      }
      if (looks >= 50) {
        ::PostMessageW(box, WM_CLOSE, 0, 0);
        return;
      }
      for (WPARAM key : c.keys) PostKey(box, key);
    };
    WhenWindowAppears(CMessageBoxExWnd::kClassName, press);
    EXPECT_EQ(c.expected, ShowMessageBoxEx(nullptr, WizardTexts::kErrorRequestConfig, kMessageBoxWithRetry, L"确定",
                                           L"取消", 444, 266, L"重试"))
        << c.what;
  }
  // Through ShowMessageBoxEx with the mouse, where the layout puts 重试.
  WhenWindowAppears(CMessageBoxExWnd::kClassName, [](HWND box) { ClickBoxButton(box, POINT{92, 208}); });
  EXPECT_EQ(kMessageBoxRetry, ShowMessageBoxEx(nullptr, WizardTexts::kErrorRequestConfig, kMessageBoxWithRetry,
                                               L"确定", L"取消", 444, 266, L"重试"));
}

TEST_F(MessageBoxTest, TheCaptionBandDragsExceptOverButtons) {
  TOpenBox open(L"text", 2, L"确定", L"取消");
  HWND window = open.box.Handle();
  auto hit = [&](POINT client) {
    ::ClientToScreen(window, &client);
    return ::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y));
  };
  EXPECT_EQ(HTCAPTION, hit(POINT{100, 20}));
  EXPECT_EQ(HTCLIENT, hit(CentreOf(open.box.Manager(), L"close_btn")));
  EXPECT_EQ(HTCLIENT, hit(POINT{100, 120}));  // below the 50-pixel band
  ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  open.box.RunModal(true, false);
}

TEST_F(MessageBoxTest, ShowMessageBoxExReturnsOneOnlyForOk) {
  WhenWindowAppears(CMessageBoxExWnd::kClassName, [](HWND box) { ClickBoxButton(box, POINT{157, 208}); });
  EXPECT_EQ(1, ShowMessageBoxEx(nullptr, L"此路径下已有文件存在，确定继续安装吗？", 2, L"确定", L"取消", 444, 266));
  WhenWindowAppears(CMessageBoxExWnd::kClassName, [](HWND box) { ClickBoxButton(box, POINT{287, 208}); });
  EXPECT_EQ(0, ShowMessageBoxEx(nullptr, L"此路径下已有文件存在，确定继续安装吗？", 2, L"确定", L"取消", 444, 266));
}

TEST_F(MessageBoxTest, ScreenshotsInBothScripts) {
  struct Case {
    const wchar_t* name;
    const wchar_t* text;
    int buttons;
    const wchar_t* ok;
    const wchar_t* cancel;
    const wchar_t* retry;
  } cases[] = {
      {L"msgbox-quit-simplified", WizardTexts::kQuitQuestion.simplified, 2, L"确定", L"取消", nullptr},
      {L"msgbox-quit-traditional", WizardTexts::kQuitQuestion.traditional, 2, L"確定", L"取消", nullptr},
      {L"msgbox-error-simplified", WizardTexts::kErrorRequestConfig, 2, L"确定", L"打开官网", nullptr},
      {L"msgbox-error-traditional", WizardTexts::kErrorRequestConfig, 2, L"確定", L"開啟官網", nullptr},
      {L"msgbox-error-retry-simplified", WizardTexts::kErrorRequestData, 3, L"确定", L"打开官网", L"重试"},
      {L"msgbox-error-retry-traditional", WizardTexts::kErrorRequestData, 3, L"確定", L"開啟官網", L"重試"},
      {L"msgbox-favorites", WizardTexts::kFavoritesWarning.simplified, 1, WizardTexts::kFavoritesOk, L"取消", nullptr},
  };
  for (const Case& c : cases) {
    TOpenBox open(c.text, c.buttons, c.ok, c.cancel, c.retry);
    ::SetCursorPos(0, 0);
    Pump(300);
    EXPECT_TRUE(SaveScreenshot(open.box.Handle(), c.name)) << testing_support::WideToUtf8Text(c.name);
    ::PostMessageW(open.box.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    open.box.RunModal(true, false);
  }
}

// At 96 DPI the box draws, pixel for pixel, what it drew before the wizard knew of display scales
// (tests/wizard/fixtures/ref96-*.png): one box with two buttons, one with one.
TEST_F(MessageBoxTest, DrawsItsReferencePixelsAt96Dpi) {
  struct Case {
    const wchar_t* name;
    const wchar_t* text;
    int buttons;
  } cases[] = {
      {L"ref96-msgbox-quit", WizardTexts::kQuitQuestion.simplified, 2},
      {L"ref96-msgbox-favorites", WizardTexts::kFavoritesWarning.traditional, 1},
  };
  ::SetCursorPos(0, 0);
  for (const Case& c : cases) {
    TOpenBox open(c.text, c.buttons, L"确定", L"取消");
    Pump(300);
    EXPECT_EQ("", CompareWithReference(open.box.Manager(), c.name)) << testing_support::WideToUtf8Text(c.name);
    ::PostMessageW(open.box.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    open.box.RunModal(true, false);
  }
}

// At another display scale (run by the wizard_scaled_<dpi> entries, which name the DPI in
// TOVIK_TEST_DPI): the box is 444 x 266 scaled, its buttons are where its layout puts them at that
// scale and still answer; screenshots scale<N>-msgbox-* go to the screenshot folder.
TEST_F(MessageBoxTest, AtTheDisplayScaleTheBoxAndItsButtonsAreScaled) {
  const char* dpiText = std::getenv("TOVIK_TEST_DPI");
  if (!dpiText) GTEST_SKIP() << "run by the wizard_scaled_<dpi> entries at a display scale they set";
  const SkinUI::CDpiScale scale(static_cast<UINT>(std::atoi(dpiText)));
  const std::wstring percent = std::to_wstring(scale.Percent());
  ::SetCursorPos(0, 0);
  for (bool simplified : {true, false}) {
    TOpenBox open(WizardTexts::kQuitQuestion.Pick(simplified), 2, simplified ? L"确定" : L"確定", L"取消");
    Pump(300);
    RECT window = {};
    ::GetWindowRect(open.box.Handle(), &window);
    EXPECT_EQ(scale.Scale(444), window.right - window.left);
    EXPECT_EQ(scale.Scale(266), window.bottom - window.top);
    const RECT ok = Control(open.box.Manager(), L"ok_btn")->GetPos();
    EXPECT_EQ(scale.Scale(110), ok.right - ok.left);
    EXPECT_EQ(scale.Scale(36), ok.bottom - ok.top);
    EXPECT_TRUE(SaveRendering(open.box.Manager(), L"scale" + percent + L"-msgbox-quit-" +
                                                      (simplified ? L"simplified" : L"traditional")));
    ASSERT_TRUE(PostClickOn(open.box.Handle(), open.box.Manager(), L"ok_btn"));
    EXPECT_EQ(1u, open.box.RunModal(true, false));
  }
  // The retry box: its three buttons still fit side by side, in both scripts.
  for (bool simplified : {true, false}) {
    TOpenBox open(WizardTexts::kErrorRequestData, kMessageBoxWithRetry, simplified ? L"确定" : L"確定",
                  simplified ? L"打开官网" : L"開啟官網", simplified ? L"重试" : L"重試");
    Pump(300);
    EXPECT_EQ("", ThreeButtonsInARow(open, scale.Scale(444), scale.Scale(110), scale.Scale(20)));
    EXPECT_TRUE(SaveRendering(open.box.Manager(), L"scale" + percent + L"-msgbox-retry-" +
                                                      (simplified ? L"simplified" : L"traditional")));
    ASSERT_TRUE(PostClickOn(open.box.Handle(), open.box.Manager(), L"retry_btn"));
    EXPECT_EQ(static_cast<UINT>(kMessageBoxRetry), open.box.RunModal(true, false));
  }
  // Through ShowMessageBoxEx, clicked where the 96-DPI layout's OK button lies, scaled.
  WhenWindowAppears(CMessageBoxExWnd::kClassName, [&](HWND box) { ClickBoxButton(box, scale.Scale(POINT{157, 208})); });
  EXPECT_EQ(1, ShowMessageBoxEx(nullptr, WizardTexts::kFavoritesWarning.simplified, 1, L"确定", L"取消", 444, 266));
}
