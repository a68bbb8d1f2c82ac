#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qntlib.h"
#include "system_fixture.h"

namespace qnt::test {
namespace {

// Paired at first (307, 200)-(1493, 993) and second (1493, 200)-(2279, 993).
class SystemFollowing : public SystemFixture {
 protected:
  static constexpr int kFirstWidth = 1186;
  static constexpr int kSecondWidth = 786;

  void SetUp() override {
    SystemFixture::SetUp();
    ASSERT_EQ(Pair(), QNT_START_OK);
    desk.ClearEvents();
  }

  // Where the second belongs against the first, keeping its width.
  Rect SecondAgainstFirst() {
    const Rect f = Frame(first);
    return {f.right, f.top, f.right + kSecondWidth, f.bottom};
  }
};

TEST_F(SystemFollowing, DraggingTheAwareWindowMovesTheUnawareOneThroughItsClient) {
  desk.DragByCaption(first, {{100, 0}, {100, 50}});
  desk.Settle();
  EXPECT_TRUE(FrameNear(Frame(first), {507, 250, 1693, 1043}, kAware));
  EXPECT_TRUE(FrameNear(Frame(second), {1693, 250, 2479, 1043}, kMapped));
  // Each follow: the monitor asked in the target's view before the bracket,
  // then move and resize inside it.
  QNT_EXPECT_SUBSEQUENCE(HostSendsTo(second), PlacedThroughItsClient(second, Ids()), "client path of the unaware side");
  // The replies come in the unaware view: the primary is 1920 x 1080 there.
  EXPECT_EQ(desk.MonitorRectView(primary, secondProcess), (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(desk.StateOf(secondProcess).clients.ForThread(desk.MainThread(secondProcess)).hostMoveCount, 0);
}

// GetAsyncKeyState reads the physical buttons: with the buttons swapped the
// drag is held by the right one, and the client tracks that one.
TEST_F(SystemFollowing, WithTheButtonsSwappedACaptionDragReportsItsStartAndEnd) {
  desk.SetButtonsSwapped(true);
  const std::uint32_t function = Id(RegisteredMessage::FunctionMessage);
  for (WindowHandle window : {first, second}) {
    SCOPED_TRACE(window == first ? "first" : "second");
    desk.ClearEvents();
    desk.DragByCaption(window, {{40, 20}, {40, 20}});
    sim::EventFilter posts;
    posts.kind = sim::EventKind::Post;
    posts.messages = {function};
    std::vector<std::int32_t> codes;
    for (const sim::Event& event : desk.Events(posts)) {
      if (static_cast<WindowHandle>(event.lParam) == window) codes.push_back(FunctionCodeOf(event.wParam));
    }
    ASSERT_FALSE(codes.empty());
    EXPECT_NE(std::find(codes.begin(), codes.end(), FnMoveStarted), codes.end());
    EXPECT_EQ(codes.back(), FnMoveEnded);
    desk.Settle();
    EXPECT_EQ(desk.StateOf(hostProcess).pair.MovingSide(), std::nullopt);
    const Rect f = Frame(first);
    EXPECT_TRUE(FrameNear(Frame(second), {f.right, f.top, f.right + kSecondWidth, f.bottom}, kMapped));
  }
}

TEST_F(SystemFollowing, DraggingTheUnawareWindowMovesTheAwareOneDirectly) {
  desk.DragByCaption(second, {{-100, 0}, {-100, 100}});
  desk.Settle();
  const Rect s = Frame(second);
  EXPECT_TRUE(FrameNear(s, {1293, 300, 2079, 1093}, kMapped));
  EXPECT_TRUE(FrameNear(Frame(first), {s.left - kFirstWidth, s.top, s.left, s.bottom}, kAware));
  // The aware side is moved by the host itself, only bracketed (and probed
  // before the activation's z-order change).
  const std::vector<sim::Event> sends = HostSendsTo(first);
  ASSERT_FALSE(sends.empty());
  QNT_EXPECT_SUBSEQUENCE(sends, Then(PutBehind(first), Bracketed(first, Ids())), "the aware side put behind, then moved");
  for (const sim::Event& event : sends) {
    if (event.message == kWmNull) continue;
    const std::int32_t code = SystemCodeOf(event.wParam);
    EXPECT_TRUE(code == SysBeginHostMove || code == SysEndHostMove) << sim::Describe(event);
  }
  EXPECT_EQ(desk.StateOf(firstProcess).clients.ForThread(desk.MainThread(firstProcess)).hostMoveCount, 0);
}

struct SizeCase {
  std::string name;
  bool moveFirst;  // which window the user sizes
  int edge;
  Point step;
  Rect firstFrame;
  Rect secondFrame;
};

TEST_F(SystemFollowing, SizingTheSharedEdgeMovesOnlyThePartnersNearEdge) {
  const std::vector<SizeCase> cases = {
      {"first's right edge", true, kWmszRight, {60, 0}, {307, 200, 1553, 993}, {1553, 200, 2279, 993}},
      {"first's bottom edge: the second takes the height, keeps its width", true, kWmszBottom, {0, 80}, {307, 200, 1553, 1073}, {1553, 200, 2279, 1073}},
      {"first's top-right corner", true, kWmszTopRight, {-40, 20}, {307, 220, 1513, 1073}, {1513, 220, 2279, 1073}},
      {"first's left edge leaves the second in place", true, kWmszLeft, {-50, 0}, {257, 220, 1513, 1073},
       {1513, 220, 2279, 1073}},
      {"first's top edge moves the second whole", true, kWmszTop, {0, 30}, {257, 250, 1513, 1073},
       {1513, 250, 2279, 1073}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    desk.SizeByEdge(c.moveFirst ? first : second, c.edge, {c.step});
    desk.Settle();
    EXPECT_TRUE(FrameNear(Frame(first), c.firstFrame, kAware));
    EXPECT_TRUE(FrameNear(Frame(second), c.secondFrame, kMapped));
  }
  // The unaware side's shared edge: the first's right edge follows it.
  const Rect firstBefore = Frame(first);
  desk.SizeByEdge(second, kWmszLeft, {{-60, 0}});
  desk.Settle();
  const Rect s = Frame(second);
  EXPECT_TRUE(FrameNear(Frame(first), {firstBefore.left, s.top, s.left, s.bottom}, kAware));
  // And its bottom edge: the first keeps its width and takes the height.
  desk.SizeByEdge(second, kWmszBottom, {{0, -100}});
  desk.Settle();
  const Rect s2 = Frame(second);
  const Rect f2 = Frame(first);
  EXPECT_TRUE(FrameNear(f2, {s2.left - (s.left - firstBefore.left), s2.top, s2.left, s2.bottom}, kAware));
}

// A sizing is many small steps, and the unaware partner lands each one
// through its scaled view, a pixel or so off: the far edge stays where it
// was when the sizing began, not where the last step's rounding left it.
TEST_F(SystemFollowing, ASizingOfManyStepsLeavesThePartnersFarEdgeInPlace) {
  const Rect before = Frame(second);
  std::vector<Point> steps;
  for (int i = 0; i < 40; ++i) steps.push_back(Point{i % 2 == 0 ? 7 : -3, 0});
  desk.SizeByEdge(first, kWmszRight, steps);
  desk.Settle();
  const Rect f = Frame(first);
  EXPECT_EQ(f.right, 1493 + 20 * 4);
  EXPECT_TRUE(FrameNear(Frame(second), {f.right, before.top, before.right, before.bottom}, kMapped));
}

// At a scale of 1.75 the unaware partner lands every follow up to a pixel or
// two off its frame; a long drag and a long sizing of the first's far edge
// (60 steps each) took 55 px of its width when every follow measured it
// afresh. It keeps the width it was given.
class SystemFollowingAtAFractionalScale : public SystemFollowing {
 protected:
  SystemFollowingAtAFractionalScale() { primaryScale = 1.75; }
};

TEST_F(SystemFollowingAtAFractionalScale, TheUnawarePartnerKeepsItsSizeThroughALongDragAndSizing) {
  const Rect size = desk.WindowRect(second);
  std::vector<Point> steps;
  for (int i = 0; i < 60; ++i) steps.push_back(Point{i % 2 == 0 ? 7 : -3, i % 3 == 0 ? 3 : -1});
  desk.DragByCaption(first, steps);
  desk.Settle();
  EXPECT_NEAR(desk.WindowRect(second).Width(), size.Width(), kMapped);
  desk.SizeByEdge(first, kWmszLeft, steps);
  desk.Settle();
  const Rect r = desk.WindowRect(second);
  EXPECT_NEAR(r.Width(), size.Width(), kMapped);
  EXPECT_NEAR(r.Height(), desk.WindowRect(first).Height(), kMapped);
  EXPECT_NEAR(Frame(second).left, Frame(first).right, kMapped);
}

// An unaware partner whose window lies across an unscaled and a scaled
// monitor keeps its size at every follow. Windows converts an unaware
// window's coordinates through that window's own transform
// (PhysicalToLogicalPointForPerMonitorDPI: "the window whose transform is
// used for the conversion"), that of the monitor the window lies on, which
// is the one the host maps by; the simulated desktop does so too, not by the
// monitor they overlap most in the target's scaled view.
TEST_F(SystemFollowing, AnUnawarePartnerAcrossMonitorsOfDifferentScalesKeepsItsSize) {
  FirstIgnoresItsDpiChanges();
  // The second's window goes to (-500, 700)-(300, 1500): mostly on the
  // primary (300 x 800 against 500 x 380 on the 1080-high left monitor), but
  // mapped into the unaware view, (-250, 350)-(150, 750), mostly on the left.
  desk.DragByCaptionTo(first, {-1686, 700});
  desk.Settle();
  const Rect f = Frame(first);
  ASSERT_EQ(f, (Rect{-1679, 700, -493, 1493}));
  EXPECT_TRUE(FrameNear(Frame(second), {f.right, f.top, f.right + 786, f.bottom}, kMapped));
}

// An unaware partner that follows onto the line between an unscaled and a
// scaled monitor, with almost as much of it on each, can land a pixel off its
// wanted position (its view rounds), and that pixel puts it on the other
// monitor than the one its size was mapped through. The second try maps
// afresh for the monitor it landed on, so its size goes through the right
// scale (through the wrong one it would double here).
TEST_F(SystemFollowing, AnUnawarePartnerLandingOnTheLineBetweenScalesKeepsItsSize) {
  FirstIgnoresItsDpiChanges();
  desk.DragByCaptionTo(first, {-1287, 280});  // the second wholly on the primary
  desk.Settle();
  const Rect before = Frame(second);
  // The second's window is wanted at (-401, 280)-(399, 1080): 401 x 800 of
  // it on the left monitor, 399 x 800 on the primary.
  desk.DragByCaptionTo(first, {-1587, 280});
  desk.Settle();
  const Rect f = Frame(first);
  ASSERT_EQ(f, (Rect{-1580, 280, -394, 1073}));
  EXPECT_TRUE(FrameNear(Frame(second), {f.right, f.top, f.right + before.Width(), f.top + before.Height()},
                        kMapped));
}

TEST_F(SystemFollowing, ActivatingOnePutsTheOtherDirectlyBehindIt) {
  desk.UserActivate(host);
  desk.Settle();
  ASSERT_TRUE(desk.IsAbove(host, first));
  for (WindowHandle front : {second, first, second}) {
    desk.UserActivate(front);
    desk.Settle();
    const WindowHandle partner = front == first ? second : first;
    EXPECT_TRUE(desk.IsDirectlyAbove(front, partner)) << (front == first ? "first" : "second");
  }
}

// Wine raises the window it activates only some time after WM_ACTIVATE: the
// partner still ends directly behind it, and the pair in front of the rest.
TEST_F(SystemFollowing, ActivatingOnePutsTheOtherDirectlyBehindItAlsoWhenItRisesLater) {
  desk.UserActivate(host);
  desk.Settle();
  ASSERT_TRUE(desk.IsAbove(host, first));
  desk.Options().raiseAfterActivation = true;
  for (WindowHandle front : {second, first, second}) {
    desk.UserActivate(front);
    desk.Settle();
    const WindowHandle partner = front == first ? second : first;
    EXPECT_EQ(desk.ZOrder().front(), front) << (front == first ? "first" : "second");
    EXPECT_TRUE(desk.IsDirectlyAbove(front, partner)) << (front == first ? "first" : "second");
  }
}

TEST_F(SystemFollowing, MinimizingOneMinimizesTheOtherAndRestoringBringsItBackBesideAndBehind) {
  desk.UserMinimize(first);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Minimized);
  EXPECT_EQ(desk.Show(second), sim::ShowState::Minimized);

  desk.UserRestore(first);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Normal);
  EXPECT_EQ(desk.Show(second), sim::ShowState::Normal);
  EXPECT_TRUE(FrameNear(Frame(first), {307, 200, 1493, 993}, kAware));
  EXPECT_TRUE(FrameNear(Frame(second), SecondAgainstFirst(), kMapped));
  EXPECT_TRUE(desk.IsDirectlyAbove(first, second));

  // The same from the unaware side.
  desk.UserMinimize(second);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Minimized);
  desk.UserRestore(second);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Normal);
  const Rect s = Frame(second);
  EXPECT_TRUE(FrameNear(Frame(first), {s.left - kFirstWidth, s.top, s.left, s.bottom}, kAware));
  EXPECT_TRUE(desk.IsDirectlyAbove(second, first));
}

TEST_F(SystemFollowing, MinimizingOneWhileTheOtherIsDraggedBringsItBack) {
  bool minimized = false;
  desk.SetDragStepObserver([&](WindowHandle, int) {
    if (minimized) return;
    minimized = true;
    desk.UserMinimize(second);
  });
  desk.DragByCaption(first, {{50, 0}, {50, 0}, {50, 0}});
  desk.SetDragStepObserver(nullptr);
  desk.Settle();
  ASSERT_TRUE(minimized);
  EXPECT_EQ(desk.Show(first), sim::ShowState::Normal);
  EXPECT_EQ(desk.Show(second), sim::ShowState::Normal);
  EXPECT_TRUE(FrameNear(Frame(first), {457, 200, 1643, 993}, kAware));
  EXPECT_TRUE(FrameNear(Frame(second), SecondAgainstFirst(), kMapped));
  EXPECT_TRUE(desk.IsDirectlyAbove(first, second));
  EXPECT_EQ(desk.StateOf(hostProcess).pair.MovingSide(), std::nullopt);
}

}  // namespace
}  // namespace qnt::test
