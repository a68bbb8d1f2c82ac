// Sends across simulated threads: ordering, hooks, state switch, time-outs.
#include <string>

#include "module/library_state.h"
#include "sim_fixture.h"

namespace qnt::sim::test {
namespace {

// Sends, notifications and window moves between threads of two processes, checked by return
// values, the hook log and the desktop's event record. A send to a thread that responds runs the
// receiver's procedure and hooks inside the sender's call, so the tests follow nesting with local
// flags and compare state addresses before and after. A notification is only queued, and is
// handled when the receiver is pumped or resumed. Time is virtual, which lets the time-out tests
// demand exact milliseconds.
constexpr std::uint32_t kOuter = 0x8001;
constexpr std::uint32_t kReply = 0x8002;

// Filters neither by message nor by code, so the log holds all calls made for the hooked thread. A
// line is written before the next hook is called.
LResult LoggingCallWndRet(int code, WParam wParam, LParam lParam) {
  const auto& record = *reinterpret_cast<const CwpRetStruct*>(lParam);
  Log("ret " + std::to_string(record.message) + " on " + std::to_string(platform::CurrentThreadId()));
  return platform::CallNextHook(code, wParam, lParam);
}

using SendTest = TwoProcesses;

TEST_F(SendTest, ReplyFromTheReceiverArrivesBeforeTheOuterSendReturns) {
  bool outerReturned = false;
  bool replyDuringSend = false;
  desk.SetProcedure(first, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kReply) {
      // The first thread handles this while it is still waiting in its own send. The flag is set
      // after that send returns, so a late reply would make this false.
      replyDuringSend = !outerReturned;
      EXPECT_EQ(platform::CurrentThreadId(), firstThread);
      return 7;
    }
    return 0;
  });
  desk.SetProcedure(second, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message != kOuter) return 0;
    EXPECT_EQ(platform::CurrentThreadId(), secondThread);
    const platform::SendResult reply = platform::Send(first, kReply, 0, 0);
    EXPECT_EQ(reply.outcome, platform::SendOutcome::Delivered);
    // The 7 from the first window plus 1 gives the 8 checked below, which shows that the nested
    // result reached this procedure and that this result reached the outer sender.
    return reply.result + 1;
  });
  const HookHandle hook = desk.InstallTestHook(secondThread, kWhCallWndProcRet, LoggingCallWndRet);
  ASSERT_NE(hook, 0u);

  platform::SendResult outer;
  desk.RunOn(firstThread, [&] {
    outer = platform::Send(second, kOuter, 0, 0);
    outerReturned = true;
    // The receiver's WH_CALLWNDPROCRET ran on its thread before the sender was released.
    EXPECT_EQ(log.lines, std::vector<std::string>{"ret " + std::to_string(kOuter) + " on " + std::to_string(secondThread)});
  });
  EXPECT_TRUE(replyDuringSend);
  EXPECT_EQ(outer.outcome, platform::SendOutcome::Delivered);
  EXPECT_EQ(outer.result, 8);

  // A procedure's event is recorded when it starts, so the outer one precedes the nested one,
  // while the return hook runs after the outer procedure has finished. The first thread has no
  // hook, so its reply leaves just a procedure event.
  QNT_EXPECT_SEQUENCE(Deliveries(),
                      (std::vector<Expected>{
                          {.kind = EventKind::WindowProc, .window = second, .message = kOuter, .flags = kSent},
                          {.kind = EventKind::WindowProc, .window = first, .message = kReply, .flags = kSent},
                          {.kind = EventKind::Hook, .window = second, .message = kOuter, .hookType = kWhCallWndProcRet},
                      }),
                      "nested send");
}

// A target rectangle and the messages it leads to. The window starts at (700, 100)-(1200, 500),
// which is 500 by 400, and the difference from that decides whether move and size messages are
// sent.
struct MoveCase {
  const char* name;
  Rect to;
  std::vector<std::uint32_t> hooked;  // the messages WH_CALLWNDPROCRET sees, in order
};

class MoveMessages : public TwoProcesses, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveMessages, MoveWindowFromAnotherThreadRunsTheReceiversHooksInnermostFirst) {
  const MoveCase& c = GetParam();
  ASSERT_NE(desk.InstallTestHook(secondThread, kWhCallWndProcRet, LoggingCallWndRet), 0u);
  // Drops what was recorded while the windows were set up, since the table below must match the
  // hook events exactly.
  desk.ClearEvents();
  desk.RunOn(firstThread, [&] {
    // The call takes a width and a height, not a right and a bottom edge: {10, 20, 410, 520}
    // becomes 400 by 500 at (10, 20).
    EXPECT_TRUE(platform::MoveWindowTo(second, c.to.left, c.to.top, c.to.Width(), c.to.Height(), true));
  });
  EXPECT_EQ(desk.WindowRect(second), c.to);
  std::vector<Expected> table;
  for (std::uint32_t m : c.hooked) {
    table.push_back({.kind = EventKind::Hook, .window = second, .message = m, .hookType = kWhCallWndProcRet});
  }
  // The default handling of the position-changed message sends the move and size messages from
  // inside it. They return first, so a return hook sees the outer message last.
  QNT_EXPECT_SEQUENCE(desk.Events(EventFilter{.kind = EventKind::Hook}), table, c.name);
  // Everything ran on the window's thread.
  for (const Event& e : desk.Events(EventFilter{.kinds = {EventKind::WindowProc, EventKind::Hook}})) {
    EXPECT_EQ(e.threadId, secondThread) << Describe(e);
  }
}

// Against the 500 by 400 start, the first case changes corner and size, the second moves it 690
// left and 80 up, and the third keeps the corner but shrinks it to 300 by 200. The last case
// equals the start, so just the question before the change is sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveMessages,
    ::testing::Values(
        MoveCase{"move and size", {10, 20, 410, 520},
                 {kWmWindowPosChanging, kWmMove, kWmSize, kWmWindowPosChanged}},
        MoveCase{"move only", {10, 20, 510, 420}, {kWmWindowPosChanging, kWmMove, kWmWindowPosChanged}},
        MoveCase{"size only", {700, 100, 1000, 300}, {kWmWindowPosChanging, kWmSize, kWmWindowPosChanged}},
        MoveCase{"no change", {700, 100, 1200, 500}, {kWmWindowPosChanging}}),
    [](const ::testing::TestParamInfo<MoveCase>& param) {
      // googletest allows letters, digits and underscores in these names, so the spaces have to
      // go: "move and size" becomes move_and_size.
      std::string name = param.param.name;
      for (char& ch : name) if (ch == ' ') ch = '_';
      return name;
    });

TEST_F(SendTest, ZOrderOnlyChangeSendsNoMoveOrSize) {
  desk.RunOn(firstThread, [&] {
    // The flag makes the four zeros count for nothing; without it they would ask for an empty
    // rectangle at the origin. The second argument is the window to be placed behind.
    EXPECT_TRUE(platform::SetWindowPosition(second, first, 0, 0, 0, 0, kSwpZOrderOnly));
  });
  EXPECT_TRUE(desk.IsDirectlyAbove(first, second));
  EXPECT_TRUE(desk.Events(EventFilter{.kind = EventKind::WindowProc, .messages = {kWmMove, kWmSize}}).empty());
}

TEST_F(SendTest, EachProcessSeesItsOwnStateRestoredAfterANestedSend) {
  desk.LoadQntLibrary(firstProcess);
  desk.LoadQntLibrary(secondProcess);
  // The states are compared by address, because two freshly loaded copies could hold equal values.
  LibraryState* seenInB = nullptr;
  LibraryState* seenInReply = nullptr;
  desk.SetProcedure(first, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kReply) seenInReply = &GetLibraryState();
    return 0;
  });
  desk.SetProcedure(second, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kOuter) {
      // The current state follows the process whose code runs: it changes to this process on
      // entry, to the first one during the nested send, and back when that returns.
      seenInB = &GetLibraryState();
      (void)platform::Send(first, kReply, 0, 0);
      EXPECT_EQ(&GetLibraryState(), seenInB) << "B's state after its nested send";
    }
    return 0;
  });
  desk.RunOn(firstThread, [&] {
    LibraryState* before = &GetLibraryState();
    (void)platform::Send(second, kOuter, 0, 0);
    // Two switches deep and back, the sender must again see the state it had before the send.
    EXPECT_EQ(&GetLibraryState(), before);
    EXPECT_EQ(platform::CurrentProcessId(), firstProcess);
  });
  EXPECT_EQ(seenInB, &desk.StateOf(secondProcess));
  EXPECT_EQ(seenInReply, &desk.StateOf(firstProcess));
  EXPECT_NE(&desk.StateOf(firstProcess), &desk.StateOf(secondProcess));
}

TEST_F(SendTest, HungThreadTimesOutOnTheVirtualClockThenCountsAsHung) {
  int delivered = 0;
  desk.SetProcedure(second, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kOuter) ++delivered;
    return 0;
  });
  desk.HangThread(secondThread);
  const std::uint64_t start = desk.Now();
  desk.RunOn(firstThread, [&] {
    // Nothing answers, so the send uses its full 1000 ms and the clock moves by exactly that much.
    EXPECT_EQ(platform::Send(second, kOuter, 0, 0, 1000).outcome, platform::SendOutcome::TimedOut);
    EXPECT_EQ(platform::LastError(), kErrorTimeout);
    EXPECT_EQ(platform::MonotonicMilliseconds(), start + 1000);
    EXPECT_FALSE(desk.IsThreadHung(secondThread));
    // The 1000 ms of the send and these 4000 make the 5000 after which the thread counts as hung.
    // One second alone did not, as the line above shows.
    desk.AdvanceClock(4000);  // 5 s without pumping
    EXPECT_TRUE(desk.IsThreadHung(secondThread));
    const std::uint64_t before = platform::MonotonicMilliseconds();
    // Once a thread counts as hung, a send with a time-out is turned away without using any of its
    // 1000 ms, and the outcome differs from a time-out.
    EXPECT_EQ(platform::Send(second, kOuter, 0, 0, 1000).outcome, platform::SendOutcome::Hung);
    EXPECT_EQ(platform::MonotonicMilliseconds(), before) << "refused at once";
    // Succeeds even now, because it queues the message and waits for nothing.
    EXPECT_TRUE(platform::SendNotify(second, kOuter, 1, 0));
  });
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(desk.Settle(), 0) << "a hung thread does not pump";
  desk.ResumeThread(secondThread);
  // The notification is handled on recovery; the timed-out sends were withdrawn.
  EXPECT_EQ(delivered, 1);
}

TEST_F(SendTest, SendWithoutTimeoutToAHungThreadIsADeadlock) {
  desk.HangThread(secondThread);
  // Without a time-out nothing can end the wait: the sender needs the receiver, and the receiver
  // does not run. The desktop ends the process with a message instead of blocking the test.
  EXPECT_DEATH(desk.RunOn(firstThread, [&] { (void)platform::Send(second, kOuter, 0, 0); }), "deadlock");
}

TEST_F(SendTest, NotificationsWaitForThePumpInOrderAndRunTheReturnHook) {
  ASSERT_NE(desk.InstallTestHook(secondThread, kWhCallWndProcRet, LoggingCallWndRet), 0u);
  desk.RunOn(firstThread, [&] {
    EXPECT_TRUE(platform::SendNotify(second, kOuter, 1, 0));
    EXPECT_TRUE(platform::SendNotify(second, kReply, 2, 0));
  });
  EXPECT_TRUE(log.lines.empty()) << "nothing runs before the receiver pumps";
  EXPECT_EQ(desk.QueuedCount(secondThread), 2u);
  // One call handles both queued messages, in the order they were sent.
  desk.Pump(secondThread);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"ret " + std::to_string(kOuter) + " on " + std::to_string(secondThread),
                                                 "ret " + std::to_string(kReply) + " on " + std::to_string(secondThread)}));
}

TEST_F(SendTest, SendToADestroyedWindowFails) {
  // The handle value is kept in the fixture after the window is gone, so the calls below use a
  // stale handle.
  desk.UserClose(second);
  EXPECT_FALSE(desk.Exists(second));
  desk.RunOn(firstThread, [&] {
    EXPECT_EQ(platform::Send(second, kOuter, 0, 0).outcome, platform::SendOutcome::Failed);
    EXPECT_FALSE(platform::Post(second, kOuter, 0, 0));
    EXPECT_FALSE(platform::IsWindowAlive(second));
    // Odd values that no call would produce by chance: if they are still there afterwards, the
    // failed call did not write to its output.
    Rect r{1, 2, 3, 4};
    EXPECT_FALSE(platform::GetWindowRectangle(second, r));
    EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
  });
}

}  // namespace
}  // namespace qnt::sim::test
