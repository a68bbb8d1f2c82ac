// A paired window (or the host) whose thread stops answering: nobody else
// waits for it more than one bounded time-out, nothing is left half done,
// and pairing goes on once it answers again. Waiting is measured on the
// simulated desktop's virtual clock: a send that times out advances it by its
// time-out, a send to a thread the system calls hung returns at once.
#include <gtest/gtest.h>

#include "module/client_answers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/transport.h"
#include "fuzz/replay.h"
#include "qntlib.h"
#include "unit/system/system_fixture.h"

namespace qnt::test {
namespace {

// ---- The watch of windows that did not answer --------------------------------

constexpr WindowHandle kW = 0x1234;
constexpr WindowHandle kOther = 0x5678;
constexpr std::uint64_t kT0 = 0x1'0000'0100;  // above 32 bits: post times wrap

struct WatchStep {
  enum Kind { Record, Heard, Forget } kind;
  WindowHandle window;
  platform::SendOutcome outcome;  // Record
  std::uint64_t at;               // Record: when the send ended; Heard: the post time
};

struct WatchCase {
  std::string name;
  std::vector<WatchStep> steps;
  std::uint64_t askedAt;
  bool worthTrying;
  bool unanswered;
};

TEST(PeerWatch, RemembersWhoDidNotAnswerAndForHowLong) {
  using O = platform::SendOutcome;
  const std::vector<WatchCase> cases = {
      {"nothing recorded", {}, kT0, true, false},
      {"a time-out: not tried during the back-off",
       {{WatchStep::Record, kW, O::TimedOut, kT0}}, kT0 + kRetryAfterMs - 1, false, true},
      {"a time-out: tried again once it is over",
       {{WatchStep::Record, kW, O::TimedOut, kT0}}, kT0 + kRetryAfterMs, true, true},
      {"refused as hung: tried again at once (costs nothing), still unanswered",
       {{WatchStep::Record, kW, O::Hung, kT0}}, kT0, true, true},
      {"a hung refusal after a time-out ends the back-off",
       {{WatchStep::Record, kW, O::TimedOut, kT0}, {WatchStep::Record, kW, O::Hung, kT0 + kRetryAfterMs}},
       kT0 + kRetryAfterMs, true, true},
      {"a time-out after a hung refusal starts one",
       {{WatchStep::Record, kW, O::Hung, kT0}, {WatchStep::Record, kW, O::TimedOut, kT0 + 10}}, kT0 + 20,
       false, true},
      {"answered again: forgotten", {{WatchStep::Record, kW, O::TimedOut, kT0}, {WatchStep::Record, kW, O::Delivered, kT0 + 1}},
       kT0 + 2, true, false},
      {"a failed send (no such window) is no silence", {{WatchStep::Record, kW, O::Failed, kT0}}, kT0, true, false},
      {"another window's silence is not this one's", {{WatchStep::Record, kOther, O::TimedOut, kT0}}, kT0, true,
       false},
      {"a report posted after it fell silent: tried at once",
       {{WatchStep::Record, kW, O::TimedOut, kT0}, {WatchStep::Heard, kW, O::Failed, kT0 + 300}}, kT0 + 301, true,
       false},
      {"a report posted in the same millisecond counts",
       {{WatchStep::Record, kW, O::TimedOut, kT0}, {WatchStep::Heard, kW, O::Failed, kT0}}, kT0 + 1, true, false},
      {"a report posted before it fell silent says nothing",
       {{WatchStep::Record, kW, O::TimedOut, kT0}, {WatchStep::Heard, kW, O::Failed, kT0 - 250}}, kT0 + 1, false,
       true},
      {"the first silence counts, not the last time-out",
       {{WatchStep::Record, kW, O::Hung, kT0},
        {WatchStep::Record, kW, O::TimedOut, kT0 + 1000},
        {WatchStep::Heard, kW, O::Failed, kT0 + 500}},
       kT0 + 1001, true, false},
      {"forgotten on request", {{WatchStep::Record, kW, O::TimedOut, kT0}, {WatchStep::Forget, kW, O::Failed, 0}},
       kT0, true, false},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    PeerWatch watch;
    for (const WatchStep& step : c.steps) {
      switch (step.kind) {
        case WatchStep::Record:
          watch.Record(step.window, step.outcome, step.at);
          break;
        case WatchStep::Heard:
          watch.Heard(step.window, static_cast<std::uint32_t>(step.at));
          break;
        case WatchStep::Forget:
          watch.Forget(step.window);
          break;
      }
    }
    EXPECT_EQ(watch.WorthTrying(kW, c.askedAt), c.worthTrying);
    EXPECT_EQ(watch.Unanswered(kW), c.unanswered);
  }
}

TEST(PeerWatch, WhenFullTheOldestSilenceGoes) {
  PeerWatch watch;
  for (WindowHandle w = 1; w <= 5; ++w) watch.Record(w, platform::SendOutcome::TimedOut, kT0 + w);
  EXPECT_FALSE(watch.Unanswered(1));
  for (WindowHandle w = 2; w <= 5; ++w) EXPECT_TRUE(watch.Unanswered(w)) << w;
  // A window silent again keeps its place (and its first silence).
  watch.Record(2, platform::SendOutcome::TimedOut, kT0 + 100);
  watch.Record(6, platform::SendOutcome::TimedOut, kT0 + 101);
  EXPECT_TRUE(watch.Unanswered(2));
  EXPECT_FALSE(watch.Unanswered(3));
  watch.Heard(2, static_cast<std::uint32_t>(kT0 + 50));
  EXPECT_FALSE(watch.Unanswered(2));
}

// ---- The whole system --------------------------------------------------------

// Paired as in the system scenarios: first aware (moved by the host
// directly), second unaware (moved through its client).
class HungPartner : public SystemFixture {
 protected:
  static constexpr int kSteps = 20;

  void SetUp() override {
    SystemFixture::SetUp();
    ASSERT_EQ(Pair(), QNT_START_OK);
    desk.ClearEvents();
  }

  std::uint64_t Elapsed(const std::function<void()>& f) {
    const std::uint64_t before = desk.Now();
    f();
    return desk.Now() - before;
  }

  // A caption drag in kSteps steps of dx, settled; how long it took.
  std::uint64_t Drag(WindowHandle window, int dx) {
    return Elapsed([&] {
      desk.DragByCaption(window, std::vector<Point>(kSteps, Point{dx, 0}));
      desk.Settle();
    });
  }

  sim::ThreadId ThreadOfWindow(WindowHandle window) { return window == first ? firstThread : secondThread; }
  sim::ProcessId ProcessOfWindow(WindowHandle window) { return window == first ? firstProcess : secondProcess; }
  WindowHandle PartnerOfWindow(WindowHandle window) { return window == first ? second : first; }

  // The host's sends to window that ended with outcome.
  int HostSendsEnding(WindowHandle window, platform::SendOutcome outcome) {
    int count = 0;
    for (const sim::Event& e : HostSendsTo(window)) count += e.outcome == outcome ? 1 : 0;
    return count;
  }

  // What the host queued for window with SendNotify, as SystemMessage codes.
  std::vector<std::int32_t> QueuedFor(WindowHandle window, sim::ProcessId from = 0) {
    sim::EventFilter filter;
    filter.kind = sim::EventKind::SendNotify;
    filter.processId = from != 0 ? from : hostProcess;
    filter.window = window;
    filter.messages = {Id(RegisteredMessage::SystemMessage)};
    std::vector<std::int32_t> codes;
    for (const sim::Event& e : desk.Events(filter)) codes.push_back(SystemCodeOf(e.wParam));
    return codes;
  }

  // Platform commands (moves, placements, z-order) aimed at window.
  int CommandsOn(WindowHandle window) {
    sim::EventFilter filter;
    filter.kind = sim::EventKind::Command;
    filter.window = window;
    return static_cast<int>(desk.Events(filter).size());
  }

  // The second sits frame against frame right of the first, as linked.
  ::testing::AssertionResult SideBySide() {
    const Rect a = Frame(first);
    const Rect b = Frame(second);
    return FrameNear(b, {a.right, a.top, a.right + b.Width(), a.bottom}, kMapped);
  }

  void ExpectNoBracketOpen() {
    for (sim::ProcessId process : {firstProcess, secondProcess}) {
      if (desk.IsLibraryLoaded(process)) {
        EXPECT_EQ(desk.StateOf(process).clients.ForThread(desk.MainThread(process)).hostMoveCount, 0) << process;
      }
    }
  }
};

struct WhichHangs {
  const char* name;
  bool firstHangs;  // the aware window, placed by the host itself; else the unaware one, through its client
};

class HungPartnerSide : public HungPartner, public ::testing::WithParamInterface<WhichHangs> {
 protected:
  WindowHandle Hung() const { return GetParam().firstHangs ? first : second; }
  WindowHandle Mover() const { return GetParam().firstHangs ? second : first; }
};

INSTANTIATE_TEST_SUITE_P(EitherSide, HungPartnerSide,
                         ::testing::Values(WhichHangs{"AwareFirstHangs", true}, WhichHangs{"UnawareSecondHangs", false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_P(HungPartnerSide, AnUnresponsivePartnerCostsOneTimeOutHoweverManyReportsArrive) {
  const std::uint64_t baseline = Drag(Mover(), 10);  // the same drag, nobody hung
  ASSERT_TRUE(SideBySide());
  desk.HangThread(ThreadOfWindow(Hung()));
  const Rect stays = desk.WindowRect(Hung());
  desk.ClearEvents();

  std::uint64_t waited = 0;
  for (int drag = 0; drag < 4; ++drag) waited += Drag(Mover(), drag % 2 == 0 ? 15 : -5) - baseline;
  EXPECT_LE(waited, kHostSendTimeoutMs);
  EXPECT_EQ(HostSendsEnding(Hung(), platform::SendOutcome::TimedOut), 1);
  // Once the system calls the thread hung, the host tries again on each
  // report, which costs nothing.
  desk.AdvanceClock(kRetryAfterMs);
  for (int drag = 0; drag < 3; ++drag) waited += Drag(Mover(), 10) - baseline;
  EXPECT_LE(waited, kHostSendTimeoutMs);
  EXPECT_LT(waited, 1000u);
  EXPECT_GT(HostSendsEnding(Hung(), platform::SendOutcome::Hung), 0);
  // Nothing was done to the silent window; the mover went where the user took it.
  EXPECT_EQ(desk.WindowRect(Hung()), stays);
  EXPECT_EQ(CommandsOn(Hung()), 0);

  desk.ResumeThread(ThreadOfWindow(Hung()));
  desk.Settle();
  ExpectNoBracketOpen();
  EXPECT_EQ(Drag(Mover(), 10), baseline);
  EXPECT_TRUE(SideBySide());
}

// A partner hung while its partner moved is put back against it as soon as
// it answers again, with nobody moving anything: the host queued it a probe
// when it fell silent, and its client's answer tells the host it runs. It is
// not activated, and the pair is served at no extra cost from then on.
TEST_P(HungPartnerSide, APartnerThatAnswersAgainIsPutBackAtOnceWithoutTheActivation) {
  const std::uint64_t baseline = Drag(Mover(), 10);
  for (const bool joint : {false, true}) {
    SCOPED_TRACE(joint ? "jointly maximized" : "side by side");
    if (joint) {
      desk.UserMaximize(Mover());
      desk.Settle();
      ASSERT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
    }
    desk.UserActivate(Mover());
    desk.Settle();
    // The shared edge, sized in joint maximize: what one costs with nobody hung.
    const int edge = Mover() == first ? kWmszRight : kWmszLeft;
    const auto size = [&](int dx) {
      const std::uint64_t before = desk.Now();
      desk.SizeByEdge(Mover(), edge, {{dx, 0}});
      desk.Settle();
      return desk.Now() - before;
    };
    const std::uint64_t sizeBaseline = joint ? size(120) : 0;
    desk.HangThread(ThreadOfWindow(Hung()));
    std::uint64_t waited = 0;
    if (joint) {
      // Three times: the partner misses its share.
      for (int i = 0; i < 3; ++i) waited += size(-40) - sizeBaseline;
    } else {
      for (int i = 0; i < 3; ++i) waited += Drag(Mover(), 10) - baseline;
    }
    EXPECT_LE(waited, kHostSendTimeoutMs);
    EXPECT_FALSE(SideBySide());
    desk.AdvanceClock(1000);
    desk.ResumeThread(ThreadOfWindow(Hung()));
    desk.Settle();
    ExpectNoBracketOpen();
    EXPECT_TRUE(SideBySide());
    EXPECT_EQ(desk.Foreground(), Mover());
    EXPECT_EQ(desk.StateOf(hostProcess).pair.JointMaximized(), joint);
    if (joint) {
      const Rect a = Frame(first);
      const Rect b = Frame(second);
      EXPECT_TRUE(FrameNear(Rect{a.left, a.top, b.right, b.bottom}, kPrimaryWork, kMapped));
    }
    if (joint) {
      desk.UserMaximize(Mover());
      desk.Settle();
      ASSERT_FALSE(desk.StateOf(hostProcess).pair.JointMaximized());
    }
    EXPECT_EQ(Drag(Mover(), 10), baseline);
    EXPECT_TRUE(SideBySide());
  }
}

TEST_P(HungPartnerSide, AStoppedPairingReachesASilentClientWhenItAnswersAgain) {
  for (bool joint : {false, true}) {
    SCOPED_TRACE(joint ? "jointly maximized" : "side by side");
    if (!Running()) {
      ASSERT_EQ(Pair(), QNT_START_OK);
    }
    if (joint) {
      desk.UserMaximize(first);
      desk.Settle();
      ASSERT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
      ASSERT_TRUE(ClientOf(ProcessOfWindow(Hung())).jointMaximizeOn);
    }
    desk.HangThread(ThreadOfWindow(Hung()));
    desk.ClearEvents();
    std::int32_t stopped = -1;
    EXPECT_LE(Elapsed([&] { stopped = Stop(); }), kHostSendTimeoutMs);
    EXPECT_EQ(stopped, QNT_STOP_OK);
    EXPECT_FALSE(Running());
    // The closing messages wait in its queue, in order.
    const std::vector<std::int32_t> closing =
        joint ? std::vector<std::int32_t>{SysJointMaximizeOff, SysDetachClient} : std::vector<std::int32_t>{SysDetachClient};
    std::vector<std::int32_t> queued = QueuedFor(Hung());
    std::erase(queued, SysEndHostMove);  // a bracket that timed out is closed as well
    EXPECT_EQ(queued, closing);
    EXPECT_TRUE(ClientOf(ProcessOfWindow(Hung())).hooks.IsRunning());

    desk.ResumeThread(ThreadOfWindow(Hung()));
    desk.Settle();
    ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
    desk.AdvanceClock(kRetryAfterMs);
  }
}

// A target stopped before the start never answers it: the start gives up
// after its bound and takes everything back, and when the target runs again
// its queued attach finds no attach hook, so nothing attaches.
TEST_P(HungPartnerSide, APairingStartedOnASilentTargetFailsAndLeavesNothing) {
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  desk.HangThread(ThreadOfWindow(Hung()));
  const Rect hungBefore = desk.WindowRect(Hung());
  desk.ClearEvents();
  std::int32_t started = -1;
  const std::uint64_t waited = Elapsed([&] { started = Pair(); });
  EXPECT_EQ(started, QNT_START_REFUSED);
  // Alive and not yet hung in the system's eyes: waited for to the bound.
  EXPECT_GE(waited, kLiveTargetWaitMs);
  EXPECT_LT(waited, kLiveTargetWaitMs + kAttachSendTimeoutMs);
  EXPECT_FALSE(Running());
  EXPECT_EQ(CommandsOn(Hung()), 0);

  desk.ResumeThread(ThreadOfWindow(Hung()));
  desk.Settle();
  EXPECT_FALSE(ClientOf(ProcessOfWindow(Hung())).hooks.IsRunning());
  EXPECT_EQ(desk.WindowRect(Hung()), hungBefore);
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
  // Nothing of it sticks: the same windows pair once the target answers.
  desk.AdvanceClock(kRetryAfterMs);
  ASSERT_EQ(Pair(), QNT_START_OK);
  ASSERT_EQ(Stop(), QNT_STOP_OK);
}

// A target that is slow to take the attach but answers within the bound
// pairs, and follows.
TEST_P(HungPartnerSide, ASlowTargetThatAnswersWithinTheBoundPairs) {
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  desk.HangThread(ThreadOfWindow(Hung()));
  desk.ResumeThreadAfter(ThreadOfWindow(Hung()), kAttachSendTimeoutMs + kClientAnswerTimeoutMs / 2);
  ASSERT_EQ(Pair(), QNT_START_OK);
  const LayoutClient& client = ClientOf(ProcessOfWindow(Hung()));
  EXPECT_TRUE(client.hooks.IsRunning());
  EXPECT_EQ(client.targetWindow, Hung());
  EXPECT_EQ(client.hostWindow, host);
  // The aware side's acknowledgement reaches the host although its attach
  // send had long returned.
  const WindowPair& pair = desk.StateOf(hostProcess).pair;
  EXPECT_EQ(GetParam().firstHangs ? (pair.PlacementOf(Side::First) == Placement::ByHost) : (pair.PlacementOf(Side::Second) == Placement::ByHost), GetParam().firstHangs);
  EXPECT_TRUE(SideBySide());

  desk.AdvanceClock(kRetryAfterMs);
  desk.DragByCaption(Mover(), {{10, 0}});
  desk.Settle();
  EXPECT_TRUE(SideBySide());
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

// A target slow to answer the start, as a real machine makes one: its
// thread busy before it takes the attach, or inside it (the attach's hook
// loads the library in the target's thread: a virus scan of the new file, a
// cold disk).
struct SlowStart {
  const char* name;
  enum Kind { BusyBefore, BusyInAttach, Hung } kind;
  std::uint64_t ms;  // how long it is busy
  std::int32_t result;
  int firstCause;  // the refusal's cause when the first window is the slow one
  int secondCause;
  bool atOnce;  // refused without waiting for the bound
};

// The start waits as long as the target's thread lives and the system does
// not count it as hung, up to its bound, handling what is sent to the host
// meanwhile; a hung target fails it at once. A target that finishes its
// attach after the start gave up is detached again as soon as it runs.
TEST_P(HungPartnerSide, TheStartWaitsForALiveTargetUpToItsBound) {
  const std::uint64_t pastTheBound = kLiveTargetWaitMs + 1000;
  const std::vector<SlowStart> cases = {
      {"busy 1 s before it takes the attach", SlowStart::BusyBefore, 1000, QNT_START_OK, 0, 0, false},
      {"busy 1 s in the attach", SlowStart::BusyInAttach, 1000, QNT_START_OK, 0, 0, false},
      {"busy 3 s before it takes the attach", SlowStart::BusyBefore, 3000, QNT_START_OK, 0, 0, false},
      {"busy 3 s in the attach", SlowStart::BusyInAttach, 3000, QNT_START_OK, 0, 0, false},
      {"busy past the bound before it takes the attach", SlowStart::BusyBefore, pastTheBound, QNT_START_REFUSED,
       QNT_CAUSE_FIRST_NOT_RESPONDING, QNT_CAUSE_SECOND_NOT_RESPONDING, false},
      {"busy past the bound in the attach", SlowStart::BusyInAttach, pastTheBound, QNT_START_REFUSED,
       QNT_CAUSE_FIRST_NOT_RESPONDING, QNT_CAUSE_SECOND_NOT_RESPONDING, false},
      {"hung", SlowStart::Hung, 0, QNT_START_REFUSED, QNT_CAUSE_FIRST_HUNG, QNT_CAUSE_SECOND_HUNG, true},
  };
  const sim::ThreadId slow = ThreadOfWindow(Hung());
  const sim::ProcessId slowProcess = ProcessOfWindow(Hung());
  for (const SlowStart& c : cases) {
    SCOPED_TRACE(c.name);
    if (Running()) {
      ASSERT_EQ(Stop(), QNT_STOP_OK);
    }
    desk.AdvanceClock(kRetryAfterMs);
    switch (c.kind) {
      case SlowStart::BusyBefore:
        desk.HangThread(slow);
        desk.ResumeThreadAfter(slow, c.ms);
        break;
      case SlowStart::BusyInAttach:
        desk.BusyAtSend(slow, 1, c.ms);
        break;
      case SlowStart::Hung:
        desk.HangThread(slow);
        desk.AdvanceClock(desk.Options().hungAfterMs);
        break;
    }
    std::int32_t started = -1;
    const std::uint64_t waited = Elapsed([&] { started = Pair(); });
    EXPECT_EQ(started, c.result);
    if (c.result == QNT_START_OK) {
      EXPECT_EQ(ClientOf(slowProcess).hostWindow, host);
      EXPECT_TRUE(SideBySide());
      desk.DragByCaption(Mover(), {{10, 0}});
      desk.Settle();
      EXPECT_TRUE(SideBySide());
      continue;
    }
    const QNT_Cause cause = LastCause();
    EXPECT_EQ(cause.cause, GetParam().firstHangs ? c.firstCause : c.secondCause);
    EXPECT_EQ(cause.window, static_cast<std::uint32_t>(Hung()));
    if (c.atOnce) {
      EXPECT_LT(waited, kAttachSendTimeoutMs);
    } else {
      EXPECT_GE(waited, kLiveTargetWaitMs);
    }
    EXPECT_FALSE(Running());
    // The target runs again, and whatever it was doing ends.
    desk.AdvanceClock(pastTheBound);
    if (desk.IsThreadHung(slow)) desk.ResumeThread(slow);
    desk.Settle();
    EXPECT_FALSE(ClientOf(slowProcess).hooks.IsRunning());
    EXPECT_EQ(ClientOf(slowProcess).hostWindow, 0u);
    ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
  }
  desk.AdvanceClock(kRetryAfterMs);
  ASSERT_EQ(Pair(), QNT_START_OK);  // nothing of it sticks
}

// A late attach is undone by a detach that names its host; a detach naming
// another host leaves a client alone, so that a host that gave up never ends
// someone else's pairing.
TEST_P(HungPartnerSide, ADetachNamingAnotherHostLeavesTheClientAlone) {
  const sim::ProcessId otherHost = desk.AddProcess(ProcessWith(true, "other host"));
  const WindowHandle otherWindow =
      desk.AddWindow(WindowOn(desk.MainThread(otherHost), {2600, 100, 3000, 400}, u"other host"));
  const auto detach = [&](WindowHandle named) {
    desk.RunOn(hostThread, [&] { (void)QueueSystem(Hung(), SysDetachClient, static_cast<LParam>(named)); });
    desk.Settle();
  };
  detach(otherWindow);
  EXPECT_TRUE(ClientOf(ProcessOfWindow(Hung())).hooks.IsRunning());
  EXPECT_TRUE(Running());
  detach(host);
  EXPECT_FALSE(ClientOf(ProcessOfWindow(Hung())).hooks.IsRunning());
  // The host did not send that one: the client it reached tells it, and the
  // pairing, with a side nobody serves, ends.
  EXPECT_FALSE(Running());
  ASSERT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

// What the host's own code does in a message handled while the start waits
// for a busy target: it stops the pairing, or starts another. Either way the
// start gives up with its reason, the nested start is refused rather than
// run inside the wait, and nothing of either is left.
TEST_P(HungPartnerSide, AStopOrAStartFromAMessageHandledDuringTheWaitEndsTheStartCleanly) {
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  constexpr std::uint32_t kQuestion = 0x0401;
  const sim::ProcessId other = desk.AddProcess(ProcessWith(true, "other"));
  struct Case {
    const char* name;
    std::function<std::int32_t()> call;
    std::int32_t nestedResult;
    int nestedCause;
  } const cases[] = {
      {"a stop", [] { return StopPairing(); }, QNT_STOP_OK, QNT_CAUSE_NONE},
      {"another start",
       [&] {
         return StartPairing(static_cast<std::uint32_t>(host), static_cast<std::uint32_t>(first),
                             static_cast<std::uint32_t>(second));
       },
       QNT_START_REFUSED, QNT_CAUSE_REENTRANT_CALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk.AdvanceClock(kRetryAfterMs);
    std::optional<std::int32_t> nested;
    int nestedCause = -1;
    desk.SetProcedure(host, [&](WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
      if (message == kQuestion) {
        nested = c.call();
        nestedCause = LastCause().cause;
      }
      return desk.DefaultProcedure(window, message, wParam, lParam);
    });
    desk.HangThread(ThreadOfWindow(Hung()));
    desk.ResumeThreadAfter(ThreadOfWindow(Hung()), 2000);
    desk.AfterClock(1000, [&] {
      desk.RunOn(desk.MainThread(other), [&] { (void)platform::SendNotify(host, kQuestion, 0, 0); });
    });
    EXPECT_EQ(Pair(), QNT_START_REFUSED);
    EXPECT_EQ(LastCause().cause, QNT_CAUSE_ENDED_DURING_START);
    EXPECT_EQ(nested, std::optional<std::int32_t>(c.nestedResult));
    EXPECT_EQ(nestedCause, c.nestedCause);
    desk.AdvanceClock(2000);
    desk.Settle();
    ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
    desk.SetProcedure(host, {});
  }
  desk.AdvanceClock(kRetryAfterMs);
  EXPECT_EQ(Pair(), QNT_START_OK);  // the next start pairs
}

// A target whose process ends while the start waits for it fails the start
// as soon as it is gone, with the cause that says so.
TEST_P(HungPartnerSide, ATargetThatEndsDuringTheWaitFailsTheStartAtOnce) {
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  desk.HangThread(ThreadOfWindow(Hung()));
  const std::uint64_t endsAfter = 1000;
  desk.AfterClock(endsAfter, [&] { desk.KillProcess(ProcessOfWindow(Hung())); });
  std::int32_t started = -1;
  const std::uint64_t waited = Elapsed([&] { started = Pair(); });
  EXPECT_EQ(started, QNT_START_REFUSED);
  EXPECT_EQ(LastCause().cause, QNT_CAUSE_TARGET_ENDED);
  EXPECT_EQ(LastCause().window, static_cast<std::uint32_t>(Hung()));
  EXPECT_GE(waited, endsAfter);
  EXPECT_LT(waited, endsAfter + kAttachSendTimeoutMs);
  EXPECT_FALSE(Running());
  ExpectNothingLeft({hostProcess, ProcessOfWindow(Mover())});
}

TEST_P(HungPartnerSide, NoJointMaximizeWithAPartnerThatDoesNotAnswer) {
  desk.HangThread(ThreadOfWindow(Hung()));
  (void)Drag(Mover(), 10);  // the host finds out
  const Rect stays = desk.WindowRect(Hung());
  std::uint64_t waited = Elapsed([&] {
    desk.UserMaximize(Mover());
    desk.Settle();
  });
  EXPECT_EQ(waited, 0u);
  EXPECT_FALSE(desk.StateOf(hostProcess).pair.JointMaximized());
  // The maximized window stays as the user left it.
  EXPECT_EQ(desk.Show(Mover()), sim::ShowState::Maximized);
  EXPECT_EQ(desk.WindowRect(Hung()), stays);
  desk.ResumeThread(ThreadOfWindow(Hung()));
  desk.Settle();
  ExpectNoBracketOpen();
}

// A hang that begins while a bracket is open: the move is dropped, the
// bracket's end waits in the client's queue, and the count is back to 0 as
// soon as the client runs again.
TEST_F(HungPartner, AHangInsideTheBracketLeavesNoBracketOpenOnceItAnswers) {
  const std::uint64_t baseline = Drag(first, 10);
  const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
  const std::uint32_t sizeRequest = Id(RegisteredMessage::MonitorInfoRequestSizeMessage);
  // Armed by the monitor request of a follow, so the hang starts at the
  // opening of the client-path bracket, not at a z-order bracket (whose
  // SetWindowPos has no time-out and would block for good).
  bool armed = false;
  bool hung = false;
  desk.SetProcedure(second, [&](WindowHandle w, std::uint32_t message, WParam wParam, LParam lParam) {
    if (message == sizeRequest && !hung) armed = true;
    if (message == system && SystemCodeOf(wParam) == SysBeginHostMove && armed && !hung) {
      hung = true;
      desk.HangThread(secondThread);
    }
    return desk.DefaultProcedure(w, message, wParam, lParam);
  });
  const Rect stays = desk.WindowRect(second);
  desk.ClearEvents();
  EXPECT_LE(Drag(first, 10) - baseline, kHostSendTimeoutMs);
  ASSERT_TRUE(hung);
  EXPECT_EQ(desk.WindowRect(second), stays);
  EXPECT_EQ(desk.StateOf(secondProcess).clients.ForThread(desk.MainThread(secondProcess)).hostMoveCount, 1);
  EXPECT_EQ(QueuedFor(second), std::vector<std::int32_t>{SysEndHostMove});

  desk.ResumeThread(secondThread);
  desk.Settle();
  ExpectNoBracketOpen();
  desk.AdvanceClock(kRetryAfterMs);
  desk.DragByCaption(first, {{10, 0}});
  desk.Settle();
  EXPECT_TRUE(SideBySide());
  desk.SetProcedure(second, {});  // it refers to this test's locals
}

// Reports the partner posted before it fell silent are no sign of life: the
// host, catching up with its queue, does not start waiting for it again.
TEST_F(HungPartner, ReportsPostedBeforeTheHangDoNotMakeTheHostWaitAgain) {
  desk.HangThread(hostThread);  // the reports pile up in the host's queue
  desk.DragByCaption(first, std::vector<Point>(kSteps, Point{10, 0}));
  desk.UserActivate(second);
  desk.DragByCaption(first, std::vector<Point>(kSteps, Point{10, 0}));
  desk.HangThread(secondThread);
  desk.ResumeThread(hostThread);
  EXPECT_LE(Elapsed([&] { desk.Settle(); }), kHostSendTimeoutMs);
  EXPECT_EQ(HostSendsEnding(second, platform::SendOutcome::TimedOut), 1);
  desk.ResumeThread(secondThread);
  desk.Settle();
  ExpectNoBracketOpen();
}

// The other direction: a target is never held by a host that does not answer.
TEST_F(HungPartner, AClosedTargetDoesNotWaitForASilentHostAndLeavesNothingBehind) {
  desk.HangThread(hostThread);
  EXPECT_LE(Elapsed([&] { desk.UserClose(second); }), kClientSendTimeoutMs);
  EXPECT_FALSE(desk.Exists(second));
  // Its client has gone; the host learns of the end from its queue.
  EXPECT_FALSE(ClientOf(secondProcess).hooks.IsRunning());
  EXPECT_EQ(QueuedFor(host, secondProcess), std::vector<std::int32_t>{SysTargetDestroyed});
  EXPECT_TRUE(ServerRunning());

  desk.ResumeThread(hostThread);
  desk.Settle();
  EXPECT_FALSE(Running());
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

// A target that takes its queued attach only after the start gave up, and
// finds the host silent in turn: there is no attach hook left to run, so it
// neither attaches nor waits for the host.
TEST_F(HungPartner, ALateAttachAfterAFailedStartAttachesNothingAndDoesNotWait) {
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  desk.HangThread(firstThread);
  ASSERT_EQ(Pair(), QNT_START_REFUSED);
  desk.HangThread(hostThread);
  desk.ClearEvents();
  EXPECT_LE(Elapsed([&] { desk.ResumeThread(firstThread); }), kClientSendTimeoutMs);
  EXPECT_FALSE(ClientOf(firstProcess).hooks.IsRunning());
  EXPECT_TRUE(QueuedFor(host, firstProcess).empty());

  desk.ResumeThread(hostThread);
  desk.Settle();
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
  desk.AdvanceClock(kRetryAfterMs);
  ASSERT_EQ(Pair(), QNT_START_OK);
  EXPECT_TRUE((desk.StateOf(hostProcess).pair.PlacementOf(Side::First) == Placement::ByHost));
  desk.DragByCaption(second, {{-10, 0}});
  desk.Settle();
  EXPECT_TRUE(SideBySide());
  ExpectNoBracketOpen();
}

// A bracket that can never close (its host died, or its window is gone)
// must not leave a client silenced and attached for good.
TEST_F(HungPartner, ABracketThatCanNeverCloseLeavesNoClientBehind) {
  struct Case {
    const char* name;
    bool killHost;  // else the window destroys itself
  };
  for (const Case& c : {Case{"the host dies inside it", true}, Case{"the window is destroyed inside it", false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Pair(), QNT_START_OK);  // over whatever ran before
    const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
    bool fired = false;
    desk.SetProcedure(second, [&](WindowHandle w, std::uint32_t message, WParam wParam, LParam lParam) {
      if (!fired && message == system && SystemCodeOf(wParam) == SysMoveTo) {
        fired = true;
        if (c.killHost) {
          desk.KillProcess(hostProcess);
        } else {
          desk.UserClose(w);
          return LResult{0};
        }
      }
      return desk.DefaultProcedure(w, message, wParam, lParam);
    });
    desk.DragByCaption(first, {{50, 0}});
    desk.Settle();
    ASSERT_TRUE(fired);
    if (c.killHost) {
      desk.DragByCaption(second, {{0, 40}});  // the client finds its host gone
      desk.Settle();
    } else {
      EXPECT_FALSE(Running());  // the destruction inside the bracket was reported all the same
    }
    EXPECT_FALSE(ClientOf(secondProcess).hooks.IsRunning());
    EXPECT_EQ(desk.StateOf(secondProcess).clients.ForThread(desk.MainThread(secondProcess)).hostMoveCount, 0);
    if (desk.Exists(second)) desk.SetProcedure(second, {});
    if (!c.killHost) continue;
    // Back to a running host for the next case.
    hostProcess = desk.AddProcess(ProcessWith(true, "host again"));
    hostThread = desk.MainThread(hostProcess);
    host = desk.AddWindow(WindowOn(hostThread, {2600, 1500, 3200, 1900}, u"host again"));
    desk.LoadQntLibrary(hostProcess);
  }
}

// ---- The send policy ------------------------------------------------------------

// On a window that does not answer, the messages that close or record
// something are queued; the rest are dropped.
TEST_F(HungPartner, WhatIsQueuedAndWhatIsDroppedWhenAWindowDoesNotAnswer) {
  struct Row {
    std::int32_t code;
    bool queued;
  };
  const std::vector<Row> rows = {
      {SysAttachClient, true},      {SysDetachClient, true},    {SysPlacedByHost, true},
      {SysBeginHostMove, false},    {SysEndHostMove, true},     {SysJointMaximizeOn, true},
      {SysJointMaximizeOff, true},  {SysMoveTo, false},         {SysResizeTo, false},
      {SysTargetDestroyed, true},   {SysClientDetached, true},  {0, false},
      {12, false},
  };
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  const WindowHandle silent = desk.AddWindow(WindowOn(firstThread, {0, 0, 400, 300}, u"silent"));
  desk.HangThread(firstThread);
  const std::uint64_t before = desk.Now();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    desk.ClearEvents();
    const Delivery sent = desk.RunOnThread(hostThread, [&] { return SendSystem(silent, row.code, 0); });
    EXPECT_EQ(sent == Delivery::Queued, row.queued);
    EXPECT_NE(sent, Delivery::Delivered);
    EXPECT_EQ(QueuedFor(silent).size(), row.queued ? 1u : 0u);
  }
  // The monitor requests are never queued.
  desk.ClearEvents();
  EXPECT_NE(desk.RunOnThread(hostThread, [&] {
              return SendRegistered(silent, RegisteredMessage::MonitorInfoRequestPosMessage, 1, 0);
            }),
            Delivery::Queued);
  sim::EventFilter notifies;
  notifies.kind = sim::EventKind::SendNotify;
  EXPECT_TRUE(desk.Events(notifies).empty());
  // All of that cost one time-out: the first send's.
  EXPECT_EQ(desk.Now() - before, kHostSendTimeoutMs);
  desk.ResumeThread(firstThread);
  desk.Settle();
}

// An opening that timed out may have been taken after all: its end follows
// at once, and an end that meets no open bracket changes nothing.
TEST_F(HungPartner, AnOpeningThatTimedOutIsClosedAtOnce) {
  desk.HangThread(secondThread);
  desk.ClearEvents();
  const bool opened = desk.RunOnThread(hostThread, [&] {
    const HostMoveBracket bracket(second);
    return bracket.Opened();
  });
  EXPECT_FALSE(opened);
  EXPECT_EQ(HostSendsEnding(second, platform::SendOutcome::TimedOut), 1);
  EXPECT_EQ(QueuedFor(second), std::vector<std::int32_t>{SysEndHostMove});
  desk.ResumeThread(secondThread);
  desk.Settle();
  ExpectNoBracketOpen();
}

// ---- Sequences of steps replayed through the fuzz harness (fuzz/replay.h) --

// The second window's thread stops answering and the host pairs the same
// windows again: StartPairing's Unpair sends SysDetachClient to it, and the
// hung partner answers neither that nor the start, which fails within its
// bound instead of blocking the host thread for good (the simulated desktop
// would report that as a deadlock).
TEST(HungPartnerInputs, PairingAgainOverAHungPartnerFailsWithinTheBound) {
  const fuzz::Replay replay = fuzz::ReplayUserSession({0xa0, 0x38, 0x0e, 0x0e, 0x00});
  ASSERT_EQ(replay.steps,
            (std::vector<std::string>{"thread 0x1008 hangs", "start pairing 0x10040 and 0x10070", "  -> 3"}));
  EXPECT_EQ(replay.violations, "");
}

// A partner whose thread hangs before the pairing, with the host hung too when
// the partner wakes: its answer to the host's probe is lost, and it never
// reports by itself. The host's next send to it that goes through (bringing
// it behind the first) makes its layout due, as its report or its probe's
// answer does: otherwise nothing puts it against the first, and the pair
// stays apart for good. Each input begins with such a hang.
TEST(HungPartnerInputs, APartnerThatAnswersASendAgainIsPutBackIntoTheLayout) {
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {0x00, 0x08, 0x27, 0x1e, 0x1e, 0x1e, 0x9e, 0x1e, 0x13, 0x7a, 0xff, 0x1e, 0x9e, 0x08, 0x00, 0x00,
       0x00, 0x00, 0x00, 0x00, 0x1e, 0x1a, 0x1e, 0x7d, 0x04, 0x1e, 0x1e, 0x1e, 0x1e, 0x1e, 0x1e},
      {0x00, 0x08, 0xfe, 0xe2, 0xe2, 0xea, 0x1d, 0xfe, 0xff, 0xff, 0xff, 0x7a, 0x1d, 0x1d,
       0x0e, 0x01, 0x00, 0x00, 0x00, 0x80, 0x00, 0xc8, 0x00, 0x1d, 0x1d, 0x1d, 0x1d, 0x00},
  };
  for (const auto& input : inputs) {
    const fuzz::Replay replay = fuzz::ReplayUserSession(input);
    ASSERT_FALSE(replay.steps.empty());
    EXPECT_EQ(replay.steps.front().rfind("thread 0x", 0), 0u) << replay.steps.front();
    EXPECT_EQ(replay.violations, "");
  }
}

}  // namespace
}  // namespace qnt::test
