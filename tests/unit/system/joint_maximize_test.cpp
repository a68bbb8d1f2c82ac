#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "qntlib.h"
#include "system_fixture.h"

namespace qnt::test {
namespace {

// Paired at first (307, 200)-(1493, 993), 1186 wide, and second
// (1493, 200)-(2279, 993), 786 wide: the remembered block is
// (307, 200)-(2279, 993), 1972 wide.
class SystemJointMaximize : public SystemFixture {
 protected:
  static constexpr Rect kBlock{307, 200, 2279, 993};
  // 3840 * 1186 / 1972 = 2309.45: the split of the work area.
  static constexpr int kSplit = 2309;

  void SetUp() override {
    SystemFixture::SetUp();
    ASSERT_EQ(Pair(), QNT_START_OK);
  }

  void Enter() {
    desk.UserMaximize(first);
    desk.Settle();
  }

  void ExpectJoint(bool on) {
    EXPECT_EQ(desk.StateOf(hostProcess).pair.JointMaximized(), on);
    EXPECT_EQ(ClientOf(firstProcess).jointMaximizeOn, on);
    EXPECT_EQ(ClientOf(secondProcess).jointMaximizeOn, on);
    EXPECT_EQ(desk.Show(first), sim::ShowState::Normal);
    EXPECT_EQ(desk.Show(second), sim::ShowState::Normal);
  }

  // The two frames share block at the ratio of the widths a : b.
  void ExpectSharedOut(const Rect& block, double a, double b) {
    const int split = block.left + static_cast<int>((block.right - block.left) * (a / (a + b)));
    EXPECT_TRUE(FrameNear(Frame(first), {block.left, block.top, split, block.bottom}, kMapped));
    EXPECT_TRUE(FrameNear(Frame(second), {split, block.top, block.right, block.bottom}, kMapped));
  }
};

TEST_F(SystemJointMaximize, MaximizingOneSharesTheWorkAreaByTheRatio) {
  Enter();
  ExpectJoint(true);
  EXPECT_EQ(desk.StateOf(hostProcess).pair.JointRect(), kBlock);
  EXPECT_TRUE(FrameNear(Frame(first), {0, 0, kSplit, 2100}, kAware));
  EXPECT_TRUE(FrameNear(Frame(second), {kSplit, 0, 3840, 2100}, kMapped));
  EXPECT_TRUE(desk.IsDirectlyAbove(first, second));
}

// A first held at a tracking size takes another share than the split asks
// (the system keeps its left edge): the second goes against where it landed,
// and the pair stays one block filling the work area.
TEST_F(SystemJointMaximize, AFirstHeldAtATrackingSizeHasTheSecondAgainstIt) {
  struct Case {
    const char* name;
    Point minTrack;
    Point maxTrack;
    int right;  // the first's frame: its window less 14 px of borders
  };
  const std::vector<Case> cases = {
      {"the first at its largest width", {136, 39}, {2000, 0}, 1986},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk.SetMinTrackSize(first, c.minTrack);
    desk.SetMaxTrackSize(first, c.maxTrack);
    Enter();
    ExpectJoint(true);
    EXPECT_TRUE(FrameNear(Frame(first), {0, 0, c.right, 2100}, kAware));
    EXPECT_TRUE(FrameNear(Frame(second), {c.right, 0, 3840, 2100}, kMapped));
    Enter();  // leaves
    ExpectJoint(false);
    desk.SetMinTrackSize(first, {136, 39});
    desk.SetMaxTrackSize(first, {0, 0});
  }
}

TEST_F(SystemJointMaximize, MaximizingTheUnawareOneDoesTheSame) {
  desk.UserMaximize(second);
  desk.Settle();
  ExpectJoint(true);
  EXPECT_TRUE(FrameNear(Frame(first), {0, 0, kSplit, 2100}, kMapped));
  EXPECT_TRUE(FrameNear(Frame(second), {kSplit, 0, 3840, 2100}, kMapped));
}

TEST_F(SystemJointMaximize, MaximizingAgainLeavesOverTheRememberedBlock) {
  Enter();
  desk.UserMaximize(first);
  desk.Settle();
  ExpectJoint(false);
  ExpectSharedOut(kBlock, kSplit, 3840 - kSplit);
  // And a maximize after that enters again.
  Enter();
  ExpectJoint(true);
}

TEST_F(SystemJointMaximize, SizingAnOuterEdgeInwardAndReleasingLeavesAtTheNewRatio) {
  Enter();
  desk.SizeByEdge(first, kWmszLeft, {{30, 0}, {30, 0}});
  desk.Settle();
  ExpectJoint(false);
  ExpectSharedOut(kBlock, kSplit - 60, 3840 - kSplit);
}

TEST_F(SystemJointMaximize, SizingTheSharedEdgeStaysJointAndChangesTheRatio) {
  Enter();
  desk.SizeByEdge(first, kWmszRight, {{-100, 0}, {-100, 0}});
  desk.Settle();
  ExpectJoint(true);
  EXPECT_TRUE(FrameNear(Frame(first), {0, 0, kSplit - 200, 2100}, kAware));
  EXPECT_TRUE(FrameNear(Frame(second), {kSplit - 200, 0, 3840, 2100}, kMapped));
  desk.UserMaximize(first);
  desk.Settle();
  ExpectSharedOut(kBlock, kSplit - 200, 3840 - kSplit + 200);
}

TEST_F(SystemJointMaximize, DraggingOutReCentresTheBlockAndLeaves) {
  Enter();
  desk.DragByCaption(first, {{0, 100}, {0, 100}});
  desk.Settle();
  ExpectJoint(false);
  // The frames moved down by 200, the second along: union (0, 200)-(3840,
  // 2300). The block keeps its size, centred on it with its top on 200.
  const int leftEdge = (3840 - 1972) / 2;
  ExpectSharedOut({leftEdge, 200, leftEdge + 1972, 993}, kSplit, 3840 - kSplit);
  EXPECT_EQ(desk.StateOf(hostProcess).pair.MovingSide(), std::nullopt);
}

// The same drags, made otherwise than by the system's loop on a caption of
// the window's own: through a hosted title bar, a child over the caption
// that hands the press on to the loop; and by the program's own code, which
// moves and sizes its window with no loop (pressed on the window, or on a
// child of it). Each leaves the joint layout, or keeps it, as the loop does.
enum class Way { TitleBar, OwnCode, OwnCodeOnChild };

class SystemJointMaximizeWays : public SystemJointMaximize, public ::testing::WithParamInterface<Way> {
 protected:
  void SetUp() override {
    SystemJointMaximize::SetUp();
    if (GetParam() == Way::TitleBar) {
      sim::WindowOptions bar = ChildOn(firstThread, {}, first, u"title bar");
      bar.titleBar = true;
      pressOn = desk.AddWindow(bar);
    } else if (GetParam() == Way::OwnCodeOnChild) {
      const Rect frame = desk.WindowRect(first);
      pressOn = desk.AddWindow(ChildOn(firstThread, {frame.left + 40, frame.top + 40, frame.left + 400, frame.top + 300},
                                       first, u"custom caption"));
    }
  }
  // Drags first by edge (0: moves it) the parameter's way.
  void Drag(int edge, const std::vector<Point>& steps) {
    if (GetParam() != Way::TitleBar) {
      desk.DragByOwnCode(first, edge, steps, pressOn);
    } else if (edge == 0) {
      desk.DragByCaption(first, steps);
    } else {
      desk.SizeByEdge(first, edge, steps);
    }
    desk.Settle();
  }
  WindowHandle pressOn = 0;
};

INSTANTIATE_TEST_SUITE_P(ByTitleBarOrOwnCode, SystemJointMaximizeWays,
                         ::testing::Values(Way::TitleBar, Way::OwnCode, Way::OwnCodeOnChild),
                         [](const auto& param) {
                           switch (param.param) {
                             case Way::TitleBar: return std::string("TitleBar");
                             case Way::OwnCode: return std::string("OwnCode");
                             case Way::OwnCodeOnChild: return std::string("OwnCodeOnChild");
                           }
                           return std::string();
                         });

// The steps are small, as a real mouse's are: the cursor stays over the
// caption (and over a title bar there) while the window follows it.
TEST_P(SystemJointMaximizeWays, DraggingOutReCentresTheBlockAndLeaves) {
  Enter();
  Drag(0, {{0, 10}, {0, 10}});
  ExpectJoint(false);
  const int leftEdge = (3840 - 1972) / 2;
  ExpectSharedOut({leftEdge, 20, leftEdge + 1972, 20 + 793}, kSplit, 3840 - kSplit);
  EXPECT_EQ(desk.StateOf(hostProcess).pair.MovingSide(), std::nullopt);
}

TEST_P(SystemJointMaximizeWays, SizingTheSharedEdgeStaysJointAndChangesTheRatio) {
  Enter();
  Drag(kWmszRight, {{-100, 0}, {-100, 0}});
  ExpectJoint(true);
  EXPECT_TRUE(FrameNear(Frame(first), {0, 0, kSplit - 200, 2100}, kAware));
  EXPECT_TRUE(FrameNear(Frame(second), {kSplit - 200, 0, 3840, 2100}, kMapped));
}

TEST_P(SystemJointMaximizeWays, SizingAnOuterEdgeInwardAndReleasingLeavesAtTheNewRatio) {
  Enter();
  Drag(kWmszLeft, {{30, 0}, {30, 0}});
  ExpectJoint(false);
  ExpectSharedOut(kBlock, kSplit - 60, 3840 - kSplit);
}

// The top edge, which a title bar covers: the press lands on it and the
// system sizes the window; sized down, it leaves as a drag out does.
TEST_P(SystemJointMaximizeWays, SizingTheTopEdgeDownLeavesTheJointLayout) {
  Enter();
  Drag(kWmszTop, {{0, 10}, {0, 10}});
  ExpectJoint(false);
  const Rect a = Frame(first);
  const Rect b = Frame(second);
  EXPECT_TRUE(FrameNear(b, {a.right, a.top, a.right + b.Width(), a.bottom}, kMapped));
}

TEST_F(SystemJointMaximize, ClientReportsOfADragOutComeInReleaseOrder) {
  Enter();
  desk.ClearEvents();
  desk.DragByCaption(first, {{0, 100}, {0, 100}});
  const std::uint32_t function = Id(RegisteredMessage::FunctionMessage);
  sim::EventFilter posts;
  posts.kind = sim::EventKind::Post;
  posts.processId = firstProcess;
  posts.messages = {function};
  std::vector<std::int32_t> codes;
  for (const sim::Event& event : desk.Events(posts)) codes.push_back(FunctionCodeOf(event.wParam));
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[codes.size() - 2], FnJointDragged);
  EXPECT_EQ(codes.back(), FnMoveEnded);
  desk.Settle();
}

TEST_F(SystemJointMaximize, MinimizeAndRestoreInJointMaximizeShareTheWorkAreaAfresh) {
  Enter();
  desk.UserMinimize(second);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Minimized);
  desk.UserRestore(second);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Normal);
  EXPECT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
  const Rect f = Frame(first);
  const Rect s = Frame(second);
  EXPECT_EQ(f.right, s.left);
  EXPECT_TRUE(FrameNear(f, {0, 0, f.right, 2100}, kMapped));
  EXPECT_TRUE(FrameNear(s, {s.left, 0, 3840, 2100}, kMapped));
}

TEST_F(SystemJointMaximize, UnpairWhileJointlyMaximizedSharesTheBlockOutFirst) {
  Enter();
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  ExpectSharedOut(kBlock, kSplit, 3840 - kSplit);
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}


// Entering splits the work area at the windows' ratio, truncating, and the
// ratio taken back on leaving truncates again: each round trip would take a
// pixel from the first window. With no resize in between, leaving puts both
// windows back exactly on the frames they had (moved with the block, when a
// drag out moved it). Two aware windows on the unscaled monitor, 760 and 280
// wide on its 1920 work area.
TEST_F(SystemJointMaximize, RoundTripsWithoutAResizeReturnExactly) {
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  const sim::ProcessId otherProcess = desk.AddProcess(ProcessWith(true, "aware too"));
  const WindowHandle a = desk.AddWindow(WindowOn(firstThread, {-1800, 100, -1800 + 774, 707}, u"a"));
  const WindowHandle b = desk.AddWindow(WindowOn(desk.MainThread(otherProcess), {-1000, 100, -1000 + 294, 707}, u"b"));
  ASSERT_EQ(Start(host, a, b), QNT_START_OK);
  const Rect fa = Frame(a);
  const Rect fb = Frame(b);
  ASSERT_EQ(fa.Width(), 760);
  ASSERT_EQ(fb.Width(), 280);
  ASSERT_EQ(fa.right, fb.left);
  struct Leave {
    const char* name;
    std::function<void()> leave;
    Point moved;  // how far the block moved
  };
  const std::vector<Leave> leaves = {
      {"maximized again", [&] { desk.UserMaximize(a); }, {0, 0}},
      {"the partner maximized", [&] { desk.UserMaximize(b); }, {0, 0}},
      // The frames go down by 100; the block keeps its size, centred on the
      // work area's width (both frames fill it) with its top at 100.
      {"dragged out", [&] { desk.DragByCaption(b, {{0, 50}, {0, 50}}); },
       {(-1920 + (1920 - 1040) / 2) - fa.left, 100 - fa.top}},
  };
  for (const Leave& l : leaves) {
    SCOPED_TRACE(l.name);
    Rect ea = fa;
    Rect eb = fb;
    for (int trip = 0; trip < 10; ++trip) {
      SCOPED_TRACE(trip);
      desk.UserMaximize(a);
      desk.Settle();
      ASSERT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
      EXPECT_EQ(Frame(a).left, -1920);
      EXPECT_EQ(Frame(b).right, 0);
      l.leave();
      desk.Settle();
      ASSERT_FALSE(desk.StateOf(hostProcess).pair.JointMaximized());
      const auto shift = [&](const Rect& r) {
        return Rect{r.left + l.moved.x, r.top + l.moved.y, r.right + l.moved.x, r.bottom + l.moved.y};
      };
      ea = shift(ea);
      eb = shift(eb);
      EXPECT_EQ(Frame(a), ea);
      EXPECT_EQ(Frame(b), eb);
      if (l.moved.x != 0 || l.moved.y != 0) {
        // Back where the round trips of this case began, for the next one.
        desk.DragByCaptionTo(a, {fa.left - 7, fa.top});
        desk.Settle();
        ea = fa;
        eb = fb;
        ASSERT_EQ(Frame(a), fa);
        ASSERT_EQ(Frame(b), fb);
      }
    }
  }
  // StopPairing in the joint maximize leaves it the same way.
  desk.UserMaximize(a);
  desk.Settle();
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  EXPECT_EQ(Frame(a), fa);
  EXPECT_EQ(Frame(b), fb);
}

// Through the unaware partner's scaled view a frame lands on the view's
// pixels; the round trips still do not drift.
TEST_F(SystemJointMaximize, RoundTripsThroughTheScaledViewDoNotDrift) {
  const Rect fa = Frame(first);
  const Rect fb = Frame(second);
  Rect afterFirstTrip[2];
  for (int trip = 0; trip < 10; ++trip) {
    SCOPED_TRACE(trip);
    Enter();
    desk.UserMaximize(second);
    desk.Settle();
    ExpectJoint(false);
    if (trip == 0) {
      afterFirstTrip[0] = Frame(first);
      afterFirstTrip[1] = Frame(second);
      EXPECT_TRUE(FrameNear(afterFirstTrip[0], fa, kMapped));
      EXPECT_TRUE(FrameNear(afterFirstTrip[1], fb, kMapped));
    }
    EXPECT_EQ(Frame(first), afterFirstTrip[0]);
    EXPECT_EQ(Frame(second), afterFirstTrip[1]);
  }
}

// An unaware first window lands its old frame only to its view's pixels when
// a drag out ends the joint maximize; its partner comes back against where it
// landed, not on a remembered frame beside where it should have been.
TEST_F(SystemJointMaximize, LeavingByADragOutKeepsThePartnerAgainstAScaledFirst) {
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  ASSERT_EQ(Start(host, second, first), QNT_START_OK);
  for (const Point by : {Point{0, 51}, Point{3, 77}, Point{-5, 113}}) {
    SCOPED_TRACE(testing::Message() << "dragged out by " << by.x << ", " << by.y);
    desk.UserMaximize(second);
    desk.Settle();
    ASSERT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
    desk.DragByCaption(second, {by, by});
    desk.Settle();
    ASSERT_FALSE(desk.StateOf(hostProcess).pair.JointMaximized());
    const Rect s = Frame(second);
    const Rect f = Frame(first);
    EXPECT_EQ(f.left, s.right);
    EXPECT_EQ(f.top, s.top);
    EXPECT_EQ(f.bottom, s.bottom);
  }
}

// With both windows minimized, maximizing one (from the taskbar), or
// maximizing a window whose partner stayed minimized (it did not answer when
// the minimize came), enters the joint maximize with the partner still
// minimized. The remembered block must not take in the partner's minimized
// rectangle at (-32000, -32000): the way out (a second maximize, a drag out,
// StopPairing, the library's unload) lays both windows out over that block.
TEST_F(SystemJointMaximize, MaximizingAMinimizedPairKeepsTheBlockOnTheDesktop) {
  desk.UserMinimize(first);
  desk.Settle();
  ASSERT_EQ(desk.Show(second), sim::ShowState::Minimized);
  desk.UserMaximize(first);
  desk.Settle();
  const WindowPair& pair = desk.StateOf(hostProcess).pair;
  EXPECT_TRUE(pair.JointMaximized());
  EXPECT_EQ(pair.JointRect(), kBlock);
  EXPECT_EQ(desk.Show(second), sim::ShowState::Normal);
  ASSERT_EQ(Stop(), QNT_STOP_OK);  // leaves the joint maximize over the block
  for (WindowHandle window : {first, second}) {
    const Rect f = Frame(window);
    EXPECT_TRUE(f.left >= kBlock.left - kMapped && f.right <= kBlock.right + kMapped &&
                f.top >= kBlock.top - kMapped && f.bottom <= kBlock.bottom + kMapped)
        << "frame (" << f.left << ", " << f.top << ")-(" << f.right << ", " << f.bottom << ")";
  }
}

// The same for the re-centring: jointly maximized, both minimized, the first
// restored while the second does not answer (so the second stays minimized),
// then the first dragged out of its share. LeaveJointMaximizeRecentred
// centres the block on the union of the frames, which must leave out the
// minimized one at (-32000, -32000).
TEST_F(SystemJointMaximize, DraggingOutBesideAMinimizedPartnerKeepsTheBlockOnTheDesktop) {
  desk.UserMaximize(first);
  desk.Settle();
  desk.UserMinimize(second);
  desk.Settle();
  ASSERT_EQ(desk.Show(first), sim::ShowState::Minimized);
  desk.HangThread(secondThread);
  desk.UserRestore(first);
  desk.Settle();
  ASSERT_EQ(desk.Show(first), sim::ShowState::Normal);
  desk.DragByCaption(first, {{0, 150}, {0, 150}});
  desk.Settle();
  desk.ResumeThread(secondThread);
  desk.Settle();
  const Rect f = Frame(first);
  EXPECT_TRUE(f.left >= kLeft.left && f.top >= kPrimary.top && f.left < kPrimary.right && f.top < kPrimary.bottom)
      << "frame (" << f.left << ", " << f.top << ")-(" << f.right << ", " << f.bottom << ")";
}

// The joint split puts the second window directly behind the first. When the
// user maximizes the second, which is active and on top, the pair stays on
// top in that order: the second is not sent behind the first, and with it
// below every window that lay between the two (the report of its activation
// would then only swap the pair).
TEST_F(SystemJointMaximize, MaximizingTheSecondKeepsThePairOnTop) {
  desk.UserActivate(host);  // the host window lies between the pair and the rest
  desk.Settle();
  desk.UserMaximize(second);
  desk.Settle();
  ASSERT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
  EXPECT_EQ(desk.ZOrder().front(), second);
  EXPECT_TRUE(desk.IsDirectlyAbove(second, first));
}

}  // namespace
}  // namespace qnt::test
