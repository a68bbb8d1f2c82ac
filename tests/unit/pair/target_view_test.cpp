#include "pair/target_view.h"

#include <gtest/gtest.h>

namespace qnt {
namespace {

const Rect kUntouched{1, 2, 3, 4};

// The replies a view keeps, as the host window receives them from anyone.
class ReplyStore {
 public:
  void StorePosition(MonitorKey key, std::int32_t x, std::int32_t y) {
    (void)view.Take(MonitorReply{MonitorInfoKind::ReplyPos, key, x, y}, false);
  }
  void StoreSize(MonitorKey key, std::int32_t cx, std::int32_t cy) {
    (void)view.Take(MonitorReply{MonitorInfoKind::ReplySize, key, cx, cy}, false);
  }
  bool Lookup(MonitorKey key, Rect& rect) const { return view.Lookup(key, rect); }
  void Invalidate(MonitorKey key) { view.Forget(key); }
  void Clear() { view.Reset(); }
  bool HasPosition(MonitorKey key) const { return view.HasReply(MonitorInfoKind::ReplyPos, key); }
  bool HasSize(MonitorKey key) const { return view.HasReply(MonitorInfoKind::ReplySize, key); }

 private:
  std::uint64_t epoch = 0;
  TargetView view{epoch};
};

TEST(TargetViewReplies, YieldsARectangleOnlyWhenBothHalvesAreStored) {
  ReplyStore map;
  Rect rect = kUntouched;
  map.StorePosition(7, 10, 20);
  EXPECT_FALSE(map.Lookup(7, rect));
  EXPECT_EQ(rect, kUntouched);

  map.StoreSize(8, 100, 100);  // the other key's half does not complete key 7
  EXPECT_FALSE(map.Lookup(7, rect));
  EXPECT_FALSE(map.Lookup(8, rect));
  EXPECT_EQ(rect, kUntouched);

  map.StoreSize(7, 800, 600);
  ASSERT_TRUE(map.Lookup(7, rect));
  EXPECT_EQ(rect, (Rect{10, 20, 810, 620}));
}

TEST(TargetViewReplies, NegativePositionLeftOfThePrimary) {
  ReplyStore map;
  map.StorePosition(1, -800, -100);
  map.StoreSize(1, 800, 600);
  Rect rect;
  ASSERT_TRUE(map.Lookup(1, rect));
  EXPECT_EQ(rect, (Rect{-800, -100, 0, 500}));
}

TEST(TargetViewReplies, StoringAgainOverwrites) {
  ReplyStore map;
  map.StorePosition(1, 5, 5);
  map.StorePosition(1, -5, -10);
  map.StoreSize(1, 1, 1);
  map.StoreSize(1, 1920, 1080);
  EXPECT_TRUE(map.HasPosition(1));
  EXPECT_TRUE(map.HasSize(1));
  Rect rect;
  ASSERT_TRUE(map.Lookup(1, rect));
  EXPECT_EQ(rect, (Rect{-5, -10, 1915, 1070}));
}

TEST(TargetViewReplies, InvalidateRemovesBothHalves) {
  ReplyStore map;
  map.Invalidate(3);  // absent: no error
  map.StorePosition(3, 0, 0);
  map.StoreSize(3, 10, 10);
  map.StorePosition(4, 0, 0);
  map.StoreSize(4, 10, 10);
  map.Invalidate(3);
  map.StoreSize(3, 20, 20);  // a size alone does not bring the key back
  Rect rect = kUntouched;
  EXPECT_FALSE(map.Lookup(3, rect));
  EXPECT_TRUE(map.Lookup(4, rect));
}

TEST(TargetViewReplies, ResetForgetsEverythingUntilBothHalvesReturn) {
  ReplyStore map;
  map.StorePosition(1, 0, 0);
  map.StoreSize(1, 10, 10);
  map.Clear();
  Rect rect = kUntouched;
  EXPECT_FALSE(map.Lookup(1, rect));
  map.StorePosition(1, 0, 0);
  EXPECT_FALSE(map.Lookup(1, rect));
  map.StoreSize(1, 10, 10);
  EXPECT_TRUE(map.Lookup(1, rect));
}

TEST(MonitorKeyOf, TakesTheLow32BitsOfTheHandle) {
  EXPECT_EQ(MonitorKeyOf(0xFFFFFFFF00010001ull), 0x00010001u);
}

}  // namespace
}  // namespace qnt
