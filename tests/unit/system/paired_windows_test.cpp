// A window is the one that was paired: a window that is gone, or whose
// handle now names another thread's or process's window, ends the pairing
// (announced) before the engine acts on it; and the end of every pairing
// but the host's own stop is announced to the host window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "module/library_state.h"
#include "pair/window_pair.h"
#include "qntlib.h"
#include "unit/system/system_fixture.h"

namespace qnt::test {
namespace {

class PairedWindows : public SystemFixture {};

TEST_F(PairedWindows, WhilePairedTheHostWindowHasTheWatchTimerAndLosesItAtTheEnd) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  EXPECT_EQ(desk.TimersOf(host), std::vector<std::uintptr_t>{WindowPair::WatchTimerId()});
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  EXPECT_TRUE(desk.TimersOf(host).empty());
}

// A killed process's windows vanish with no message to anyone, and nothing
// else makes an idle host run our code: the timer does.
TEST_F(PairedWindows, AKilledTargetEndsThePairingAtTheTimerOfAnIdleHost) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.KillProcess(secondProcess);
  desk.Settle();
  ASSERT_TRUE(ServerRunning());  // no notice came, and the host took nothing yet
  desk.AdvanceClock(WindowPair::kWatchPeriodMs);
  desk.Settle();
  EXPECT_FALSE(ServerRunning());
  EXPECT_EQ(Ends(), std::vector<End>{EndOf(QNT_CAUSE_TARGET_ENDED, second)});
  EXPECT_TRUE(desk.TimersOf(host).empty());
  ExpectNothingLeft({hostProcess, firstProcess});
}

// The handle of a paired window that went is handed to a stranger's window:
// a drag of the partner must not move the stranger. The end says why the
// paired one went: its process ended, or it alone went without a notice
// (its thread ended) while its process lives on.
TEST_F(PairedWindows, AStrangersWindowGivenAPairedWindowsHandleIsNeverMoved) {
  struct Case {
    const char* name;
    bool processEnds;  // else only the window's thread ends
    bool strangerOfItsProcess;  // the new window belongs to the same process (another thread)
    std::int32_t cause;
  } const cases[] = {
      {"its process killed, the handle given to another process", true, false, QNT_CAUSE_TARGET_ENDED},
      {"its thread ended, the handle given to another thread of its process", false, true,
       QNT_CAUSE_FIRST_WINDOW_DESTROYED},
      {"its thread ended, the handle given to another process", false, false, QNT_CAUSE_FIRST_WINDOW_DESTROYED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first window on a thread of its own, which can end alone.
    const sim::ThreadId ownThread = desk.AddThread(firstProcess);
    const WindowHandle paired = desk.AddWindow(WindowOn(ownThread, {300, 200, 1500, 1000}, u"paired"));
    ASSERT_EQ(Start(host, paired, second), QNT_START_OK);
    desk.ClearEvents();
    if (c.processEnds) {
      desk.KillProcess(firstProcess);
    } else {
      desk.EndThread(ownThread);
    }
    const sim::ProcessId strangerProcess =
        c.strangerOfItsProcess ? firstProcess : desk.AddProcess(ProcessWith(true, "stranger"));
    sim::WindowOptions options = WindowOn(desk.AddThread(strangerProcess), {100, 1300, 600, 1700}, u"stranger");
    options.reuse = paired;
    const WindowHandle stranger = desk.AddWindow(options);
    ASSERT_EQ(stranger, paired);
    const Rect before = desk.WindowRect(stranger);
    desk.DragByCaption(second, {{-100, 0}, {0, -100}});
    desk.Settle();
    EXPECT_EQ(desk.WindowRect(stranger), before);
    EXPECT_FALSE(ServerRunning());
    EXPECT_EQ(Ends(), std::vector<End>{EndOf(c.cause, paired)});
    desk.UserClose(stranger);
    if (c.processEnds) {
      // A fresh aware process for the next case.
      firstProcess = desk.AddProcess(ProcessWith(true, "aware again"));
      firstThread = desk.MainThread(firstProcess);
    }
    desk.Settle();
  }
}

// On the host thread, IsRunning and the query look first: a host that polls
// learns of the end from its poll, announced all the same.
TEST_F(PairedWindows, IsRunningOnTheHostThreadEndsAPairingWhoseWindowIsGone) {
  for (const bool byQuery : {false, true}) {
    SCOPED_TRACE(byQuery ? "GetPairingQNT" : "IsRunning");
    ASSERT_EQ(Pair(), QNT_START_OK);
    desk.ClearEvents();
    const sim::ProcessId killed = secondProcess;
    desk.KillProcess(killed);
    ASSERT_TRUE(ServerRunning());
    if (byQuery) {
      const QNT_Pairing pairing = Query();
      EXPECT_EQ(pairing.running, 0);
      EXPECT_EQ(pairing.second, 0u);
    } else {
      EXPECT_FALSE(Running());
    }
    EXPECT_FALSE(ServerRunning());
    EXPECT_EQ(Ends(), std::vector<End>{EndOf(QNT_CAUSE_TARGET_ENDED, second)});
    secondProcess = desk.AddProcess(ProcessWith(false, "unaware again"));
    secondThread = desk.MainThread(secondProcess);
    second = desk.AddWindow(WindowOn(secondThread, {1700, 300, 2500, 1100}, u"unaware again"));
  }
}

// StopPairing on the host thread looks first too: a pairing whose window
// went unnoticed has ended already (IsRunning would say 0), so the stop has
// nothing to stop and says so, whatever the host asked before, and the end
// is announced with its own cause.
TEST_F(PairedWindows, StopPairingAfterAnUnnoticedKilledTargetFindsNothingPaired) {
  const sim::ThreadId worker = desk.AddThread(hostProcess);
  struct Case {
    const char* name;
    bool askFirst;          // IsRunning on the host thread before the stop
    bool hostHungAtKill;    // the host thread took nothing while the target was killed
    sim::ThreadId stopper;  // the thread that calls StopPairing (0: the host thread)
  } const cases[] = {
      {"StopPairing alone", false, false, 0},
      {"IsRunning, then StopPairing", true, false, 0},
      {"the host thread hung at the kill, then StopPairing", false, true, 0},
      {"StopPairing from another thread, handed to the host thread", false, false, worker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Pair(), QNT_START_OK);
    desk.ClearEvents();
    if (c.hostHungAtKill) desk.HangThread(hostThread, true);
    desk.KillProcess(secondProcess);
    desk.Settle();
    if (c.hostHungAtKill) {
      desk.ResumeThread(hostThread);
      desk.Settle();
    }
    ASSERT_TRUE(ServerRunning());  // nothing on the host thread has looked yet
    if (c.askFirst) {
      EXPECT_FALSE(Running());
    }
    EXPECT_EQ(Stop(c.stopper), QNT_STOP_NOT_RUNNING);
    EXPECT_EQ(LastCause(c.stopper).cause, QNT_CAUSE_NOTHING_PAIRED);
    EXPECT_FALSE(Running());
    EXPECT_EQ(Ends(), std::vector<End>{EndOf(QNT_CAUSE_TARGET_ENDED, second)});
    EXPECT_TRUE(desk.TimersOf(host).empty());
    ExpectNothingLeft({hostProcess, firstProcess});
    secondProcess = desk.AddProcess(ProcessWith(false, "unaware again"));
    secondThread = desk.MainThread(secondProcess);
    second = desk.AddWindow(WindowOn(secondThread, {1700, 300, 2500, 1100}, u"unaware again"));
  }
}

// A new start over such a pairing ends it with its own cause too: the
// window went before the start replaced anything.
TEST_F(PairedWindows, AStartOverAnUnnoticedKilledTargetAnnouncesTheTargetsEnd) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.KillProcess(secondProcess);
  desk.Settle();
  ASSERT_TRUE(ServerRunning());  // nothing on the host thread has looked yet
  const sim::ProcessId againProcess = desk.AddProcess(ProcessWith(false, "unaware again"));
  const WindowHandle again =
      desk.AddWindow(WindowOn(desk.MainThread(againProcess), {1700, 300, 2500, 1100}, u"unaware again"));
  ASSERT_EQ(Start(host, first, again), QNT_START_OK);
  EXPECT_EQ(Ends(), std::vector<End>{EndOf(QNT_CAUSE_TARGET_ENDED, second)});
  EXPECT_EQ(Stop(), QNT_STOP_OK);
}

// Every end but the host's own StopPairing is posted to the host window,
// once, after the pairing is over, with its cause and window.
TEST_F(PairedWindows, EveryEndButTheHostsOwnStopIsPostedToTheHostWindow) {
  const std::uint32_t ended = desk.RunOnThread(hostThread, [] { return PairingEndedMessageId(); });
  struct Seen {
    WParam cause;
    LParam window;
    bool runningThen;
  };
  std::vector<Seen> seen;
  desk.SetProcedure(host, [&](WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
    if (message == ended) seen.push_back({wParam, lParam, ServerRunning()});
    return desk.DefaultProcedure(window, message, wParam, lParam);
  });
  struct Case {
    const char* name;
    std::function<void()> end;
    std::vector<End> announced;
  };
  const Case cases[] = {
      {"StopPairing", [&] { EXPECT_EQ(Stop(), QNT_STOP_OK); }, {}},
      {"the first window closed", [&] { desk.UserClose(first); }, {EndOf(QNT_CAUSE_FIRST_WINDOW_DESTROYED, first)}},
      {"the second window closed", [&] { desk.UserClose(second); },
       {EndOf(QNT_CAUSE_SECOND_WINDOW_DESTROYED, second)}},
      {"a new start", [&] { EXPECT_EQ(Pair(), QNT_START_OK); }, {EndOf(QNT_CAUSE_PAIRING_REPLACED, host)}},
      {"a new start that is refused", [&] { EXPECT_EQ(Start(host, first, first), QNT_START_REFUSED); },
       {EndOf(QNT_CAUSE_PAIRING_REPLACED, host)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!desk.Exists(first)) first = desk.AddWindow(WindowOn(firstThread, {300, 200, 1500, 1000}, u"aware"));
    if (!desk.Exists(second)) second = desk.AddWindow(WindowOn(secondThread, {1700, 300, 2500, 1100}, u"unaware"));
    if (!ServerRunning()) {
      ASSERT_EQ(Pair(), QNT_START_OK);
    }
    desk.ClearEvents();
    seen.clear();
    c.end();
    desk.Settle();
    EXPECT_EQ(Ends(), c.announced);
    ASSERT_EQ(seen.size(), c.announced.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].cause, static_cast<WParam>(c.announced[i].cause));
      EXPECT_EQ(static_cast<std::uint32_t>(seen[i].window), c.announced[i].window);
    }
    // A new start's end comes while its successor runs; any other after the end.
    if (!seen.empty() && c.announced.front().cause != QNT_CAUSE_PAIRING_REPLACED) {
      EXPECT_FALSE(seen.front().runningThen);
    }
    // Posted, never sent.
    sim::EventFilter sends;
    sends.kind = sim::EventKind::Send;
    sends.messages = {ended};
    EXPECT_TRUE(desk.Events(sends).empty());
  }
  desk.SetProcedure(host, {});
}

TEST_F(PairedWindows, AStartThatIsRefusedWasNeverMadeAndAnnouncesNothing) {
  desk.HangThread(secondThread);
  EXPECT_EQ(Pair(), QNT_START_REFUSED);
  desk.ResumeThread(secondThread);
  desk.Settle();
  EXPECT_TRUE(Ends().empty());
  EXPECT_TRUE(desk.TimersOf(host).empty());
}

TEST_F(PairedWindows, TheLibrarysUnloadAnnouncesTheEndToTheHostWindowItLeaves) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.ClearEvents();
  const std::uint32_t ended = desk.RunOnThread(hostThread, [] { return PairingEndedMessageId(); });
  desk.FreeQntLibrary(hostProcess);
  ASSERT_FALSE(desk.IsLibraryLoaded(hostProcess));
  sim::EventFilter filter;
  filter.kind = sim::EventKind::Post;
  filter.window = host;
  filter.messages = {ended};
  const std::vector<sim::Event> posts = desk.Events(filter);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts.front().wParam, static_cast<WParam>(QNT_CAUSE_LIBRARY_UNLOADED));
  EXPECT_EQ(static_cast<WindowHandle>(posts.front().lParam), host);
  ExpectNothingLeft({firstProcess, secondProcess});
}

TEST_F(PairedWindows, TheQueryNamesThePairOnEveryThread) {
  const sim::ThreadId worker = desk.AddThread(hostProcess);
  for (const sim::ThreadId on : {hostThread, worker}) EXPECT_EQ(Query(on).running, 0);
  ASSERT_EQ(Pair(), QNT_START_OK);
  for (const sim::ThreadId on : {hostThread, worker}) {
    SCOPED_TRACE(on == worker ? "another thread" : "the host thread");
    const QNT_Pairing pairing = Query(on);
    EXPECT_EQ(pairing.size, sizeof(QNT_Pairing));
    EXPECT_EQ(pairing.running, 1);
    EXPECT_EQ(pairing.host, static_cast<std::uint32_t>(host));
    EXPECT_EQ(pairing.first, static_cast<std::uint32_t>(first));
    EXPECT_EQ(pairing.second, static_cast<std::uint32_t>(second));
    EXPECT_EQ(pairing.jointlyMaximized, 0);
    EXPECT_TRUE(Running(on));
  }
  desk.UserMaximize(first);
  desk.Settle();
  for (const sim::ThreadId on : {hostThread, worker}) EXPECT_EQ(Query(on).jointlyMaximized, 1);
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  for (const sim::ThreadId on : {hostThread, worker}) {
    const QNT_Pairing pairing = Query(on);
    EXPECT_EQ(pairing.running, 0);
    EXPECT_EQ(pairing.first, 0u);
    EXPECT_FALSE(Running(on));
  }
  EXPECT_EQ(desk.RunOnThread(hostThread, [] { return GetPairingQNT(nullptr); }), QNT_GETPAIRING_BAD_RECORD);
  EXPECT_EQ(desk.RunOnThread(hostThread, [] {
    QNT_Pairing small{};
    small.size = sizeof(small) - 1;
    return GetPairingQNT(&small);
  }), QNT_GETPAIRING_BAD_RECORD);
}

// Windows that are not top-level are refused with 3 and a cause of their
// own; hidden and owned windows are top-level windows, and pair.
TEST_F(PairedWindows, OnlyTopLevelWindowsArePaired) {
  const sim::ProcessId system = desk.AddProcess(ProcessWith(true, "system"));
  sim::WindowOptions child = WindowOn(firstThread, {350, 250, 650, 450}, u"child");
  child.parent = first;
  sim::WindowOptions messageOnly = WindowOn(firstThread, {0, 0, 0, 0}, u"message-only");
  messageOnly.messageOnly = true;
  sim::WindowOptions desktopWindow = WindowOn(desk.MainThread(system), kPrimary, u"desktop");
  desktopWindow.systemRank = platform::WindowRank::Desktop;
  sim::WindowOptions shellWindow = WindowOn(desk.MainThread(system), kPrimary, u"Program Manager");
  shellWindow.systemRank = platform::WindowRank::Shell;
  shellWindow.onTop = false;
  struct Case {
    const char* name;
    WindowHandle window;
    const char16_t* says;
  } const cases[] = {
      {"a child window", desk.AddWindow(child), u"it is a child window"},
      {"a message-only window", desk.AddWindow(messageOnly), u"it is a message-only window"},
      {"the desktop window", desk.AddWindow(desktopWindow), u"it is the desktop window"},
      {"the shell's window", desk.AddWindow(shellWindow), u"it is the shell's desktop window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool asFirst : {true, false}) {
      ASSERT_EQ(Pair(), QNT_START_OK);
      EXPECT_EQ(asFirst ? Start(host, c.window, second) : Start(host, first, c.window), QNT_START_REFUSED);
      EXPECT_EQ(LastCause().cause, QNT_CAUSE_NOT_TOP_LEVEL);
      EXPECT_EQ(LastCause().window, static_cast<std::uint32_t>(c.window));
      EXPECT_NE(Reason().find(c.says), std::u16string::npos) << std::string(Reason().begin(), Reason().end());
      EXPECT_FALSE(Running());  // a 3: the active pairing has ended
      ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
    }
  }
  sim::WindowOptions hidden = WindowOn(firstThread, {300, 200, 1500, 1000}, u"hidden");
  hidden.visible = false;
  sim::WindowOptions owned = WindowOn(secondThread, {1700, 300, 2500, 1100}, u"owned");
  owned.owner = second;
  EXPECT_EQ(Start(host, desk.AddWindow(hidden), desk.AddWindow(owned)), QNT_START_OK);
  EXPECT_EQ(Stop(), QNT_STOP_OK);
}

// A window reported at coordinates no monitor has (up to the 32-bit edge)
// overflows none of the engine's sums: every coordinate it computes is one
// the system accepts.
TEST_F(PairedWindows, AWindowFarOutsideTheVirtualScreenOverflowsNothing) {
  desk.PlaceWindow(first, {2147482000, 200, 2147483400, 1000});
  desk.PlaceWindow(second, {-2147483000, -2147483000, -2147482000, -2147482000});
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.DragByCaption(first, {{50, 0}});
  desk.SizeByEdge(first, kWmszRight, {{40, 0}});
  desk.Settle();
  for (const WindowHandle window : {first, second}) {
    const Rect r = desk.WindowRect(window);
    for (const std::int32_t edge : {r.left, r.top, r.right, r.bottom}) {
      EXPECT_GE(edge, kMinCoordinate - 16);  // the invisible borders outside the frame
      EXPECT_LE(edge, kMaxCoordinate + 16);
    }
  }
  EXPECT_EQ(Stop(), QNT_STOP_OK);
}

}  // namespace
}  // namespace qnt::test
