// An operation of several steps (entering and leaving the joint maximize, its
// re-centring, the arrangement at the start) whose partner stops answering at
// one of its steps: the pair is left complete or back where it was, with the
// remembered block intact, and once the partner answers again it is arranged,
// and the next maximize and the next follow work.
//
// The hang is injected at every send the host makes to the partner during
// the operation, one case per send (counted in an undisturbed run).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qntlib.h"
#include "unit/system/system_fixture.h"

namespace qnt::test {
namespace {

struct Operation {
  enum Kind { Enter, Leave, Recentre, Arrange } kind;
  const char* name;
  bool paired;    // the pairing runs before it
  bool joint;     // and is jointly maximized
  bool entering;  // it enters the joint maximize: done means joint
};

struct Case {
  Operation operation;
  bool firstHangs;  // the aware first window hangs; else the unaware second
};

class InterruptedOperation : public SystemFixture, public ::testing::WithParamInterface<Case> {
 protected:
  static constexpr Rect kFirstAt{300, 200, 1500, 1000};
  static constexpr Rect kSecondAt{1700, 300, 2500, 1100};

  WindowHandle Hung() const { return GetParam().firstHangs ? first : second; }
  sim::ThreadId HungThread() const { return GetParam().firstHangs ? firstThread : secondThread; }
  const WindowPair& Pair() { return desk.StateOf(hostProcess).pair; }

  // The windows where the fixture made them, the pairing and the joint
  // maximize as the operation needs them.
  void Prepare() {
    if (Running()) {
      ASSERT_EQ(Stop(), QNT_STOP_OK);
    }
    desk.PlaceWindow(first, kFirstAt);
    desk.PlaceWindow(second, kSecondAt);
    const Operation& op = GetParam().operation;
    if (op.paired) {
      ASSERT_EQ(SystemFixture::Pair(), QNT_START_OK);
    }
    if (op.joint) {
      desk.UserMaximize(first);
      desk.Settle();
      ASSERT_TRUE(Pair().JointMaximized());
    }
  }

  // The sends of other threads to the partner window since the last ClearEvents.
  int SendsToPartner() {
    sim::EventFilter filter;
    filter.kinds = {sim::EventKind::Send};
    filter.window = Hung();
    int count = 0;
    for (const sim::Event& e : desk.Events(filter)) count += e.threadId != HungThread() ? 1 : 0;
    return count;
  }

  bool PartnerMissedASend() {
    sim::EventFilter filter;
    filter.kinds = {sim::EventKind::Send};
    filter.window = Hung();
    for (const sim::Event& e : desk.Events(filter)) {
      if (e.outcome == platform::SendOutcome::TimedOut || e.outcome == platform::SendOutcome::Hung) return true;
    }
    return false;
  }

  bool Adjacent() {
    const Rect a = Frame(first);
    const Rect b = Frame(second);
    return FrameNear(b, {a.right, a.top, a.right + b.Width(), a.bottom}, kMapped);
  }

  void Run() {
    switch (GetParam().operation.kind) {
      case Operation::Enter:
      case Operation::Leave:
        desk.UserMaximize(first);
        break;
      case Operation::Recentre:
        desk.DragByCaption(first, {{0, 60}, {0, 60}});
        break;
      case Operation::Arrange:
        (void)desk.RunOnThread(hostThread, [&] {
          return StartPairing(static_cast<std::uint32_t>(host), static_cast<std::uint32_t>(first),
                              static_cast<std::uint32_t>(second));
        });
        break;
    }
  }

  bool InJointLayout() {
    const Rect a = Frame(first);
    const Rect b = Frame(second);
    return Pair().JointMaximized() && Adjacent() &&
           FrameNear(Rect{a.left, a.top, b.right, b.bottom}, kPrimaryWork, kMapped);
  }
};

TEST_P(InterruptedOperation, CompletesOrPutsBackAndRecoversOnceThePartnerAnswers) {
  const Operation& op = GetParam().operation;
  Prepare();
  desk.ClearEvents();
  Run();
  desk.Settle();
  const int sends = SendsToPartner();
  ASSERT_GT(sends, 0);

  int hangsSeen = 0;
  for (int nth = 1; nth <= sends; ++nth) {
    SCOPED_TRACE("the partner stops answering at the host's send " + std::to_string(nth) + " of " +
                 std::to_string(sends));
    Prepare();
    const Rect firstBefore = Frame(first);
    const Rect secondBefore = Frame(second);
    const Rect blockBefore = Pair().JointRect();
    desk.ClearEvents();
    desk.HangThreadAtSend(HungThread(), nth);
    Run();
    desk.Settle();
    desk.HangThreadAtSend(HungThread(), 0);
    // This run took another way (a second try that the first run needed, or
    // not) and never reached that send: nothing to see.
    if (!PartnerMissedASend()) continue;
    ++hangsSeen;
    if (!op.paired && !Running()) {
      // The partner did not answer its attach: the start was refused, and
      // nothing was moved.
      EXPECT_EQ(Frame(first), firstBefore);
      EXPECT_EQ(Frame(second), secondBefore);
      desk.ResumeThread(HungThread());
      desk.Settle();
      continue;
    }

    // Complete, or back: the window that answers where it was, the joint
    // maximize and the remembered block as they were. (The silent one may
    // have been caught half-way; it is put back once it answers.)
    const WindowHandle answering = Hung() == first ? second : first;
    const Rect answeringBefore = answering == first ? firstBefore : secondBefore;
    bool complete = false;
    if (op.entering) {
      complete = InJointLayout();
    } else if (!op.paired) {
      complete = Adjacent();
    } else {
      complete = !Pair().JointMaximized();
    }
    const bool back = Pair().JointMaximized() == op.joint && Pair().JointRect() == blockBefore &&
                      Frame(answering) == answeringBefore;
    EXPECT_TRUE(complete || back) << "first " << ::testing::PrintToString(Frame(first)) << ", second "
                                  << ::testing::PrintToString(Frame(second));

    desk.ResumeThread(HungThread());
    desk.Settle();
    EXPECT_TRUE(Running());
    for (sim::ProcessId process : {firstProcess, secondProcess}) {
      EXPECT_EQ(desk.StateOf(process).clients.ForThread(desk.MainThread(process)).hostMoveCount, 0);
    }
    // Arranged again, with nobody moving anything.
    EXPECT_TRUE(Pair().JointMaximized() ? InJointLayout() : Adjacent())
        << "first " << ::testing::PrintToString(Frame(first)) << ", second "
        << ::testing::PrintToString(Frame(second));
    if (op.paired && !op.entering && !Pair().JointMaximized()) {
      // Back on the remembered block, moved by a drag out or not.
      const Rect a = Frame(first);
      const Rect b = Frame(second);
      EXPECT_TRUE(FrameNear(Rect{a.left, a.top, b.right, b.bottom}, Pair().JointRect(), kMapped));
    }
    // The next maximize and the next follow work.
    if (Pair().JointMaximized()) {
      desk.UserMaximize(first);
      desk.Settle();
      ASSERT_FALSE(Pair().JointMaximized());
    }
    desk.UserMaximize(first);
    desk.Settle();
    EXPECT_TRUE(InJointLayout());
    desk.UserMaximize(first);
    desk.Settle();
    EXPECT_FALSE(Pair().JointMaximized());
    desk.DragByCaption(first, {{20, 10}});
    desk.Settle();
    EXPECT_TRUE(Adjacent());
  }
  EXPECT_GE(hangsSeen, sends / 2);
}

const Operation kEnter{Operation::Enter, "Enter", true, false, true};
const Operation kLeave{Operation::Leave, "Leave", true, true, false};
const Operation kRecentre{Operation::Recentre, "Recentre", true, true, false};
const Operation kArrange{Operation::Arrange, "Arrange", false, false, false};

INSTANTIATE_TEST_SUITE_P(EachStep, InterruptedOperation,
                         ::testing::Values(Case{kEnter, true}, Case{kEnter, false}, Case{kLeave, true},
                                           Case{kLeave, false}, Case{kRecentre, true}, Case{kRecentre, false},
                                           Case{kArrange, true}, Case{kArrange, false}),
                         [](const auto& param) {
                           return std::string(param.param.operation.name) +
                                  (param.param.firstHangs ? "_AwareFirstHangs" : "_UnawareSecondHangs");
                         });

}  // namespace
}  // namespace qnt::test
