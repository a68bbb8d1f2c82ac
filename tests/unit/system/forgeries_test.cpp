// A third process forges the messages the clients send to the host: a
// destruction notice, the notice that the host places a window, reports,
// monitor replies. The host acts on none of them unless the system's own
// state agrees, and opens its window to lower integrity levels only when a
// paired window's process runs at one.
#include <gtest/gtest.h>

#include <vector>

#include "qntlib.h"
#include "sim/forger.h"
#include "system_fixture.h"

namespace qnt::test {
namespace {

class SystemForgeries : public SystemFixture {
 protected:
  // The pair as it stands: both frames, the z-order, the placements.
  struct Snapshot {
    Rect first, second;
    std::vector<WindowHandle> zOrder;
    Placement firstPlacement = Placement::ThroughClient;
    Placement secondPlacement = Placement::ThroughClient;
    bool joint = false;
  };
  Snapshot Take() {
    const WindowPair& pair = desk.StateOf(hostProcess).pair;
    return {Frame(first), Frame(second), desk.ZOrder(), pair.PlacementOf(Side::First),
            pair.PlacementOf(Side::Second), pair.JointMaximized()};
  }
  void ExpectUnchanged(const Snapshot& before) {
    const Snapshot now = Take();
    EXPECT_TRUE(Running());
    EXPECT_EQ(now.first, before.first);
    EXPECT_EQ(now.second, before.second);
    EXPECT_EQ(now.zOrder, before.zOrder);
    EXPECT_TRUE(now.firstPlacement == before.firstPlacement);
    EXPECT_TRUE(now.secondPlacement == before.secondPlacement);
    EXPECT_EQ(now.joint, before.joint);
  }
  // The second's frame where it belongs against the first (its client
  // places it through a scale of 2).
  ::testing::AssertionResult SecondAgainstFirst() {
    const Rect f = Frame(first);
    const Rect s = Frame(second);
    return FrameNear(s, {f.right, f.top, f.right + s.Width(), f.bottom}, kMapped);
  }
  MonitorKey KeyOf(MonitorHandle monitor) const { return MonitorKeyOf(monitor); }

  sim::Forger forger{desk};
};

// How a forgery reaches the host window: sent, or queued as a sent message
// (SendNotifyMessage), which the host handles at its next wait.
enum class Via { Sent, Queued };

void Forge(sim::Forger& forger, Via how, WindowHandle host, std::int32_t code, LParam about) {
  if (how == Via::Sent) {
    (void)forger.System(host, code, about);
  } else {
    (void)forger.Queue(host, RegisteredMessage::SystemMessage, static_cast<WParam>(code), about);
  }
}

// A destruction notice about a window that is there and shown is a lie:
// DestroyWindow hides a window before its WM_DESTROY. The real one, when the
// user closes the window, still ends the pairing.
TEST_F(SystemForgeries, AForgedDestructionNoticeEndsNothing) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  const Snapshot before = Take();
  for (const Via how : {Via::Sent, Via::Queued}) {
    for (const LParam about : {static_cast<LParam>(first), static_cast<LParam>(second | 0xFFFFFFFF00000000ull)}) {
      Forge(forger, how, host, SysTargetDestroyed, about);
      desk.Settle();
      ExpectUnchanged(before);
    }
  }
  desk.UserClose(first);
  desk.Settle();
  EXPECT_FALSE(Running());
}

// A WM_DESTROY sent to a paired window by someone else reaches its client
// as a destruction would: whatever the client makes of it, the pairing is
// never left half working. Either it goes on with both clients serving, or
// the host, finding the client gone, ends it.
TEST_F(SystemForgeries, AForgedDestructionOfAPairedWindowLeavesNoHalfPairing) {
  for (const WindowHandle window : {first, second}) {
    SCOPED_TRACE(window == first ? "first" : "second");
    ASSERT_EQ(Pair(), QNT_START_OK);
    desk.RunOn(forger.Thread(), [&] { (void)platform::Send(window, kWmDestroy, 0, 0, 100); });
    desk.Settle();
    EXPECT_TRUE(desk.Exists(window));
    if (Running()) {
      EXPECT_TRUE(ClientOf(firstProcess).hooks.IsRunning());
      EXPECT_TRUE(ClientOf(secondProcess).hooks.IsRunning());
      desk.DragByCaption(first, {{40, 30}});
      desk.Settle();
      EXPECT_TRUE(SecondAgainstFirst());
      ASSERT_EQ(Stop(), QNT_STOP_OK);
    } else {
      ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
    }
  }
}

// The host window's WM_DESTROY, sent by another process, ends nothing: only
// the host's own thread can destroy its window, and its own destruction
// still ends the pairing.
TEST_F(SystemForgeries, AForgedDestructionOfTheHostWindowEndsNothing) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  const Snapshot before = Take();
  desk.RunOn(forger.Thread(), [&] { (void)platform::Send(host, kWmDestroy, 0, 0, 100); });
  desk.Settle();
  ExpectUnchanged(before);
  desk.UserClose(host);
  desk.Settle();
  EXPECT_FALSE(Running());
}

// Only a window that really is in front gets its partner put behind it: a
// forged activation of the window behind reorders nothing.
TEST_F(SystemForgeries, AForgedActivationReordersNothing) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.UserActivate(first);
  desk.Settle();
  ASSERT_TRUE(desk.IsDirectlyAbove(first, second));
  const Snapshot before = Take();
  (void)forger.Report(host, FnActivated, second);
  desk.Settle();
  ExpectUnchanged(before);
  desk.UserActivate(second);  // the real one still works
  desk.Settle();
  EXPECT_TRUE(desk.IsDirectlyAbove(second, first));
}

// The notice that the host places a window counts only while the start
// waits for its clients, and never for a window of an unaware process: a
// forged one, after the start or queued ahead of it, leaves the unaware
// side placed through its client, which keeps following where it belongs.
TEST_F(SystemForgeries, AForgedPlacedByHostNoticeChangesNoPlacement) {
  for (const Via how : {Via::Sent, Via::Queued}) {
    SCOPED_TRACE(how == Via::Sent ? "sent while paired" : "queued ahead of the start");
    if (how == Via::Queued) {
      ASSERT_EQ(Stop(), QNT_STOP_OK);
      Forge(forger, how, host, SysPlacedByHost, static_cast<LParam>(second));
    }
    if (!Running()) {
      ASSERT_EQ(Pair(), QNT_START_OK);
    }
    if (how == Via::Sent) Forge(forger, how, host, SysPlacedByHost, static_cast<LParam>(second));
    desk.Settle();
    EXPECT_TRUE(desk.StateOf(hostProcess).pair.PlacementOf(Side::Second) == Placement::ThroughClient);
    desk.DragByCaption(first, {{60, 0}, {0, 40}});
    desk.Settle();
    EXPECT_TRUE(SecondAgainstFirst());
  }
}

// While the host maps a move into the unaware view, a flood of replies far
// off the monitor (or of no scale it has) comes right after each real one:
// only the first answer to each request is taken, and only a plausible one.
class SystemForgedReplyFlood : public SystemForgeries {
 protected:
  // The older hooks first, the client's among them: the flood comes right
  // after its answer, where a stored reply would be overwritten.
  static LResult FloodAfterEachRequest(int code, WParam wParam, LParam lParam) {
    const LResult result = platform::CallNextHook(code, wParam, lParam);
    const auto* record = reinterpret_cast<const CwpRetStruct*>(lParam);
    if (code >= 0 && record != nullptr && active != nullptr) active->Flood(*record);
    return result;
  }
  void Flood(const CwpRetStruct& request) {
    const bool position = request.message == forger.Id(RegisteredMessage::MonitorInfoRequestPosMessage);
    if (!position && request.message != forger.Id(RegisteredMessage::MonitorInfoRequestSizeMessage)) return;
    const MonitorKey key = MonitorKeyOf(request.wParam);
    for (int i = 0; i < 8; ++i) {
      if (position) {
        forger.Reply(host, MonitorInfoKind::ReplyPos, key, -30000, -30000);
      } else {
        forger.Reply(host, MonitorInfoKind::ReplySize, key, i % 2 == 0 ? 32767 : 100, 32767);
      }
    }
    ++floods;
  }
  void SetUp() override {
    SystemForgeries::SetUp();
    active = this;
    desk.InstallTestHook(secondThread, kWhCallWndProcRet, FloodAfterEachRequest);
  }
  void TearDown() override { active = nullptr; }

  static SystemForgedReplyFlood* active;
  int floods = 0;
};
SystemForgedReplyFlood* SystemForgedReplyFlood::active = nullptr;

TEST_F(SystemForgedReplyFlood, PlacesTheUnawarePartnerWhereItBelongs) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  EXPECT_TRUE(SecondAgainstFirst());
  desk.DragByCaption(first, {{100, 0}, {0, 50}, {-40, 20}});
  desk.Settle();
  EXPECT_GT(floods, 0);
  EXPECT_TRUE(SecondAgainstFirst());
  EXPECT_LT(Frame(second).right, kPrimary.right + 1);
}

// Replies queued by a third process before the start (the monitor's key is
// easy to guess: any process can ask which monitor a window is on), and a
// notice that the host places the window, make no client out of a process
// the library can never load into: the start is refused.
TEST_F(SystemForgeries, ForgedAnswersQueuedAheadDoNotMakeTheStartLie) {
  sim::ProcessOptions options = ProcessWith(true, "no library");
  options.libraryLoadFails = true;
  const WindowHandle unloadable =
      desk.AddWindow(WindowOn(desk.MainThread(desk.AddProcess(options)), {1700, 300, 2500, 1100}));
  const MonitorKey key = KeyOf(desk.MonitorOf(unloadable));
  Forge(forger, Via::Queued, host, SysPlacedByHost, static_cast<LParam>(unloadable));
  for (int i = 0; i < 4; ++i) {
    forger.Reply(host, MonitorInfoKind::ReplyPos, key, 0, 0, true);
    forger.Reply(host, MonitorInfoKind::ReplySize, key, 3840, 2160, true);
  }
  EXPECT_EQ(Start(host, first, unloadable), QNT_START_REFUSED);
  EXPECT_EQ(LastCause().cause, QNT_CAUSE_SECOND_NO_CLIENT);
  EXPECT_FALSE(Running());
}

// Leaving the joint maximize is believed only of a window that left its
// share: a forged leave or drag-out while both fill the work area changes
// nothing; maximizing one again still leaves.
TEST_F(SystemForgeries, AForgedLeaveOfTheJointMaximizeChangesNothing) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.UserMaximize(first);
  desk.Settle();
  ASSERT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
  const Snapshot before = Take();
  for (const WindowHandle about : {first, second}) {
    (void)forger.Report(host, FnJointMaximizeOff, about);
    (void)forger.Report(host, FnJointDragged, about);
    desk.Settle();
    ExpectUnchanged(before);
  }
  desk.UserMaximize(second);
  desk.Settle();
  EXPECT_FALSE(desk.StateOf(hostProcess).pair.JointMaximized());
}

// The host window lets the clients' messages in from lower integrity levels
// only when a paired window's process runs at one: otherwise a forger of a
// lower level cannot reach it at all.
TEST_F(SystemForgeries, TheHostWindowOpensOnlyToALowerTargetsLevel) {
  struct Case {
    const char* name;
    sim::Integrity host, first, second;
    bool secondTokenUnreadable;
    std::int32_t result;
    bool opened;
  } const cases[] = {
      {"elevated host, elevated targets", sim::Integrity::High, sim::Integrity::High, sim::Integrity::High, false,
       QNT_START_OK, false},
      {"normal host, normal targets", sim::Integrity::Medium, sim::Integrity::Medium, sim::Integrity::Medium, false,
       QNT_START_OK, false},
      {"elevated host, one normal target", sim::Integrity::High, sim::Integrity::High, sim::Integrity::Medium, false,
       QNT_START_OK, true},
      // A level that cannot be read opens nothing: that client's messages
      // are dropped and the start is refused rather than open to anyone.
      {"elevated host, a normal target whose level cannot be read", sim::Integrity::High, sim::Integrity::High,
       sim::Integrity::Medium, true, QNT_START_REFUSED, false},
  };
  const std::vector<RegisteredMessage> fromClients = {
      RegisteredMessage::SystemMessage, RegisteredMessage::FunctionMessage,
      RegisteredMessage::MonitorInfoReplyPosMessage, RegisteredMessage::MonitorInfoReplySizeMessage};
  sim::ProcessOptions lowOptions = ProcessWith(true, "low forger");
  lowOptions.integrity = sim::Integrity::Low;
  sim::Forger low(desk, lowOptions);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ProcessOptions hostOptions = ProcessWith(true, "host");
    hostOptions.integrity = c.host;
    const sim::ProcessId hostAt = desk.AddProcess(hostOptions);
    const sim::ThreadId thread = desk.MainThread(hostAt);
    const WindowHandle window = desk.AddWindow(WindowOn(thread, {2600, 1500, 3200, 1900}, u"host"));
    desk.LoadQntLibrary(hostAt);
    sim::ProcessOptions aware = ProcessWith(true, "aware");
    aware.integrity = c.first;
    sim::ProcessOptions unaware = ProcessWith(false, "unaware");
    unaware.integrity = c.second;
    unaware.tokenUnreadable = c.secondTokenUnreadable;
    const WindowHandle a = desk.AddWindow(WindowOn(desk.MainThread(desk.AddProcess(aware)), {300, 200, 1500, 1000}));
    const WindowHandle b =
        desk.AddWindow(WindowOn(desk.MainThread(desk.AddProcess(unaware)), {1700, 300, 2500, 1100}));
    ASSERT_EQ(Start(window, a, b, thread), c.result);
    for (RegisteredMessage message : fromClients) EXPECT_EQ(desk.AllowsFromLower(window, Id(message)), c.opened);
    if (c.result != QNT_START_OK) continue;
    // A forger below every level here: dropped unless the window is open.
    EXPECT_EQ(low.System(window, SysTargetDestroyed, static_cast<LParam>(a)) == platform::SendOutcome::Failed,
              !c.opened);
    EXPECT_TRUE(Running(thread));
    ASSERT_EQ(Stop(thread), QNT_STOP_OK);
    for (RegisteredMessage message : fromClients) EXPECT_FALSE(desk.AllowsFromLower(window, Id(message)));
  }
}

}  // namespace
}  // namespace qnt::test
