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
// 1.5, each with its taskbar; the first (aware) and the second (unaware)
// window start on the scaled monitor.
Outcome Session(HostKind kind, bool secondAware) {
  sim::Desktop desk;
  desk.AddMonitor(MonitorAt({0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, 1.0, true));
  desk.AddMonitor(MonitorAt({1920, 0, 4800, 1620}, Rect{1920, 60, 4800, 1620}, 1.5, false));
  sim::ProcessOptions hostOptions = ProcessWith(kind != HostKind::Unaware, "host");
  hostOptions.systemAware = kind == HostKind::SystemAware;
  const sim::ProcessId hostProcess = desk.AddProcess(hostOptions);
  const sim::ThreadId hostThread = desk.MainThread(hostProcess);
  const WindowHandle host = desk.AddWindow(WindowOn(hostThread, {100, 100, 700, 500}, u"host"));
  desk.LoadQntLibrary(hostProcess);
  const sim::ProcessId a = desk.AddProcess(ProcessWith(true, "a"));
  const sim::ProcessId b = desk.AddProcess(ProcessWith(secondAware, "b"));
  const WindowHandle first = desk.AddWindow(WindowOn(desk.MainThread(a), {2200, 300, 3200, 1000}, u"first"));
  const WindowHandle second = desk.AddWindow(WindowOn(desk.MainThread(b), {3400, 400, 4200, 1100}, u"second"));

  Outcome run;
  auto record = [&](const std::string& step) {
    run.frames.push_back(step + ": first " + Text(desk.VisibleFrame(first)) + ", second " +
                         Text(desk.VisibleFrame(second)));
  };
  run.started = desk.RunOnThread(hostThread, [&] {
    return StartPairing(static_cast<std::uint32_t>(host), static_cast<std::uint32_t>(first),
                        static_cast<std::uint32_t>(second));
  });
  desk.Settle();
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
  desk.HangThread(desk.MainThread(b));
  desk.DragByCaption(first, {{40, 20}, {40, 20}});
  desk.Settle();
  desk.AdvanceClock(1000);
  desk.ResumeThread(desk.MainThread(b));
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
  (void)desk.RunOnThread(hostThread, [] { return StopPairing(); });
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

TEST(HostAwareness, AnUnawareHostIsStillRefused) {
  EXPECT_EQ(Session(HostKind::Unaware, true).started, QNT_START_REFUSED);
}

}  // namespace
}  // namespace qnt::test
