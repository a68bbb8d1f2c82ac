// A system-aware host on monitors of different scales: its own view of a
// window on the scaled monitor is virtualized while the visible frames are
// physical, so the engine works in physical coordinates whatever the host
// declared, and such a host places and follows exactly as a per-monitor
// aware one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qntlib.h"
#include "system_fixture.h"

namespace qnt::test {
namespace {

enum class HostKind { PerMonitor, SystemAware, Unaware };

struct Outcome {
  std::int32_t started = -1;
  std::vector<std::string> frames;  // after each step: "step: first ..., second ..."
};

std::string Text(const Rect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

// One desktop: the primary at scale 1 and a monitor right of it at scale
// 1.5, each with its taskbar; the first (aware) and the second (unaware, or
// aware) window start on the scaled monitor.
struct TwoScales {
  TwoScales(HostKind kind, bool secondAware) {
    desk.AddMonitor(MonitorAt({0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, 1.0, true));
    desk.AddMonitor(MonitorAt({1920, 0, 4800, 1620}, Rect{1920, 60, 4800, 1620}, 1.5, false));
    hostOptions = ProcessWith(kind != HostKind::Unaware, "host");
    hostOptions.systemAware = kind == HostKind::SystemAware;
    hostProcess = desk.AddProcess(hostOptions);
    hostThread = desk.MainThread(hostProcess);
    host = desk.AddWindow(WindowOn(hostThread, {100, 100, 700, 500}, u"host"));
    desk.LoadQntLibrary(hostProcess);
    const sim::ProcessId firstProcess = desk.AddProcess(ProcessWith(true, "a"));
    const sim::ProcessId secondProcess = desk.AddProcess(ProcessWith(secondAware, "b"));
    first = desk.AddWindow(WindowOn(desk.MainThread(firstProcess), {2200, 300, 3200, 1000}, u"first"));
    second = desk.AddWindow(WindowOn(desk.MainThread(secondProcess), {3400, 400, 4200, 1100}, u"second"));
  }
  std::int32_t Start() {
    const std::int32_t started = desk.RunOnThread(hostThread, [&] {
      return StartPairing(static_cast<std::uint32_t>(host), static_cast<std::uint32_t>(first),
                          static_cast<std::uint32_t>(second));
    });
    desk.Settle();
    return started;
  }

  sim::Desktop desk;
  sim::ProcessOptions hostOptions;
  sim::ProcessId hostProcess = 0;
  sim::ThreadId hostThread = 0;
  WindowHandle host = 0, first = 0, second = 0;
};

Outcome Session(HostKind kind, bool secondAware) {
  TwoScales scales(kind, secondAware);
  sim::Desktop& desk = scales.desk;
  const WindowHandle first = scales.first;
  const WindowHandle second = scales.second;
  Outcome run;
  auto record = [&](const std::string& step) {
    run.frames.push_back(step + ": first " + Text(desk.VisibleFrame(first)) + ", second " +
                         Text(desk.VisibleFrame(second)));
  };
  run.started = scales.Start();
  if (run.started != QNT_START_OK) return run;
  record("paired");
  desk.DragByCaption(first, {{60, 40}, {60, 40}});
  desk.Settle();
  record("the first dragged");
  desk.DragByCaption(second, {{-100, 30}});
  desk.Settle();
  record("the second dragged");
  desk.SizeByEdge(first, kWmszRight, {{-80, 0}});
  desk.Settle();
  record("the shared edge sized");
  // The woken window is put back from the host's message loop, outside any
  // report of a client.
  desk.HangThread(desk.ThreadOf(second));
  desk.DragByCaption(first, {{40, 20}, {40, 20}});
  desk.Settle();
  desk.AdvanceClock(1000);
  desk.ResumeThread(desk.ThreadOf(second));
  desk.Settle();
  record("the second put back after a hang");
  desk.UserMinimize(second);
  desk.Settle();
  desk.UserRestore(second);
  desk.Settle();
  record("minimized and restored");
  desk.UserMaximize(first);
  desk.Settle();
  record("jointly maximized");
  desk.UserMaximize(second);
  desk.Settle();
  record("left the joint maximize");
  desk.DragByCaptionTo(first, {600, 200}, 3);
  desk.Settle();
  record("dragged onto the primary");
  (void)desk.RunOnThread(scales.hostThread, [] { return StopPairing(); });
  desk.Settle();
  return run;
}

TEST(HostAwareness, ASystemAwareHostPlacesAndFollowsExactlyAsAPerMonitorAwareOne) {
  for (const bool secondAware : {true, false}) {
    SCOPED_TRACE(secondAware ? "both partners aware" : "the second unaware");
    const Outcome perMonitor = Session(HostKind::PerMonitor, secondAware);
    const Outcome system = Session(HostKind::SystemAware, secondAware);
    ASSERT_EQ(perMonitor.started, QNT_START_OK);
    ASSERT_EQ(system.started, QNT_START_OK);
    ASSERT_EQ(system.frames.size(), perMonitor.frames.size());
    for (std::size_t i = 0; i < perMonitor.frames.size(); ++i) EXPECT_EQ(system.frames[i], perMonitor.frames[i]);
  }
}

// The library switches the host thread to per-monitor awareness for its own
// reads and moves only: the host's own code that its sends and waits run
// (here the host window's procedure, which the clients' replies reach while
// the engine waits for them) sees the host's own, virtualized view.
TEST(HostAwareness, TheHostsOwnCodeDuringTheLibrarysSendsSeesItsOwnCoordinates) {
  TwoScales scales(HostKind::SystemAware, false);
  sim::Desktop& desk = scales.desk;
  // A process of the host's kind that the library never runs in: its view
  // is the host's own.
  const sim::ProcessId witness = desk.AddProcess(scales.hostOptions);
  int seen = 0;
  std::vector<std::string> surprises;
  desk.SetProcedure(scales.host, [&](WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
    if (message >= 0xC000) {  // the clients' registered messages
      ++seen;
      Rect rect;
      (void)platform::GetWindowRectangle(scales.first, rect);
      const Rect own = desk.WindowRectView(scales.first, witness);
      if (!(rect == own)) surprises.push_back("saw " + Text(rect) + " where its own view is " + Text(own));
    }
    return desk.DefaultProcedure(window, message, wParam, lParam);
  });
  ASSERT_EQ(scales.Start(), QNT_START_OK);
  desk.DragByCaption(scales.first, {{60, 40}, {60, 40}});
  desk.Settle();
  desk.SetProcedure(scales.host, {});
  EXPECT_GT(seen, 2);
  EXPECT_TRUE(surprises.empty()) << surprises.size() << " of " << seen << ", first: " << surprises.front();
  // And the view is not the physical one: the check can tell them apart.
  EXPECT_FALSE(desk.WindowRectView(scales.first, witness) == desk.WindowRect(scales.first));
}

TEST(HostAwareness, AnUnawareHostIsStillRefused) {
  EXPECT_EQ(Session(HostKind::Unaware, true).started, QNT_START_REFUSED);
}

}  // namespace
}  // namespace qnt::test
