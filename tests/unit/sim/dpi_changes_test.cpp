// The desktop's DPI changes: a per-monitor-aware window that a move puts
// mostly on a monitor of another scale is told its new DPI with a suggested
// rectangle (v2: asked its size first, its children told around it, its
// borders scaled), and a well-behaved program moves itself there; unaware
// and system-aware windows are told nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace qnt::sim::test {
namespace {

constexpr WParam kBothWords192 = (WParam{192} << 16) | 192;

// The DPI notifications the record holds, in order.
std::vector<Event> DpiMessages(const Desktop& desk) {
  return desk.Events(EventFilter{
      .kind = EventKind::WindowProc,
      .messages = {kWmGetDpiScaledSize, kWmDpiChangedBeforeParent, kWmDpiChanged, kWmDpiChangedAfterParent}});
}

// A monitor at scale 1 (the primary) and one right of it at scale 2; a
// per-monitor-aware process that moves windows, as a host does.
class DpiChanges : public ::testing::Test {
 protected:
  DpiChanges() {
    desk.AddMonitor({.rect = {0, 0, 1920, 1080}, .primary = true});
    desk.AddMonitor({.rect = {1920, 0, 5760, 2160}, .scale = 2.0});
    mover = desk.AddProcess({.dpiAware = true, .name = "mover"});
  }
  // A window 800 x 600 on the left monitor, in a process of its own.
  WindowHandle WindowOf(const ProcessOptions& kind, const Rect& rect = {300, 200, 1100, 800}) {
    const ThreadId thread = desk.MainThread(desk.AddProcess(kind));
    return desk.AddWindow({.thread = thread, .rect = rect});
  }
  void Move(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    desk.RunOn(desk.MainThread(mover),
                  [&] { ASSERT_TRUE(platform::MoveWindowTo(window, x, y, width, height, true)); });
  }
  Desktop desk;
  ProcessId mover = 0;
};

TEST_F(DpiChanges, APerMonitorAwareWindowMovedOntoAnotherScaleIsToldAndMovesItselfThere) {
  struct Kind {
    const char* name;
    ProcessOptions options;
    bool told;
    bool v2;
    std::uint32_t dpiAfter;
  };
  const Kind kinds[] = {
      {"per-monitor v2", {.dpiAware = true}, true, true, 192},
      {"per-monitor v1", {.dpiAware = true, .perMonitorV1 = true}, true, false, 192},
      {"system aware", {.dpiAware = true, .systemAware = true}, false, false, 96},
      {"unaware", {.dpiAware = false}, false, false, 96},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const WindowHandle window = WindowOf(kind.options);
    const WindowHandle child = desk.AddWindow(
        {.thread = desk.ThreadOf(window), .parent = window, .rect = {320, 240, 520, 300}, .borders = {0, 0, 0, 0}});
    const WindowHandle grandchild = desk.AddWindow(
        {.thread = desk.ThreadOf(window), .parent = child, .rect = {330, 250, 400, 280}, .borders = {0, 0, 0, 0}});
    desk.ClearEvents();
    Move(window, 2400, 300, 800, 600);  // wholly onto the monitor at scale 2
    if (!kind.told) {
      EXPECT_TRUE(DpiMessages(desk).empty()) << Describe(DpiMessages(desk));
      EXPECT_EQ(desk.WindowRect(window), (Rect{2400, 300, 3200, 900}));
      EXPECT_EQ(desk.VisibleFrame(window), (Rect{2407, 300, 3193, 893}));
      EXPECT_EQ(desk.WindowDpi(window), kind.dpiAfter);
      continue;
    }
    // The top-left corner kept, the size scaled by 2: the rectangle the
    // program took.
    EXPECT_EQ(desk.WindowRect(window), (Rect{2400, 300, 4000, 1500}));
    EXPECT_EQ(desk.WindowDpi(window), kind.dpiAfter);
    const std::vector<Event> told = DpiMessages(desk);
    if (kind.v2) {
      QNT_EXPECT_SEQUENCE(told,
                          (std::vector<Expected>{
                              {.window = window, .message = kWmGetDpiScaledSize, .flags = kCheckWParam, .wParam = 192},
                              {.window = grandchild, .message = kWmDpiChangedBeforeParent},
                              {.window = child, .message = kWmDpiChangedBeforeParent},
                              {.window = window, .message = kWmDpiChanged, .flags = kCheckWParam, .wParam = kBothWords192},
                              {.window = child, .message = kWmDpiChangedAfterParent},
                              {.window = grandchild, .message = kWmDpiChangedAfterParent},
                          }),
                          "per-monitor v2");
      // Its non-client area is scaled: borders of 14, 0, 14, 14.
      EXPECT_EQ(desk.VisibleFrame(window), (Rect{2414, 300, 3986, 1486}));
    } else {
      QNT_EXPECT_SEQUENCE(told,
                          (std::vector<Expected>{
                              {.window = window, .message = kWmDpiChanged, .flags = kCheckWParam, .wParam = kBothWords192},
                          }),
                          "per-monitor v1");
      EXPECT_EQ(desk.VisibleFrame(window), (Rect{2407, 300, 3993, 1493}));
    }
    for (const Event& e : told) {
      if (e.message == kWmDpiChanged) {
        const std::vector<std::int64_t> frame = kind.v2 ? std::vector<std::int64_t>{2414, 300, 3986, 1486}
                                                        : std::vector<std::int64_t>{2407, 300, 3993, 1493};
        EXPECT_EQ(std::vector<std::int64_t>(e.args.begin(), e.args.begin() + 4),
                  (std::vector<std::int64_t>{2400, 300, 4000, 1500}));
        EXPECT_EQ(std::vector<std::int64_t>(e.args.begin() + 4, e.args.end()), frame);
      }
    }
  }
}

TEST(DpiChangesBothWays, TheSuggestedSizeScalesByTheRatioOfTheTwoDpis) {
  struct Case {
    double from;
    double to;
    Rect after;      // the window rectangle, its top-left corner kept
    Rect frameAfter;  // its borders of 7, 0, 7, 7 at the first scale, scaled with it
  };
  const Case cases[] = {
      {1.0, 2.0, {2400, 300, 4000, 1500}, {2414, 300, 3986, 1486}},
      {2.0, 1.0, {2400, 300, 2800, 600}, {2404, 300, 2796, 596}},
      {1.0, 1.5, {2400, 300, 3600, 1200}, {2411, 300, 3589, 1189}},
      {1.5, 1.25, {2400, 300, 3067, 800}, {2406, 300, 3061, 794}},
      {1.25, 1.75, {2400, 300, 3520, 1140}, {2410, 300, 3510, 1130}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    Desktop desk;
    desk.AddMonitor({.rect = {0, 0, 1920, 1080}, .scale = c.from, .primary = true});
    desk.AddMonitor({.rect = {1920, 0, 5760, 2160}, .scale = c.to});
    const ThreadId thread = desk.MainThread(desk.AddProcess({.dpiAware = true}));
    const WindowHandle window = desk.AddWindow({.thread = thread, .rect = {300, 200, 1100, 800}});
    desk.RunOn(thread, [&] { ASSERT_TRUE(platform::MoveWindowTo(window, 2400, 300, 800, 600, true)); });
    EXPECT_EQ(desk.WindowRect(window), c.after);
    EXPECT_EQ(desk.VisibleFrame(window), c.frameAfter);
    // And back onto the first scale: the size it had, and the borders.
    desk.RunOn(thread, [&] { ASSERT_TRUE(platform::MoveWindowTo(window, 300, 200, c.after.Width(), c.after.Height(), true)); });
    EXPECT_EQ(desk.WindowRect(window), (Rect{300, 200, 1100, 800}));
    EXPECT_EQ(desk.VisibleFrame(window), (Rect{307, 200, 1093, 793}));
  }
}

TEST_F(DpiChanges, TheDpiIsThatOfTheMonitorHoldingMostOfTheWindow) {
  const WindowHandle window = WindowOf({.dpiAware = true}, {1000, 200, 1800, 800});
  const auto toldSince = [&](std::size_t& seen) {
    std::size_t count = 0;
    for (const Event& e : DpiMessages(desk)) count += e.message == kWmDpiChanged ? 1 : 0;
    const std::size_t now = count - seen;
    seen = count;
    return now;
  };
  std::size_t seen = 0;
  Move(window, 1400, 200, 800, 600);  // 520 of it on the left, 280 on the right
  EXPECT_EQ(toldSince(seen), 0u);
  EXPECT_EQ(desk.WindowDpi(window), 96u);
  Move(window, 1600, 200, 800, 600);  // 320 on the left, 480 on the right
  EXPECT_EQ(toldSince(seen), 1u);
  EXPECT_EQ(desk.WindowDpi(window), 192u);
  EXPECT_EQ(desk.WindowRect(window), (Rect{1600, 200, 3200, 1400}));
  Move(window, 2600, 300, 1600, 1200);  // within the monitor at scale 2
  EXPECT_EQ(toldSince(seen), 0u);
  Move(window, 100, 100, 1600, 1200);  // back, wholly
  EXPECT_EQ(toldSince(seen), 1u);
  EXPECT_EQ(desk.WindowDpi(window), 96u);
  EXPECT_EQ(desk.WindowRect(window), (Rect{100, 100, 900, 700}));
}

TEST_F(DpiChanges, ASizeTheWindowAnswersForTheNewDpiIsTheSuggestedOne) {
  const WindowHandle window = WindowOf({.dpiAware = true});
  desk.SetProcedure(window, [&](WindowHandle w, std::uint32_t message, WParam wParam, LParam lParam) -> LResult {
    if (message != kWmGetDpiScaledSize) return desk.DefaultProcedure(w, message, wParam, lParam);
    auto* size = reinterpret_cast<Point*>(lParam);
    EXPECT_EQ(size->x, 800);  // the pending size
    EXPECT_EQ(size->y, 600);
    *size = Point{1000, 700};  // not linear
    return 1;
  });
  Move(window, 2400, 300, 800, 600);
  EXPECT_EQ(desk.WindowRect(window), (Rect{2400, 300, 3400, 1000}));
}

TEST_F(DpiChanges, AProgramThatIgnoresItStaysWhereItWasMovedAtItsNewDpi) {
  const WindowHandle window = WindowOf({.dpiAware = true});
  desk.SetProcedure(window, [&](WindowHandle w, std::uint32_t message, WParam wParam, LParam lParam) -> LResult {
    return message == kWmDpiChanged ? 0 : desk.DefaultProcedure(w, message, wParam, lParam);
  });
  Move(window, 2400, 300, 800, 600);
  EXPECT_EQ(desk.WindowRect(window), (Rect{2400, 300, 3200, 900}));
  EXPECT_EQ(desk.WindowDpi(window), 192u) << "the last DPI it was sent";
  desk.ClearEvents();
  Move(window, 2600, 300, 800, 600);
  EXPECT_TRUE(DpiMessages(desk).empty());
}

// A drag across: the suggested rectangle keeps the cursor at its place in
// the window, scaled with it (a programmatic move keeps the top-left corner).
TEST_F(DpiChanges, AUserDragAcrossKeepsTheCursorAtItsPlaceInTheWindow) {
  const WindowHandle window = WindowOf({.dpiAware = true}, {1000, 200, 1800, 800});
  // The press is at the caption's middle, 10 below the frame's top: (1400,
  // 210), 400 and 10 into the window; after the step it is at (2100, 210).
  desk.DragByCaption(window, {{700, 0}});
  EXPECT_EQ(desk.WindowDpi(window), 192u);
  EXPECT_EQ(desk.WindowRect(window), (Rect{1300, 190, 2900, 1390}));
}

}  // namespace
}  // namespace qnt::sim::test
