// StartPairing returns 0 only when both windows will really be served: each
// paired window's thread has a client of its own that attached and reaches
// the host; whatever cannot be served gives 3 with nothing left anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/replay.h"
#include "module/client_answers.h"
#include "qntlib.h"
#include "system_fixture.h"

namespace qnt::test {
namespace {

class SystemHonestStart : public SystemFixture {
 protected:
  struct Host {
    sim::ProcessId process = 0;
    sim::ThreadId thread = 0;
    WindowHandle window = 0;
  };
  Host AddHost(const sim::ProcessOptions& options, const Rect& rect = {2600, 1500, 3200, 1900}) {
    Host h;
    h.process = desk.AddProcess(options);
    h.thread = desk.MainThread(h.process);
    h.window = desk.AddWindow(WindowOn(h.thread, rect, u"another host"));
    desk.LoadQntLibrary(h.process);
    return h;
  }
  int ClientHooksOn(sim::ThreadId thread) {
    int count = 0;
    for (const sim::Desktop::HookInfo& hook : desk.HooksOn(thread)) {
      if (hook.procedure == &ClientCallWndRetProc || hook.procedure == &ClientMouseProc) ++count;
    }
    return count;
  }
  bool Adjacent(WindowHandle a, WindowHandle b, int tolerance) {
    const Rect f = Frame(a);
    const Rect s = Frame(b);
    return FrameNear(s, {f.right, f.top, f.right + s.Width(), f.bottom}, tolerance);
  }
  // Drags each window in turn and checks that the other follows.
  void ExpectFollowingBothWays(WindowHandle a, WindowHandle b, int tolerance) {
    ASSERT_TRUE(Adjacent(a, b, tolerance));
    desk.DragByCaption(a, {{80, 0}, {0, 40}});
    desk.Settle();
    EXPECT_TRUE(Adjacent(a, b, tolerance)) << "after dragging the first";
    desk.DragByCaption(b, {{-60, 0}, {0, -30}});
    desk.Settle();
    EXPECT_TRUE(Adjacent(a, b, tolerance)) << "after dragging the second";
  }
};

// Two windows of one process on two threads: a client on each thread, each
// with its own hooks, bracket count and drag state.
TEST_F(SystemHonestStart, TwoThreadsOfOneProcessEachHaveAClientAndFollow) {
  const sim::ProcessId both = desk.AddProcess(ProcessWith(true, "both"));
  const sim::ThreadId oneThread = desk.MainThread(both);
  const sim::ThreadId twoThread = desk.AddThread(both);
  const WindowHandle one = desk.AddWindow(WindowOn(oneThread, {300, 200, 1500, 1000}, u"one"));
  const WindowHandle two = desk.AddWindow(WindowOn(twoThread, {1700, 300, 2500, 1100}, u"two"));
  ASSERT_EQ(Start(host, one, two), QNT_START_OK);
  EXPECT_EQ(ClientOf(both, oneThread).targetWindow, one);
  EXPECT_EQ(ClientOf(both, twoThread).targetWindow, two);
  EXPECT_EQ(ClientHooksOn(oneThread), 2);
  EXPECT_EQ(ClientHooksOn(twoThread), 2);
  const WindowPair& pair = desk.StateOf(hostProcess).pair;
  EXPECT_TRUE((pair.PlacementOf(Side::First) == Placement::ByHost));
  EXPECT_TRUE((pair.PlacementOf(Side::Second) == Placement::ByHost));
  EXPECT_TRUE(FrameNear(Frame(one), {307, 200, 1493, 993}, kAware));
  EXPECT_TRUE(FrameNear(Frame(two), {1493, 200, 2279, 993}, kAware));

  ExpectFollowingBothWays(one, two, kAware);
  // The shared edge, from either side: the partner's near edge follows.
  desk.SizeByEdge(one, kWmszRight, {{50, 0}});
  desk.Settle();
  EXPECT_EQ(Frame(two).left, Frame(one).right);
  const std::int32_t twoRight = Frame(two).right;
  desk.SizeByEdge(two, kWmszLeft, {{-70, 0}});
  desk.Settle();
  EXPECT_EQ(Frame(one).right, Frame(two).left);
  EXPECT_EQ(Frame(two).right, twoRight);
  EXPECT_EQ(ClientOf(both, oneThread).hostMoveCount, 0);
  EXPECT_EQ(ClientOf(both, twoThread).hostMoveCount, 0);
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  ExpectNothingLeft({hostProcess, both});
}

// After the host is killed, a new host pairs windows on any thread of the
// process whose client still serves the dead host: the old thread's client
// is replaced where the attach arrives, and another thread gets its own.
TEST_F(SystemHonestStart, RepairAfterAHostKillOnAnyThreadOfTheOldClientsProcess) {
  const sim::ThreadId otherThread = desk.AddThread(secondProcess);
  const WindowHandle other = desk.AddWindow(WindowOn(otherThread, {1700, 300, 2500, 1100}, u"other"));
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.KillProcess(hostProcess);
  desk.Settle();
  ASSERT_EQ(ClientHooksOn(secondThread), 2);  // stale: serves a host that is gone

  for (const WindowHandle window : {other, second}) {
    SCOPED_TRACE(window == other ? "another thread" : "the stale client's thread");
    const Host h = AddHost(ProcessWith(true, "new host"));
    ASSERT_EQ(Start(h.window, first, window, h.thread), QNT_START_OK);
    EXPECT_EQ(ClientOf(secondProcess, desk.ThreadOf(window)).hostWindow, h.window);
    EXPECT_EQ(ClientOf(secondProcess, desk.ThreadOf(window)).targetWindow, window);
    ExpectFollowingBothWays(first, window, kMapped);
    desk.KillProcess(h.process);
    desk.Settle();
  }
}

// A client whose thread ended without a WM_DESTROY (its host still runs)
// blocks nothing: another thread of its process pairs, and so does a new
// thread that was given the ended thread's identifier.
TEST_F(SystemHonestStart, AClientWhoseThreadEndedBlocksNothing) {
  const sim::ThreadId ending = desk.AddThread(secondProcess);
  const WindowHandle gone = desk.AddWindow(WindowOn(ending, {1700, 300, 2500, 1100}, u"gone"));
  ASSERT_EQ(Start(host, first, gone), QNT_START_OK);
  desk.EndThread(ending);
  desk.Settle();
  ASSERT_EQ(ClientOf(secondProcess, ending).hostWindow, host);  // its claim, left behind

  const Host h = AddHost(ProcessWith(true, "new host"));
  const WindowHandle third =
      desk.AddWindow(WindowOn(desk.MainThread(desk.AddProcess(ProcessWith(true, "third"))), {100, 1200, 900, 1800}));
  const sim::ThreadId reused = desk.AddThread(secondProcess, ending);
  ASSERT_EQ(reused, ending);
  const WindowHandle fresh = desk.AddWindow(WindowOn(reused, {1700, 300, 2500, 1100}, u"fresh"));
  ASSERT_EQ(Start(h.window, third, fresh, h.thread), QNT_START_OK);
  EXPECT_EQ(ClientOf(secondProcess, reused).hostWindow, h.window);
  EXPECT_EQ(ClientOf(secondProcess, reused).targetWindow, fresh);
  ExpectFollowingBothWays(third, fresh, kMapped);
  ASSERT_EQ(Stop(h.thread), QNT_STOP_OK);
}

struct Unservable {
  std::string name;
  sim::ProcessOptions options;
  std::u16string reason;  // how GetLastErrorTextQNT's text begins
  int cause = QNT_CAUSE_NONE;
  std::uint32_t systemError = 0;
};

// A target that cannot be served gives 3, with nothing installed anywhere
// afterwards and both windows where they were.
TEST_F(SystemHonestStart, AnUnservableTargetIsRefusedAndLeavesNothing) {
  std::vector<Unservable> cases(2);
  cases[0].name = "the library never loads there";
  cases[0].options.libraryLoadFails = true;
  cases[0].reason = u"The second window ";
  cases[0].cause = QNT_CAUSE_SECOND_NO_CLIENT;
  cases[1].name = "an elevated process, the host not";
  cases[1].options.integrity = sim::Integrity::High;
  cases[1].reason = u"The thread of the second window ";
  cases[1].cause = QNT_CAUSE_SECOND_HOOKS_FAILED;
  cases[1].systemError = kErrorAccessDenied;
  for (Unservable& c : cases) {
    SCOPED_TRACE(c.name);
    c.options.name = c.name;
    const sim::ProcessId process = desk.AddProcess(c.options);
    const WindowHandle unservable = desk.AddWindow(WindowOn(desk.MainThread(process), {1700, 300, 2500, 1100}));
    const Rect firstBefore = Frame(first);
    const Rect unservableBefore = Frame(unservable);
    desk.ClearEvents();
    EXPECT_EQ(Start(host, first, unservable), QNT_START_REFUSED);
    EXPECT_EQ(Reason().substr(0, c.reason.size()), c.reason);
    const QNT_Cause cause = LastCause();
    EXPECT_EQ(cause.cause, c.cause);
    EXPECT_EQ(cause.systemError, c.systemError);
    EXPECT_EQ(cause.window, static_cast<std::uint32_t>(unservable));
    EXPECT_FALSE(Running());
    EXPECT_EQ(Frame(first), firstBefore);
    EXPECT_EQ(Frame(unservable), unservableBefore);
    EXPECT_FALSE(desk.IsLibraryLoaded(process));
    ExpectNothingLeft({hostProcess, firstProcess});
  }
  ASSERT_EQ(Pair(), QNT_START_OK);  // and nothing of it sticks
}

// An elevated host with a normal target: the clients' four messages are let
// in while the pairing runs, and taken back at its end.
TEST_F(SystemHonestStart, AnElevatedHostPairsANormalTargetAndFollowsBothWays) {
  sim::ProcessOptions elevated = ProcessWith(true, "elevated host");
  elevated.integrity = sim::Integrity::High;
  const Host h = AddHost(elevated);
  const std::vector<RegisteredMessage> fromClients = {
      RegisteredMessage::SystemMessage, RegisteredMessage::FunctionMessage,
      RegisteredMessage::MonitorInfoReplyPosMessage, RegisteredMessage::MonitorInfoReplySizeMessage};
  ASSERT_EQ(Start(h.window, first, second, h.thread), QNT_START_OK);
  for (RegisteredMessage message : fromClients) EXPECT_TRUE(desk.AllowsFromLower(h.window, Id(message)));
  EXPECT_TRUE((desk.StateOf(h.process).pair.PlacementOf(Side::First) == Placement::ByHost));
  ExpectFollowingBothWays(first, second, kMapped);
  ASSERT_EQ(Stop(h.thread), QNT_STOP_OK);
  for (RegisteredMessage message : fromClients) EXPECT_FALSE(desk.AllowsFromLower(h.window, Id(message)));
  ExpectNothingLeft({h.process, firstProcess, secondProcess});
}

// Without the allowance the same pairing would half work: the model drops
// a lower level's messages to a higher level's window.
TEST_F(SystemHonestStart, TheSimulatedDesktopDropsMessagesFromALowerIntegrityLevel) {
  sim::ProcessOptions elevated = ProcessWith(true, "elevated");
  elevated.integrity = sim::Integrity::High;
  const Host h = AddHost(elevated);
  const std::uint32_t message = Id(RegisteredMessage::FunctionMessage);
  auto post = [&] { return desk.RunOnThread(firstThread, [&] { return platform::Post(h.window, message, 0, 0); }); };
  auto send = [&] {
    return desk.RunOnThread(firstThread, [&] { return platform::Send(h.window, message, 0, 0, 100).outcome; });
  };
  EXPECT_FALSE(post());
  EXPECT_EQ(send(), platform::SendOutcome::Failed);
  EXPECT_EQ(desk.RunOnThread(firstThread, [] { return platform::LastError(); }), kErrorAccessDenied);
  // Down the levels, and below WM_USER, nothing is dropped.
  EXPECT_TRUE(desk.RunOnThread(h.thread, [&] { return platform::Post(first, message, 0, 0); }));
  EXPECT_TRUE(desk.RunOnThread(firstThread, [&] { return platform::Post(h.window, kWmMove, 0, 0); }));
  EXPECT_TRUE(desk.RunOnThread(h.thread, [&] { return platform::AllowFromLowerIntegrity(h.window, message, true); }));
  EXPECT_TRUE(post());
  EXPECT_EQ(send(), platform::SendOutcome::Delivered);
  // Only the window's own process changes its filter.
  EXPECT_FALSE(desk.RunOnThread(firstThread, [&] { return platform::AllowFromLowerIntegrity(h.window, message, false); }));
  desk.Settle();
}

// One pairing per window: a window whose thread's client serves another
// live host is refused, and that host's pairing goes on; once that host is
// gone, its claim is taken over.
TEST_F(SystemHonestStart, AWindowPairedByAnotherLiveHostIsRefused) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  const WindowHandle third = desk.AddWindow(WindowOn(desk.MainThread(desk.AddProcess(ProcessWith(true, "third"))),
                                                     {100, 1200, 900, 1800}, u"third"));
  const Host h = AddHost(ProcessWith(true, "second host"));
  EXPECT_EQ(Start(h.window, third, second, h.thread), QNT_START_REFUSED);
  EXPECT_EQ(Reason(h.thread).substr(0, 18), u"The second window ");
  EXPECT_EQ(LastCause(h.thread).cause, QNT_CAUSE_SECOND_NO_CLIENT);
  EXPECT_FALSE(Running(h.thread));
  EXPECT_TRUE(Running());
  EXPECT_EQ(ClientOf(secondProcess).hostWindow, host);
  ExpectFollowingBothWays(first, second, kMapped);

  desk.KillProcess(hostProcess);
  desk.Settle();
  ASSERT_EQ(Start(h.window, third, second, h.thread), QNT_START_OK);
  EXPECT_EQ(ClientOf(secondProcess).hostWindow, h.window);
  ExpectFollowingBothWays(third, second, kMapped);
  ASSERT_EQ(Stop(h.thread), QNT_STOP_OK);
}

// FreeLibrary in a host that owns one of the paired windows ends the
// pairing: nothing of the library keeps it loaded in its own process.
TEST_F(SystemHonestStart, FreeLibraryInAHostOwningAPairedWindowEndsThePairing) {
  ASSERT_EQ(Start(host, host, second), QNT_START_OK);
  EXPECT_FALSE(desk.IsLibraryPinned(hostProcess));
  EXPECT_TRUE(desk.IsLibraryPinned(secondProcess));
  desk.FreeQntLibrary(hostProcess);
  desk.Settle();
  EXPECT_FALSE(desk.IsLibraryLoaded(hostProcess));
  EXPECT_EQ(ClientHooksOn(secondThread), 0);
  ExpectNothingLeft({secondProcess});
}

// With host 0, the calling thread's own window is taken, though a window of
// another thread of the process lies above it.
TEST_F(SystemHonestStart, TheFoundHostIsOneOfTheCallingThread) {
  const sim::ThreadId otherThread = desk.AddThread(hostProcess);
  (void)desk.AddWindow(WindowOn(otherThread, {100, 1300, 500, 1700}, u"above"));  // created last: on top
  ASSERT_EQ(Start(0, first, second), QNT_START_OK);
  EXPECT_EQ(desk.StateOf(hostProcess).server.hostWindow, host);
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  // A thread without a window of its own still finds the process's, and is
  // refused as for any host window of another thread.
  const sim::ThreadId bare = desk.AddThread(hostProcess);
  EXPECT_EQ(Start(0, first, second, bare), QNT_START_REFUSED);
}

// ---- A sequence of steps replayed through the fuzz harness (fuzz/replay.h) --

// A foreign thread queues the second window a SysAttachClient that names the
// window itself as the host, and the host pairs it: the attach hook runs the
// forged attach first, so the real one finds the window served by another
// live "host" and the start is refused. The client the input made stays (no
// host of ours can detach it; it is replaced once its host window is gone);
// nothing of the host's is left.
TEST(SystemHonestStartInputs, AClientAttachedByAForgedAttachOutlivesARefusedStart) {
  const fuzz::Replay replay = fuzz::ReplayUserSession(
      {0x00, 0x02, 0xfb, 0xff, 0xff, 0x04, 0x00, 0x04, 0x04, 0x00, 0x04, 0x00, 0x0c, 0x01, 0x03, 0x01,
       0x00, 0x00, 0x00, 0x09, 0x01, 0x00, 0x00, 0x01, 0x3d, 0x0c, 0x01, 0x03, 0x01, 0x03, 0x01, 0x00,
       0x00, 0x00, 0x09, 0x01, 0x00, 0x00, 0x01, 0x3d, 0x0c, 0x01, 0x03, 0x01, 0x00, 0x00, 0x00, 0x09,
       0x01, 0x01, 0x90, 0x24, 0xff, 0x4d, 0x00, 0x00, 0x01, 0x3d, 0x01, 0x1e, 0xb4, 0x00});
  ASSERT_EQ(replay.steps, (std::vector<std::string>{
                              "maximize 0x10070",
                              "left button up",
                              "drag 0x10040 by its caption, 2 steps, first (0, 0)",
                              "notify from thread 0x100c to 0x10070: 0xc000, 0x0, 0x1000001",
                              "stop pairing",
                              "notify from thread 0x100c to 0x10040: 0xc000, 0x2490010100000001, 0x10040",
                              "start pairing 0x10070 and 0x10040",
                              "  -> 3",
                              "drag 0x10040 by its caption, 1 steps, first (0, 0)",
                          }));
  EXPECT_EQ(replay.violations, "");
}

}  // namespace
}  // namespace qnt::test
