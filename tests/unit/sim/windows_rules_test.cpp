// The desktop's rules where Windows gives other values than Wine: workspace
// coordinates under a taskbar, DPI views of system-aware and unaware
// processes on monitors of different scales, a thread switched to
// per-monitor awareness, swapped mouse buttons, and the order of the system's
// own messages around a hung thread, a minimize and a destruction.
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace qnt::sim::test {
namespace {

// A primary at scale 1 with the taskbar on its left, and a monitor right of
// it at scale 1.5 with the taskbar at its top.
class Taskbars : public ::testing::Test {
 protected:
  Taskbars() {
    primary = desktop.AddMonitor({.rect = {0, 0, 1920, 1080}, .work = Rect{60, 0, 1920, 1080}, .primary = true});
    right = desktop.AddMonitor({.rect = {1920, 0, 4800, 1620}, .work = Rect{1920, 60, 4800, 1620}, .scale = 1.5});
    aware = desktop.AddProcess({.dpiAware = true});
    system = desktop.AddProcess({.dpiAware = true, .systemAware = true});
    unaware = desktop.AddProcess({.dpiAware = false});
  }
  Rect NormalSeenBy(ProcessId process, WindowHandle window) {
    return desktop.RunOnThread(desktop.MainThread(process), [&] {
      WindowPlacement p;
      EXPECT_TRUE(platform::GetPlacement(window, p));
      return p.rcNormalPosition;
    });
  }
  Rect RectSeenBy(ProcessId process, WindowHandle window) {
    return desktop.RunOnThread(desktop.MainThread(process), [&] {
      Rect r;
      EXPECT_TRUE(platform::GetWindowRectangle(window, r));
      return r;
    });
  }
  Desktop desktop;
  MonitorHandle primary = 0, right = 0;
  ProcessId aware = 0, system = 0, unaware = 0;
};

TEST_F(Taskbars, PlacementsAreInWorkspaceCoordinatesOfTheWindowsMonitor) {
  const WindowHandle onPrimary = desktop.AddWindow({.thread = desktop.MainThread(aware), .rect = {300, 200, 900, 600}});
  const WindowHandle onRight = desktop.AddWindow({.thread = desktop.MainThread(aware), .rect = {2400, 300, 3000, 900}});
  const WindowHandle tool =
      desktop.AddWindow({.thread = desktop.MainThread(aware), .rect = {300, 200, 900, 600}, .toolWindow = true});
  EXPECT_EQ(NormalSeenBy(aware, onPrimary), (Rect{240, 200, 840, 600})) << "the taskbar on the left";
  EXPECT_EQ(NormalSeenBy(aware, onRight), (Rect{2400, 240, 3000, 840})) << "the taskbar at the top";
  EXPECT_EQ(NormalSeenBy(aware, tool), (Rect{300, 200, 900, 600})) << "a tool window: screen coordinates";
  EXPECT_EQ(RectSeenBy(aware, onPrimary), (Rect{300, 200, 900, 600})) << "GetWindowRect stays in screen coordinates";
  // An unaware process: workspace coordinates of its own view of the monitor.
  // The right monitor is (1920, 0)-(3840, 1080) there, its work area starts
  // at y = 40.
  EXPECT_EQ(NormalSeenBy(unaware, onRight), (Rect{2240, 160, 2640, 560}));
  // And SetWindowPlacement takes them back the same way.
  desktop.RunOn(desktop.MainThread(aware), [&] {
    WindowPlacement p;
    ASSERT_TRUE(platform::GetPlacement(onRight, p));
    p.rcNormalPosition = Rect{2500, 100, 3100, 700};
    ASSERT_TRUE(platform::SetPlacement(onRight, p));
  });
  EXPECT_EQ(desktop.WindowRect(onRight), (Rect{2500, 160, 3100, 760}));
}

TEST_F(Taskbars, ViewsKeepEachMonitorsCornerAndScaleByTheAwareness) {
  struct Case {
    const char* name;
    ProcessId process;
    Rect primaryView;
    Rect rightView;
    Rect rightWork;
  };
  for (const Case& c : {Case{"per-monitor aware", aware, {0, 0, 1920, 1080}, {1920, 0, 4800, 1620}, {1920, 60, 4800, 1620}},
                        // The system DPI is the primary's (scale 1): scaled on the right one only.
                        Case{"system aware", system, {0, 0, 1920, 1080}, {1920, 0, 3840, 1080}, {1920, 40, 3840, 1080}},
                        Case{"unaware", unaware, {0, 0, 1920, 1080}, {1920, 0, 3840, 1080}, {1920, 40, 3840, 1080}}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(desktop.MonitorRectView(primary, c.process), c.primaryView);
    EXPECT_EQ(desktop.MonitorRectView(right, c.process), c.rightView) << "no overlap with the primary's";
    EXPECT_EQ(desktop.MonitorWorkView(right, c.process), c.rightWork);
  }
}

TEST_F(Taskbars, AWindowIsConvertedThroughTheMonitorItLiesOn) {
  // Mostly on the right monitor (1.5), partly on the primary.
  const WindowHandle window =
      desktop.AddWindow({.thread = desktop.MainThread(unaware), .rect = {1800, 300, 2700, 900}});
  EXPECT_EQ(RectSeenBy(unaware, window), (Rect{1840, 200, 2440, 600})) << "the right monitor's transform";
  EXPECT_EQ(RectSeenBy(system, window), (Rect{1840, 200, 2440, 600}));
  EXPECT_EQ(RectSeenBy(aware, window), (Rect{1800, 300, 2700, 900}));
  // The window's own MoveWindow goes through the same transform.
  desktop.RunOn(desktop.MainThread(unaware), [&] { EXPECT_TRUE(platform::MoveWindowTo(window, 1900, 100, 600, 400, true)); });
  EXPECT_EQ(desktop.WindowRect(window), (Rect{1890, 150, 2790, 750}));
}

TEST_F(Taskbars, AThreadSwitchedToPerMonitorAwarenessSeesPhysicalCoordinates) {
  const WindowHandle window =
      desktop.AddWindow({.thread = desktop.MainThread(unaware), .rect = {2400, 300, 3000, 900}});
  desktop.RunOn(desktop.MainThread(system), [&] {
    EXPECT_TRUE(platform::IsProcessDpiAware()) << "system aware counts as aware";
    Rect r;
    ASSERT_TRUE(platform::GetWindowRectangle(window, r));
    EXPECT_EQ(r, (Rect{2240, 200, 2640, 600}));
    const std::uintptr_t previous = platform::UsePhysicalCoordinates();
    EXPECT_NE(previous, 0u);
    ASSERT_TRUE(platform::GetWindowRectangle(window, r));
    EXPECT_EQ(r, (Rect{2400, 300, 3000, 900}));
    MonitorInfo info;
    ASSERT_TRUE(platform::GetMonitorInformation(right, info));
    EXPECT_EQ(info.rcWork, (Rect{1920, 60, 4800, 1620}));
    {
      platform::PhysicalCoordinatesScope nested;  // nests and restores to physical
    }
    ASSERT_TRUE(platform::GetWindowRectangle(window, r));
    EXPECT_EQ(r, (Rect{2400, 300, 3000, 900}));
    platform::RestoreThreadDpiAwareness(previous);
    ASSERT_TRUE(platform::GetWindowRectangle(window, r));
    EXPECT_EQ(r, (Rect{2240, 200, 2640, 600})) << "virtualized again";
  });
  // Only that thread: another thread of the process still sees its view.
  const ThreadId other = desktop.AddThread(system);
  desktop.RunOn(desktop.MainThread(system), [&] {
    (void)platform::UsePhysicalCoordinates();
    desktop.RunOn(other, [&] {
      Rect r;
      ASSERT_TRUE(platform::GetWindowRectangle(window, r));
      EXPECT_EQ(r, (Rect{2240, 200, 2640, 600}));
    });
  });
}

TEST(SwappedButtons, GetAsyncKeyStateReadsThePhysicalButtons) {
  Desktop desktop;
  const ProcessId process = desktop.AddProcess();
  desktop.SetLeftButton(true);
  desktop.RunOn(desktop.MainThread(process), [&] {
    EXPECT_FALSE(platform::MouseButtonsSwapped());
    EXPECT_LT(platform::GetAsyncKey(kVkLButton), 0);
    EXPECT_EQ(platform::GetAsyncKey(kVkRButton), 0);
  });
  desktop.SetButtonsSwapped(true);
  desktop.RunOn(desktop.MainThread(process), [&] {
    EXPECT_TRUE(platform::MouseButtonsSwapped());
    EXPECT_EQ(platform::GetAsyncKey(kVkLButton), 0) << "the primary button is the right one";
    EXPECT_LT(platform::GetAsyncKey(kVkRButton), 0);
  });
}

class SystemMessages : public TwoProcesses {
 protected:
  std::vector<Event> ProceduresOf(WindowHandle window) const {
    return desktop.Events(EventFilter{.kind = EventKind::WindowProc, .window = window});
  }
};

TEST_F(SystemMessages, NoCodeOfAHungThreadRunsItsActivationWaits) {
  desktop.UserActivate(wb);
  desktop.HangThread(tb);
  desktop.ClearEvents();
  desktop.UserActivate(wa);
  EXPECT_EQ(desktop.Foreground(), wa);
  EXPECT_TRUE(ProceduresOf(wb).empty()) << "nothing ran on the hung thread";
  desktop.ResumeThread(tb);
  const std::vector<Event> late = ProceduresOf(wb);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].message, kWmActivate);
  EXPECT_EQ(late[0].wParam, kWaInactive);
}

TEST_F(SystemMessages, ASendTakenLateRunsAfterTheSenderGaveUp) {
  constexpr std::uint32_t kAsk = 0x8123;
  int handled = 0;
  desktop.SetProcedure(wb, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kAsk) ++handled;
    return 7;
  });
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "takes it late" : "withdrawn");
    handled = 0;
    desktop.HangThread(tb, late);
    desktop.RunOn(ta, [&] { EXPECT_EQ(platform::Send(wb, kAsk, 0, 0, 100).outcome, platform::SendOutcome::TimedOut); });
    EXPECT_EQ(handled, 0);
    desktop.ResumeThread(tb);
    EXPECT_EQ(handled, late ? 1 : 0);
  }
}

TEST_F(SystemMessages, MinimizingTheActiveWindowActivatesTheNextOne) {
  desktop.UserActivate(wb);
  desktop.UserActivate(wa);
  ASSERT_TRUE(desktop.IsDirectlyAbove(wa, wb));
  desktop.ClearEvents();
  desktop.UserMinimize(wa);
  EXPECT_EQ(desktop.Foreground(), wb);
  QNT_EXPECT_SUBSEQUENCE(
      desktop.Events(EventFilter{.kind = EventKind::WindowProc, .messages = {kWmActivate}}),
      (std::vector<Expected>{
          {.kind = EventKind::WindowProc, .window = wa, .message = kWmActivate, .flags = kCheckWParam,
           .wParam = (WParam{1} << 16) | kWaInactive},
          {.kind = EventKind::WindowProc, .window = wb, .message = kWmActivate, .flags = kCheckWParam, .wParam = kWaActive},
      }),
      "minimize");
  // SetWindowPlacement with SW_MINIMIZE does the same; SW_SHOWMINNOACTIVE does not.
  desktop.UserRestore(wa);
  desktop.UserActivate(wb);
  desktop.RunOn(ta, [&] {
    WindowPlacement p;
    ASSERT_TRUE(platform::GetPlacement(wb, p));
    p.showCmd = kSwMinimize;
    ASSERT_TRUE(platform::SetPlacement(wb, p));
  });
  EXPECT_EQ(desktop.Foreground(), wa);
}

TEST_F(SystemMessages, DestructionHidesDeactivatesAndDestroysOwnedWindowsBeforeTheOwner) {
  const WindowHandle owned = desktop.AddWindow({.thread = ta, .owner = wa, .rect = {200, 200, 400, 400}});
  desktop.UserActivate(wb);
  desktop.UserActivate(wa);
  desktop.ClearEvents();
  desktop.UserClose(wa);
  EXPECT_FALSE(desktop.Exists(wa));
  EXPECT_FALSE(desktop.Exists(owned));
  EXPECT_EQ(desktop.Foreground(), wb);
  QNT_EXPECT_SUBSEQUENCE(
      desktop.Events(EventFilter{.kind = EventKind::WindowProc}),
      (std::vector<Expected>{
          {.kind = EventKind::WindowProc, .window = wa, .message = kWmWindowPosChanged},
          {.kind = EventKind::WindowProc, .window = wa, .message = kWmActivate, .flags = kCheckWParam, .wParam = kWaInactive},
          {.kind = EventKind::WindowProc, .window = wb, .message = kWmActivate, .flags = kCheckWParam, .wParam = kWaActive},
          {.kind = EventKind::WindowProc, .window = owned, .message = kWmDestroy},
          {.kind = EventKind::WindowProc, .window = wa, .message = kWmDestroy},
      }),
      "destruction");
}

}  // namespace
}  // namespace qnt::sim::test
