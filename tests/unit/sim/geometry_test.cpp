// Views of DPI-unaware processes, show states, and the user's drags.
#include <string>

#include "sim_fixture.h"

namespace qnt::sim::test {
namespace {

// All upper 32 bits are set, so a handle cut to 32 bits anywhere on the way comes back as
// 0x00010001, sign-extended or not, and fails the comparison.
constexpr MonitorHandle kLeftMonitor = 0xFFFFFFFF00010001ull;

// One window is seen from two sides. It belongs to the unaware process and lies wholly on the
// monitor at scale 1.5, so the unaware view and the desktop's own coordinates differ for it.
// Rectangles handed to the desktop itself are in unscaled pixels.
class TwoMonitors : public ::testing::Test {
 protected:
  TwoMonitors() {
    primary = desk.AddMonitor({.rect = {0, 0, 1920, 1080}, .work = Rect{0, 0, 1920, 1040}, .primary = true});
    left = desk.AddMonitor({.handle = kLeftMonitor, .rect = {-1920, 0, 0, 1080}, .scale = 1.5});
    aware = desk.AddProcess({.dpiAware = true});
    unaware = desk.AddProcess({.dpiAware = false});
    window = desk.AddWindow({.thread = desk.MainThread(unaware), .rect = {-1500, 150, -600, 750}});
  }
  Desktop desk;
  MonitorHandle primary = 0, left = 0;
  ProcessId aware = 0, unaware = 0;
  WindowHandle window = 0;
};

TEST_F(TwoMonitors, AnUnawareProcessSeesTheMonitorAndItsWindowsScaled) {
  // RunOn makes the platform calls answer as they would for that thread's process. The same call
  // from the aware process further down gives other numbers.
  desk.RunOn(desk.MainThread(unaware), [&] {
    EXPECT_FALSE(platform::IsProcessDpiAware());
    // The left monitor keeps its top-left corner and shrinks by 1.5 around
    // it: (-1920, 0)-(-640, 720), apart from the primary's (0, 0)-(1920, 1080).
    const MonitorHandle m = platform::MonitorFromPosition(Point{-1000, 100}, kMonitorDefaultToNearest);
    EXPECT_EQ(m, kLeftMonitor) << "the full handle value, high bits and all";
    // The shrunk left monitor ends at -640, so x = -100 falls in a gap: 540 from the left monitor
    // and 100 from the primary. In unscaled coordinates the same point would be on the left
    // monitor.
    EXPECT_EQ(platform::MonitorFromPosition(Point{-100, 100}, kMonitorDefaultToNearest), primary)
        << "between the two in this view, nearer the primary";
    MonitorInfo info;
    ASSERT_TRUE(platform::GetMonitorInformation(m, info));
    EXPECT_EQ(info.rcMonitor, (Rect{-1920, 0, -640, 720}));
    EXPECT_EQ(info.dwFlags, 0u);
    Rect r;
    ASSERT_TRUE(platform::GetWindowRectangle(window, r));
    // Each x is measured from the monitor's left edge: -1500 is 420 in, 420 / 1.5 = 280, and -1920
    // + 280 = -1640. The right edge is 1320 in, giving 880 and so -1040. The y values are simply
    // divided, 150 to 100 and 750 to 500.
    EXPECT_EQ(r, (Rect{-1640, 100, -1040, 500}));
    EXPECT_TRUE(platform::MoveWindowTo(window, -1200, 0, 300, 200, true));
  });
  // The way back multiplies: -1200 is 720 from the left edge, 720 * 1.5 = 1080, and -1920 + 1080 =
  // -840. The size 300 x 200 becomes 450 x 300.
  EXPECT_EQ(desk.WindowRect(window), (Rect{-840, 0, -390, 300})) << "taken in the scaled view";
  desk.RunOn(desk.MainThread(aware), [&] {
    Rect r;
    ASSERT_TRUE(platform::GetWindowRectangle(window, r));
    EXPECT_EQ(r, (Rect{-840, 0, -390, 300}));
    MonitorInfo info;
    ASSERT_TRUE(platform::GetMonitorInformation(kLeftMonitor, info));
    EXPECT_EQ(info.rcMonitor, (Rect{-1920, 0, 0, 1080}));
    ASSERT_TRUE(platform::GetMonitorInformation(primary, info));
    EXPECT_EQ(info.rcWork, (Rect{0, 0, 1920, 1040}));
    EXPECT_EQ(info.dwFlags, 1u);
  });
}

TEST_F(TwoMonitors, MonitorLookupsWithAndWithoutNearest) {
  desk.RunOn(desk.MainThread(aware), [&] {
    enum Want { None, Primary, Left };
    struct Case {
      Rect rect;
      std::uint32_t flags;
      Want want;
    };
    // The first rectangle has 100 of its width on the left monitor and 300 on the primary, the
    // second 400 and 100. The other three touch no monitor, so there the flag decides: null gives
    // no monitor, nearest gives the one on that side.
    for (const Case& c : {Case{{-100, 10, 300, 200}, kMonitorDefaultToNull, Primary},  // the larger share
                          Case{{-400, 10, 100, 200}, kMonitorDefaultToNull, Left},
                          Case{{5000, 5000, 5100, 5100}, kMonitorDefaultToNull, None},
                          Case{{5000, 500, 5100, 600}, kMonitorDefaultToNearest, Primary},
                          Case{{-9000, 500, -8000, 600}, kMonitorDefaultToNearest, Left}}) {
      // None becomes 0, the handle a lookup returns when it finds no monitor.
      const MonitorHandle want = c.want == Primary ? primary : c.want == Left ? kLeftMonitor : 0;
      EXPECT_EQ(platform::MonitorFromRectangle(c.rect, c.flags), want)
          << c.rect.left << "," << c.rect.top << " flags " << c.flags;
    }
  });
}

TEST_F(TwoMonitors, ShowStatesSendSizeTypesAndMoveTheRectangle) {
  // Moves the window off the scaled monitor first, so that maximizing fills the primary's work
  // area.
  desk.PlaceWindow(window, {100, 100, 700, 500});
  const Rect normal = desk.WindowRect(window);
  desk.UserMaximize(window);
  EXPECT_EQ(desk.Show(window), ShowState::Maximized);
  EXPECT_EQ(desk.VisibleFrame(window), (Rect{0, 0, 1920, 1040})) << "the work area, borders outside it";
  desk.UserMinimize(window);
  EXPECT_EQ(desk.Show(window), ShowState::Minimized);
  // A minimized window is parked at a fixed far position rather than keeping its rectangle, which
  // is why the normal one was saved above for the check after the restore.
  EXPECT_EQ(desk.WindowRect(window).left, kMinimizedPosition);
  desk.UserRestore(window);
  EXPECT_EQ(desk.Show(window), ShowState::Normal);
  EXPECT_EQ(desk.WindowRect(window), normal);
  // Only the order is checked, and other messages may lie between. Each change of state must send
  // its move before its size, and the size's wParam must name the new state. The record is not
  // cleared beforehand, so it may also hold messages from placing the window.
  QNT_EXPECT_SUBSEQUENCE(
      desk.Events(EventFilter{.kind = EventKind::WindowProc, .messages = {kWmSize, kWmMove}}),
      (std::vector<Expected>{
          {.kind = EventKind::WindowProc, .window = window, .message = kWmMove},
          {.kind = EventKind::WindowProc, .window = window, .message = kWmSize, .flags = kCheckWParam, .wParam = kSizeMaximized},
          {.kind = EventKind::WindowProc, .window = window, .message = kWmMove},
          {.kind = EventKind::WindowProc, .window = window, .message = kWmSize, .flags = kCheckWParam, .wParam = kSizeMinimized},
          {.kind = EventKind::WindowProc, .window = window, .message = kWmMove},
          {.kind = EventKind::WindowProc, .window = window, .message = kWmSize, .flags = kCheckWParam, .wParam = kSizeRestored},
      }),
      "maximize, minimize, restore");
}

TEST_F(TwoMonitors, SetPlacementOnANormalWindowMovesItToTheNormalPosition) {
  desk.PlaceWindow(window, {100, 100, 700, 500});
  // The window is shown at the first rectangle while the second stays its normal position. Its
  // show state is still normal, so only comparing the two rectangles reveals the snap.
  desk.SetSnapped(window, {0, 0, 960, 1040}, {100, 100, 700, 500});
  desk.RunOn(desk.MainThread(aware), [&] {
    WindowPlacement p;
    ASSERT_TRUE(platform::GetPlacement(window, p));
    EXPECT_EQ(p.showCmd, kSwShowNormal);
    EXPECT_EQ(p.rcNormalPosition, (Rect{100, 100, 700, 500})) << "snapped: shown away from it";
    p.rcNormalPosition = Rect{200, 200, 250, 250};  // below the minimum track size
    ASSERT_TRUE(platform::SetPlacement(window, p));
  });
  const Rect r = desk.WindowRect(window);
  EXPECT_EQ(r.left, 200);
  // The requested 50 is widened to 136 with the left edge kept at 200. The height of 50 is already
  // allowed and stays, so each dimension is limited on its own.
  EXPECT_EQ(r.Width(), 136) << "the window enforces its minimum track size";
  EXPECT_EQ(r.Height(), 50);
}

// Runs after the window procedure has returned, so the button state it logs is the one at the end
// of the message's handling. A negative key state has its top bit set, which means the key is
// down. WM_MOVE during a drag gives "3 down".
LResult LogRet(int code, WParam wParam, LParam lParam) {
  const auto& r = *reinterpret_cast<const CwpRetStruct*>(lParam);
  Log(std::to_string(r.message) + (platform::GetAsyncKey(kVkLButton) < 0 ? " down" : " up"));
  return platform::CallNextHook(code, wParam, lParam);
}

// Hook procedures are plain functions without context, so they find the log through a global
// pointer that each test sets and clears. The two windows do not overlap and belong to different
// processes, which lets the drag test look up the window under the cursor and watch the host's
// thread separately.
class Drag : public ::testing::Test {
 protected:
  Drag() {
    HookLog::Current() = &log;
    desk.AddMonitor({.rect = {0, 0, 1920, 1080}});
    hostProcess = desk.AddProcess();
    firstProcess = desk.AddProcess();
    host = desk.AddWindow({.thread = desk.MainThread(hostProcess), .rect = {1200, 600, 1800, 1000}});
    window = desk.AddWindow({.thread = desk.MainThread(firstProcess), .rect = {100, 100, 700, 500}});
  }
  // Cleared before the members are destroyed, so that the global never points at a dead log when
  // the next test starts.
  ~Drag() override { HookLog::Current() = nullptr; }
  HookLog log;
  Desktop desk;
  ProcessId hostProcess = 0, firstProcess = 0;
  WindowHandle host = 0, window = 0;
};

TEST_F(Drag, CaptionDragProducesTheMoveLoopWithTheButtonDownAndOthersPumping) {
  const ThreadId t = desk.MainThread(firstProcess);
  ASSERT_NE(desk.InstallTestHook(t, kWhCallWndProcRet, LogRet), 0u);
  int hostReports = 0;
  // The count grows only when the host's own thread takes the posted message from its queue, so it
  // shows whether that thread ran while the other was in its move loop.
  desk.SetProcedure(host, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == 0x8001) ++hostReports;
    return 0;
  });
  // The target reports each WM_MOVE to the host, which handles it during the drag.
  desk.SetProcedure(window, [&](WindowHandle w, std::uint32_t message, WParam wp, LParam lp) -> LResult {
    if (message == kWmMove) {
      (void)platform::Post(host, 0x8001, 0, 0);
      Point cursor;
      EXPECT_TRUE(platform::GetCursorPosition(cursor));
      EXPECT_EQ(platform::WindowAtPoint(cursor), w) << "the cursor stays on the caption";
    }
    return desk.DefaultProcedure(w, message, wp, lp);
  });
  std::vector<int> reportsAtStep;
  desk.SetDragStepObserver([&](WindowHandle, int) { reportsAtStep.push_back(hostReports); });
  desk.ClearEvents();
  desk.DragByCaption(window, {{10, 5}, {20, 0}});
  // The steps add up: 10 + 20 = 30 to the right and 5 + 0 = 5 down, with the size unchanged.
  EXPECT_EQ(desk.WindowRect(window), (Rect{130, 105, 730, 505}));
  // By the time the observer sees a step, the host has already handled that step's report. If its
  // queue were only drained after the drag, this would read 0, 0.
  EXPECT_EQ(reportsAtStep, (std::vector<int>{1, 2})) << "the host pumps between steps";
  EXPECT_EQ(platform::GetAsyncKey(kVkLButton), 0);

  const std::vector<Event> hooks = desk.Events(EventFilter{.kind = EventKind::Hook, .threadId = t});
  // WM_SYSCOMMAND stands near the start as a procedure call and at the very end as a hook call.
  // The whole move loop runs inside its default handling, and this hook type is called only once
  // that returns. The second step is listed in short, as a subsequence allows.
  QNT_EXPECT_SUBSEQUENCE(
      desk.Events(EventFilter{.kinds = {EventKind::Hook, EventKind::WindowProc}, .threadId = t}),
      (std::vector<Expected>{
          {.kind = EventKind::WindowProc, .window = window, .message = kWmActivate, .flags = kCheckWParam, .wParam = kWaClickActive},
          {.kind = EventKind::WindowProc, .window = window, .message = kWmNcLButtonDown, .flags = kPosted},
          {.kind = EventKind::WindowProc, .window = window, .message = kWmSysCommand},
          {.kind = EventKind::Hook, .window = window, .message = kWmEnterSizeMove},
          {.kind = EventKind::Hook, .window = window, .message = kWmMoving},
          {.kind = EventKind::Hook, .window = window, .message = kWmWindowPosChanging},
          {.kind = EventKind::Hook, .window = window, .message = kWmMove},
          {.kind = EventKind::Hook, .window = window, .message = kWmWindowPosChanged},
          {.kind = EventKind::Hook, .window = window, .message = kWmMoving},
          {.kind = EventKind::Hook, .window = window, .message = kWmMove},
          {.kind = EventKind::Hook, .window = window, .message = kWmExitSizeMove},
          {.kind = EventKind::Hook, .window = window, .message = kWmSysCommand},
      }),
      "caption drag");
  // The button must still be down while the window moves, and already be up when WM_EXITSIZEMOVE
  // has been handled.
  const std::string moveDown = std::to_string(kWmMove) + " down";
  const std::string exitUp = std::to_string(kWmExitSizeMove) + " up";
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), moveDown), log.lines.end());
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), exitUp), log.lines.end());
  // A pure move keeps the size, so no WM_SIZE may be sent.
  EXPECT_TRUE(desk.Events(EventFilter{.kind = EventKind::Hook, .window = window, .messages = {kWmSize}}).empty());
}

TEST_F(Drag, SizingByEachEdgeMovesTheRightEdgesAndStopsAtTheMinimumTrackSize) {
  struct Case {
    int edge;
    Point step;
    Rect expected;
    bool moves;  // WM_MOVE expected
  };
  // WM_MOVE is due only when the top-left corner moves, so dragging the right or bottom-right edge
  // sends none. The last case would leave a width of 700 - 690 = 10. It stops at 136 with the
  // right edge fixed, so the left edge ends at 700 - 136 = 564.
  for (const Case& c : {Case{kWmszLeft, {-30, 0}, {70, 100, 700, 500}, true},
                        Case{kWmszRight, {30, 0}, {100, 100, 730, 500}, false},
                        Case{kWmszTop, {0, 20}, {100, 120, 700, 500}, true},
                        Case{kWmszBottomRight, {5, 6}, {100, 100, 705, 506}, false},
                        Case{kWmszTopLeft, {590, 0}, {564, 100, 700, 500}, true}}) {
    SCOPED_TRACE(c.edge);
    desk.PlaceWindow(window, {100, 100, 700, 500});
    // Drops the messages of placing the window, which could otherwise pass for those of the
    // sizing.
    desk.ClearEvents();
    desk.SizeByEdge(window, c.edge, {c.step});
    EXPECT_EQ(desk.WindowRect(window), c.expected);
    const auto delivered = [&](std::uint32_t m) {
      return !desk.Events(EventFilter{.kind = EventKind::WindowProc, .window = window, .messages = {m}}).empty();
    };
    EXPECT_TRUE(delivered(kWmSizing));
    EXPECT_TRUE(delivered(kWmSize));
    EXPECT_EQ(delivered(kWmMove), c.moves);
    const auto sizing = desk.Events(EventFilter{.kind = EventKind::WindowProc, .messages = {kWmSizing}});
    ASSERT_FALSE(sizing.empty());
    // The wParam of WM_SIZING names the edge being dragged.
    EXPECT_EQ(sizing.front().wParam, static_cast<WParam>(c.edge));
  }
}

TEST_F(Drag, ActivationAndClose) {
  // The host has to be active first, or there would be no window to receive the inactive message
  // checked below. Passing false activates without a click, so the window gets kWaActive instead
  // of kWaClickActive.
  desk.UserActivate(host, false);
  desk.ClearEvents();
  desk.UserActivate(window);
  EXPECT_EQ(desk.Foreground(), window);
  EXPECT_EQ(desk.ZOrder().front(), window);
  QNT_EXPECT_SUBSEQUENCE(
      desk.Events(EventFilter{.kind = EventKind::WindowProc, .messages = {kWmActivate}}),
      (std::vector<Expected>{
          {.kind = EventKind::WindowProc, .window = host, .message = kWmActivate, .flags = kCheckWParam, .wParam = kWaInactive},
          {.kind = EventKind::WindowProc, .window = window, .message = kWmActivate, .flags = kCheckWParam, .wParam = kWaClickActive},
      }),
      "activation");
  desk.UserMinimize(window);
  desk.UserActivate(window, false);
  const auto last = desk.Events(EventFilter{.kind = EventKind::WindowProc, .window = window, .messages = {kWmActivate}});
  ASSERT_FALSE(last.empty());
  // The last event is taken because the record still holds the earlier activation by click.
  EXPECT_EQ(last.back().wParam, (WParam{1} << 16) | kWaActive) << "the minimized flag in the high word";

  desk.ClearEvents();
  desk.UserClose(window);
  EXPECT_FALSE(desk.Exists(window));
  // The record outlives the window, so its messages can still be found by the old handle.
  EXPECT_EQ(desk.Events(EventFilter{.kind = EventKind::WindowProc, .window = window, .messages = {kWmDestroy}}).size(), 1u);
  desk.RunOn(desk.MainThread(hostProcess), [&] { EXPECT_FALSE(platform::IsWindowAlive(window)); });
}

}  // namespace
}  // namespace qnt::sim::test
