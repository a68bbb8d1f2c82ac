#include "server/host_hook_procs.h"

#include <gtest/gtest.h>

#include "unit/pair/pair_fixture.h"

namespace qnt::test {
namespace {

class HostHookProcsTest : public PairTest {
 protected:
  void SetUp() override {
    PairTest::SetUp();
    StartPairing(false, false);
  }
  WindowHandle AddForeignWindow() {
    const sim::ProcessId process = desk->AddProcess({.name = "foreign"});
    return desk->AddWindow({.thread = desk->MainThread(process), .rect = {93, 100, 707, 607}});
  }
  void SendRaw(WindowHandle from, std::uint32_t message, WParam wParam, LParam lParam) {
    desk->RunOn(desk->ThreadOf(from), [&] { (void)platform::Send(host, message, wParam, lParam); });
  }
  TargetView& Map() { return Pair().View(); }
};

TEST_F(HostHookProcsTest, ReadyAcknowledgementSetsTheFlagOfThatSideOnly) {
  const WindowHandle foreign = AddForeignWindow();
  struct Case {
    const char* name;
    LParam lParam;
    bool first;
    bool second;
  } const cases[] = {
      {"null", 0, false, false},
      {"a window that is not paired", static_cast<LParam>(foreign), false, false},
      {"low 32 bits zero", static_cast<LParam>(0x1234500000000ull), false, false},
      {"second", static_cast<LParam>(second), false, true},
      {"first, sign-extended", static_cast<LParam>(first | 0xFFFFFFFF00000000ull), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host([] { (void)GetWindowPair().Unpair(); });
    StartPairing(false, false);
    SendToHost(second, SysPlacedByHost, c.lParam);
    EXPECT_EQ((Pair().PlacementOf(Side::First) == Placement::ByHost), c.first);
    EXPECT_EQ((Pair().PlacementOf(Side::Second) == Placement::ByHost), c.second);
  }
}

TEST_F(HostHookProcsTest, DestructionNoticeOfAPairedWindowEndsThePairing) {
  SendToHost(second, SysTargetDestroyed, static_cast<LParam>(second | 0xFFFFFFFF00000000ull));
  EXPECT_FALSE(ServerRunning());
  EXPECT_EQ(Pair().WindowOf(Side::First), 0u);
  QNT_EXPECT_SEQUENCE(HostSendsTo({first, second}), DetachedInOrder(first, second, ids), "the pairing's end");
}

// The host window's end is matched on the low 32 bits, as every other window
// from a message is: a handle that comes back sign-extended is still ours.
TEST_F(HostHookProcsTest, TheHostWindowsDestructionIsMatchedOnItsLowBits) {
  CwpRetStruct record;
  record.message = kWmDestroy;
  record.hwnd = host | 0xFFFFFFFF00000000ull;
  Host([&] { (void)HostCallWndRetProc(kHcAction, 0, reinterpret_cast<LParam>(&record)); });
  EXPECT_FALSE(ServerRunning());
}

TEST_F(HostHookProcsTest, DestructionNoticeAboutAnotherWindowIsIgnored) {
  const WindowHandle foreign = AddForeignWindow();
  SendToHost(foreign, SysTargetDestroyed, static_cast<LParam>(foreign));
  SendToHost(foreign, SysTargetDestroyed, 0);
  EXPECT_TRUE(ServerRunning());
  EXPECT_EQ(Pair().WindowOf(Side::First), first);
  EXPECT_TRUE(Pair().Linked());
  EXPECT_TRUE(responder.log.empty());
}

TEST_F(HostHookProcsTest, OtherSystemCodesChangeNothing) {
  for (const std::int32_t code : {0, 1, 2, 4, 11, -1}) {
    SCOPED_TRACE(code);
    SendToHost(first, code, static_cast<LParam>(first));
    EXPECT_TRUE(ServerRunning());
    EXPECT_FALSE((Pair().PlacementOf(Side::First) == Placement::ByHost));
  }
  // The code is the low 32 bits: 3 with high bits set is still SysPlacedByHost.
  SendRaw(first, ids.system, 0xABCD00000003ull, static_cast<LParam>(first));
  EXPECT_TRUE((Pair().PlacementOf(Side::First) == Placement::ByHost));
}

TEST_F(HostHookProcsTest, MonitorRepliesAreStoredUnderTheLowBitsOfTheKey) {
  const WParam key = 0xABCD00010001ull;
  SendRaw(first, ids.replyPos, key, PackShortPair(-5, -10));
  SendRaw(first, ids.replySize, key, PackShortPair(800, 600));
  Rect r;
  ASSERT_TRUE(Map().Lookup(0x00010001, r));
  EXPECT_RECT(r, (Rect{-5, -10, 795, 590}));

  // A second reply of the same kind overwrites the first.
  SendRaw(second, ids.replyPos, key, PackShortPair(100, 200));
  ASSERT_TRUE(Map().Lookup(0x00010001, r));
  EXPECT_RECT(r, (Rect{100, 200, 900, 800}));
}

TEST_F(HostHookProcsTest, MonitorRequestsReachingTheHostChangeNothing) {
  Map().Forget(0x10001);  // what the arrangement's mapping kept
  SendRaw(first, ids.requestPos, 0x10001, PackShortPair(1, 2));
  SendRaw(first, ids.requestSize, 0x10001, PackShortPair(1, 2));
  EXPECT_FALSE(Map().HasReply(MonitorInfoKind::ReplyPos, 0x10001));
  EXPECT_FALSE(Map().HasReply(MonitorInfoKind::ReplySize, 0x10001));
  EXPECT_TRUE(responder.log.empty());
}

TEST_F(HostHookProcsTest, ReportToAnotherWindowOfTheHostThreadIsDispatched) {
  SendToHost(first, SysPlacedByHost, static_cast<LParam>(first));
  SendToHost(second, SysPlacedByHost, static_cast<LParam>(second));
  const WindowHandle other = desk->AddWindow({.thread = hostThread, .rect = {0, 0, 200, 200}});
  PlaceFrame(second, {900, 300, 1300, 500});
  Report(first, FnMoved, 0, other);
  EXPECT_RECT(Frame(second), (Rect{700, 100, 1100, 600}));
}

class PeekingHostTest : public HostHookProcsTest {
 protected:
  sim::DesktopOptions Options() const override {
    sim::DesktopOptions options;
    options.peekBeforeRemove = true;
    return options;
  }
};

TEST_F(PeekingHostTest, AReportPeekedThenRemovedIsHandledOnce) {
  SendToHost(first, SysPlacedByHost, static_cast<LParam>(first));
  SendToHost(second, SysPlacedByHost, static_cast<LParam>(second));
  desk->ClearEvents();
  Report(first, FnActivated);
  // Both calls of the hook happened, the follow only once.
  const auto calls = desk->Events(sim::EventFilter{.kind = sim::EventKind::Hook,
                                                      .processId = hostProcess,
                                                      .messages = {ids.function},
                                                      .hookType = kWhGetMessage});
  ASSERT_EQ(calls.size(), 2u) << sim::Describe(desk->Events());
  QNT_EXPECT_SEQUENCE(HostSendsTo({second}), PutBehind(second), "the partner put behind, once");
}

// The hook chain around the host's procedures: an older hook that answers a
// marker, a newer one that records what the host's procedure handed back.
constexpr LResult kMarker = 0x5A5A;
std::vector<LResult>* seenResults = nullptr;

LResult OlderHook(int, WParam, LParam) { return kMarker; }
LResult NewerHook(int code, WParam wParam, LParam lParam) {
  const LResult result = platform::CallNextHook(code, wParam, lParam);
  if (seenResults != nullptr) seenResults->push_back(result);
  return result;
}

class HookChainTest : public PairTest {
 protected:
  void SetUp() override {
    PairTest::SetUp();
    seenResults = &results;
    desk->InstallTestHook(hostThread, kWhCallWndProcRet, OlderHook);
    desk->InstallTestHook(hostThread, kWhGetMessage, OlderHook);
    StartPairing(true, true);
    desk->InstallTestHook(hostThread, kWhCallWndProcRet, NewerHook);
    desk->InstallTestHook(hostThread, kWhGetMessage, NewerHook);
  }
  void TearDown() override {
    seenResults = nullptr;
    PairTest::TearDown();
  }
  std::vector<LResult> results;
};

TEST_F(HookChainTest, BothProceduresReturnWhatTheNextHookReturns) {
  SendToHost(first, SysPlacedByHost, static_cast<LParam>(first));  // acted on
  SendToHost(first, 42, 0);                                         // ignored
  desk->RunOn(firstThread, [&] { (void)platform::Send(host, ids.replyPos, 1, 0); });
  Report(first, FnMoved);                                           // acted on
  desk->RunOn(firstThread, [&] { (void)platform::Post(host, 0x0400, 0, 0); });
  desk->Pump(hostThread);
  ASSERT_GE(results.size(), 5u);
  for (const LResult r : results) EXPECT_EQ(r, kMarker);
  // Negative codes are passed on untouched as well.
  Host([&] {
    CwpRetStruct m{.lParam = static_cast<LParam>(first), .wParam = SysTargetDestroyed, .message = ids.system};
    (void)HostCallWndRetProc(-1, 0, reinterpret_cast<LParam>(&m));
    (void)HostCallWndRetProc(kHcNoRemove, 0, reinterpret_cast<LParam>(&m));
  });
  EXPECT_TRUE(ServerRunning());
}

}  // namespace
}  // namespace qnt::test
