#include "server/monitor_map.h"

#include <gtest/gtest.h>

namespace qnt {
namespace {

const Rect kUntouched{1, 2, 3, 4};

TEST(MonitorToRectMap, YieldsARectangleOnlyWhenBothHalvesAreStored) {
  MonitorToRectMap map;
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

TEST(MonitorToRectMap, NegativePositionLeftOfThePrimary) {
  MonitorToRectMap map;
  map.StorePosition(1, -800, -100);
  map.StoreSize(1, 800, 600);
  Rect rect;
  ASSERT_TRUE(map.Lookup(1, rect));
  EXPECT_EQ(rect, (Rect{-800, -100, 0, 500}));
}

TEST(MonitorToRectMap, StoringAgainOverwrites) {
  MonitorToRectMap map;
  map.StorePosition(1, 5, 5);
  map.StorePosition(1, -5, -10);
  map.StoreSize(1, 1, 1);
  map.StoreSize(1, 1920, 1080);
  EXPECT_EQ(map.positions.size(), 1u);
  EXPECT_EQ(map.sizes.size(), 1u);
  Rect rect;
  ASSERT_TRUE(map.Lookup(1, rect));
  EXPECT_EQ(rect, (Rect{-5, -10, 1915, 1070}));
}

TEST(MonitorToRectMap, InvalidateRemovesBothHalves) {
  MonitorToRectMap map;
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

TEST(MonitorToRectMap, ClearForgetsEverythingUntilBothHalvesReturn) {
  MonitorToRectMap map;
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
