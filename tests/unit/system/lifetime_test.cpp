#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/replay.h"
#include "qntlib.h"
#include "system_fixture.h"

namespace qnt::test {
namespace {

class SystemLifetime : public SystemFixture {
 protected:
  int ClientHooksOn(sim::ThreadId thread) {
    int count = 0;
    for (const sim::Desktop::HookInfo& hook : desk.HooksOn(thread)) {
      if (hook.procedure == &ClientCallWndRetProc || hook.procedure == &ClientMouseProc) ++count;
    }
    return count;
  }
};

// Closing either paired window ends the pairing: the destruction notice,
// the two detaches in order (the survivor's client says it was detached, and
// the host, unpairing, takes that as its own echo), then the host's hooks.
// The attach sets went when the clients answered.
class SystemClosing : public SystemLifetime, public ::testing::WithParamInterface<bool> {};

TEST_P(SystemClosing, ClosingAPairedWindowEndsThePairing) {
  const bool closeFirst = GetParam();
  {
    ASSERT_EQ(Pair(), QNT_START_OK);
    const LayoutServer& server = desk.StateOf(hostProcess).server;
    EXPECT_FALSE(server.firstAttachHooks.IsRunning());
    EXPECT_FALSE(server.secondAttachHooks.IsRunning());
    const std::vector<HookHandle> serverHooks = {server.hostHooks.HandleOf(kSlotCallWndProcRet),
                                                 server.hostHooks.HandleOf(kSlotGetMessage)};
    const WindowHandle closed = closeFirst ? first : second;
    const WindowHandle survivor = closeFirst ? second : first;
    const sim::ProcessId closedProcess = closeFirst ? firstProcess : secondProcess;
    const sim::ProcessId survivorProcess = closeFirst ? secondProcess : firstProcess;
    desk.ClearEvents();
    desk.UserClose(closed);
    desk.Settle();
    EXPECT_FALSE(Running());

    const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
    sim::EventFilter sends;
    sends.kind = sim::EventKind::Send;
    sends.messages = {system};
    const MessageIdSet ids = Ids();
    const Sequence destroyed = ToldTheHost(host, closed, SysTargetDestroyed, ids);
    // The survivor's notice that it was detached follows its own detach.
    const Sequence toldDetached = ToldTheHost(host, survivor, SysClientDetached, ids);
    const Sequence expected = closeFirst ? Then(destroyed, DetachedInOrder(first, second, ids), toldDetached)
                                         : Then(destroyed, Detached(first, ids), toldDetached, Detached(second, ids));
    QNT_EXPECT_SEQUENCE(desk.Events(sends), expected, "end of the pairing");
    const std::vector<sim::Event> notices = desk.Events(sends);
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0].processId, closedProcess);
    EXPECT_EQ(notices[closeFirst ? 3 : 2].processId, survivorProcess);

    // Client hooks go during the detach sends, before the host's own.
    sim::EventFilter removals;
    removals.kind = sim::EventKind::HookRemove;
    std::vector<HookHandle> removed;
    for (const sim::Event& event : desk.Events(removals)) removed.push_back(event.hook);
    ASSERT_GE(removed.size(), serverHooks.size());
    const std::vector<HookHandle> lastRemoved(removed.end() - static_cast<std::ptrdiff_t>(serverHooks.size()),
                                              removed.end());
    EXPECT_EQ(lastRemoved, serverHooks);
    ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
  }
}

INSTANTIATE_TEST_SUITE_P(EitherWindow, SystemClosing, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& param) {
  return param.param ? std::string("AwareFirstClosed") : std::string("UnawareSecondClosed");
});

// The end comes with the destruction of the windows of the pairing only:
// another window of the host's thread (a dialog of the host), or a child of
// a paired window whose thread also owns the other paired window, goes
// without ending or halving anything.
TEST_F(SystemLifetime, ADestroyedWindowThatIsNotPairedEndsNothing) {
  const WindowHandle dialog = desk.AddWindow(WindowOn(hostThread, {2600, 100, 3000, 400}, u"dialog"));
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.UserClose(dialog);
  desk.Settle();
  EXPECT_TRUE(Running());
  EXPECT_TRUE(Ends().empty());
  ASSERT_EQ(Stop(), QNT_STOP_OK);

  // Both paired windows on the first window's thread, one client serving both.
  const WindowHandle alsoFirsts =
      desk.AddWindow(WindowOn(firstThread, {1700, 300, 2500, 1100}, u"second of the thread"));
  const WindowHandle child = desk.AddWindow(ChildOn(firstThread, {400, 300, 600, 400}, first));
  ASSERT_EQ(Start(host, first, alsoFirsts), QNT_START_OK);
  desk.UserClose(child);
  desk.Settle();
  EXPECT_TRUE(Running());
  const Rect before = desk.WindowRect(alsoFirsts);
  desk.DragByCaption(first, {{60, 0}});
  desk.Settle();
  EXPECT_NE(desk.WindowRect(alsoFirsts), before) << "the second window of the thread is served no more";
}

// No destruction notice comes from a killed process: the first report after
// it finds the window gone and ends the pairing, announced, before it acts.
TEST_F(SystemLifetime, ATargetProcessKilledWithoutDestroyEndsThePairingAtTheNextReport) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.KillProcess(secondProcess);
  desk.Settle();
  EXPECT_TRUE(ServerRunning());  // nothing has run on the host thread since
  desk.DragByCaption(first, {{100, 0}, {100, 0}});
  desk.Settle();
  EXPECT_FALSE(ServerRunning());
  EXPECT_EQ(Ends(), std::vector<End>{EndOf(QNT_CAUSE_TARGET_ENDED, second)});
  EXPECT_TRUE(FrameNear(Frame(first), {507, 200, 1693, 993}, kAware));
  EXPECT_EQ(desk.StateOf(firstProcess).clients.ForThread(desk.MainThread(firstProcess)).hostMoveCount, 0);
  desk.UserMinimize(first);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Minimized);
  EXPECT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  EXPECT_EQ(LastCause().cause, QNT_CAUSE_NOTHING_PAIRED);
  EXPECT_FALSE(Running());
  ExpectNothingLeft({hostProcess, firstProcess});
}

// The host process dies while paired: its hooks vanish with it and nothing
// detaches the clients. The same two windows are then paired by a new host.
class SystemHostKilled : public SystemLifetime, public ::testing::WithParamInterface<bool> {
 protected:
  SystemHostKilled() : SystemLifetime() { desk.Options().neverUnloadHookLibraries = GetParam(); }
};

TEST_P(SystemHostKilled, TargetsSurviveAndANewHostPairsThemAgain) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.KillProcess(hostProcess);
  desk.Settle();
  for (sim::ProcessId process : {firstProcess, secondProcess}) {
    EXPECT_TRUE(desk.IsProcessAlive(process));
    EXPECT_TRUE(desk.IsLibraryLoaded(process));  // pinned under our own local hooks
  }
  // The user drags the first window: its client finds the host gone and
  // detaches instead of reporting; the second's stale client stays.
  desk.DragByCaption(first, {{50, 0}});
  desk.Settle();
  EXPECT_EQ(ClientHooksOn(firstThread), 0);
  EXPECT_EQ(ClientHooksOn(secondThread), 2);

  const sim::ProcessId newHostProcess = desk.AddProcess(ProcessWith(true, "new host"));
  const sim::ThreadId newHostThread = desk.MainThread(newHostProcess);
  const WindowHandle newHost = desk.AddWindow(WindowOn(newHostThread, {2600, 1500, 3200, 1900}, u"new host"));
  desk.LoadQntLibrary(newHostProcess);
  ASSERT_EQ(Start(newHost, first, second, newHostThread), QNT_START_OK);
  for (sim::ProcessId process : {firstProcess, secondProcess}) {
    SCOPED_TRACE(process);
    EXPECT_EQ(ClientOf(process).hostWindow, newHost);
    EXPECT_EQ(desk.StateOf(process).clients.ForThread(desk.MainThread(process)).hostMoveCount, 0);
  }
  EXPECT_EQ(ClientHooksOn(firstThread), 2);
  EXPECT_EQ(ClientHooksOn(secondThread), 2);
  EXPECT_TRUE((desk.StateOf(newHostProcess).pair.PlacementOf(Side::First) == Placement::ByHost));

  const Rect f = Frame(first);
  EXPECT_TRUE(FrameNear(Frame(second), {f.right, f.top, f.right + 786, f.bottom}, kMapped));
  desk.DragByCaption(first, {{100, 0}, {0, 100}});
  desk.Settle();
  const Rect moved = Frame(first);
  EXPECT_TRUE(FrameNear(moved, {f.left + 100, f.top + 100, f.right + 100, f.bottom + 100}, kAware));
  EXPECT_TRUE(FrameNear(Frame(second), {moved.right, moved.top, moved.right + 786, moved.bottom}, kMapped));

  ASSERT_EQ(Stop(newHostThread), QNT_STOP_OK);
  ExpectNothingLeft({newHostProcess, firstProcess, secondProcess});
}

INSTANTIATE_TEST_SUITE_P(UnloadingOrNot, SystemHostKilled, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("NeverUnloaded") : std::string("Unloadable");
                         });

// ---- Sequences of steps replayed through the fuzz harness (fuzz/replay.h) --

// The host thread queues WM_CLOSE for the second window (SendNotify), then
// pairs the same windows again. StartPairing's Unpair sends SysDetachClient
// to the second window; the queued WM_CLOSE is handled first, so the client's
// destruction notice reaches the host inside that send (where the nested
// Unpair leaves the job to the outer one), and the detach then finds the
// window gone. Its client's hooks go all the same: a thread that kept them
// could never be attached again (an attach needs all of them gone).
TEST(SystemLifetimeInputs, AWindowClosedJustBeforeItsDetachLeavesNoClientHook) {
  const fuzz::Replay replay =
      fuzz::ReplayUserSession({0x00, 0x0c, 0x01, 0x00, 0x01, 0x02, 0x02, 0x05, 0x06, 0x00, 0x00, 0x00, 0x0e});
  ASSERT_EQ(replay.steps, (std::vector<std::string>{"notify from thread 0x1000 to 0x10070: 0x10, 0x0, 0x0",
                                                    "start pairing 0x10040 and 0x10070", "  -> 3"}));
  EXPECT_EQ(replay.violations, "");
}

// A foreign process sends SysBeginHostMove to the first window, then
// WM_CLOSE: the window's WM_DESTROY comes inside a bracket nobody will ever
// close. It is reported all the same, the pairing ends (the input finds
// nothing left to stop), no client hook stays on that thread, and no
// HostMoveCount above 0 is left to silence a later client there.
TEST(SystemLifetimeInputs, ATargetDestroyedInsideABracketLeavesNoClientHook) {
  const fuzz::Replay replay = fuzz::ReplayHookProcs({0x00, 0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00,
                                                     0x03, 0x03, 0x00, 0x00, 0x02, 0x05, 0x06, 0x00, 0x00, 0x00});
  ASSERT_EQ(replay.steps, (std::vector<std::string>{"send from thread 0x100c to 0x10040: 0xc000, 0x4, 0x0",
                                                    "send from thread 0x100c to 0x10040: 0x10, 0x0, 0x0"}));
  EXPECT_EQ(replay.violations, "");
}

// The same without a foreign sender: the second window closes itself when
// the host moves it after a drag of the first, so its WM_DESTROY comes inside
// the host's bracket and the bracket's SysEndHostMove goes to a window that
// is gone.
TEST(SystemLifetimeInputs, ATargetClosingItselfWhileTheHostMovesItLeavesNoClientHook) {
  fuzz::PairedSystem s(0, false);
  ASSERT_EQ(s.startResult, 0);
  bool closeOnMove = true;
  s.desk.SetProcedure(s.second, [&](WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
    if (message == kWmMove && closeOnMove) {
      closeOnMove = false;
      return s.desk.DefaultProcedure(window, kWmClose, 0, 0);
    }
    return s.desk.DefaultProcedure(window, message, wParam, lParam);
  });
  s.desk.DragByCaption(s.first, {{40, 0}});
  s.desk.Settle();
  ASSERT_FALSE(closeOnMove);
  ASSERT_FALSE(s.desk.Exists(s.second));
  EXPECT_EQ(s.Finish(), "");
}

// A foreign process closes the host window, then the first window, then
// sends SysAttachClient, naming its own window as the host, to another window
// of the first's thread. The pairing ends with its host window, and its
// attach hooks with it: none is left to attach a client for the foreign
// window, which no detach of the host could ever reach.
TEST(SystemLifetimeInputs, APairingEndsWithItsHostWindowAndLeavesNoAttachHookForAForgedAttach) {
  const fuzz::Replay replay = fuzz::ReplayHookProcs({0x00, 0x03, 0x03, 0x01, 0x04, 0x02, 0x05, 0x06, 0x00, 0x00,
                                                     0x00, 0x03, 0x03, 0x01, 0x00, 0x02, 0x05, 0x06, 0x00, 0x00,
                                                     0x00, 0x07, 0x03, 0x03, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01,
                                                     0x01, 0x08});
  ASSERT_EQ(replay.steps, (std::vector<std::string>{"notify from thread 0x100c to 0x10010: 0x10, 0x0, 0x0",
                                                    "notify from thread 0x100c to 0x10040: 0x10, 0x0, 0x0", "settle",
                                                    "send from thread 0x100c to 0x10050: 0xc000, 0x1, 0x10030"}));
  EXPECT_EQ(replay.violations, "");
}

// A WM_DESTROY that someone else sends a paired window (here its own thread,
// or a direct call of the client's hook with one) reaches the client as a
// destruction would: it sends the host its notice and leaves. The window is
// still there and shown, so the notice alone ends nothing; the host then
// asks the client, finds it gone, and ends the pairing instead of going on
// with a window nobody watches.
TEST(SystemLifetimeInputs, AForgedWmDestroyToAPairedWindowEndsThePairingOnceItsClientLeft) {
  const fuzz::Replay session = fuzz::ReplayUserSession({0x01, 0x01, 0x00, 0x01, 0x0c, 0x20, 0x0b, 0x0c, 0x01, 0x01,
                                                        0x00, 0x31, 0xc2, 0x01, 0x00, 0x00, 0x00, 0x02, 0x09, 0x00,
                                                        0x01, 0x02, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                        0x00});
  ASSERT_EQ(session.steps, (std::vector<std::string>{"size 0x10040 by edge 2, 1 steps, first (32, 11)",
                                                     "send from thread 0x1004 to 0x10040: 0x2, 0x0, 0x0",
                                                     "maximize 0x10040"}));
  EXPECT_EQ(session.violations, "");
  const fuzz::Replay hooks = fuzz::ReplayHookProcs({0xbf, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x02,
                                                    0x00, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0xbf, 0x02, 0x00,
                                                    0x05, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x01, 0x02,
                                                    0x00, 0x00, 0x00, 0xbf, 0x02});
  ASSERT_EQ(hooks.steps,
            (std::vector<std::string>{
                "HostCallWndRetProc on thread 0x1000: code 0, wParam 0x0; 0x0 for 0x10010, 0x200000000, 0x0",
                "ClientCallWndRetProc on thread 0x1004: code 0, wParam 0x0; 0x2 for 0x10040, 0x0, 0x0"}));
  EXPECT_EQ(hooks.violations, "");
}

}  // namespace
}  // namespace qnt::test
