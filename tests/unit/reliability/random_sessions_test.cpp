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

}  // namespace
}  // namespace qnt::reliability
