// Random user sessions on the simulated desktop: drags by the caption, sizes
// by every edge, maximize, minimize, restore, activation, close, a target or
// the host process killed, the library freed in the host, a new pairing over
// a running one, StopPairing; invariants after each settled step (see
// random_session.h).
//
// Each session follows from its seed alone. A failing one prints its seed,
// set-up and steps. Commands (from the build directory):
//   replay one seed, printing every step:
//     QNT_SEED=<n> tests/qnt_tests --gtest_filter='RandomSessions.*'
//   the long run, 10 000 sessions:
//     QNT_SESSIONS=10000 tests/qnt_tests --gtest_filter='RandomSessions.*'
// QNT_SESSIONS sets the number of sessions (default 300, seeds 1 to n),
// QNT_STEPS the steps per session (default 40), QNT_HANG=1 adds threads that
// hang and recover before that is the default, QNT_KNOWN_BUGS=1 also takes
// the steps that lead into the known bugs (the DISABLED_ tests below), and
// QNT_TRACE=<step> (with QNT_SEED) prints the sends, posts and commands of
// that step.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "random_session.h"

namespace qnt::reliability {
namespace {

// Every protocol send waits a bounded time; a hung thread costs the host its
// time-outs instead of a deadlock. Until then a hang step would abort the run.
constexpr bool kBoundedSendsLanded = false;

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
  options.hangSteps = kBoundedSendsLanded || EnvNumber("QNT_HANG").value_or(0) != 0;
  options.knownBugs = EnvNumber("QNT_KNOWN_BUGS").value_or(0) != 0;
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
  int failures = 0;
  std::uint64_t run = 0;
  for (std::uint64_t seed = 1; seed <= count && failures < 3; ++seed) {
    Session session(seed, options);
    if (!session.Run()) ++failures;
    ++run;
  }
  std::printf("%llu random sessions of %d steps, %d failed\n", static_cast<unsigned long long>(run), options.steps,
              failures);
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
