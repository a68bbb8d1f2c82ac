#include "pair/window_pair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "unit/pair/pair_fixture.h"

namespace qnt::test {
namespace {

using Strings = std::vector<std::string>;

class WindowPairStateTest : public PairTest {};

TEST_F(WindowPairStateTest, SidesOutsideOneAndTwoNameNothing) {
  StartPairing(true, true);
  Host([&] {
    WindowPair& pair = GetWindowPair();
    EXPECT_EQ(pair.WindowOf(1), windowA);
    EXPECT_EQ(pair.WindowOf(2), windowB);
    EXPECT_EQ(pair.WindowOf(0), 0u);
    EXPECT_EQ(pair.WindowOf(3), 0u);
    EXPECT_EQ(pair.WindowOf(-1), 0u);
    EXPECT_EQ(WindowPair::PartnerOf(1), 2);
    EXPECT_EQ(WindowPair::PartnerOf(2), 1);
    EXPECT_EQ(WindowPair::PartnerOf(0), 0);
    EXPECT_EQ(WindowPair::PartnerOf(3), 0);
    EXPECT_FALSE(pair.IsMinimized(0));
    EXPECT_FALSE(pair.IsNormalUnsnapped(0));
    EXPECT_FALSE(pair.IsNormalUnsnapped(3));
  });
}

TEST_F(WindowPairStateTest, UsableNeedsAnArrangementTwoWindowsAndBothAlive) {
  StartPairing(true, true);
  EXPECT_TRUE(desktop->RunOnThread(hostThread, [&] { return Pair().IsUsable(); }));

  Pair().orientation = NotArranged;
  EXPECT_FALSE(desktop->RunOnThread(hostThread, [&] { return Pair().IsUsable(); }));
  Pair().orientation = Stacked;
  EXPECT_TRUE(desktop->RunOnThread(hostThread, [&] { return Pair().IsUsable(); }));

  Pair().second = windowA;
  EXPECT_FALSE(desktop->RunOnThread(hostThread, [&] { return Pair().IsUsable(); }));
  Pair().second = windowB;

  desktop->KillProcess(processB);
  EXPECT_FALSE(desktop->RunOnThread(hostThread, [&] { return Pair().IsUsable(); }));
  EXPECT_FALSE(desktop->RunOnThread(hostThread, [&] { return Pair().BothNormal(); }));
  EXPECT_FALSE(desktop->RunOnThread(hostThread, [&] { return Pair().IsMinimized(2); }));
}

TEST_F(WindowPairStateTest, SnappedCountsAsNormalButNotAsUnsnapped) {
  StartPairing(true, true);
  desktop->SetSnapped(windowB, {960, 0, 1920, 1040}, {693, 100, 1107, 607});
  Host([&] {
    WindowPair& pair = GetWindowPair();
    EXPECT_TRUE(pair.BothNormal());
    EXPECT_TRUE(pair.IsNormalUnsnapped(1));
    EXPECT_FALSE(pair.IsNormalUnsnapped(2));
  });
  desktop->UserMinimize(windowA);
  Host([&] {
    WindowPair& pair = GetWindowPair();
    EXPECT_TRUE(pair.IsMinimized(1));
    EXPECT_FALSE(pair.IsNormalUnsnapped(1));
    EXPECT_FALSE(pair.BothNormal());
  });
}

TEST_F(WindowPairStateTest, RestoreNormalWritesThePlacementInsideTheBracket) {
  StartPairing(true, true);
  desktop->UserMaximize(windowA);
  responder.logPositionChanges = true;
  responder.log.clear();
  desktop->ClearEvents();
  Host([&] { GetWindowPair().RestoreNormal(1); });

  EXPECT_EQ(desktop->Show(windowA), sim::ShowState::Normal);
  EXPECT_RECT(desktop->WindowRect(windowA), (Rect{93, 100, 707, 607}));
  const Strings log = responder.LogOf(windowA);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "Begin");
  EXPECT_EQ(log.back(), "End");
  EXPECT_NE(std::find(log.begin(), log.end(), "Changed"), log.end());
  EXPECT_EQ(CommandCount("SetPlacement", windowA), 1);
  EXPECT_TRUE(responder.LogOf(windowB).empty());
}

TEST_F(WindowPairStateTest, RestoreNormalDoesNothingWithoutAnArrangementOrASide) {
  StartPairing(true, true, NotArranged);
  desktop->UserMaximize(windowA);
  responder.log.clear();
  Host([&] { GetWindowPair().RestoreNormal(1); });
  EXPECT_EQ(desktop->Show(windowA), sim::ShowState::Maximized);
  Pair().orientation = SideBySide;
  Host([&] { GetWindowPair().RestoreNormal(0); });
  Host([&] { GetWindowPair().RestoreNormal(3); });
  EXPECT_EQ(desktop->Show(windowA), sim::ShowState::Maximized);
  EXPECT_TRUE(responder.log.empty());
}

TEST_F(WindowPairStateTest, GuardClosesTheBracketOnlyWhenAnExceptionLeaves) {
  StartPairing(false, false);
  Host([&] {
    try {
      SendBeginHostMove(windowB);
      HostMoveGuard guard(windowB);
      throw std::runtime_error("client move failed");
    } catch (const std::runtime_error&) {
    }
    SendBeginHostMove(windowB);
    HostMoveGuard guard(windowB);
    guard.release();
  });
  EXPECT_EQ(responder.LogOf(windowB), (Strings{"Begin", "End", "Begin"}));
}

TEST(UnionOfRectsTest, EmptyRectanglesAddNothing) {
  EXPECT_RECT(UnionOfRects({0, 0, 10, 10}, {5, -5, 20, 8}), (Rect{0, -5, 20, 10}));
  EXPECT_RECT(UnionOfRects({0, 0, 0, 10}, {5, 5, 20, 8}), (Rect{5, 5, 20, 8}));
  EXPECT_RECT(UnionOfRects({5, 5, 20, 8}, {30, 30, 30, 40}), (Rect{5, 5, 20, 8}));
  EXPECT_RECT(UnionOfRects({1, 1, 1, 1}, {9, 9, 3, 3}), Rect{});
}

}  // namespace
}  // namespace qnt::test
