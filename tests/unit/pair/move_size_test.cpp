#include <gtest/gtest.h>

#include <algorithm>

#include "unit/pair/pair_fixture.h"

namespace qnt::test {
namespace {

class MoveSizeTest : public PairTest {
 protected:
  Rect Map(Side side, const Rect& t) {
    return desk->RunOnThread(hostThread, [&] {
      WindowPair& pair = GetWindowPair();
      return pair.View().Map(side, pair.WindowOf(side), t, platform::MonitorFromRectangle(t, kMonitorDefaultToNearest));
    });
  }
};

struct FollowCase {
  const char* name;
  std::int32_t orientation;
  Side mover;
  Rect moverFrame;
  Rect followerFrame;  // before
  Rect expected;       // the follower's frame after
};

TEST_F(MoveSizeTest, FollowPlacesThePartnerAgainstTheMover) {
  const FollowCase cases[] = {
      {"side by side, second follows", SideBySide, Side::First, {100, 100, 700, 600}, {900, 300, 1300, 500},
       {700, 100, 1100, 600}},
      {"side by side, first follows", SideBySide, Side::Second, {700, 100, 1100, 600}, {0, 0, 600, 300},
       {100, 100, 700, 600}},
      {"stacked, second follows", Stacked, Side::First, {100, 100, 700, 400}, {500, 500, 900, 800},
       {100, 400, 700, 700}},
      {"stacked, first follows", Stacked, Side::Second, {100, 400, 700, 700}, {0, 0, 300, 250},
       {100, 150, 700, 400}},
  };
  StartPairing(true, true);
  for (const FollowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host([] { (void)GetWindowPair().Unpair(); });
    StartPairing(true, true, c.orientation);
    const WindowHandle mover = c.mover == Side::First ? first : second;
    const WindowHandle follower = c.mover == Side::First ? second : first;
    PlaceFrame(mover, c.moverFrame);
    PlaceFrame(follower, c.followerFrame);
    Host([&] { GetWindowPair().Follow(c.mover, PartnerOf(c.mover)); });
    EXPECT_RECT(Frame(follower), c.expected);
    EXPECT_RECT(Frame(mover), c.moverFrame);
  }
}

struct SizingCase {
  const char* name;
  std::int32_t orientation;
  Side mover;
  std::int32_t edge;
  Rect moverFrame;     // after the user's sizing
  Rect followerFrame;  // before
  Rect expected;
};

TEST_F(MoveSizeTest, FollowSizingMovesOnlyTheNearEdgeOfASharedEdge) {
  const SizingCase cases[] = {
      {"first's right edge", SideBySide, Side::First, kWmszRight, {100, 100, 750, 600}, {700, 100, 1100, 600},
       {750, 100, 1100, 600}},
      {"first's top-right corner", SideBySide, Side::First, kWmszTopRight, {100, 80, 650, 600},
       {700, 100, 1100, 600}, {650, 80, 1100, 600}},
      {"first's bottom-right corner", SideBySide, Side::First, kWmszBottomRight, {100, 100, 720, 650},
       {700, 100, 1100, 600}, {720, 100, 1100, 650}},
      {"first's left edge moves the second whole", SideBySide, Side::First, kWmszLeft, {50, 100, 700, 600},
       {750, 100, 1150, 600}, {700, 100, 1100, 600}},
      {"second's left edge", SideBySide, Side::Second, kWmszLeft, {650, 120, 1100, 580}, {100, 100, 700, 600},
       {100, 120, 650, 580}},
      {"second's bottom-left corner", SideBySide, Side::Second, kWmszBottomLeft, {680, 100, 1100, 640},
       {100, 100, 700, 600}, {100, 100, 680, 640}},
      {"second's right edge moves the first whole", SideBySide, Side::Second, kWmszRight, {700, 100, 1200, 600},
       {100, 150, 700, 550}, {100, 100, 700, 600}},
      {"stacked, first's bottom edge", Stacked, Side::First, kWmszBottom, {100, 100, 700, 450},
       {100, 400, 700, 700}, {100, 450, 700, 700}},
      {"stacked, first's bottom-right corner", Stacked, Side::First, kWmszBottomRight, {100, 100, 760, 430},
       {100, 400, 700, 700}, {100, 430, 760, 700}},
      {"stacked, second's top edge", Stacked, Side::Second, kWmszTop, {150, 350, 650, 700}, {100, 100, 700, 400},
       {150, 100, 650, 350}},
      {"stacked, second's top-left corner", Stacked, Side::Second, kWmszTopLeft, {80, 380, 700, 700},
       {100, 100, 700, 400}, {80, 100, 700, 380}},
      {"stacked, first's right edge moves the second whole", Stacked, Side::First, kWmszRight,
       {100, 100, 800, 400}, {100, 450, 700, 750}, {100, 400, 800, 700}},
  };
  StartPairing(true, true);
  for (const SizingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host([] { (void)GetWindowPair().Unpair(); });
    StartPairing(true, true, c.orientation);
    const WindowHandle mover = c.mover == Side::First ? first : second;
    const WindowHandle follower = c.mover == Side::First ? second : first;
    PlaceFrame(mover, c.moverFrame);
    PlaceFrame(follower, c.followerFrame);
    Host([&] { GetWindowPair().FollowSizing(c.mover, c.edge, PartnerOf(c.mover)); });
    EXPECT_RECT(Frame(follower), c.expected);
  }
}

TEST_F(MoveSizeTest, FollowingNeedsBothWindowsShownNormal) {
  StartPairing(true, true);
  PlaceFrame(second, {900, 300, 1300, 500});
  desk->UserMaximize(first);
  responder.log.clear();
  Host([&] {
    GetWindowPair().Follow(Side::First, Side::Second);
    GetWindowPair().FollowSizing(Side::First, kWmszRight, Side::Second);
    GetWindowPair().OrderBehind(Side::First, Side::Second);
  });
  EXPECT_RECT(Frame(second), (Rect{900, 300, 1300, 500}));
  EXPECT_TRUE(responder.LogOf(second).empty());
}

TEST_F(MoveSizeTest, DirectMoveIsRepeatedOnceOnlyWhenItMissesByMoreThanThree) {
  struct Case {
    std::int32_t minimumWidth;  // of the window rectangle; the wanted one is 414
    int moves;
  } const cases[] = {{0, 1}, {417, 1}, {418, 2}, {600, 2}};
  StartPairing(true, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minimumWidth);
    PlaceFrame(second, {0, 0, 300, 300});
    desk->SetMinTrackSize(second, {c.minimumWidth, 0});
    desk->ClearEvents();
    responder.log.clear();
    Host([&] { GetWindowPair().Place(Side::Second, {700, 100, 1100, 600}); });
    EXPECT_EQ(CommandCount("MoveWindow", second), c.moves);
    QNT_EXPECT_SEQUENCE(HostSendsTo({second}), Bracketed(second, ids), "the direct move");
  }
}

TEST_F(MoveSizeTest, DirectMoveHappensInsideTheBracket) {
  StartPairing(true, true);
  Host([&] { GetWindowPair().Place(Side::Second, {700, 200, 1100, 600}); });
  QNT_EXPECT_SEQUENCE(HostSendsTo({second}, true), Bracketed(second, ids, Changed(second)), "the direct move");
  EXPECT_RECT(Frame(second), (Rect{700, 200, 1100, 600}));
  EXPECT_RECT(desk->WindowRect(second), (Rect{693, 200, 1107, 607}));
}

TEST_F(MoveSizeTest, ClientPathAsksTheMonitorFirstThenMovesInsideTheBracket) {
  StartPairing(true, false);
  Host([&] { GetWindowPair().Place(Side::Second, {700, 200, 1100, 600}); });
  // A DPI-aware view: the window rectangle with the borders, unscaled.
  QNT_EXPECT_SEQUENCE(HostSendsTo({second}), PlacedThroughItsClient(second, ids, ShortPair{693, 200}, ShortPair{414, 407}),
                      "the client path");
  EXPECT_RECT(Frame(second), (Rect{700, 200, 1100, 600}));
  EXPECT_EQ(responder.openBrackets[second], 0);
}

TEST_F(MoveSizeTest, ClientPathRepeatsTheRequestsOnceWhenTheWindowDidNotMove) {
  StartPairing(true, false);
  responder.carryOutMoves = false;
  Host([&] { GetWindowPair().Place(Side::Second, {700, 200, 1100, 600}); });
  const Sequence move = MovedAndSizedByItsClient(second, ids, ShortPair{693, 200}, ShortPair{414, 407});
  QNT_EXPECT_SEQUENCE(HostSendsTo({second}), Then(MonitorAsked(second, ids), Bracketed(second, ids, Then(move, move))),
                      "the client path, tried twice");
}

TEST_F(MoveSizeTest, ClientPathWithoutHostWindowSendsOnlyTheBracket) {
  StartPairing(true, false);
  Server().hostWindow = 0;
  Host([&] { GetWindowPair().Place(Side::Second, {700, 200, 1100, 600}); });
  QNT_EXPECT_SEQUENCE(HostSendsTo({second}), Bracketed(second, ids), "only the bracket");
}

TEST_F(MoveSizeTest, OrderBehindPutsThePartnerNonTopmostDirectlyBehind) {
  StartPairing(true, true);
  desk->RunOn(secondThread, [&] {
    (void)platform::SetWindowPosition(second, kHwndTopMost, 0, 0, 0, 0, kSwpZOrderOnly);
  });
  ASSERT_TRUE(desk->IsTopmost(second));
  desk->ClearEvents();
  responder.log.clear();
  Host([&] { GetWindowPair().OrderBehind(Side::First, Side::Second); });
  EXPECT_FALSE(desk->IsTopmost(second));
  EXPECT_TRUE(desk->IsDirectlyAbove(first, second));
  // A z-order change reports nothing: the window is probed, not bracketed.
  EXPECT_TRUE(SystemCodesSentTo(second).empty());
  QNT_EXPECT_SEQUENCE(HostSendsTo({second}), PutBehind(second), "the partner put behind");
  const auto positions = desk->Events(sim::EventFilter{.kind = sim::EventKind::Command,
                                                          .processId = hostProcess,
                                                          .command = std::string("SetWindowPos")});
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_TRUE(SystemCodesSentTo(first).empty());
}

// A DPI-unaware second process: the host maps its rectangles into that view.
class MappingTest : public MoveSizeTest {
 protected:
  std::vector<sim::MonitorOptions> MonitorSetup() const override {
    return {{.handle = 0x10001, .rect = {0, 0, 3840, 2160}, .scale = 2.0, .primary = true},
            {.handle = 0x20002, .rect = {-1920, 0, 0, 1080}, .scale = 1.5}};
  }
  void SetUp() override {
    MoveSizeTest::SetUp();
    desk->SetDpiAware(secondProcess, false);
    StartPairing(true, false);
  }
};

TEST_F(MappingTest, ScalesIntoTheTargetsViewTruncatingTowardZero) {
  struct Case {
    const char* name;
    Rect t;
    Rect expected;
  } const cases[] = {
      {"half-size view", {101, 51, 1101, 851}, {50, 25, 550, 425}},
      // E = (-1920, 0)-(-640, 720): trunc(919 * 2/3 - 1920) = trunc(-1307.33).
      {"left of the primary, negative", {-1001, 100, -501, 401}, {-1307, 66, -974, 266}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_RECT(Map(Side::Second, c.t), c.expected);
  }
}

TEST_F(MappingTest, RepliesThatArriveAfterTheRequestsAreStillUsed) {
  responder.replyLate = true;
  EXPECT_RECT(Map(Side::Second, (Rect{101, 51, 1101, 851})), (Rect{50, 25, 550, 425}));
}

TEST_F(MappingTest, AnswersThatCannotBeUsedLeaveTheRectangleUnmapped) {
  const Rect t{101, 51, 1101, 851};
  struct Case {
    const char* name;
    std::optional<ShortPair> position;
    std::optional<ShortPair> size;
    Rect t;
  } const cases[] = {
      {"zero width", std::nullopt, ShortPair{0, 1080}, t},
      {"negative height", std::nullopt, ShortPair{1920, -5}, t},
      {"results beyond 32 bits", ShortPair{32767, 32767}, ShortPair{32767, 32767},
       {300000000, 0, 300000100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    responder.replyPosition = c.position;
    responder.replySize = c.size;
    EXPECT_RECT(Map(Side::Second, c.t), c.t);
  }
}

TEST_F(MappingTest, AMissingAnswerLeavesTheRectangleUnmapped) {
  const Rect t{101, 51, 1101, 851};
  // The answers of an earlier exchange do not count: the key is asked afresh.
  EXPECT_RECT(Map(Side::Second, t), (Rect{50, 25, 550, 425}));
  responder.answerMonitors = false;
  EXPECT_RECT(Map(Side::Second, t), t);

  // Only the position answered.
  responder.answerMonitors = true;
  responder.after = [&](WindowHandle, const std::string& entry) {
    if (entry == "ReqPos") responder.answerMonitors = false;
  };
  EXPECT_RECT(Map(Side::Second, t), t);
  QNT_EXPECT_SEQUENCE(HostSendsTo({second}),
                      Then(MonitorAsked(second, ids), MonitorAsked(second, ids), MonitorAsked(second, ids)),
                      "asked afresh each time");
}

TEST_F(MappingTest, ClientMovesTheUnawareWindowInItsOwnCoordinates) {
  Host([&] { GetWindowPair().Place(Side::Second, {1000, 200, 1800, 1000}); });
  // Host view: window rectangle (993, 200)-(1807, 1007); half of it in the second's view.
  QNT_EXPECT_SEQUENCE(HostSendsTo({second}), PlacedThroughItsClient(second, ids, ShortPair{496, 100}, ShortPair{407, 403}),
                      "the client path in the unaware view");
  const Rect frame = Frame(second);
  EXPECT_NEAR(frame.left, 1000, 3);
  EXPECT_NEAR(frame.top, 200, 3);
  EXPECT_NEAR(frame.right, 1800, 3);
  EXPECT_NEAR(frame.bottom, 1000, 3);
}


// A client that never answers the monitor requests (none attached in that
// process): one miss of the late-reply wait is enough to know. The next
// mappings do not wait, and the move goes out once, until the side answers a
// request again.
TEST_F(MappingTest, AClientThatDoesNotAnswerCostsTheWaitOnce) {
  responder.answerMonitors = false;
  responder.carryOutMoves = false;
  const Rect frame{1000, 200, 1800, 1000};
  std::vector<std::uint64_t> waits;
  for (int i = 0; i < 3; ++i) {
    responder.log.clear();
    const std::uint64_t before = desk->Now();
    Host([&] { GetWindowPair().Place(Side::Second, frame); });
    waits.push_back(desk->Now() - before);
    const auto log = responder.LogOf(second);
    const auto moves = std::count(log.begin(), log.end(), std::string("MoveTo 993,200"));
    EXPECT_EQ(moves, 1) << i;
  }
  EXPECT_GT(waits[0], 0u);
  EXPECT_EQ(waits[1], 0u);
  EXPECT_EQ(waits[2], 0u);
  // It answers again: its mapping is whole again.
  responder.answerMonitors = true;
  responder.carryOutMoves = true;
  responder.log.clear();
  desk->ClearEvents();
  Host([&] { GetWindowPair().Place(Side::Second, frame); });
  QNT_EXPECT_SEQUENCE(HostSendsTo({second}), PlacedThroughItsClient(second, ids, ShortPair{496, 100}, ShortPair{407, 403}),
                      "the client path once it answers again");
}

}  // namespace
}  // namespace qnt::test

namespace qnt::test {
namespace {

// The unaware window's MoveWindow goes through the transform of the monitor
// it lies on at that moment, so the host maps by that monitor; a move onto a
// monitor of another scale leaves the size taken through the new monitor's
// transform, and the second try is mapped afresh for it.
TEST_F(MappingTest, AMoveOntoAMonitorOfAnotherScaleIsMappedForTheMonitorTheWindowIsOn) {
  struct Case {
    const char* name;
    Rect start;  // window rectangle of the second before
    Rect frame;  // wanted visible frame
  } const cases[] = {
      {"from the primary (2) to the left monitor (1.5)", {1000, 200, 1814, 1007}, {-1500, 100, -700, 900}},
      {"from the left monitor to the primary", {-1500, 100, -686, 907}, {1000, 200, 1800, 1000}},
      {"onto the boundary, mostly on the left monitor", {1000, 200, 1814, 1007}, {-500, 100, 300, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk->PlaceWindow(second, c.start);
    Host([&] { GetWindowPair().Place(Side::Second, c.frame); });
    const Rect frame = Frame(second);
    EXPECT_NEAR(frame.left, c.frame.left, 3);
    EXPECT_NEAR(frame.top, c.frame.top, 3);
    EXPECT_NEAR(frame.right, c.frame.right, 3);
    EXPECT_NEAR(frame.bottom, c.frame.bottom, 3);
  }
}

}  // namespace
}  // namespace qnt::test
