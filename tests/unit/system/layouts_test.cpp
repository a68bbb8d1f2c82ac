// The whole system on every desktop layout that Wine cannot show: a taskbar
// on each edge of the monitor the pair is on, on the primary (scale 2 for
// the unaware partner) and on the monitor left of it (scale 1), and the pair
// placed across the two. Pairing, following both ways, minimize and restore,
// the joint maximize and leaving it give the expected frames on each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qntlib.h"
#include "system_fixture.h"

namespace qnt::test {
namespace {

struct Layout {
  std::string name;
  bool onPrimary;  // else on the monitor left of the primary
  Rect work;       // that monitor's work area
  Rect firstWindow;  // the first's window rectangle before pairing
};

// Visible frames inset by 7, 0, 7, 7: the first 1186 x 793, the second 786 wide.
constexpr int kFirstWidth = 1186;
constexpr int kSecondWidth = 786;
constexpr int kHeight = 793;

std::vector<Layout> Layouts() {
  return {
      {"primary, taskbar at the bottom", true, {0, 0, 3840, 2100}, {2900, 1500, 4100, 2300}},
      {"primary, taskbar at the top", true, {0, 60, 3840, 2160}, {300, 20, 1500, 820}},
      {"primary, taskbar on the left", true, {80, 0, 3840, 2160}, {20, 300, 1220, 1100}},
      {"primary, taskbar on the right", true, {0, 0, 3760, 2160}, {2900, 300, 4100, 1100}},
      {"left monitor, taskbar at the top", false, {-1920, 40, 0, 1080}, {-1800, 10, -600, 810}},
      {"left monitor, taskbar on the left", false, {-1860, 0, 0, 1080}, {-1900, 100, -700, 900}},
      {"left monitor, taskbar at the bottom", false, {-1920, 0, 0, 1040}, {-1200, 200, 0, 1000}},
      {"left monitor, taskbar on the right", false, {-1920, 0, -60, 1080}, {-1500, 100, -300, 900}},
  };
}

class SystemLayouts : public SystemFixture {
 protected:
  void Use(const Layout& layout) {
    desk.SetMonitorWork(layout.onPrimary ? primary : left, layout.work);
    desk.PlaceWindow(first, layout.firstWindow);
    desk.PlaceWindow(second, {1700, 300, 2500, 1100});
  }

  // Frame against frame, each keeping its width, the second within the
  // unaware side's 3 pixels.
  void ExpectSideBySide(const char* when) {
    SCOPED_TRACE(when);
    const Rect f = Frame(first);
    const Rect s = Frame(second);
    EXPECT_EQ(f.Width(), kFirstWidth);
    EXPECT_TRUE(FrameNear(s, {f.right, f.top, f.right + kSecondWidth, f.bottom}, kMapped));
  }

  void ExpectInside(const Rect& work, const char* when) {
    SCOPED_TRACE(when);
    const Rect f = Frame(first);
    const Rect s = Frame(second);
    EXPECT_GE(f.left, work.left);
    EXPECT_GE(f.top, work.top);
    EXPECT_LE(f.bottom, work.bottom);
    // A block wider than the work area is held at its left edge instead.
    if (kFirstWidth + kSecondWidth <= work.Width()) {
      EXPECT_LE(s.right, work.right + kMapped);
    } else {
      EXPECT_EQ(f.left, work.left);
    }
  }

  void ExpectShared(const Rect& area, const char* when) {
    SCOPED_TRACE(when);
    const int split = area.left + static_cast<int>(area.Width() * (static_cast<double>(kFirstWidth) /
                                                                   (kFirstWidth + kSecondWidth)));
    EXPECT_TRUE(FrameNear(Frame(first), {area.left, area.top, split, area.bottom}, kMapped));
    EXPECT_TRUE(FrameNear(Frame(second), {split, area.top, area.right, area.bottom}, kMapped));
  }
};

TEST_F(SystemLayouts, PairFollowRestoreAndJointMaximizeOnEveryTaskbarEdge) {
  for (const Layout& layout : Layouts()) {
    SCOPED_TRACE(layout.name);
    Use(layout);
    ASSERT_EQ(Pair(), QNT_START_OK);
    ExpectSideBySide("paired");
    ExpectInside(layout.work, "paired");
    const Rect paired = Frame(first);

    desk.DragByCaption(first, {{-40, 20}, {-40, 20}});
    desk.Settle();
    EXPECT_TRUE(FrameNear(Frame(first), {paired.left - 80, paired.top + 40, paired.right - 80, paired.bottom + 40},
                          kAware));
    ExpectSideBySide("the first dragged");
    desk.DragByCaption(second, {{30, -20}});
    desk.Settle();
    const Rect s = Frame(second);
    EXPECT_TRUE(FrameNear(Frame(first), {s.left - kFirstWidth, s.top, s.left, s.bottom}, kMapped))
        << "the second dragged";

    // Minimize and restore: both come back where they were, side by side.
    const Rect before = Frame(first);
    desk.UserMinimize(first);
    desk.Settle();
    EXPECT_EQ(desk.Show(second), sim::ShowState::Minimized);
    desk.UserRestore(first);
    desk.Settle();
    EXPECT_EQ(desk.Show(second), sim::ShowState::Normal);
    EXPECT_EQ(Frame(first), before) << "restored to its normal position";
    ExpectSideBySide("restored");
    EXPECT_TRUE(desk.IsDirectlyAbove(first, second));

    // The first's own program makes it taller: a restored size outside a
    // drag, so the partner (shown normal at its normal position, not
    // snapped) takes the new height.
    desk.RunOn(firstThread, [&] {
      Rect r;
      ASSERT_TRUE(platform::GetWindowRectangle(first, r));
      EXPECT_TRUE(platform::MoveWindowTo(first, r.left, r.top, r.Width(), r.Height() + 50, true));
    });
    desk.Settle();
    EXPECT_EQ(Frame(first).Height(), kHeight + 50);
    ExpectSideBySide("the first resized by its program");
    desk.RunOn(firstThread, [&] {
      Rect r;
      ASSERT_TRUE(platform::GetWindowRectangle(first, r));
      EXPECT_TRUE(platform::MoveWindowTo(first, r.left, r.top, r.Width(), r.Height() - 50, true));
    });
    desk.Settle();

    // The joint maximize shares out the work area; leaving it, the block.
    const Rect block{before.left, before.top, before.left + kFirstWidth + kSecondWidth, before.top + kHeight};
    desk.UserMaximize(second);
    desk.Settle();
    ASSERT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
    EXPECT_TRUE(FrameNear(desk.StateOf(hostProcess).pair.JointRect(), block, kMapped));
    ExpectShared(layout.work, "jointly maximized");
    desk.UserMaximize(first);
    desk.Settle();
    EXPECT_FALSE(desk.StateOf(hostProcess).pair.JointMaximized());
    EXPECT_EQ(desk.Show(first), sim::ShowState::Normal);
    ExpectShared(desk.StateOf(hostProcess).pair.JointRect(), "left over the block");

    ASSERT_EQ(Stop(), QNT_STOP_OK);
    ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
    desk.SetMonitorWork(layout.onPrimary ? primary : left, layout.onPrimary ? kPrimary : kLeft);
  }
}

// The pair laid across the two monitors of different scales, the unaware
// partner on the boundary: it keeps its size at every follow.
TEST_F(SystemLayouts, AnUnawarePartnerOnTheBoundaryOfTwoScalesFollowsAtItsSize) {
  FirstIgnoresItsDpiChanges();
  ASSERT_EQ(Pair(), QNT_START_OK);
  for (const int y : {100, 300, 500, 700}) {
    for (const int x : {-1900, -1686, -1600, -1300, -900, -400}) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      desk.DragByCaptionTo(first, {x, y});
      desk.Settle();
      ExpectSideBySide("dragged");
    }
  }
}

}  // namespace
}  // namespace qnt::test

namespace qnt::test {
namespace {

// The unaware second starts on the primary (scale 2) and belongs mostly on
// the left monitor (scale 1), across its bottom edge: the client's first move
// takes it through the primary's transform, so the host maps by that monitor;
// the window then lies on the left one, and the second try is mapped afresh.
TEST_F(SystemLayouts, AnUnawarePartnerPlacedFromOneScaleOntoAnotherLandsAtItsSize) {
  desk.PlaceWindow(first, {-1927, 560, -683, 1040});
  desk.PlaceWindow(second, {-470, 816, 901, 1389});
  const int width = desk.VisibleFrame(second).Width();
  ASSERT_EQ(Pair(), QNT_START_OK);
  const Rect f = Frame(first);
  EXPECT_TRUE(FrameNear(Frame(second), {f.right, f.top, f.right + width, f.bottom}, kMapped));
}

}  // namespace
}  // namespace qnt::test
