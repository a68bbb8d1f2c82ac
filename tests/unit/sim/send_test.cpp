// Sends across simulated threads: ordering, hooks, state switch, time-outs.
#include <string>

#include "module/library_state.h"
#include "sim_fixture.h"

namespace qnt::sim::test {
namespace {

constexpr std::uint32_t kOuter = 0x8001;
constexpr std::uint32_t kReply = 0x8002;

LResult LoggingCallWndRet(int code, WParam wParam, LParam lParam) {
  const auto& record = *reinterpret_cast<const CwpRetStruct*>(lParam);
  Log("ret " + std::to_string(record.message) + " on " + std::to_string(platform::CurrentThreadId()));
  return platform::CallNextHook(code, wParam, lParam);
}

using SendTest = TwoProcesses;

TEST_F(SendTest, ReplyFromTheReceiverArrivesBeforeTheOuterSendReturns) {
  bool outerReturned = false;
  bool replyDuringSend = false;
  desktop.SetProcedure(wa, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kReply) {
      replyDuringSend = !outerReturned;
      EXPECT_EQ(platform::CurrentThreadId(), ta);
      return 7;
    }
    return 0;
  });
  desktop.SetProcedure(wb, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message != kOuter) return 0;
    EXPECT_EQ(platform::CurrentThreadId(), tb);
    const platform::SendResult reply = platform::Send(wa, kReply, 0, 0);
    EXPECT_EQ(reply.outcome, platform::SendOutcome::Delivered);
    return reply.result + 1;
  });
  const HookHandle hook = desktop.InstallTestHook(tb, kWhCallWndProcRet, LoggingCallWndRet);
  ASSERT_NE(hook, 0u);

  platform::SendResult outer;
  desktop.RunOn(ta, [&] {
    outer = platform::Send(wb, kOuter, 0, 0);
    outerReturned = true;
    // The receiver's WH_CALLWNDPROCRET ran on its thread before the sender was released.
    EXPECT_EQ(log.lines, std::vector<std::string>{"ret " + std::to_string(kOuter) + " on " + std::to_string(tb)});
  });
  EXPECT_TRUE(replyDuringSend);
  EXPECT_EQ(outer.outcome, platform::SendOutcome::Delivered);
  EXPECT_EQ(outer.result, 8);

  QNT_EXPECT_SEQUENCE(Deliveries(),
                      (std::vector<Expected>{
                          {.kind = EventKind::WindowProc, .window = wb, .message = kOuter, .flags = kSent},
                          {.kind = EventKind::WindowProc, .window = wa, .message = kReply, .flags = kSent},
                          {.kind = EventKind::Hook, .window = wb, .message = kOuter, .hookType = kWhCallWndProcRet},
                      }),
                      "nested send");
}

struct MoveCase {
  const char* name;
  Rect to;
  std::vector<std::uint32_t> hooked;  // the messages WH_CALLWNDPROCRET sees, in order
};

class MoveMessages : public TwoProcesses, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveMessages, MoveWindowFromAnotherThreadRunsTheReceiversHooksInnermostFirst) {
  const MoveCase& c = GetParam();
  ASSERT_NE(desktop.InstallTestHook(tb, kWhCallWndProcRet, LoggingCallWndRet), 0u);
  desktop.ClearEvents();
  desktop.RunOn(ta, [&] {
    EXPECT_TRUE(platform::MoveWindowTo(wb, c.to.left, c.to.top, c.to.Width(), c.to.Height(), true));
  });
  EXPECT_EQ(desktop.WindowRect(wb), c.to);
  std::vector<Expected> table;
  for (std::uint32_t m : c.hooked) {
    table.push_back({.kind = EventKind::Hook, .window = wb, .message = m, .hookType = kWhCallWndProcRet});
  }
  QNT_EXPECT_SEQUENCE(desktop.Events(EventFilter{.kind = EventKind::Hook}), table, c.name);
  // Everything ran on the window's thread.
  for (const Event& e : desktop.Events(EventFilter{.kinds = {EventKind::WindowProc, EventKind::Hook}})) {
    EXPECT_EQ(e.threadId, tb) << Describe(e);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveMessages,
    ::testing::Values(
        MoveCase{"move and size", {10, 20, 410, 520},
                 {kWmWindowPosChanging, kWmMove, kWmSize, kWmWindowPosChanged}},
        MoveCase{"move only", {10, 20, 510, 420}, {kWmWindowPosChanging, kWmMove, kWmWindowPosChanged}},
        MoveCase{"size only", {700, 100, 1000, 300}, {kWmWindowPosChanging, kWmSize, kWmWindowPosChanged}},
        MoveCase{"no change", {700, 100, 1200, 500}, {kWmWindowPosChanging}}),
    [](const ::testing::TestParamInfo<MoveCase>& param) {
      std::string name = param.param.name;
      for (char& ch : name) if (ch == ' ') ch = '_';
      return name;
    });

TEST_F(SendTest, ZOrderOnlyChangeSendsNoMoveOrSize) {
  desktop.RunOn(ta, [&] {
    EXPECT_TRUE(platform::SetWindowPosition(wb, wa, 0, 0, 0, 0, kSwpZOrderOnly));
  });
  EXPECT_TRUE(desktop.IsDirectlyAbove(wa, wb));
  EXPECT_TRUE(desktop.Events(EventFilter{.kind = EventKind::WindowProc, .messages = {kWmMove, kWmSize}}).empty());
}

TEST_F(SendTest, EachProcessSeesItsOwnStateRestoredAfterANestedSend) {
  desktop.LoadQntLibrary(a);
  desktop.LoadQntLibrary(b);
  LibraryState* seenInB = nullptr;
  LibraryState* seenInReply = nullptr;
  desktop.SetProcedure(wa, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kReply) seenInReply = &GetLibraryState();
    return 0;
  });
  desktop.SetProcedure(wb, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kOuter) {
      seenInB = &GetLibraryState();
      (void)platform::Send(wa, kReply, 0, 0);
      EXPECT_EQ(&GetLibraryState(), seenInB) << "B's state after its nested send";
    }
    return 0;
  });
  desktop.RunOn(ta, [&] {
    LibraryState* before = &GetLibraryState();
    (void)platform::Send(wb, kOuter, 0, 0);
    EXPECT_EQ(&GetLibraryState(), before);
    EXPECT_EQ(platform::CurrentProcessId(), a);
  });
  EXPECT_EQ(seenInB, &desktop.StateOf(b));
  EXPECT_EQ(seenInReply, &desktop.StateOf(a));
  EXPECT_NE(&desktop.StateOf(a), &desktop.StateOf(b));
}

TEST_F(SendTest, HungThreadTimesOutOnTheVirtualClockThenCountsAsHung) {
  int delivered = 0;
  desktop.SetProcedure(wb, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kOuter) ++delivered;
    return 0;
  });
  desktop.HangThread(tb);
  const std::uint64_t start = desktop.Now();
  desktop.RunOn(ta, [&] {
    EXPECT_EQ(platform::Send(wb, kOuter, 0, 0, 1000).outcome, platform::SendOutcome::TimedOut);
    EXPECT_EQ(platform::LastError(), kErrorTimeout);
    EXPECT_EQ(platform::MonotonicMilliseconds(), start + 1000);
    EXPECT_FALSE(desktop.IsThreadHung(tb));
    desktop.AdvanceClock(4000);  // 5 s without pumping
    EXPECT_TRUE(desktop.IsThreadHung(tb));
    const std::uint64_t before = platform::MonotonicMilliseconds();
    EXPECT_EQ(platform::Send(wb, kOuter, 0, 0, 1000).outcome, platform::SendOutcome::Hung);
    EXPECT_EQ(platform::MonotonicMilliseconds(), before) << "refused at once";
    EXPECT_TRUE(platform::SendNotify(wb, kOuter, 1, 0));
  });
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(desktop.Settle(), 0) << "a hung thread does not pump";
  desktop.ResumeThread(tb);
  // The notification is handled on recovery; the timed-out sends were withdrawn.
  EXPECT_EQ(delivered, 1);
}

TEST_F(SendTest, SendWithoutTimeoutToAHungThreadIsADeadlock) {
  desktop.HangThread(tb);
  EXPECT_DEATH(desktop.RunOn(ta, [&] { (void)platform::Send(wb, kOuter, 0, 0); }), "deadlock");
}

TEST_F(SendTest, NotificationsWaitForThePumpInOrderAndRunTheReturnHook) {
  ASSERT_NE(desktop.InstallTestHook(tb, kWhCallWndProcRet, LoggingCallWndRet), 0u);
  desktop.RunOn(ta, [&] {
    EXPECT_TRUE(platform::SendNotify(wb, kOuter, 1, 0));
    EXPECT_TRUE(platform::SendNotify(wb, kReply, 2, 0));
  });
  EXPECT_TRUE(log.lines.empty()) << "nothing runs before the receiver pumps";
  EXPECT_EQ(desktop.QueuedCount(tb), 2u);
  desktop.Pump(tb);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"ret " + std::to_string(kOuter) + " on " + std::to_string(tb),
                                                 "ret " + std::to_string(kReply) + " on " + std::to_string(tb)}));
}

TEST_F(SendTest, SendToADestroyedWindowFails) {
  desktop.UserClose(wb);
  EXPECT_FALSE(desktop.Exists(wb));
  desktop.RunOn(ta, [&] {
    EXPECT_EQ(platform::Send(wb, kOuter, 0, 0).outcome, platform::SendOutcome::Failed);
    EXPECT_FALSE(platform::Post(wb, kOuter, 0, 0));
    EXPECT_FALSE(platform::IsWindowAlive(wb));
    Rect r{1, 2, 3, 4};
    EXPECT_FALSE(platform::GetWindowRectangle(wb, r));
    EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
  });
}

}  // namespace
}  // namespace qnt::sim::test
