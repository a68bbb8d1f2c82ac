#include "server/host_hook_procs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// The notice counts only while the start waits for the clients (begun, not
// linked), for a paired window, and not for one the system says is unaware.
TEST_F(HostHookProcsTest, PlacedByHostNoticeSetsThePlacementOfThatSideOnly) {
  const WindowHandle foreign = AddForeignWindow();
  struct Case {
    const char* name;
    LParam lParam;
    bool linked;
    bool secondUnaware;
    bool first;
    bool second;
  } const cases[] = {
      {"null", 0, false, false, false, false},
      {"a window that is not paired", static_cast<LParam>(foreign), false, false, false, false},
      {"low 32 bits zero", static_cast<LParam>(0x1234500000000ull), false, false, false, false},
      {"second", static_cast<LParam>(second), false, false, false, true},
      {"first, sign-extended", static_cast<LParam>(first | 0xFFFFFFFF00000000ull), false, false, true, false},
      {"second, once the pair is linked", static_cast<LParam>(second), true, false, false, false},
      {"second, of an unaware process", static_cast<LParam>(second), false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host([] { (void)GetWindowPair().Unpair(); });
    desk->SetDpiAware(secondProcess, !c.secondUnaware);
    StartPairing(false, false, SideBySide, c.linked);
    SendToHost(second, SysPlacedByHost, c.lParam);
    EXPECT_EQ((Pair().PlacementOf(Side::First) == Placement::ByHost), c.first);
    EXPECT_EQ((Pair().PlacementOf(Side::Second) == Placement::ByHost), c.second);
  }
}

// Where the system cannot say how a window is scaled (before Windows 10
// 1607), the client's word stands.
class HostHookProcsWithoutWindowAwareness : public HostHookProcsTest {
 protected:
  sim::DesktopOptions Options() const override {
    sim::DesktopOptions options;
    options.windowAwarenessUnknown = true;
    return options;
  }
};

TEST_F(HostHookProcsWithoutWindowAwareness, ThePlacedByHostNoticeOfAnyWindowCounts) {
  Host([] { (void)GetWindowPair().Unpair(); });
  desk->SetDpiAware(secondProcess, false);
  StartPairing(false, false, SideBySide, false);
  SendToHost(second, SysPlacedByHost, static_cast<LParam>(second));
  EXPECT_TRUE((Pair().PlacementOf(Side::Second) == Placement::ByHost));
}

// A window is destroyed hidden (DestroyWindow hides it before WM_DESTROY),
// or is gone by the time a queued notice arrives; one still shown was not.
// But its client may have sent the notice for a WM_DESTROY someone else
// sent the window, and left: it is asked at the host's next message, and
// a side whose client does not answer ends the pairing.
TEST_F(HostHookProcsTest, DestructionNoticeEndsThePairingOnlyForAWindowGoneOrHidden) {
  struct Case {
    const char* name;
    std::function<void()> before;
    bool ends;
  } const cases[] = {
      {"shown, its client serves", [] {}, false},
      {"shown, its client has left", [&] { responder.detached[second] = true; }, true},
      {"hidden", [&] { desk->SetVisible(second, false); }, true},
      {"gone", [&] { desk->KillProcess(secondProcess); }, true},
  };
  for (const Case& c : cases) {  // the last one ends second's process
    SCOPED_TRACE(c.name);
    Host([] { (void)GetWindowPair().Unpair(); });
    desk->SetVisible(second, true);
    StartPairing(false, false);
    c.before();
    SendToHost(first, SysTargetDestroyed, static_cast<LParam>(second | 0xFFFFFFFF00000000ull));
    desk->Pump(hostThread);  // the host's next message
    EXPECT_EQ(ServerRunning(), !c.ends);
    if (c.ends) {
      EXPECT_EQ(Pair().WindowOf(Side::First), 0u);
      QNT_EXPECT_SEQUENCE(HostSendsTo({first}), Detached(first, ids), "the partner's client detached");
    } else {
      EXPECT_TRUE(Pair().Linked());
      EXPECT_TRUE(HostSendsTo({first}).empty());
      const Sequence asked{{.kind = sim::EventKind::Send, .window = second, .message = ids.requestSize}};
      QNT_EXPECT_SEQUENCE(HostSendsTo({second}), asked, "asked whether its client serves");
    }
  }
}

// The host window's end is matched on the low 32 bits, as every other window
// from a message is: a handle that comes back sign-extended is still ours.
// It counts only as sent by this process (the hook's wParam): only the
// host's own thread can destroy its window.
TEST_F(HostHookProcsTest, TheHostWindowsDestructionIsMatchedOnItsLowBits) {
  CwpRetStruct record;
  record.message = kWmDestroy;
  record.hwnd = host | 0xFFFFFFFF00000000ull;
  Host([&] { (void)HostCallWndRetProc(kHcAction, 0, reinterpret_cast<LParam>(&record)); });
  EXPECT_TRUE(ServerRunning());
  Host([&] { (void)HostCallWndRetProc(kHcAction, 1, reinterpret_cast<LParam>(&record)); });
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

// A client says it was told to detach. Our own detaches come only from
// Unpair; any other, for a linked pairing's window, leaves that side with
// nobody serving it, and the pairing ends rather than half work.
TEST_F(HostHookProcsTest, ADetachNoticeOfAPairedWindowEndsALinkedPairing) {
  const WindowHandle foreign = AddForeignWindow();
  SendToHost(foreign, SysClientDetached, static_cast<LParam>(foreign));
  SendToHost(foreign, SysClientDetached, 0);
  EXPECT_TRUE(ServerRunning());
  EXPECT_TRUE(responder.log.empty());
  SendToHost(second, SysClientDetached, static_cast<LParam>(second | 0xFFFFFFFF00000000ull));
  EXPECT_FALSE(ServerRunning());
  QNT_EXPECT_SEQUENCE(HostSendsTo({first, second}), DetachedInOrder(first, second, ids), "the pairing's end");
}

// Before the link the notice is the echo of an earlier pairing's detach
// (under Wine it arrives after that send returned, ahead of the client's
// answer to this pairing's attach): it ends nothing.
TEST_F(HostHookProcsTest, ADetachNoticeBeforeTheLinkEndsNothing) {
  Host([] { (void)GetWindowPair().Unpair(); });
  StartPairing(false, false, SideBySide, false);
  SendToHost(first, SysClientDetached, static_cast<LParam>(first));
  EXPECT_TRUE(ServerRunning());
  EXPECT_FALSE(Pair().Linked());
}

TEST_F(HostHookProcsTest, OtherSystemCodesChangeNothing) {
  // Begun, not linked: the start's wait, where the notice of code 3 counts.
  Host([] { (void)GetWindowPair().Unpair(); });
  StartPairing(false, false, SideBySide, false);
  for (const std::int32_t code : {0, 1, 2, 4, 12, -1}) {
    SCOPED_TRACE(code);
    SendToHost(first, code, static_cast<LParam>(first));
    EXPECT_TRUE(ServerRunning());
    EXPECT_FALSE((Pair().PlacementOf(Side::First) == Placement::ByHost));
  }
  // The code is the low 32 bits: 3 with high bits set is still SysPlacedByHost.
  SendRaw(first, ids.system, 0xABCD00000003ull, static_cast<LParam>(first));
  EXPECT_TRUE((Pair().PlacementOf(Side::First) == Placement::ByHost));
}

// A reply answers the probe outstanding for its kind and the low 32 bits of
// its key, and no other.
TEST_F(HostHookProcsTest, MonitorRepliesAnswerTheProbeOfTheLowBitsOfTheirKey) {
  Host([&] {
    Map().ExpectProbe(Side::First, 0x00010001, MonitorInfoKind::ReplyPos);
    Map().ExpectProbe(Side::Second, 0x00010001, MonitorInfoKind::ReplySize);
  });
  SendRaw(first, ids.replyPos, 0xABCD00020002ull, PackShortPair(0, 0));
  EXPECT_FALSE(Map().ProbeAnswered(Side::First));
  SendRaw(first, ids.replyPos, 0xABCD00010001ull, PackShortPair(0, 0));
  EXPECT_TRUE(Map().ProbeAnswered(Side::First));
  EXPECT_FALSE(Map().ProbeAnswered(Side::Second));
  SendRaw(second, ids.replySize, 0x00010001, PackShortPair(1920, 1080));
  EXPECT_TRUE(Map().ProbeAnswered(Side::Second));
}

TEST_F(HostHookProcsTest, MonitorRequestsReachingTheHostChangeNothing) {
  Host([&] {
    Map().ExpectProbe(Side::First, 0x10001, MonitorInfoKind::ReplyPos);
    Map().ExpectProbe(Side::Second, 0x10001, MonitorInfoKind::ReplySize);
  });
  SendRaw(first, ids.requestPos, 0x10001, PackShortPair(0, 0));
  SendRaw(first, ids.requestSize, 0x10001, PackShortPair(1920, 1080));
  EXPECT_FALSE(Map().ProbeAnswered(Side::First));
  EXPECT_FALSE(Map().ProbeAnswered(Side::Second));
  EXPECT_TRUE(responder.log.empty());
}

TEST_F(HostHookProcsTest, ReportToAnotherWindowOfTheHostThreadIsDispatched) {
  Host([] { (void)GetWindowPair().Unpair(); });
  StartPairing(true, true);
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
  Host([] { (void)GetWindowPair().Unpair(); });
  StartPairing(true, true);
  desk->UserActivate(first);  // the report is true: first is in front
  responder.log.clear();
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
  SendToHost(first, SysPlacedByHost, static_cast<LParam>(first));  // ignored: the pair is linked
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
