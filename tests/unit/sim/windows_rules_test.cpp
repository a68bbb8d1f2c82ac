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
  // The work area is the monitor without its taskbar: 60 taken from the left of the primary and 60
  // from the top of the right one. The right monitor has 2880 by 1620 physical pixels, which at
  // scale 1.5 is 1920 by 1080 for a process that sees it scaled.
  Taskbars() {
    primary = desk.AddMonitor({.rect = {0, 0, 1920, 1080}, .work = Rect{60, 0, 1920, 1080}, .primary = true});
    right = desk.AddMonitor({.rect = {1920, 0, 4800, 1620}, .work = Rect{1920, 60, 4800, 1620}, .scale = 1.5});
    aware = desk.AddProcess({.dpiAware = true});
    system = desk.AddProcess({.dpiAware = true, .systemAware = true});
    unaware = desk.AddProcess({.dpiAware = false});
  }
  // Asks on the process's own thread, because the answer depends on the DPI awareness of the
  // thread that calls.
  Rect NormalSeenBy(ProcessId process, WindowHandle window) {
    return desk.RunOnThread(desk.MainThread(process), [&] {
      WindowPlacement p;
      EXPECT_TRUE(platform::GetPlacement(window, p));
      return p.rcNormalPosition;
    });
  }
  // The same question for the window rectangle, which depends on the calling thread as well but
  // takes no taskbar into account.
  Rect RectSeenBy(ProcessId process, WindowHandle window) {
    return desk.RunOnThread(desk.MainThread(process), [&] {
      Rect r;
      EXPECT_TRUE(platform::GetWindowRectangle(window, r));
      return r;
    });
  }
  Desktop desk;
  MonitorHandle primary = 0, right = 0;
  ProcessId aware = 0, system = 0, unaware = 0;
};

TEST_F(Taskbars, PlacementsAreInWorkspaceCoordinatesOfTheWindowsMonitor) {
  const WindowHandle onPrimary = desk.AddWindow({.thread = desk.MainThread(aware), .rect = {300, 200, 900, 600}});
  const WindowHandle onRight = desk.AddWindow({.thread = desk.MainThread(aware), .rect = {2400, 300, 3000, 900}});
  const WindowHandle tool =
      desk.AddWindow({.thread = desk.MainThread(aware), .rect = {300, 200, 900, 600}, .toolWindow = true});
  // The work area starts at x = 60, so both x values drop by 60: 300 becomes 240 and 900 becomes
  // 840. The y values stay.
  EXPECT_EQ(NormalSeenBy(aware, onPrimary), (Rect{240, 200, 840, 600})) << "the taskbar on the left";
  EXPECT_EQ(NormalSeenBy(aware, onRight), (Rect{2400, 240, 3000, 840})) << "the taskbar at the top";
  EXPECT_EQ(NormalSeenBy(aware, tool), (Rect{300, 200, 900, 600})) << "a tool window: screen coordinates";
  EXPECT_EQ(RectSeenBy(aware, onPrimary), (Rect{300, 200, 900, 600})) << "GetWindowRect stays in screen coordinates";
  // An unaware process: workspace coordinates of its own view of the monitor.
  // The right monitor is (1920, 0)-(3840, 1080) there, its work area starts
  // at y = 40.
  EXPECT_EQ(NormalSeenBy(unaware, onRight), (Rect{2240, 160, 2640, 560}));
  // And SetWindowPlacement takes them back the same way.
  desk.RunOn(desk.MainThread(aware), [&] {
    WindowPlacement p;
    // Read first, so that the other fields go back as they were and just the rectangle changes.
    ASSERT_TRUE(platform::GetPlacement(onRight, p));
    p.rcNormalPosition = Rect{2500, 100, 3100, 700};
    ASSERT_TRUE(platform::SetPlacement(onRight, p));
  });
  // The reverse of reading: 60 is added to y, so 100 becomes 160 and 700 becomes 760. The x values
  // stay, since this monitor's taskbar takes nothing from its left.
  EXPECT_EQ(desk.WindowRect(onRight), (Rect{2500, 160, 3100, 760}));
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
    EXPECT_EQ(desk.MonitorRectView(primary, c.process), c.primaryView);
    // The size is divided by 1.5 but the corner stays at 1920. If the corner were scaled too it
    // would fall at 1280, inside the primary.
    EXPECT_EQ(desk.MonitorRectView(right, c.process), c.rightView) << "no overlap with the primary's";
    // The taskbar shrinks with the view: 60 / 1.5 = 40.
    EXPECT_EQ(desk.MonitorWorkView(right, c.process), c.rightWork);
  }
}

TEST_F(Taskbars, AWindowIsConvertedThroughTheMonitorItLiesOn) {
  // Mostly on the right monitor (1.5), partly on the primary.
  const WindowHandle window =
      desk.AddWindow({.thread = desk.MainThread(unaware), .rect = {1800, 300, 2700, 900}});
  // Of the window's 900 pixels in width, 780 lie on the right monitor, so its transform serves for
  // the whole rectangle, even left of its corner: 1920 + (1800 - 1920) / 1.5 = 1840. The right
  // edge is 1920 + 780 / 1.5 = 2440.
  EXPECT_EQ(RectSeenBy(unaware, window), (Rect{1840, 200, 2440, 600})) << "the right monitor's transform";
  EXPECT_EQ(RectSeenBy(system, window), (Rect{1840, 200, 2440, 600}));
  EXPECT_EQ(RectSeenBy(aware, window), (Rect{1800, 300, 2700, 900}));
  // The window's own MoveWindow goes through the same transform.
  desk.RunOn(desk.MainThread(unaware), [&] { EXPECT_TRUE(platform::MoveWindowTo(window, 1900, 100, 600, 400, true)); });
  // Back from the view to physical pixels: x is 1920 + (1900 - 1920) * 1.5 = 1890 and y is 100 *
  // 1.5 = 150. The 600 by 400 size grows to 900 by 600, which ends at (2790, 750).
  EXPECT_EQ(desk.WindowRect(window), (Rect{1890, 150, 2790, 750}));
}

TEST_F(Taskbars, AThreadSwitchedToPerMonitorAwarenessSeesPhysicalCoordinates) {
  const WindowHandle window =
      desk.AddWindow({.thread = desk.MainThread(unaware), .rect = {2400, 300, 3000, 900}});
  desk.RunOn(desk.MainThread(system), [&] {
    EXPECT_TRUE(platform::IsProcessDpiAware()) << "system aware counts as aware";
    Rect r;
    ASSERT_TRUE(platform::GetWindowRectangle(window, r));
    EXPECT_EQ(r, (Rect{2240, 200, 2640, 600}));
    // Returns the awareness that was in force, which has to be kept for RestoreThreadDpiAwareness
    // below.
    const std::uintptr_t previous = platform::UsePhysicalCoordinates();
    EXPECT_NE(previous, 0u);
    ASSERT_TRUE(platform::GetWindowRectangle(window, r));
    EXPECT_EQ(r, (Rect{2400, 300, 3000, 900}));
    MonitorInfo info;
    ASSERT_TRUE(platform::GetMonitorInformation(right, info));
    // The monitor's data changes with the thread as well: the taskbar takes the physical 60 here,
    // not the 40 of the scaled view.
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
  const ThreadId other = desk.AddThread(system);
  desk.RunOn(desk.MainThread(system), [&] {
    (void)platform::UsePhysicalCoordinates();
    // Runs while the main thread is still switched. If the awareness were kept for the process and
    // not the thread, this would read the physical 2400.
    desk.RunOn(other, [&] {
      Rect r;
      ASSERT_TRUE(platform::GetWindowRectangle(window, r));
      EXPECT_EQ(r, (Rect{2240, 200, 2640, 600}));
    });
  });
}

TEST(SwappedButtons, GetAsyncKeyStateReadsThePhysicalButtons) {
  Desktop desk;
  const ProcessId process = desk.AddProcess();
  // The physical left button stays down through the whole test; what changes is how the system
  // assigns the two buttons.
  desk.SetLeftButton(true);
  desk.RunOn(desk.MainThread(process), [&] {
    EXPECT_FALSE(platform::MouseButtonsSwapped());
    // The key state is a signed value whose top bit means down, so a pressed button reads as
    // negative.
    EXPECT_LT(platform::GetAsyncKey(kVkLButton), 0);
    EXPECT_EQ(platform::GetAsyncKey(kVkRButton), 0);
  });
  desk.SetButtonsSwapped(true);
  desk.RunOn(desk.MainThread(process), [&] {
    EXPECT_TRUE(platform::MouseButtonsSwapped());
    EXPECT_EQ(platform::GetAsyncKey(kVkLButton), 0) << "the primary button is the right one";
    // The left virtual key still stands for the physical left button in the first half, and the
    // held button answers as the right key after the swap.
    EXPECT_LT(platform::GetAsyncKey(kVkRButton), 0);
  });
}

class SystemMessages : public TwoProcesses {
 protected:
  // Narrows the record to one window's procedure calls, leaving out hook events and the other
  // window.
  std::vector<Event> ProceduresOf(WindowHandle window) const {
    return desk.Events(EventFilter{.kind = EventKind::WindowProc, .window = window});
  }
};

TEST_F(SystemMessages, NoCodeOfAHungThreadRunsItsActivationWaits) {
  // The second window must be active before its thread hangs, or switching to the first would have
  // no deactivation to send it.
  desk.UserActivate(second);
  desk.HangThread(secondThread);
  desk.ClearEvents();
  // The switch does not wait for the hung thread: the foreground changes at once, and the message
  // to the old window is left for later.
  desk.UserActivate(first);
  EXPECT_EQ(desk.Foreground(), first);
  EXPECT_TRUE(ProceduresOf(second).empty()) << "nothing ran on the hung thread";
  desk.ResumeThread(secondThread);
  const std::vector<Event> late = ProceduresOf(second);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].message, kWmActivate);
  EXPECT_EQ(late[0].wParam, kWaInactive);
}

TEST_F(SystemMessages, ASendTakenLateRunsAfterTheSenderGaveUp) {
  constexpr std::uint32_t kAsk = 0x8123;
  int handled = 0;
  desk.SetProcedure(second, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kAsk) ++handled;
    return 7;
  });
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "takes it late" : "withdrawn");
    handled = 0;
    // The flag decides what becomes of a send whose sender has given up: withdrawn when false,
    // kept for the thread to take when true.
    desk.HangThread(secondThread, late);
    // The sender gets the same result in both cases, so a time-out alone does not tell whether the
    // message will still be handled.
    desk.RunOn(firstThread, [&] { EXPECT_EQ(platform::Send(second, kAsk, 0, 0, 100).outcome, platform::SendOutcome::TimedOut); });
    EXPECT_EQ(handled, 0);
    desk.ResumeThread(secondThread);
    EXPECT_EQ(handled, late ? 1 : 0);
  }
}

TEST_F(SystemMessages, MinimizingTheActiveWindowActivatesTheNextOne) {
  desk.UserActivate(second);
  // Activating the second window and then the first leaves the second directly below, which makes
  // it the next in line.
  desk.UserActivate(first);
  ASSERT_TRUE(desk.IsDirectlyAbove(first, second));
  desk.ClearEvents();
  desk.UserMinimize(first);
  EXPECT_EQ(desk.Foreground(), second);
  // The high word of an activation's wParam tells that the window is minimized, hence the shifted
  // 1 for the window that loses activation. The window that gains it has just the plain value.
  QNT_EXPECT_SUBSEQUENCE(
      desk.Events(EventFilter{.kind = EventKind::WindowProc, .messages = {kWmActivate}}),
      (std::vector<Expected>{
          {.kind = EventKind::WindowProc, .window = first, .message = kWmActivate, .flags = kCheckWParam,
           .wParam = (WParam{1} << 16) | kWaInactive},
          {.kind = EventKind::WindowProc, .window = second, .message = kWmActivate, .flags = kCheckWParam, .wParam = kWaActive},
      }),
      "minimize");
  // SetWindowPlacement with SW_MINIMIZE does the same; SW_SHOWMINNOACTIVE does not.
  desk.UserRestore(first);
  // Puts the second window in front and leaves the restored first one as the candidate to take
  // over.
  desk.UserActivate(second);
  desk.RunOn(firstThread, [&] {
    WindowPlacement p;
    ASSERT_TRUE(platform::GetPlacement(second, p));
    // Just the show command changes; the rectangle goes back as it was read. The call comes from
    // the first window's thread, though the window belongs to the other process.
    p.showCmd = kSwMinimize;
    ASSERT_TRUE(platform::SetPlacement(second, p));
  });
  EXPECT_EQ(desk.Foreground(), first);
}

TEST_F(SystemMessages, DestructionHidesDeactivatesAndDestroysOwnedWindowsBeforeTheOwner) {
  // Owned by the first window and on the same thread, so closing the owner has to take it along.
  const WindowHandle owned = desk.AddWindow({.thread = firstThread, .owner = first, .rect = {200, 200, 400, 400}});
  // This order leaves the first window active and the second behind it, so the close has a window
  // to hand the activation to.
  desk.UserActivate(second);
  desk.UserActivate(first);
  desk.ClearEvents();
  desk.UserClose(first);
  EXPECT_FALSE(desk.Exists(first));
  EXPECT_FALSE(desk.Exists(owned));
  EXPECT_EQ(desk.Foreground(), second);
  // Other messages may come in between; the order of these five is what counts. Hiding comes
  // first, as a position change, then the activation moves over, and the owned window is destroyed
  // before its owner. The wParam of the deactivation has no minimized part here, unlike that of a
  // minimize.
  QNT_EXPECT_SUBSEQUENCE(
      desk.Events(EventFilter{.kind = EventKind::WindowProc}),
      (std::vector<Expected>{
          {.kind = EventKind::WindowProc, .window = first, .message = kWmWindowPosChanged},
          {.kind = EventKind::WindowProc, .window = first, .message = kWmActivate, .flags = kCheckWParam, .wParam = kWaInactive},
          {.kind = EventKind::WindowProc, .window = second, .message = kWmActivate, .flags = kCheckWParam, .wParam = kWaActive},
          {.kind = EventKind::WindowProc, .window = owned, .message = kWmDestroy},
          {.kind = EventKind::WindowProc, .window = first, .message = kWmDestroy},
      }),
      "destruction");
}

}  // namespace
}  // namespace qnt::sim::test
