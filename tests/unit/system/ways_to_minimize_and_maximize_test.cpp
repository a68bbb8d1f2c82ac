// Every way a user minimizes or maximizes a paired window takes the pair
// along: a caption button of the active window or of an inactive one
// (whose press activates it first, in the same click), a double click on
// the caption, the system menu or the keyboard, and the program's own
// ShowWindow. Each in both activation orders: Windows raises the activated
// window before WM_ACTIVATE, Wine some time after it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "qntlib.h"
#include "system_fixture.h"

namespace qnt::test {
namespace {

enum class Way { CaptionButton, CaptionDoubleClick, SystemMenu, ProgramShowWindow };
enum class Action { Minimize, Maximize };

struct WayCase {
  const char* name;
  Way way;
  Action action;
  bool firstActs;       // the first window is the one the user acts on, else the second
  bool activeBefore;    // it is the active window already
  int releaseBefore;    // caption buttons: the request before which the release comes (0: once idle)
  bool wineActivation;  // the activated window rises only after WM_ACTIVATE, as under Wine
};

void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

sim::DesktopOptions OptionsFor(const WayCase& c) {
  sim::DesktopOptions options;
  options.raiseAfterActivation = c.wineActivation;
  return options;
}

class WaysToMinimizeAndMaximize : public SystemFixture, public ::testing::WithParamInterface<WayCase> {
 protected:
  WaysToMinimizeAndMaximize() : SystemFixture(OptionsFor(GetParam())) {}

  void Act(WindowHandle window, const WayCase& c) {
    switch (c.way) {
      case Way::CaptionButton:
        desk.ClickCaptionButton(window,
                                c.action == Action::Minimize ? sim::CaptionButton::Minimize : sim::CaptionButton::Maximize,
                                c.releaseBefore);
        break;
      case Way::CaptionDoubleClick:
        desk.DoubleClickCaption(window);
        break;
      case Way::SystemMenu:
        if (c.action == Action::Minimize) {
          desk.UserMinimize(window);
        } else {
          desk.UserMaximize(window);
        }
        break;
      case Way::ProgramShowWindow:
        desk.ProgramShow(window, c.action == Action::Minimize ? sim::ShowState::Minimized : sim::ShowState::Maximized);
        break;
    }
    desk.Settle();
  }
};

TEST_P(WaysToMinimizeAndMaximize, TakesThePairAlong) {
  const WayCase& c = GetParam();
  ASSERT_EQ(Pair(), QNT_START_OK);
  const WindowHandle acting = c.firstActs ? first : second;
  const WindowHandle partner = c.firstActs ? second : first;
  desk.UserActivate(c.activeBefore ? acting : partner);
  desk.Settle();
  ASSERT_EQ(desk.Foreground(), c.activeBefore ? acting : partner);

  Act(acting, c);

  if (c.action == Action::Minimize) {
    EXPECT_EQ(desk.Show(first), sim::ShowState::Minimized);
    EXPECT_EQ(desk.Show(second), sim::ShowState::Minimized);
    return;
  }
  // Jointly maximized: both shown normal, side by side, filling the work area.
  EXPECT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
  EXPECT_EQ(desk.Show(first), sim::ShowState::Normal);
  EXPECT_EQ(desk.Show(second), sim::ShowState::Normal);
  const Rect a = Frame(first);
  const Rect b = Frame(second);
  EXPECT_TRUE(FrameNear(a, {kPrimaryWork.left, kPrimaryWork.top, a.right, kPrimaryWork.bottom}, kAware));
  EXPECT_TRUE(FrameNear(b, {a.right, kPrimaryWork.top, kPrimaryWork.right, kPrimaryWork.bottom}, kMapped));
  EXPECT_EQ(desk.Foreground(), acting);
  EXPECT_TRUE(desk.IsDirectlyAbove(acting, partner));
}

std::vector<WayCase> AllWays() {
  std::vector<WayCase> cases;
  for (const bool wine : {false, true}) {
    for (const bool firstActs : {true, false}) {
      for (const Action action : {Action::Minimize, Action::Maximize}) {
        // An inactive window's button: the release may come at any moment of
        // the host's handling of the activation (before its first, second or
        // third request of the clicked window's thread) or after it.
        for (int release = 0; release <= 3; ++release) {
          cases.push_back({"InactiveButton", Way::CaptionButton, action, firstActs, false, release, wine});
        }
        cases.push_back({"ActiveButton", Way::CaptionButton, action, firstActs, true, 0, wine});
        cases.push_back({"SystemMenu", Way::SystemMenu, action, firstActs, true, 0, wine});
        cases.push_back({"ShowWindow", Way::ProgramShowWindow, action, firstActs, false, 0, wine});
      }
      cases.push_back({"InactiveDoubleClick", Way::CaptionDoubleClick, Action::Maximize, firstActs, false, 0, wine});
    }
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<WayCase>& info) {
  const WayCase& c = info.param;
  std::string name = c.name;
  name += c.action == Action::Minimize ? "Minimizes" : "Maximizes";
  name += c.firstActs ? "First" : "Second";
  if (c.way == Way::CaptionButton && !c.activeBefore) {
    name += c.releaseBefore == 0 ? "ReleasedWhenIdle" : "ReleasedBeforeRequest" + std::to_string(c.releaseBefore);
  }
  name += c.wineActivation ? "RaisedLate" : "RaisedAtActivation";
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryWay, WaysToMinimizeAndMaximize, ::testing::ValuesIn(AllWays()), CaseName);

}  // namespace
}  // namespace qnt::test
