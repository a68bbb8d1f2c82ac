// One thread owns a pairing: the host window's. A stop from another thread
// is handed to it (or refused when it does not take it in time), a start
// from inside the library's own sends is refused, the unload on another
// thread hands the end over too, and the server heals what an end left.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hooks/hook_set.h"
#include "module/host_thread.h"
#include "module/library_state.h"
#include "qntlib.h"
#include "server/layout_server.h"
#include "unit/system/system_fixture.h"

namespace qnt::test {
namespace {

class HostThreadOwnership : public SystemFixture {
 protected:
  void SetUp() override {
    SystemFixture::SetUp();
    worker = desk.AddThread(hostProcess);
    systemMessage = Id(RegisteredMessage::SystemMessage);
  }

  // The threads the host's detach of window went out from.
  std::vector<sim::ThreadId> DetachSenders(WindowHandle window) {
    sim::EventFilter filter;
    filter.kind = sim::EventKind::Send;
    filter.processId = hostProcess;
    filter.window = window;
    filter.messages = {systemMessage};
    std::vector<sim::ThreadId> threads;
    for (const sim::Event& event : desk.Events(filter)) {
      if (SystemCodeOf(event.wParam) == SysDetachClient) threads.push_back(event.threadId);
    }
    return threads;
  }

  std::uint32_t Owner() { return desk.StateOf(hostProcess).hostThread.Owner(); }

  sim::ThreadId worker = 0;
  std::uint32_t systemMessage = 0;  // read while the host process has the library
};

TEST_F(HostThreadOwnership, AStopFromAnotherThreadIsDoneByTheHostThread) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  EXPECT_EQ(Owner(), hostThread);
  desk.ClearEvents();
  EXPECT_EQ(Stop(worker), QNT_STOP_OK);
  EXPECT_EQ(LastCause(worker).cause, QNT_CAUSE_NONE);
  EXPECT_FALSE(ServerRunning());
  EXPECT_EQ(DetachSenders(first), std::vector<sim::ThreadId>{hostThread});
  EXPECT_EQ(DetachSenders(second), std::vector<sim::ThreadId>{hostThread});
  EXPECT_TRUE(Ends().empty());  // the host's own stop, from whichever thread
  EXPECT_EQ(Owner(), 0u);
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
  EXPECT_EQ(Stop(worker), QNT_STOP_NOT_RUNNING);
  EXPECT_EQ(LastCause(worker).cause, QNT_CAUSE_NOTHING_PAIRED);
}

TEST_F(HostThreadOwnership, AStopThatTheHostThreadDoesNotTakeInTimeIsRefusedAndThePairingGoesOn) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.HangThread(hostThread);
  const std::uint64_t before = desk.Now();
  EXPECT_EQ(Stop(worker), QNT_STOP_NOT_RUNNING);
  EXPECT_GE(desk.Now() - before, HostThread::kTakeMs);
  EXPECT_LT(desk.Now() - before, HostThread::kTakeMs + HostThread::kStopMs);
  EXPECT_EQ(LastCause(worker).cause, QNT_CAUSE_WRONG_THREAD);
  EXPECT_NE(Reason(worker).find(u"the pairing goes on"), std::u16string::npos);
  EXPECT_TRUE(ServerRunning());
  desk.ResumeThread(hostThread);
  desk.Settle();
  EXPECT_TRUE(ServerRunning());  // the request was withdrawn: the host's loop does nothing with it
  EXPECT_EQ(Stop(worker), QNT_STOP_OK);
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

TEST_F(HostThreadOwnership, AnotherThreadReadsWhatTheHostThreadPublished) {
  EXPECT_FALSE(Running(worker));
  ASSERT_EQ(Pair(), QNT_START_OK);
  EXPECT_TRUE(Running(worker));
  desk.KillProcess(secondProcess);
  // Nothing ran on the host thread: the worker still reads the pairing as it was.
  EXPECT_TRUE(Running(worker));
  EXPECT_EQ(Query(worker).second, static_cast<std::uint32_t>(second));
  desk.AdvanceClock(WindowPair::kWatchPeriodMs);
  desk.Settle();
  EXPECT_FALSE(Running(worker));
  EXPECT_EQ(Query(worker).second, 0u);
}

// The host thread starts pairings over and over while another thread stops
// them: the stop that comes while the host thread waits inside a start (it
// takes no posted message there) is refused; the one that comes between
// starts is done by the host thread. Nothing is half-stopped, and a fresh
// start works afterwards.
TEST_F(HostThreadOwnership, RacingStopsFromAnotherThreadLeaveTheLibraryUsable) {
  const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
  std::optional<std::int32_t> inside;
  desk.SetProcedure(second, [&](WindowHandle w, std::uint32_t message, WParam wParam, LParam lParam) {
    if (message == system && SystemCodeOf(wParam) == SysAttachClient && !inside) {
      // The worker runs now, while the host thread waits in the attach.
      inside = desk.RunOnThread(worker, [] { return StopPairing(); });
    }
    return desk.DefaultProcedure(w, message, wParam, lParam);
  });
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    inside.reset();
    ASSERT_EQ(Pair(), QNT_START_OK);
    ASSERT_EQ(inside, std::optional<std::int32_t>(QNT_STOP_NOT_RUNNING));
    EXPECT_EQ(LastCause(worker).cause, QNT_CAUSE_WRONG_THREAD);
    ASSERT_EQ(Stop(worker), QNT_STOP_OK);
    ASSERT_FALSE(ServerRunning());
  }
  desk.SetProcedure(second, {});
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
  ASSERT_EQ(Pair(), QNT_START_OK);
  EXPECT_EQ(Stop(), QNT_STOP_OK);
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

// A window procedure of the host thread that our own sends reach starts
// another pairing: refused, and the start it interrupted ends with its
// reason instead of pairing the wrong windows.
TEST_F(HostThreadOwnership, AStartFromInsideTheLibrarysOwnSendsIsRefusedAndEndsTheOuterOne) {
  const sim::ProcessId thirdProcess = desk.AddProcess(ProcessWith(true, "third"));
  const WindowHandle third = desk.AddWindow(WindowOn(desk.MainThread(thirdProcess), {100, 1200, 700, 1700}, u"third"));
  const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
  std::optional<std::int32_t> inner;
  std::u16string innerReason;
  desk.SetProcedure(host, [&](WindowHandle w, std::uint32_t message, WParam wParam, LParam lParam) {
    // The first client's acknowledgement, sent while the outer start waits.
    if (message == system && SystemCodeOf(wParam) == SysPlacedByHost && !inner) {
      inner = StartPairing(static_cast<std::uint32_t>(host), static_cast<std::uint32_t>(first),
                           static_cast<std::uint32_t>(third));
      innerReason = Reason();
    }
    return desk.DefaultProcedure(w, message, wParam, lParam);
  });
  EXPECT_EQ(Pair(), QNT_START_REFUSED);
  EXPECT_EQ(inner, std::optional<std::int32_t>(QNT_START_REFUSED));
  EXPECT_EQ(innerReason,
            u"Called from inside the library's own work on a pairing (a message handled while it waits)\n");
  EXPECT_EQ(LastCause().cause, QNT_CAUSE_ENDED_DURING_START);
  desk.SetProcedure(host, {});
  EXPECT_FALSE(Running());
  EXPECT_FALSE(desk.IsLibraryLoaded(thirdProcess));  // nothing of the inner pairing was started
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
  EXPECT_EQ(Pair(), QNT_START_OK);
}

// A second UI thread of the host process starts a pairing of its own: the
// first thread's pairing is ended there (announced as replaced), and the
// new one is the second thread's.
TEST_F(HostThreadOwnership, AStartOnAnotherThreadHasTheOwnerEndItsPairingFirst) {
  const WindowHandle otherHost = desk.AddWindow(WindowOn(worker, {2600, 100, 3200, 500}, u"other host"));
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.ClearEvents();
  EXPECT_EQ(Start(otherHost, first, second, worker), QNT_START_OK);
  EXPECT_EQ(DetachSenders(first), std::vector<sim::ThreadId>{hostThread});
  EXPECT_EQ(Ends(), std::vector<End>{EndOf(QNT_CAUSE_PAIRING_REPLACED, host)});
  EXPECT_EQ(Owner(), worker);
  EXPECT_EQ(ClientOf(firstProcess).hostWindow, otherHost);
  // Its owner busy, the next start elsewhere leaves it running.
  desk.HangThread(worker);
  EXPECT_EQ(Pair(), QNT_START_REFUSED);
  EXPECT_EQ(LastCause().cause, QNT_CAUSE_WRONG_THREAD);
  desk.ResumeThread(worker);
  desk.Settle();
  EXPECT_TRUE(Running(worker));
  EXPECT_EQ(Stop(worker), QNT_STOP_OK);
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

// FreeLibrary on another thread: the unload hands the end to the host
// thread, which detaches the clients and removes its own hooks.
TEST_F(HostThreadOwnership, FreeLibraryOnAnotherThreadHandsTheEndToTheHostThread) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.ClearEvents();
  desk.FreeQntLibrary(hostProcess, worker);
  ASSERT_FALSE(desk.IsLibraryLoaded(hostProcess));
  EXPECT_EQ(DetachSenders(first), std::vector<sim::ThreadId>{hostThread});
  EXPECT_EQ(DetachSenders(second), std::vector<sim::ThreadId>{hostThread});
  EXPECT_TRUE(desk.HooksInstalledBy(hostProcess).empty());
  desk.Settle();
  ExpectNothingLeft({firstProcess, secondProcess});
}

// Its owner gone (the host thread ended, its windows and hooks with it), a
// pairing can still be ended and replaced from another thread.
TEST_F(HostThreadOwnership, AnotherThreadTakesOverFromAHostThreadThatEnded) {
  const sim::ThreadId hostUi = desk.AddThread(hostProcess);
  const WindowHandle uiHost = desk.AddWindow(WindowOn(hostUi, {2600, 100, 3200, 500}, u"ui host"));
  ASSERT_EQ(Start(uiHost, first, second, hostUi), QNT_START_OK);
  desk.EndThread(hostUi);
  EXPECT_EQ(Stop(worker), QNT_STOP_OK);
  ExpectNothingLeft({hostProcess});
  EXPECT_EQ(Pair(), QNT_START_OK);
  EXPECT_EQ(Stop(), QNT_STOP_OK);
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

// Attach sets an earlier end left installed are removed by the next start
// and by any stop, whatever the host hooks do.
TEST_F(HostThreadOwnership, TheServerRemovesAttachSetsLeftInstalled) {
  const auto leaveASet = [&] {
    desk.RunOn(hostThread, [&] {
      RemoteHookSet& set = GetLayoutServer().secondAttachHooks;
      set.hookProcs[kSlotCallWndProcRet] = AttachProcedure();
      set.threadId = secondThread;
      ASSERT_TRUE(set.Start());
    });
  };
  leaveASet();
  EXPECT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  EXPECT_TRUE(desk.HooksInstalledBy(hostProcess).empty());
  leaveASet();
  EXPECT_EQ(Pair(), QNT_START_OK);
  EXPECT_EQ(Stop(), QNT_STOP_OK);
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

}  // namespace
}  // namespace qnt::test
