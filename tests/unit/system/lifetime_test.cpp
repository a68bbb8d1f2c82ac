#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
// the two detaches in order, then the host's three sets in order.
class SystemClosing : public SystemLifetime, public ::testing::WithParamInterface<bool> {};

TEST_P(SystemClosing, ClosingAPairedWindowEndsThePairing) {
  const bool closeFirst = GetParam();
  {
    ASSERT_EQ(Pair(), QNT_START_OK);
    const LayoutServer& server = desk.StateOf(hostProcess).server;
    const std::vector<HookHandle> serverHooks = {server.firstAttachHooks.HandleOf(kSlotCallWndProcRet),
                                                 server.secondAttachHooks.HandleOf(kSlotCallWndProcRet),
                                                 server.hostHooks.HandleOf(kSlotCallWndProcRet),
                                                 server.hostHooks.HandleOf(kSlotGetMessage)};
    const WindowHandle closed = closeFirst ? first : second;
    const sim::ProcessId closedProcess = closeFirst ? firstProcess : secondProcess;
    desk.ClearEvents();
    desk.UserClose(closed);
    desk.Settle();
    EXPECT_FALSE(Running());

    const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
    sim::EventFilter sends;
    sends.kind = sim::EventKind::Send;
    sends.messages = {system};
    QNT_EXPECT_SEQUENCE(desk.Events(sends),
                        (std::vector<sim::Expected>{
                            SendRow(host, system, sim::kCheckWParam, SysTargetDestroyed),
                            SendRow(first, system, sim::kCheckWParam, SysDetachClient),
                            SendRow(second, system, sim::kCheckWParam, SysDetachClient),
                        }),
                        "end of the pairing");
    const std::vector<sim::Event> notice = desk.Events(sends);
    ASSERT_FALSE(notice.empty());
    EXPECT_EQ(notice[0].processId, closedProcess);
    EXPECT_EQ(notice[0].lParam, static_cast<LParam>(closed));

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

TEST_F(SystemLifetime, ATargetProcessKilledWithoutDestroyLeavesThePartnerAlone) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.KillProcess(secondProcess);
  desk.Settle();
  EXPECT_TRUE(Running());  // no destruction notice came
  desk.DragByCaption(first, {{100, 0}, {100, 0}});
  desk.Settle();
  EXPECT_TRUE(FrameNear(Frame(first), {507, 200, 1693, 993}, kAware));
  EXPECT_EQ(desk.StateOf(firstProcess).clients.ForThread(desk.MainThread(firstProcess)).hostMoveCount, 0);
  desk.UserMinimize(first);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Minimized);
  (void)Stop();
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

}  // namespace
}  // namespace qnt::test
