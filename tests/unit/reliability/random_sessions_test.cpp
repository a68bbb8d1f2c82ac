// Random user sessions on the simulated desktop, with windows that have a
// smallest or largest size or no sizing border at all: drags by the caption,
// sizes by every edge, snaps, maximize, minimize, restore, activation, close, a
// target or the host process killed, a target's or the host's thread that
// hangs and recovers, pauses, the library freed in the host, a new pairing
// over a running one, StopPairing; invariants after each settled step (see
// random_session.h).
//
// Each session follows from its seed alone. A failing one prints its seed,
// set-up and steps. Commands (from the build directory):
//   replay one seed, printing every step:
//     QNT_SEED=<n> tests/qnt_tests --gtest_filter='RandomSessions.*'
//   the long run, 10 000 sessions:
//     QNT_SESSIONS=10000 tests/qnt_tests --gtest_filter='RandomSessions.*'
// QNT_SESSIONS sets the number of sessions (default 300, seeds 1 to n;
// QNT_FIRST_SEED=<m> starts at m instead, to split a long run),
// QNT_STEPS the steps per session (default 40), QNT_HANG=0 leaves out the
// threads that hang and recover, and QNT_TRACE=<step> (with QNT_SEED) prints
// the sends, posts and commands of that step.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "qntlib.h"
#include "random_session.h"
#include "unit/system/system_fixture.h"

namespace qnt::reliability {
namespace {

std::optional<std::uint64_t> EnvNumber(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  char* end = nullptr;
  const unsigned long long number = std::strtoull(value, &end, 10);
  if (end == value || *end != '\0') {
    ADD_FAILURE() << name << "=" << value << " is not a number";
    return std::nullopt;
  }
  return number;
}

SessionOptions OptionsFromEnvironment() {
  SessionOptions options;
  if (const auto steps = EnvNumber("QNT_STEPS")) options.steps = static_cast<int>(*steps);
  // Every protocol send is bounded, so a hung thread costs time-outs, not a
  // deadlock (which the simulated desktop would report by aborting).
  options.hangSteps = EnvNumber("QNT_HANG").value_or(1) != 0;
  options.traceStep = static_cast<int>(EnvNumber("QNT_TRACE").value_or(0));
  return options;
}

TEST(RandomSessions, HoldTheirInvariantsAfterEveryStep) {
  SessionOptions options = OptionsFromEnvironment();
  if (const auto seed = EnvNumber("QNT_SEED")) {
    options.verbose = true;
    Session session(*seed, options);
    std::printf("replaying seed %llu\n%s", static_cast<unsigned long long>(*seed), session.Describe().c_str());
    EXPECT_TRUE(session.Run());
    return;
  }
  const std::uint64_t count = EnvNumber("QNT_SESSIONS").value_or(300);
  const std::uint64_t firstSeed = EnvNumber("QNT_FIRST_SEED").value_or(1);
  int failures = 0;
  std::uint64_t run = 0;
  std::map<std::string, int> kinds;
  for (std::uint64_t seed = firstSeed; seed < firstSeed + count && failures < 3; ++seed) {
    Session session(seed, options);
    if (!session.Run()) ++failures;
    ++run;
    for (const std::string& kind : session.StepKinds()) ++kinds[kind];
  }
  std::printf("%llu random sessions of %d steps, %d failed; steps taken:", static_cast<unsigned long long>(run),
              options.steps, failures);
  for (const auto& [kind, n] : kinds) std::printf(" %s %d,", kind.c_str(), n);
  std::printf("\n");
}

// Replay relies on it: the same seed builds the same desktop and takes the
// same steps.
TEST(RandomSessions, ASeedAlwaysGivesTheSameSession) {
  SessionOptions options;
  options.steps = 25;
  std::string firstRun;
  {
    Session session(77, options);
    (void)session.Run();
    firstRun = session.Describe();
  }
  {
    Session again(77, options);
    (void)again.Run();
    EXPECT_EQ(again.Describe(), firstRun);
  }
  Session other(78, options);
  (void)other.Run();
  EXPECT_NE(other.Describe(), firstRun);
}

// ---- What the sessions found ------------------------------------------------
// The seeds named are those of the generator when it found the case; a later
// generator gives those seeds other sessions.

class RandomSessionFindings : public test::SystemFixture {};

// Found elsewhere in the suite, where a small desktop shows them:
// - seed 8487: a scaled first window off its old frame when the joint
//   maximize ends, its partner placed beside where it should have been
//   (SystemJointMaximize.LeavingByADragOutKeepsThePartnerAgainstAScaledFirst);
// - seeds 522 and 854: a system-aware host putting a woken window back in its
//   own virtualized coordinates (HostAwareness, "the second put back after a
//   hang").

// Seeds 1, 31 and 38, and 243 with a hang. Was a bug: with both windows
// minimized, maximizing one (from the taskbar), or maximizing a window whose
// partner stayed minimized (it did not answer when the minimize came), enters
// the joint maximize with the partner still minimized, and the remembered
// block takes in the partner's minimized rectangle at (-32000, -32000); the
// way out (a second maximize, a drag out, StopPairing, the library's unload)
// then lays both windows out over that block, far off the desktop.
TEST_F(RandomSessionFindings, MaximizingAMinimizedPairKeepsTheBlockOnTheDesktop) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  const Rect block{307, 200, 2279, 993};
  desk.UserMinimize(first);
  desk.Settle();
  ASSERT_EQ(desk.Show(second), sim::ShowState::Minimized);
  desk.UserMaximize(first);
  desk.Settle();
  const WindowPair& pair = desk.StateOf(hostProcess).pair;
  EXPECT_TRUE(pair.JointMaximized());
  EXPECT_EQ(pair.JointRect(), block);
  EXPECT_EQ(desk.Show(second), sim::ShowState::Normal);
  ASSERT_EQ(Stop(), QNT_STOP_OK);  // leaves the joint maximize over the block
  for (WindowHandle window : {first, second}) {
    const Rect f = Frame(window);
    EXPECT_TRUE(f.left >= block.left - kMapped && f.right <= block.right + kMapped && f.top >= block.top - kMapped &&
                f.bottom <= block.bottom + kMapped)
        << "frame (" << f.left << ", " << f.top << ")-(" << f.right << ", " << f.bottom << ")";
  }
}

// Seeds 349, 2174 and 8573, with a hang. Was a bug: the
// same rectangle taken in by the re-centring: jointly maximized, both
// minimized, the first restored while the second does not answer (so the
// second stays minimized), then the first dragged out of its share;
// LeaveJointMaximizeRecentred centres the block on the union with the minimized frame at
// (-32000, -32000) and lays the first out there.
TEST_F(RandomSessionFindings, DraggingOutBesideAMinimizedPartnerKeepsTheBlockOnTheDesktop) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.UserMaximize(first);
  desk.Settle();
  desk.UserMinimize(second);
  desk.Settle();
  ASSERT_EQ(desk.Show(first), sim::ShowState::Minimized);
  desk.HangThread(secondThread);
  desk.UserRestore(first);
  desk.Settle();
  ASSERT_EQ(desk.Show(first), sim::ShowState::Normal);
  desk.DragByCaption(first, {{0, 150}, {0, 150}});
  desk.Settle();
  desk.ResumeThread(secondThread);
  desk.Settle();
  const Rect f = Frame(first);
  EXPECT_TRUE(f.left >= kLeft.left && f.top >= kPrimary.top && f.left < kPrimary.right && f.top < kPrimary.bottom)
      << "frame (" << f.left << ", " << f.top << ")-(" << f.right << ", " << f.bottom << ")";
}

// Seed 158. Was a fault of the simulated desktop, not of the library: it
// converted an unaware target's MoveWindow coordinates by the monitor they
// overlap most in the target's scaled view, while the host maps the wanted
// rectangle by the monitor it overlaps most on the physical desktop; across
// the boundary of an unscaled and a scaled monitor the two differed, and the
// partner shrank by the scale at every follow (1080 -> 720 -> 480 -> 320
// wide in that session). Windows converts a window's coordinates through
// that window's own transform (PhysicalToLogicalPointForPerMonitorDPI: "the
// window whose transform is used for the conversion"), the monitor the
// window lies on, which is the one the host maps by.
TEST_F(RandomSessionFindings, AnUnawarePartnerAcrossMonitorsOfDifferentScalesKeepsItsSize) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  // The second's window goes to (-500, 700)-(300, 1500): mostly on the
  // primary (300 x 800 against 500 x 380 on the 1080-high left monitor), but
  // mapped into the unaware view, (-250, 350)-(150, 750), mostly on the left.
  desk.DragByCaptionTo(first, {-1686, 700});
  desk.Settle();
  const Rect f = Frame(first);
  ASSERT_EQ(f, (Rect{-1679, 700, -493, 1493}));
  EXPECT_TRUE(test::FrameNear(Frame(second), {f.right, f.top, f.right + 786, f.bottom}, kMapped));
}

// Seed 11283. Was a bug: an unaware partner that follows onto the line
// between an unscaled and a scaled monitor, with almost as much of it on
// each, can land a pixel off its wanted position (its view rounds), and that
// pixel puts it on the other monitor than the one its size was mapped
// through; its size then went through the wrong scale (here it doubled), and
// the second try mapped afresh only when the move's monitor had changed.
TEST_F(RandomSessionFindings, AnUnawarePartnerLandingOnTheLineBetweenScalesKeepsItsSize) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.DragByCaptionTo(first, {-1287, 280});  // the second wholly on the primary
  desk.Settle();
  const Rect before = Frame(second);
  // The second's window is wanted at (-401, 280)-(399, 1080): 401 x 800 of
  // it on the left monitor, 399 x 800 on the primary.
  desk.DragByCaptionTo(first, {-1587, 280});
  desk.Settle();
  const Rect f = Frame(first);
  ASSERT_EQ(f, (Rect{-1580, 280, -394, 1073}));
  EXPECT_TRUE(test::FrameNear(Frame(second), {f.right, f.top, f.right + before.Width(), f.top + before.Height()},
                              kMapped));
}

// Seed 118. Was a bug: the joint split always puts the second window directly
// behind the first; when the user maximizes the second, which is active and
// on top, it goes behind the first, and with it below every window that lay
// between the two (the report of its activation then only swaps the pair).
TEST_F(RandomSessionFindings, MaximizingTheSecondKeepsThePairOnTop) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.UserActivate(host);  // the host window lies between the pair and the rest
  desk.Settle();
  desk.UserMaximize(second);
  desk.Settle();
  ASSERT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
  EXPECT_EQ(desk.ZOrder().front(), second);
  EXPECT_TRUE(desk.IsDirectlyAbove(second, first));
}

}  // namespace
}  // namespace qnt::reliability
