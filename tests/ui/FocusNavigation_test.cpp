/*
 * Checks keyboard focus movement in a skin control tree and the focus ring drawn for it. CStopTree
 * builds a box of probes from kStops and lays it out once, for the tests of TabStops and
 * NextTabStop, which compare the order stops are visited in. FocusRingTest opens a host window
 * with two stops and sets the ring colour as a window attribute. After clicks, Tab, arrow keys and
 * UI-state messages, it reads painted pixels back from the manager's offscreen DC. Each pixel
 * check redraws first, so it reads the current state.
 */
#include "ui/core/FocusNavigation.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/ui/UiTestControls.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/ControlUI.h"
#include "ui/core/WindowManagerUI.h"

using namespace SkinUI;
using ui_testing::CBox;
using ui_testing::CHostWindow;
using ui_testing::CProbe;
using ui_testing::PumpMessages;

namespace {

struct TStopCase {
  const wchar_t* name;
  const wchar_t* taborder;  // null: no attribute
  bool tabStop;
  bool visible;
  bool enabled;
  // Declared last with a default, so rows of kStops may leave it out.
  bool area = true;  // false: laid out at an empty rectangle, as a closed list's items are
};

// Tree order as listed; what Tab makes of it is checked against the expectations below.
constexpr TStopCase kStops[] = {
    {L"title", nullptr, true, true, true},
    {L"label", nullptr, false, true, true},
    {L"install", L"3", true, true, true},
    {L"agree", L"1", true, true, true},
    {L"hidden", L"1", true, false, true},
    {L"off", L"2", true, true, false},
    {L"link", L"2", true, true, true},
    {L"unreadable", L"2x", true, true, true},  // counts as 0
    {L"nowhere", nullptr, true, true, true, false},
};

// Owns its probes through root, which the destructor deletes; byName only points into that tree.
// Probes sit 12 pixels apart and are 10 high, except the one without area, which gets a zero-sized
// rectangle.
class CStopTree {
 public:
  CStopTree() : root(new CBox(L"root", RECT{0, 0, 400, 300}, nullptr)) {
    int top = 0;
    for (const TStopCase& c : kStops) {
      auto* probe = new CProbe(c.name, c.area ? RECT{0, top, 50, top + 10} : RECT{0, top, 0, top}, nullptr, c.tabStop);
      top += 12;
      if (c.taborder) probe->ApplyAttribute(L"taborder", c.taborder);
      root->Add(probe);
      probe->SetVisible(c.visible);
      probe->SetEnabled(c.enabled);
      byName.emplace_back(c.name, probe);
    }
    // Lays the tree out only once all probes have been added.
    root->SetPos(RECT{0, 0, 400, 300}, false);
  }
  ~CStopTree() { delete root; }
  CControlUI* operator[](const std::wstring& name) const {
    for (const auto& entry : byName)
      if (entry.first == name) return entry.second;
    return nullptr;
  }
  std::wstring NameOf(CControlUI* control) const { return control ? control->GetName().c_str() : L"<none>"; }

  CBox* root;
  std::vector<std::pair<std::wstring, CControlUI*>> byName;
};

}  // namespace

TEST(FocusNavigationTest, TabStopsFollowTheirOrderThenTheTreeSkippingHiddenAndDisabled) {
  CStopTree tree;
  std::vector<std::wstring> order;
  for (CControlUI* stop : TabStops(tree.root)) order.push_back(tree.NameOf(stop));
  // title (no attribute) and unreadable come first, in tree order, then agree 1, link 2 and
  // install 3. label, hidden, off and nowhere are absent.
  EXPECT_EQ((std::vector<std::wstring>{L"title", L"unreadable", L"agree", L"link", L"install"}), order);

  // Forward and backward from every stop, wrapping at both ends.
  for (size_t i = 0; i < order.size(); ++i) {
    CControlUI* current = tree[order[i]];
    // The modulo wraps the order. From install (i 4), forward gives order[0], title; from title,
    // backward gives (0 + 5 - 1) % 5 = 4, install.
    EXPECT_EQ(order[(i + 1) % order.size()], tree.NameOf(NextTabStop(tree.root, current, true))) << order[i];
    EXPECT_EQ(order[(i + order.size() - 1) % order.size()], tree.NameOf(NextTabStop(tree.root, current, false)))
        << order[i];
  }
}

TEST(FocusNavigationTest, NextTabStopPlacesAControlThatIsNoStopByItsOwnPlace) {
  CStopTree tree;
  struct Case {
    const wchar_t* from;  // null: nothing focused
    bool forward;
    const wchar_t* expected;
  } cases[] = {
      {L"label", true, L"unreadable"},  // a clicked label: the next stop after it in the tree
      {L"label", false, L"title"},
      {L"off", true, L"title"},  // disabled or hidden: no place of its own, so from the ends
      {L"hidden", false, L"install"},
      {nullptr, true, L"title"},
      {nullptr, false, L"install"},
  };
  for (const Case& c : cases) {
    CControlUI* from = c.from ? tree[c.from] : nullptr;
    const std::wstring expected = c.expected;
    EXPECT_EQ(expected, tree.NameOf(NextTabStop(tree.root, from, c.forward)))
        << (c.from ? c.from : L"null") << (c.forward ? " forward" : " backward");
  }
}

// A probe made without the tab-stop argument is no stop here, so NextTabStop gives null and the
// list is empty.
TEST(FocusNavigationTest, NoTabStopMeansNoTarget) {
  CBox root(L"root", RECT{0, 0, 100, 100}, nullptr);
  root.Add(new CProbe(L"plain", RECT{0, 0, 10, 10}, nullptr));
  EXPECT_EQ(nullptr, NextTabStop(&root, nullptr, true));
  EXPECT_TRUE(TabStops(&root).empty());
}

namespace {

constexpr DWORD kRingColor = 0xFF4FC3FF;

// A window with two tab stops whose ring colour is set as a skin would set it.
class FocusRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = new CBox(L"root", RECT{0, 0, 400, 300}, nullptr);
    m_root->SetBackColor(0xFF202020);  // repaints what a ring leaves behind
    m_a = new CProbe(L"a", RECT{40, 40, 140, 80}, nullptr, true);
    m_b = new CProbe(L"b", RECT{40, 140, 140, 180}, nullptr, true);
    m_root->Add(m_a);
    m_root->Add(m_b);
    ASSERT_TRUE(m_host.Open(m_root));
    // The attribute's ARGB value; RingAround compares only its RGB part, 4F C3 FF, since GetPixel
    // gives no alpha.
    m_host.manager.ApplyWindowAttribute(L"focusringcolor", L"#FF4FC3FF");
    ASSERT_FALSE(m_host.manager.AreFocusCuesShown()) << "a new window shows no focus cues";
    // Lets the first paint and any queued messages finish before the test body runs.
    PumpMessages();
  }
  CWindowManagerUI& Manager() { return m_host.manager; }
  // Whether the ring's colour is on the left edge of the ring around the control, as painted.
  bool RingAround(CControlUI* control) {
    ::RedrawWindow(m_host.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // Pixels are read from the manager's offscreen DC after RedrawWindow has painted
    // synchronously; no DC counts as no ring.
    HDC dc = Manager().OffscreenDC();
    if (!dc) return false;
    const RECT ring = FocusRingBounds(control);
    const int y = (ring.top + ring.bottom) / 2;
    // Only the three leftmost columns at the ring's vertical middle are sampled, so one pixel of
    // the ring colour there is enough.
    for (int x = ring.left; x < ring.left + 3; ++x) {
      if (::GetPixel(dc, x, y) == RGB(0x4F, 0xC3, 0xFF)) return true;
    }
    return false;
  }
  void Tab(bool forward = true) {
    LRESULT result = 0;
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    // Shift is set in this thread's keyboard state only for a backward Tab, and cleared afterwards
    // so later key checks see it up.
    keys[VK_SHIFT] = forward ? 0 : 0x80;
    ::SetKeyboardState(keys);
    // The key goes straight to HandleBeforeDispatch rather than through the message queue; its
    // result is not looked at.
    Manager().HandleBeforeDispatch(WM_KEYDOWN, VK_TAB, 0, result);
    keys[VK_SHIFT] = 0;
    ::SetKeyboardState(keys);
  }

  CHostWindow m_host;
  CBox* m_root = nullptr;
  CProbe* m_a = nullptr;
  CProbe* m_b = nullptr;
};

}  // namespace

// The point (60, 160) lies inside b, which spans 40..140 across and 140..180 down.
TEST_F(FocusRingTest, MouseClicksFocusWithoutARing) {
  ::SendMessageW(m_host.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 160));
  ::SendMessageW(m_host.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(60, 160));
  EXPECT_EQ(m_b, Manager().FocusedControl());
  EXPECT_FALSE(Manager().AreFocusCuesShown());
  EXPECT_FALSE(RingAround(m_b));
  // Both hide flags are still set: a click alone turns no cue on.
  EXPECT_EQ(static_cast<LRESULT>(UISF_HIDEFOCUS | UISF_HIDEACCEL), ::SendMessageW(m_host.Handle(), WM_QUERYUISTATE, 0, 0));
}

TEST_F(FocusRingTest, TabShowsTheRingInTheSkinColourAndItFollowsTheFocus) {
  Manager().FocusControl(m_a);
  // Focus given by code shows no ring.
  EXPECT_FALSE(RingAround(m_a));
  Tab();
  EXPECT_EQ(m_b, Manager().FocusedControl());
  EXPECT_TRUE(Manager().AreFocusCuesShown());
  EXPECT_TRUE(RingAround(m_b));
  EXPECT_FALSE(RingAround(m_a)) << "the old ring is painted over";
  Tab(false);
  EXPECT_EQ(m_a, Manager().FocusedControl());
  EXPECT_TRUE(RingAround(m_a));
  // Once shown, a click moves the ring as Windows does; it does not hide it.
  ::SendMessageW(m_host.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 160));
  ::SendMessageW(m_host.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(60, 160));
  EXPECT_TRUE(RingAround(m_b));
  // With cues shown, WM_QUERYUISTATE reports neither hide flag.
  EXPECT_EQ(0, ::SendMessageW(m_host.Handle(), WM_QUERYUISTATE, 0, 0));
}

TEST_F(FocusRingTest, ArrowKeysShowTheRingAndOtherKeysDoNot) {
  Manager().FocusControl(m_a);
  ::SendMessageW(m_host.Handle(), WM_KEYDOWN, 'X', 0);
  ::SendMessageW(m_host.Handle(), WM_KEYDOWN, VK_SPACE, 0);
  // A letter and Space leave the cues hidden.
  EXPECT_FALSE(Manager().AreFocusCuesShown());
  ::SendMessageW(m_host.Handle(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_TRUE(Manager().AreFocusCuesShown());
  EXPECT_TRUE(RingAround(m_a));
}

TEST_F(FocusRingTest, UiStateUpdatesShowAndHideTheRing) {
  Manager().FocusControl(m_a);
  ::SendMessageW(m_host.Handle(), WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  // Clearing UISF_HIDEFOCUS shows the ring on the control that already has the focus.
  EXPECT_TRUE(RingAround(m_a));
  ::SendMessageW(m_host.Handle(), WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
  EXPECT_FALSE(RingAround(m_a));
  // Only the focus flag counts: hiding accelerator underlines leaves the ring alone.
  ::SendMessageW(m_host.Handle(), WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  ::SendMessageW(m_host.Handle(), WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEACCEL), 0);
  EXPECT_TRUE(RingAround(m_a));
}
