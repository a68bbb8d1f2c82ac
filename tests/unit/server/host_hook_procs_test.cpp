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
    const sim::ProcessId process = desktop->AddProcess({.name = "foreign"});
    return desktop->AddWindow({.thread = desktop->MainThread(process), .rect = {93, 100, 707, 607}});
  }
  void SendRaw(WindowHandle from, std::uint32_t message, WParam wParam, LParam lParam) {
    desktop->RunOn(desktop->ThreadOf(from), [&] { (void)platform::Send(hostWindow, message, wParam, lParam); });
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
      {"second", static_cast<LParam>(windowB), false, true},
      {"first, sign-extended", static_cast<LParam>(windowA | 0xFFFFFFFF00000000ull), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host([] { (void)GetWindowPair().Unpair(); });
    StartPairing(false, false);
    SendToHost(windowB, SysPlacedByHost, c.lParam);
    EXPECT_EQ((Pair().PlacementOf(Side::First) == Placement::ByHost), c.first);
    EXPECT_EQ((Pair().PlacementOf(Side::Second) == Placement::ByHost), c.second);
  }
}

TEST_F(HostHookProcsTest, DestructionNoticeOfAPairedWindowEndsThePairing) {
  SendToHost(windowB, SysTargetDestroyed, static_cast<LParam>(windowB | 0xFFFFFFFF00000000ull));
  EXPECT_FALSE(ServerRunning());
  EXPECT_EQ(Pair().WindowOf(Side::First), 0u);
  EXPECT_EQ(responder.LogOf(windowA), (std::vector<std::string>{"Detach"}));
  EXPECT_EQ(responder.LogOf(windowB), (std::vector<std::string>{"Detach"}));
}

// The host window's end is matched on the low 32 bits, as every other window
// from a message is: a handle that comes back sign-extended is still ours.
TEST_F(HostHookProcsTest, TheHostWindowsDestructionIsMatchedOnItsLowBits) {
  CwpRetStruct record;
  record.message = kWmDestroy;
  record.hwnd = hostWindow | 0xFFFFFFFF00000000ull;
  Host([&] { (void)HostCallWndRetProc(kHcAction, 0, reinterpret_cast<LParam>(&record)); });
  EXPECT_FALSE(ServerRunning());
}

TEST_F(HostHookProcsTest, DestructionNoticeAboutAnotherWindowIsIgnored) {
  const WindowHandle foreign = AddForeignWindow();
  SendToHost(foreign, SysTargetDestroyed, static_cast<LParam>(foreign));
  SendToHost(foreign, SysTargetDestroyed, 0);
  EXPECT_TRUE(ServerRunning());
  EXPECT_EQ(Pair().WindowOf(Side::First), windowA);
  EXPECT_TRUE(Pair().Linked());
  EXPECT_TRUE(responder.log.empty());
}

// A client says it was told to detach. Our own detaches come only from
// Unpair; any other, for a linked pairing's window, leaves that side with
// nobody serving it, and the pairing ends rather than half work.
TEST_F(HostHookProcsTest, ADetachNoticeOfAPairedWindowEndsALinkedPairing) {
  const WindowHandle foreign = AddForeignWindow();
  SendToHost(foreign, SysClientDetached, static_cast<LParam>(foreign));
  SendToHost(foreign, SysClientDetached, 0);
  EXPECT_TRUE(ServerRunning());
  EXPECT_TRUE(responder.log.empty());
  SendToHost(windowB, SysClientDetached, static_cast<LParam>(windowB | 0xFFFFFFFF00000000ull));
  EXPECT_FALSE(ServerRunning());
  EXPECT_EQ(responder.LogOf(windowA), (std::vector<std::string>{"Detach"}));
  EXPECT_EQ(responder.LogOf(windowB), (std::vector<std::string>{"Detach"}));
}

// Before the link the notice is the echo of an earlier pairing's detach
// (under Wine it arrives after that send returned, ahead of the client's
// answer to this pairing's attach): it ends nothing.
TEST_F(HostHookProcsTest, ADetachNoticeBeforeTheLinkEndsNothing) {
  Host([] { (void)GetWindowPair().Unpair(); });
  StartPairing(false, false, SideBySide, false);
  SendToHost(windowA, SysClientDetached, static_cast<LParam>(windowA));
  EXPECT_TRUE(ServerRunning());
  EXPECT_FALSE(Pair().Linked());
}

TEST_F(HostHookProcsTest, OtherSystemCodesChangeNothing) {
  for (const std::int32_t code : {0, 1, 2, 4, 12, -1}) {
    SCOPED_TRACE(code);
    SendToHost(windowA, code, static_cast<LParam>(windowA));
    EXPECT_TRUE(ServerRunning());
    EXPECT_FALSE((Pair().PlacementOf(Side::First) == Placement::ByHost));
  }
  // The code is the low 32 bits: 3 with high bits set is still SysPlacedByHost.
  SendRaw(windowA, ids.system, 0xABCD00000003ull, static_cast<LParam>(windowA));
  EXPECT_TRUE((Pair().PlacementOf(Side::First) == Placement::ByHost));
}

TEST_F(HostHookProcsTest, MonitorRepliesAreStoredUnderTheLowBitsOfTheKey) {
  const WParam key = 0xABCD00010001ull;
  SendRaw(windowA, ids.replyPos, key, PackShortPair(-5, -10));
  SendRaw(windowA, ids.replySize, key, PackShortPair(800, 600));
  Rect r;
  ASSERT_TRUE(Map().Lookup(0x00010001, r));
  EXPECT_RECT(r, (Rect{-5, -10, 795, 590}));

  // A second reply of the same kind overwrites the first.
  SendRaw(windowB, ids.replyPos, key, PackShortPair(100, 200));
  ASSERT_TRUE(Map().Lookup(0x00010001, r));
  EXPECT_RECT(r, (Rect{100, 200, 900, 800}));
}

TEST_F(HostHookProcsTest, MonitorRequestsReachingTheHostChangeNothing) {
  Map().Forget(0x10001);  // what the arrangement's mapping kept
  SendRaw(windowA, ids.requestPos, 0x10001, PackShortPair(1, 2));
  SendRaw(windowA, ids.requestSize, 0x10001, PackShortPair(1, 2));
  EXPECT_FALSE(Map().HasReply(MonitorInfoKind::ReplyPos, 0x10001));
  EXPECT_FALSE(Map().HasReply(MonitorInfoKind::ReplySize, 0x10001));
  EXPECT_TRUE(responder.log.empty());
}

TEST_F(HostHookProcsTest, ReportToAnotherWindowOfTheHostThreadIsDispatched) {
  SendToHost(windowA, SysPlacedByHost, static_cast<LParam>(windowA));
  SendToHost(windowB, SysPlacedByHost, static_cast<LParam>(windowB));
  const WindowHandle other = desktop->AddWindow({.thread = hostThread, .rect = {0, 0, 200, 200}});
  PlaceFrame(windowB, {900, 300, 1300, 500});
  Report(windowA, FnMoved, 0, other);
  EXPECT_RECT(Frame(windowB), (Rect{700, 100, 1100, 600}));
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
  SendToHost(windowA, SysPlacedByHost, static_cast<LParam>(windowA));
  SendToHost(windowB, SysPlacedByHost, static_cast<LParam>(windowB));
  desktop->ClearEvents();
  Report(windowA, FnActivated);
  // Both calls of the hook happened, the follow only once.
  const auto calls = desktop->Events(sim::EventFilter{.kind = sim::EventKind::Hook,
                                                      .processId = hostProcess,
                                                      .messages = {ids.function},
                                                      .hookType = kWhGetMessage});
  ASSERT_EQ(calls.size(), 2u) << sim::Describe(desktop->Events());
  EXPECT_EQ(responder.LogOf(windowB), (std::vector<std::string>{"Probe"}));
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
    desktop->InstallTestHook(hostThread, kWhCallWndProcRet, OlderHook);
    desktop->InstallTestHook(hostThread, kWhGetMessage, OlderHook);
    StartPairing(true, true);
    desktop->InstallTestHook(hostThread, kWhCallWndProcRet, NewerHook);
    desktop->InstallTestHook(hostThread, kWhGetMessage, NewerHook);
  }
  void TearDown() override {
    seenResults = nullptr;
    PairTest::TearDown();
  }
  std::vector<LResult> results;
};

TEST_F(HookChainTest, BothProceduresReturnWhatTheNextHookReturns) {
  SendToHost(windowA, SysPlacedByHost, static_cast<LParam>(windowA));  // acted on
  SendToHost(windowA, 42, 0);                                         // ignored
  desktop->RunOn(threadA, [&] { (void)platform::Send(hostWindow, ids.replyPos, 1, 0); });
  Report(windowA, FnMoved);                                           // acted on
  desktop->RunOn(threadA, [&] { (void)platform::Post(hostWindow, 0x0400, 0, 0); });
  desktop->Pump(hostThread);
  ASSERT_GE(results.size(), 5u);
  for (const LResult r : results) EXPECT_EQ(r, kMarker);
  // Negative codes are passed on untouched as well.
  Host([&] {
    CwpRetStruct m{.lParam = static_cast<LParam>(windowA), .wParam = SysTargetDestroyed, .message = ids.system};
    (void)HostCallWndRetProc(-1, 0, reinterpret_cast<LParam>(&m));
    (void)HostCallWndRetProc(kHcNoRemove, 0, reinterpret_cast<LParam>(&m));
  });
  EXPECT_TRUE(ServerRunning());
}

}  // namespace
}  // namespace qnt::test
