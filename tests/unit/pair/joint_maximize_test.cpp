#include <gtest/gtest.h>

#include "unit/pair/pair_fixture.h"

namespace qnt::test {
namespace {


class JointMaximizeTest : public PairTest {
 protected:
  void SetUp() override {
    PairTest::SetUp();
    StartPairing(true, true);
  }
  std::vector<sim::MonitorOptions> MonitorSetup() const override {
    return {{.handle = 0x10001, .rect = {0, 0, 1920, 1080}, .work = Rect{0, 0, 1920, 1040}, .primary = true},
            {.handle = 0x20002, .rect = {1920, 0, 3840, 1080}, .work = Rect{1920, 0, 3840, 1000}}};
  }
  // The joint-maximize notices the host sent, in order.
  std::vector<sim::Event> JointNotices() const {
    std::vector<sim::Event> notices;
    for (const sim::Event& e : HostSendsTo({first, second})) {
      const std::int32_t code = SystemCodeOf(e.wParam);
      if (e.message == ids.system && (code == SysJointMaximizeOn || code == SysJointMaximizeOff)) notices.push_back(e);
    }
    return notices;
  }
};

struct SplitCase {
  const char* name;
  std::int32_t orientation;
  Rect work;
  Rect a;
  Rect b;
  Rect expectedA;
  Rect expectedB;
};

TEST_F(JointMaximizeTest, SplitSharesTheWorkAreaAtTheRatioOfTheSizes) {
  const SplitCase cases[] = {
      {"0.6 of 1920", SideBySide, {0, 0, 1920, 1040}, {100, 100, 700, 600}, {700, 100, 1100, 600},
       {0, 0, 1152, 1040}, {1152, 0, 1920, 1040}},
      {"700 of 1200 truncates", SideBySide, {100, 0, 1100, 1040}, {100, 100, 800, 600},
       {800, 100, 1300, 600}, {100, 0, 683, 1040}, {683, 0, 1100, 1040}},
      {"stacked, on heights", Stacked, {0, 0, 1920, 1040}, {100, 100, 700, 400}, {100, 400, 700, 500},
       {0, 0, 1920, 780}, {0, 780, 1920, 1040}},
      {"empty total gives all to the second", SideBySide, {0, 0, 1920, 1040}, {100, 100, 100, 600},
       {300, 100, 300, 600}, {0, 0, 0, 1040}, {0, 0, 1920, 1040}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host([] { (void)GetWindowPair().Unpair(); });
    StartPairing(true, true, c.orientation);
    desk->SetMonitorWork(monitor, c.work);
    desk->SetMinTrackSize(first, {0, 0});
    desk->SetMinTrackSize(second, {0, 0});
    PlaceFrame(first, c.a);
    PlaceFrame(second, c.b);
    Host([&] { GetWindowPair().ShareWorkArea(Side::First); });
    EXPECT_RECT(Frame(first), c.expectedA);
    EXPECT_RECT(Frame(second), c.expectedB);
    EXPECT_TRUE(desk->IsDirectlyAbove(first, second));
  }
}

TEST_F(JointMaximizeTest, EnteringFromAMaximizedWindowRestoresRemembersThenFills) {
  PlaceFrame(second, {800, 300, 1200, 700});
  desk->UserMaximize(first);
  desk->ClearEvents();
  Host([&] { GetWindowPair().EnterJointMaximize(Side::First); });

  EXPECT_RECT(Pair().JointRect(), (Rect{100, 100, 1100, 600}));  // the first restored, the second against it
  EXPECT_TRUE(Pair().JointMaximized());
  EXPECT_EQ(desk->Show(first), sim::ShowState::Normal);
  EXPECT_RECT(Frame(first), (Rect{0, 0, 1152, 1040}));
  EXPECT_RECT(Frame(second), (Rect{1152, 0, 1920, 1040}));
  QNT_EXPECT_SEQUENCE(JointNotices(), JointMaximizeAnnounced(first, second, ids, true), "the joint maximize's start");

  // A second report of the same kind changes nothing.
  desk->ClearEvents();
  Host([&] { GetWindowPair().EnterJointMaximize(Side::Second); });
  EXPECT_TRUE(desk->Events(sim::EventFilter{.kind = sim::EventKind::Send, .processId = hostProcess}).empty());
}

TEST_F(JointMaximizeTest, LeavingSharesTheRememberedBlockAtTheNewRatio) {
  Host([] { GetWindowPair().EnterJointMaximize(Side::First); });
  ASSERT_RECT(Pair().JointRect(), (Rect{100, 100, 1100, 600}));
  PlaceFrame(first, {0, 0, 1344, 1040});  // the shared edge was dragged meanwhile
  PlaceFrame(second, {1344, 0, 1920, 1040});
  Report(first, FnSizing, kWmszRight);
  desk->ClearEvents();
  Host([&] { GetWindowPair().LeaveJointMaximize(Side::First); });
  EXPECT_FALSE(Pair().JointMaximized());
  EXPECT_RECT(Pair().JointRect(), (Rect{100, 100, 1100, 600}));
  EXPECT_RECT(Frame(first), (Rect{100, 100, 800, 600}));
  EXPECT_RECT(Frame(second), (Rect{800, 100, 1100, 600}));
  QNT_EXPECT_SEQUENCE(JointNotices(), JointMaximizeAnnounced(first, second, ids, false), "the joint maximize's end");
}

TEST_F(JointMaximizeTest, RecentreMovesTheBlockOntoTheWindowsThenLeaves) {
  struct Case {
    const char* name;
    Rect joint;
    Rect a, b;  // their union is the block the windows form now
    Rect expectedJoint;
  } const cases[] = {
      {"block moved right and down", {0, 0, 1200, 800}, {300, 200, 700, 900}, {700, 200, 1100, 900},
       {100, 200, 1300, 1000}},
      {"odd difference halves toward zero", {0, 0, 1201, 800}, {300, 200, 700, 900},
       {700, 200, 1100, 900}, {100, 200, 1301, 1000}},
      {"union wider than the block", {0, 0, 400, 300}, {-1000, 50, -500, 350}, {-500, 50, 0, 350},
       {-700, 50, -300, 350}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Entered from the halves of c.joint, the block the pair then had.
    Host([] { (void)GetWindowPair().Unpair(); });
    StartPairing(true, true);
    const std::int32_t half = c.joint.left + c.joint.Width() / 2;
    PlaceFrame(first, {c.joint.left + 300, c.joint.top + 100, half + 300, c.joint.bottom + 100});
    PlaceFrame(second, {half + 300, c.joint.top + 100, c.joint.right + 300, c.joint.bottom + 100});
    Host([] { GetWindowPair().EnterJointMaximize(Side::First); });
    ASSERT_EQ(Pair().JointRect().Width(), c.joint.Width());
    PlaceFrame(first, c.a);  // dragged out of it
    PlaceFrame(second, c.b);
    Host([&] { GetWindowPair().LeaveJointMaximizeRecentred(Side::Second); });
    EXPECT_RECT(Pair().JointRect(), c.expectedJoint);
    EXPECT_FALSE(Pair().JointMaximized());
    // The frames the windows entered with, over the moved block: half and half.
    const Rect j = c.expectedJoint;
    const std::int32_t split = j.left + j.Width() / 2;
    EXPECT_RECT(Frame(first), (Rect{j.left, j.top, split, j.bottom}));
    EXPECT_RECT(Frame(second), (Rect{split, j.top, j.right, j.bottom}));
  }
}

TEST_F(JointMaximizeTest, RecentreOutsideAJointMaximizeDoesNothing) {
  Host([] { GetWindowPair().EnterJointMaximize(Side::First); });
  Host([] { GetWindowPair().LeaveJointMaximize(Side::First); });
  ASSERT_RECT(Pair().JointRect(), (Rect{100, 100, 1100, 600}));
  PlaceFrame(first, {300, 300, 900, 800});
  Host([&] { GetWindowPair().LeaveJointMaximizeRecentred(Side::First); });
  EXPECT_RECT(Pair().JointRect(), (Rect{100, 100, 1100, 600}));
  EXPECT_RECT(Frame(first), (Rect{300, 300, 900, 800}));
}

TEST_F(JointMaximizeTest, TheSideThatCausedItChoosesTheMonitor) {
  PlaceFrame(first, {100, 100, 700, 600});    // on the primary
  PlaceFrame(second, {1950, 100, 2350, 600});  // on the second monitor
  Host([&] { GetWindowPair().EnterJointMaximize(Side::Second); });
  EXPECT_TRUE(Pair().JointMaximized());
  EXPECT_RECT(Pair().JointRect(), (Rect{100, 100, 2350, 600}));
  EXPECT_RECT(Frame(first), (Rect{1920, 0, 3072, 1000}));
  EXPECT_RECT(Frame(second), (Rect{3072, 0, 3840, 1000}));

  Host([&] { GetWindowPair().LeaveJointMaximize(Side::Second); });
  EXPECT_FALSE(Pair().JointMaximized());
  PlaceFrame(first, {100, 100, 700, 600});
  PlaceFrame(second, {1950, 100, 2350, 600});
  Host([&] { GetWindowPair().EnterJointMaximize(Side::First); });
  EXPECT_RECT(Frame(first), (Rect{0, 0, 1152, 1040}));
  EXPECT_RECT(Frame(second), (Rect{1152, 0, 1920, 1040}));
}

TEST_F(JointMaximizeTest, WithoutMonitorInformationNothingMovesButTheStateIsEntered) {
  desk->SetMonitorInfoUnreadable(0, true);
  desk->ClearEvents();
  Host([&] { GetWindowPair().EnterJointMaximize(Side::First); });
  EXPECT_TRUE(Pair().JointMaximized());
  EXPECT_RECT(Pair().JointRect(), (Rect{100, 100, 1100, 600}));
  EXPECT_RECT(Frame(first), (Rect{100, 100, 700, 600}));
  EXPECT_RECT(Frame(second), (Rect{700, 100, 1100, 600}));
  QNT_EXPECT_SEQUENCE(HostSendsTo({first, second}), JointMaximizeAnnounced(first, second, ids, true),
                      "only the notices");
}

TEST_F(JointMaximizeTest, NothingHappensToAPairThatIsNotUsable) {
  desk->UserClose(second);
  Host([&] { GetWindowPair().EnterJointMaximize(Side::First); });
  EXPECT_FALSE(Pair().JointMaximized());
  EXPECT_RECT(Frame(first), (Rect{100, 100, 700, 600}));
}

}  // namespace
}  // namespace qnt::test
