#include "pair/window_pair.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "unit/pair/pair_fixture.h"

namespace qnt::test {
namespace {

class WindowPairStateTest : public PairTest {};

TEST_F(WindowPairStateTest, OnlyThePairedWindowsNameASide) {
  StartPairing(true, true);
  struct Case {
    const char* name;
    LParam window;
    std::optional<Side> side;
  };
  const Case cases[] = {
      {"first", static_cast<LParam>(first), Side::First},
      {"second", static_cast<LParam>(second), Side::Second},
      {"first, sign-extended", static_cast<LParam>(first | 0xFFFFFFFF00000000ull), Side::First},
      {"the host window", static_cast<LParam>(host), std::nullopt},
      {"no window", 0, std::nullopt},
      {"only high bits", static_cast<LParam>(0x100000000ull), std::nullopt},
  };
  Host([&] {
    WindowPair& pair = GetWindowPair();
    EXPECT_EQ(pair.WindowOf(Side::First), first);
    EXPECT_EQ(pair.WindowOf(Side::Second), second);
    EXPECT_EQ(PartnerOf(Side::First), Side::Second);
    EXPECT_EQ(PartnerOf(Side::Second), Side::First);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(pair.SideOfReport(c.window), c.side);
    }
  });
}

TEST_F(WindowPairStateTest, UsableNeedsAnArrangementTwoWindowsAndBothAlive) {
  StartPairing(true, true);
  EXPECT_TRUE(desk->RunOnThread(hostThread, [&] { return Pair().IsUsable(); }));

  const auto restart = [&](WindowHandle partner, std::int32_t orientation) {
    Host([&] {
      WindowPair& pair = GetWindowPair();
      (void)pair.Unpair();
      ASSERT_TRUE(GetLayoutServer().Start(host, first, partner));
      pair.Begin(PairingRequest{host, first, partner, orientation});
      pair.Link();
    });
  };
  restart(second, NotArranged);
  EXPECT_FALSE(desk->RunOnThread(hostThread, [&] { return Pair().IsUsable(); }));
  restart(second, Stacked);
  EXPECT_TRUE(desk->RunOnThread(hostThread, [&] { return Pair().IsUsable(); }));

  restart(first, SideBySide);
  EXPECT_FALSE(desk->RunOnThread(hostThread, [&] { return Pair().IsUsable(); }));
  restart(second, SideBySide);

  desk->KillProcess(secondProcess);
  EXPECT_FALSE(desk->RunOnThread(hostThread, [&] { return Pair().IsUsable(); }));
  EXPECT_FALSE(desk->RunOnThread(hostThread, [&] { return Pair().BothNormal(); }));
  EXPECT_FALSE(desk->RunOnThread(hostThread, [&] { return Pair().IsMinimized(Side::Second); }));
}

TEST_F(WindowPairStateTest, SnappedCountsAsNormalButNotAsUnsnapped) {
  StartPairing(true, true);
  desk->SetSnapped(second, {960, 0, 1920, 1040}, {693, 100, 1107, 607});
  Host([&] {
    WindowPair& pair = GetWindowPair();
    EXPECT_TRUE(pair.BothNormal());
    EXPECT_TRUE(pair.IsNormalUnsnapped(Side::First));
    EXPECT_FALSE(pair.IsNormalUnsnapped(Side::Second));
  });
  desk->UserMinimize(first);
  Host([&] {
    WindowPair& pair = GetWindowPair();
    EXPECT_TRUE(pair.IsMinimized(Side::First));
    EXPECT_FALSE(pair.IsNormalUnsnapped(Side::First));
    EXPECT_FALSE(pair.BothNormal());
  });
}

TEST_F(WindowPairStateTest, RestoreNormalWritesThePlacementInsideTheBracket) {
  StartPairing(true, true);
  desk->UserMaximize(first);
  responder.log.clear();
  desk->ClearEvents();
  Host([&] { GetWindowPair().RestoreNormal(Side::First); });

  EXPECT_EQ(desk->Show(first), sim::ShowState::Normal);
  EXPECT_RECT(desk->WindowRect(first), (Rect{93, 100, 707, 607}));
  QNT_EXPECT_SEQUENCE(HostSendsTo({first}, true), Bracketed(first, ids, Changed(first)), "the restore");
  EXPECT_EQ(CommandCount("SetPlacement", first), 1);
  EXPECT_TRUE(responder.LogOf(second).empty());
}

TEST_F(WindowPairStateTest, RestoreNormalDoesNothingWithoutAnArrangement) {
  StartPairing(true, true, NotArranged);
  desk->UserMaximize(first);
  responder.log.clear();
  Host([&] { GetWindowPair().RestoreNormal(Side::First); });
  EXPECT_EQ(desk->Show(first), sim::ShowState::Maximized);
  EXPECT_TRUE(responder.log.empty());
}

TEST_F(WindowPairStateTest, AnOpenedBracketEndsOnEveryPathAndARefusedOneSendsNoEnd) {
  StartPairing(false, false);
  const WindowHandle gone = 0x7FFF0000;  // no such window: the opening is lost
  std::uint64_t refusals = 0;
  Host([&] {
    try {
      const HostMoveBracket bracket(second, &refusals);
      EXPECT_TRUE(bracket.Opened());
      throw std::runtime_error("client move failed");
    } catch (const std::runtime_error&) {
    }
    {
      const HostMoveBracket bracket(second, &refusals);
      EXPECT_TRUE(bracket.Opened());
    }
    const HostMoveBracket refused(gone, &refusals);
    EXPECT_FALSE(refused.Opened());
  });
  QNT_EXPECT_SEQUENCE(HostSendsTo({second}), Then(Bracketed(second, ids), Bracketed(second, ids)), "two brackets");
  EXPECT_EQ(SystemCodesSentTo(gone), (std::vector<std::int32_t>{SysBeginHostMove}));
  EXPECT_EQ(refusals, 1u);
}

TEST(UnionOfRectsTest, EmptyRectanglesAddNothing) {
  EXPECT_RECT(UnionOfRects({0, 0, 10, 10}, {5, -5, 20, 8}), (Rect{0, -5, 20, 10}));
  EXPECT_RECT(UnionOfRects({0, 0, 0, 10}, {5, 5, 20, 8}), (Rect{5, 5, 20, 8}));
  EXPECT_RECT(UnionOfRects({5, 5, 20, 8}, {30, 30, 30, 40}), (Rect{5, 5, 20, 8}));
  EXPECT_RECT(UnionOfRects({1, 1, 1, 1}, {9, 9, 3, 3}), Rect{});
}

}  // namespace
}  // namespace qnt::test
