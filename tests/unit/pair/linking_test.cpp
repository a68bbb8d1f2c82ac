#include <gtest/gtest.h>

#include "unit/pair/pair_fixture.h"

namespace qnt::test {
namespace {

using Codes = std::vector<std::int32_t>;

class LinkingTest : public PairTest {
 protected:
  void SetUp() override {
    PairTest::SetUp();
    StartPairing(true, true, SideBySide, false);  // begun, not linked yet
  }
  // A pairing in that orientation, begun afresh and linked.
  void Link(std::int32_t orientation) {
    Host([] { (void)GetWindowPair().Unpair(); });
    StartPairing(true, true, orientation);
  }
};

struct ArrangeCase {
  const char* name;
  std::int32_t orientation;
  Rect a;
  Rect b;
  Rect expectedA;
  Rect expectedB;
};

TEST_F(LinkingTest, ArrangementIsPulledIntoTheWorkArea) {
  const ArrangeCase cases[] = {
      {"already inside", SideBySide, {100, 100, 700, 600}, {900, 300, 1300, 500},
       {100, 100, 700, 600}, {700, 100, 1100, 600}},
      {"past the right edge", SideBySide, {1500, 100, 2100, 700}, {0, 0, 400, 300},
       {920, 100, 1520, 700}, {1520, 100, 1920, 700}},
      {"wider than the work area starts at its left", SideBySide, {300, 100, 1800, 700},
       {0, 0, 800, 300}, {0, 100, 1500, 700}, {1500, 100, 2300, 700}},
      {"stacked, taller than the work area starts at its top", Stacked, {100, 300, 700, 900},
       {0, 0, 300, 600}, {100, 0, 700, 600}, {100, 600, 700, 1200}},
      {"mostly off every monitor: the nearest", SideBySide, {5000, 5000, 5600, 5500},
       {0, 0, 400, 300}, {920, 540, 1520, 1040}, {1520, 540, 1920, 1040}},
  };
  for (const ArrangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceFrame(first, c.a);
    PlaceFrame(second, c.b);
    Link(c.orientation);
    EXPECT_TRUE(Pair().Linked());
    EXPECT_EQ(Pair().Orientation(), c.orientation);
    EXPECT_RECT(Frame(first), c.expectedA);
    EXPECT_RECT(Frame(second), c.expectedB);
    // Ordered second behind first, then first behind second.
    EXPECT_TRUE(desk->IsDirectlyAbove(second, first));
  }
}

TEST_F(LinkingTest, LinkingRestoresBothWindowsFirst) {
  desk->UserMaximize(first);
  desk->UserMinimize(second);
  Link(SideBySide);
  EXPECT_EQ(desk->Show(first), sim::ShowState::Normal);
  EXPECT_EQ(desk->Show(second), sim::ShowState::Normal);
  EXPECT_RECT(Frame(first), (Rect{100, 100, 700, 600}));
  EXPECT_RECT(Frame(second), (Rect{700, 100, 1100, 600}));
}

TEST_F(LinkingTest, LinkingTwiceOrUnlinkingTwiceChangesNothing) {
  Link(SideBySide);
  PlaceFrame(second, {900, 300, 1300, 500});
  desk->ClearEvents();
  LinkPair();
  EXPECT_TRUE(Pair().Linked());
  Host([&] { GetWindowPair().Unlink(); });
  Host([&] { GetWindowPair().Unlink(); });
  EXPECT_FALSE(Pair().Linked());
  EXPECT_RECT(Frame(second), (Rect{900, 300, 1300, 500}));
  EXPECT_TRUE(desk->Events(sim::EventFilter{.kind = sim::EventKind::Send, .processId = hostProcess}).empty());
}

TEST_F(LinkingTest, LinkingWithoutAnOrientationOnlySetsLinked) {
  PlaceFrame(first, {1500, 100, 2100, 700});
  Link(NotArranged);
  EXPECT_TRUE(Pair().Linked());
  EXPECT_EQ(Pair().Orientation(), NotArranged);
  EXPECT_RECT(Frame(first), (Rect{1500, 100, 2100, 700}));
}

// Two monitors meeting at x = -2: the first frame's centre decides which.
class NegativeCentreTest : public LinkingTest {
 protected:
  std::vector<sim::MonitorOptions> MonitorSetup() const override {
    return {{.handle = 0x10001, .rect = {-2, 0, 1918, 1080}, .work = Rect{-2, 0, 1918, 1000}, .primary = true},
            {.handle = 0x20002, .rect = {-1922, 0, -2, 1080}, .work = Rect{-1922, 0, -2, 900}}};
  }
};

TEST_F(NegativeCentreTest, CentreIsHalvedTowardZero) {
  desk->SetMinTrackSize(first, {0, 0});
  PlaceFrame(first, {-5, 100, 0, 600});  // centre x -2 (toward zero), not -3
  PlaceFrame(second, {0, 0, 400, 300});
  Link(SideBySide);
  EXPECT_RECT(Frame(first), (Rect{-2, 100, 3, 600}));
  EXPECT_RECT(Frame(second), (Rect{3, 100, 403, 600}));
}

TEST_F(LinkingTest, WithoutMonitorInformationTheFirstStaysAndTheSecondFollows) {
  PlaceFrame(first, {1500, 100, 2100, 700});
  desk->SetMonitorInfoUnreadable(0, true);
  Link(SideBySide);
  EXPECT_RECT(Frame(first), (Rect{1500, 100, 2100, 700}));
  EXPECT_RECT(Frame(second), (Rect{2100, 100, 2500, 700}));
}

TEST_F(LinkingTest, UnlinkingOutsideAJointMaximizeLeavesTheWindowsWhereTheyAre) {
  Link(SideBySide);
  desk->ClearEvents();
  Host([&] { GetWindowPair().Unlink(); });
  EXPECT_FALSE(Pair().Linked());
  EXPECT_EQ(Pair().WindowOf(Side::First), first);
  EXPECT_TRUE(desk->Events(sim::EventFilter{.kind = sim::EventKind::Send, .processId = hostProcess}).empty());
}

class UnpairTest : public PairTest {
 protected:
  void SetUp() override {
    PairTest::SetUp();
    StartPairing(true, true);
  }
  bool Unpair() {
    return desk->RunOnThread(hostThread, [&] { return GetWindowPair().Unpair(); });
  }
  // The host's SystemMessage sends to both windows, in order.
  std::vector<sim::Event> SystemSends() const {
    std::vector<sim::Event> sends;
    for (const sim::Event& e : HostSendsTo({first, second})) {
      if (e.message == ids.system) sends.push_back(e);
    }
    return sends;
  }
  void ExpectReset() {
    const WindowPair& pair = Pair();
    EXPECT_EQ(pair.WindowOf(Side::First), 0u);
    EXPECT_EQ(pair.WindowOf(Side::Second), 0u);
    EXPECT_FALSE((pair.PlacementOf(Side::First) == Placement::ByHost));
    EXPECT_FALSE((pair.PlacementOf(Side::Second) == Placement::ByHost));
    EXPECT_EQ(pair.Orientation(), NotArranged);
    EXPECT_FALSE(pair.Linked());
    EXPECT_FALSE(pair.JointMaximized());
    EXPECT_RECT(pair.JointRect(), Rect{});
    EXPECT_EQ(pair.MovingSide(), std::nullopt);
  }
};

TEST_F(UnpairTest, JointMaximizeIsEndedThenTheClientsDetachedInOrder) {
  Host([&] { GetWindowPair().EnterJointMaximize(Side::First); });
  Report(second, FnMoveStarted);
  ASSERT_EQ(Pair().MovingSide(), Side::Second);
  desk->ClearEvents();
  EXPECT_TRUE(Unpair());

  const std::vector<sim::Event> sends = SystemSends();
  const Sequence tail = Then(JointMaximizeAnnounced(first, second, ids, false), DetachedInOrder(first, second, ids));
  ASSERT_GE(sends.size(), tail.size());
  QNT_EXPECT_SEQUENCE(std::vector(sends.end() - static_cast<std::ptrdiff_t>(tail.size()), sends.end()), tail,
                      "the last sends");
  // The block came back before the clients were told.
  EXPECT_RECT(Frame(first), (Rect{100, 100, 700, 600}));
  EXPECT_RECT(Frame(second), (Rect{700, 100, 1100, 600}));
  ExpectReset();
  EXPECT_FALSE(ServerRunning());
  EXPECT_TRUE(Server().errorText.empty());
  EXPECT_EQ(Server().hostWindow, 0u);
}

TEST_F(UnpairTest, NotRunningReturnsFalseAndKeepsEveryField) {
  Host([&] { GetWindowPair().EnterJointMaximize(Side::First); });
  Host([&] { (void)GetLayoutServer().Stop(); });
  desk->ClearEvents();
  EXPECT_FALSE(Unpair());
  EXPECT_EQ(Pair().WindowOf(Side::First), first);
  EXPECT_TRUE(Pair().Linked());
  EXPECT_TRUE(Pair().JointMaximized());
  EXPECT_TRUE(SystemSends().empty());
}

TEST_F(UnpairTest, WithoutHostWindowNoDetachIsSent) {
  Server().hostWindow = 0;
  desk->ClearEvents();
  EXPECT_TRUE(Unpair());
  EXPECT_TRUE(SystemSends().empty());
  ExpectReset();
}

// A destruction notice arriving while the host waits in one of its sends.
enum class Operation { Link, ApplyFrame, JointOn, OrderBehind, Unpair, UnpairJoint };

struct NestedCase {
  const char* name;
  Operation operation;
  bool firstReady;
  bool secondReady;
  bool onFirst;       // the notice comes while this window handles...
  const char* entry;  // ...this entry of the responder's log
};

class UnpairInsideASendTest : public UnpairTest, public ::testing::WithParamInterface<NestedCase> {
 protected:
  void SetUp() override {
    PairTest::SetUp();
    const NestedCase& c = GetParam();
    StartPairing(c.firstReady, c.secondReady);
  }
};

TEST_P(UnpairInsideASendTest, LeavesThePairResetAndClosesEveryBracket) {
  const NestedCase& c = GetParam();
  const WindowHandle trigger = c.onFirst ? first : second;
  PlaceFrame(second, {900, 300, 1300, 500});
  if (c.operation == Operation::Link) {
    Host([] { (void)GetWindowPair().Unpair(); });
    StartPairing(c.firstReady, c.secondReady, SideBySide, false);  // begun, not linked yet
    PlaceFrame(second, {900, 300, 1300, 500});
    desk->UserMaximize(first);
  }
  if (c.operation == Operation::UnpairJoint) {
    Host([&] { GetWindowPair().EnterJointMaximize(Side::First); });
  }
  responder.logPositionChanges = true;
  int fired = 0;
  Rect rectA;
  Rect rectB;
  responder.after = [&](WindowHandle window, const std::string& entry) {
    if (fired == 0 && window == trigger && entry == c.entry) {
      ++fired;
      desk->SetVisible(window, false);  // DestroyWindow hides it before WM_DESTROY
      (void)platform::Send(host, ids.system, SysTargetDestroyed, static_cast<LParam>(window));
      rectA = desk->WindowRect(first);
      rectB = desk->WindowRect(second);
    }
  };
  desk->ClearEvents();

  bool result = false;
  Host([&] {
    WindowPair& pair = GetWindowPair();
    switch (c.operation) {
      case Operation::Link: pair.Link(); break;
      case Operation::ApplyFrame: (void)pair.Place(Side::Second, {700, 100, 1100, 600}); break;
      case Operation::JointOn: pair.EnterJointMaximize(Side::First); break;
      case Operation::OrderBehind: pair.OrderBehind(Side::First, Side::Second); break;
      case Operation::Unpair:
      case Operation::UnpairJoint: result = pair.Unpair(); break;
    }
  });

  ASSERT_EQ(fired, 1) << "the notice never went out: " << sim::Describe(desk->Events());
  ExpectReset();
  EXPECT_FALSE(ServerRunning());
  if (c.operation == Operation::Unpair || c.operation == Operation::UnpairJoint) {
    EXPECT_TRUE(result) << "the nested Unpair stopped the server; that is no failure";
    EXPECT_TRUE(Server().errorText.empty());
  }

  // Every bracket that was opened was closed, and after a window's detach the
  // host sent it nothing but the ends of brackets already open.
  for (const WindowHandle window : {first, second}) {
    SCOPED_TRACE(window == first ? "first" : "second");
    int open = 0;
    bool detached = false;
    int detaches = 0;
    for (const sim::Event& e : SystemSends()) {
      const std::int32_t code = SystemCodeOf(e.wParam);
      if (e.window != window) continue;
      if (code == SysBeginHostMove) {
        EXPECT_FALSE(detached) << "a bracket opened after the detach";
        ++open;
      } else if (code == SysEndHostMove) {
        --open;
      } else if (code == SysDetachClient) {
        detached = true;
        ++detaches;
      } else {
        EXPECT_FALSE(detached) << "code " << code << " sent after the detach";
      }
    }
    EXPECT_EQ(open, 0);
    EXPECT_TRUE(detached);
    // Once only, also when the notice came inside Unpair's own sends.
    EXPECT_EQ(detaches, 1);
  }
  // A window of the ended pairing was not moved after the notice.
  EXPECT_RECT(desk->WindowRect(first), rectA);
  EXPECT_RECT(desk->WindowRect(second), rectB);
  EXPECT_EQ(responder.openBrackets[first], 0);
  EXPECT_EQ(responder.openBrackets[second], 0);
}

std::string NestedCaseName(const ::testing::TestParamInfo<NestedCase>& param) {
  std::string name;
  for (const char* p = param.param.name; *p != 0; ++p) {
    const char ch = *p;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
      name += ch;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  return name;
}

const NestedCase kNestedCases[] = {
    {"link: restore of the first", Operation::Link, true, true, true, "Begin"},
    {"link: the first's direct move", Operation::Link, true, true, true, "Changed"},
    {"client path: the monitor request", Operation::ApplyFrame, true, false, false, "ReqPos"},
    {"client path: the second monitor request", Operation::ApplyFrame, true, false, false, "ReqSize"},
    {"client path: the move request", Operation::ApplyFrame, true, false, false, "MoveTo 693,100"},
    {"client path: the bracket's begin", Operation::ApplyFrame, true, false, false, "Begin"},
    {"joint maximize: the split", Operation::JointOn, true, true, false, "Changed"},
    {"joint maximize: the first's notice", Operation::JointOn, true, true, true, "JointOn"},
    {"order behind: the probe", Operation::OrderBehind, true, true, false, "Probe"},
    {"unpair: the first's detach", Operation::Unpair, true, true, true, "Detach"},
    {"unpair: the second's detach", Operation::Unpair, true, true, false, "Detach"},
    {"unpair: leaving the joint maximize", Operation::UnpairJoint, true, true, true, "JointOff"},
};

INSTANTIATE_TEST_SUITE_P(EveryPlace, UnpairInsideASendTest, ::testing::ValuesIn(kNestedCases), NestedCaseName);

TEST_F(UnpairTest, JointMaximizeIsNotSetAgainAfterAnUnpairDuringTheSplit) {
  responder.logPositionChanges = true;
  responder.after = [&](WindowHandle window, const std::string& entry) {
    if (window == second && entry == "Changed" && Pair().WindowOf(Side::First) != 0) {
      desk->SetVisible(window, false);  // DestroyWindow hides it before WM_DESTROY
      (void)platform::Send(host, ids.system, SysTargetDestroyed, static_cast<LParam>(window));
    }
  };
  desk->ClearEvents();
  Host([&] { GetWindowPair().EnterJointMaximize(Side::First); });
  EXPECT_FALSE(Pair().JointMaximized());
  for (const sim::Event& e : SystemSends()) {
    EXPECT_NE(SystemCodeOf(e.wParam), SysJointMaximizeOn) << "a detached client was told to join";
  }
}

}  // namespace
}  // namespace qnt::test
