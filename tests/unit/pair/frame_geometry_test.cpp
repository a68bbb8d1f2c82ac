#include "pair/frame_geometry.h"

#include <gtest/gtest.h>

#include "sim/desktop.h"
#include "unit/pair/pair_fixture.h"

namespace qnt::test {
namespace {

class FrameGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desk.AddMonitor({.rect = {0, 0, 1920, 1080}});
    process = desk.AddProcess();
    thread = desk.MainThread(process);
    window = desk.AddWindow({.thread = thread, .rect = {93, 100, 607, 507}});
  }
  template <class F>
  auto On(F&& f) {
    return desk.RunOnThread(thread, std::forward<F>(f));
  }
  int MoveWindowCount() {
    return static_cast<int>(desk.Events(sim::EventFilter{.kind = sim::EventKind::Command,
                                                            .command = std::string("MoveWindow")})
                                .size());
  }

  sim::Desktop desk;
  sim::ProcessId process = 0;
  sim::ThreadId thread = 0;
  WindowHandle window = 0;
};

TEST_F(FrameGeometryTest, VisibleFrameFallsBackToWindowRectThenToZero) {
  EXPECT_RECT(On([&] { return GetVisibleFrame(window); }), (Rect{100, 100, 600, 500}));
  desk.SetFrameUnreadable(window, true);
  EXPECT_RECT(On([&] { return GetVisibleFrame(window); }), (Rect{93, 100, 607, 507}));
  desk.SetWindowRectUnreadable(window, true);
  EXPECT_RECT(On([&] { return GetVisibleFrame(window); }), Rect{});
}

TEST_F(FrameGeometryTest, MoveAddsTheInvisibleBorders) {
  desk.PlaceWindow(window, {0, 0, 414, 307});
  desk.ClearEvents();
  On([&] { MoveVisibleFrameTo(window, {100, 100, 600, 500}); });
  const auto moves = desk.Events(
      sim::EventFilter{.kind = sim::EventKind::Command, .command = std::string("MoveWindow")});
  ASSERT_EQ(moves.size(), 1u) << sim::Describe(desk.Events());
  EXPECT_RECT(desk.WindowRect(window), (Rect{93, 100, 607, 507}));
  EXPECT_RECT(desk.VisibleFrame(window), (Rect{100, 100, 600, 500}));
}

TEST_F(FrameGeometryTest, MoveOfAWindowAlreadyThereIssuesNothing) {
  desk.ClearEvents();
  On([&] { MoveVisibleFrameTo(window, {100, 100, 600, 500}); });
  EXPECT_EQ(MoveWindowCount(), 0);
  EXPECT_TRUE(desk.Events(sim::EventFilter{.window = window, .messages = {kWmWindowPosChanging}})
                  .empty());
}

TEST_F(FrameGeometryTest, UnreadableFrameMeansNoCompensation) {
  desk.SetFrameUnreadable(window, true);
  On([&] { MoveVisibleFrameTo(window, {200, 150, 700, 550}); });
  EXPECT_RECT(desk.WindowRect(window), (Rect{200, 150, 700, 550}));
  EXPECT_TRUE(On([&] { return IsVisibleFrameNear(window, {200, 150, 700, 550}); }));
}

struct SideOffset {
  const char* name;
  Rect delta;  // added to the true rectangle
  bool equal;  // within the 3-pixel tolerance
};

const SideOffset kOffsets[] = {
    {"exact", {0, 0, 0, 0}, true},
    {"3 out on every side", {-3, -3, 3, 3}, true},
    {"3 in on every side", {3, 3, -3, -3}, true},
    {"left off by 4", {-4, 0, 0, 0}, false},
    {"top off by 4", {0, 4, 0, 0}, false},
    {"right off by 4", {0, 0, 4, 0}, false},
    {"bottom off by -4", {0, 0, 0, -4}, false},
};

Rect Plus(const Rect& r, const Rect& d) {
  return {r.left + d.left, r.top + d.top, r.right + d.right, r.bottom + d.bottom};
}

TEST_F(FrameGeometryTest, NearWithinThreePixelsOnEverySide) {
  for (const SideOffset& c : kOffsets) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(On([&] { return IsVisibleFrameNear(window, Plus({100, 100, 600, 500}, c.delta)); }),
              c.equal);
  }
}

TEST_F(FrameGeometryTest, MovedFromNormalPositionBeyondThreePixels) {
  for (const SideOffset& c : kOffsets) {
    SCOPED_TRACE(c.name);
    // The window rectangle, not the visible frame, is compared with the normal position.
    desk.SetSnapped(window, Plus({93, 100, 607, 507}, c.delta), {93, 100, 607, 507});
    EXPECT_EQ(On([&] { return IsMovedFromNormalPosition(window); }), !c.equal);
  }
}

// The normal position is in workspace coordinates, the window rectangle in
// screen coordinates: the two meet only through the work area's offset on
// the window's monitor. A taskbar at the top or on the left shifts them
// apart; one at the bottom or on the right does not.
TEST_F(FrameGeometryTest, MovedFromNormalPositionUnderATaskbarOnEachEdge) {
  const MonitorHandle right = desk.AddMonitor({.rect = {1920, 0, 3840, 1080}});
  struct Case {
    const char* name;
    MonitorHandle monitor;
    Rect work;
    Rect windowRect;
  } const cases[] = {
      {"top", desk.PrimaryMonitor(), {0, 48, 1920, 1080}, {93, 100, 607, 507}},
      {"left", desk.PrimaryMonitor(), {62, 0, 1920, 1080}, {93, 100, 607, 507}},
      {"right", desk.PrimaryMonitor(), {0, 0, 1858, 1080}, {93, 100, 607, 507}},
      {"bottom", desk.PrimaryMonitor(), {0, 0, 1920, 1032}, {93, 100, 607, 507}},
      {"top of the second monitor", right, {1920, 48, 3840, 1080}, {2093, 100, 2607, 507}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk.SetMonitorWork(c.monitor, c.work);
    desk.PlaceWindow(window, c.windowRect);
    EXPECT_FALSE(On([&] { return IsMovedFromNormalPosition(window); })) << "at its normal position";
    desk.SetSnapped(window, Plus(c.windowRect, {0, 4, 0, 4}), c.windowRect);
    EXPECT_TRUE(On([&] { return IsMovedFromNormalPosition(window); })) << "4 pixels below it";
    desk.SetSnapped(window, Plus(c.windowRect, {-3, -3, 3, 3}), c.windowRect);
    EXPECT_FALSE(On([&] { return IsMovedFromNormalPosition(window); })) << "within 3 pixels";
    desk.SetMonitorWork(c.monitor, desk.MonitorRect(c.monitor));
  }
}

TEST_F(FrameGeometryTest, MinimizedMaximizedUnreadableOrGoneNeverCountAsMoved) {
  desk.SetSnapped(window, {500, 500, 900, 900}, {93, 100, 607, 507});
  ASSERT_TRUE(On([&] { return IsMovedFromNormalPosition(window); }));
  desk.SetPlacementUnreadable(window, true);
  EXPECT_FALSE(On([&] { return IsMovedFromNormalPosition(window); }));
  desk.SetPlacementUnreadable(window, false);

  desk.UserMaximize(window);
  EXPECT_FALSE(On([&] { return IsMovedFromNormalPosition(window); }));
  desk.UserMinimize(window);
  EXPECT_FALSE(On([&] { return IsMovedFromNormalPosition(window); }));
  desk.UserClose(window);
  EXPECT_FALSE(On([&] { return IsMovedFromNormalPosition(window); }));
}

}  // namespace
}  // namespace qnt::test
