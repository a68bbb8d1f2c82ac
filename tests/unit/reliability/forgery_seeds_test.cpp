// The forgery fuzz target's seeds (tests/fuzz/corpus/forgery), replayed
// through the very harness it runs (fuzz/replay.h): each still decodes into
// the forgery it is named for, and every invariant holds after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/replay.h"

namespace qnt::test {
namespace {

struct Seed {
  const char* name;
  std::vector<std::uint8_t> input;
  std::vector<std::string> steps;
};

TEST(ForgerySeeds, EachDecodesAsNamedAndKeepsEveryInvariant) {
  const Seed seeds[] = {
      {"forged-destruction-notice",
       {0x00, 0x00, 0x00, 0x00, 0x01, 0x01},
       {"forge destruction notice about 0x10040", "stop pairing"}},
      {"forged-destruction-notice-queued",
       {0x00, 0x00, 0x01, 0x00, 0x00, 0x01},
       {"forge destruction notice about 0x10070, queued", "stop pairing"}},
      {"forged-placed-by-host-notice",
       {0x00, 0x00, 0x00, 0x01, 0x00, 0x01},
       {"forge placed-by-host notice about 0x10070", "stop pairing"}},
      {"forged-activation-of-the-window-behind",
       {0x00, 0x03, 0x05, 0x00, 0x01, 0x07, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01},
       {"activate 0x10040 by a click", "settle", "forge report 3 about 0x10070", "stop pairing"}},
      {"forged-leave-of-the-joint-maximize",
       {0x00, 0x03, 0x02, 0x00, 0x07, 0x00, 0x00, 0x02, 0x01, 0x01, 0x01, 0x00, 0x00, 0x02, 0x02, 0x00, 0x01},
       {"maximize 0x10040", "settle", "forge report 7 about 0x10040", "forge report 8 about 0x10070", "stop pairing"}},
      {"forged-reply-flood",
       {0x00, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x07, 0x00},
       {"forge 8 monitor replies for 0x650001: -30000, -30000", "stop pairing"}},
      {"reply-flood-after-each-request-while-dragging",
       {0x00, 0x05, 0x00, 0x03, 0x00, 0x00, 0x01, 0x20, 0x00, 0x00, 0x10, 0x07},
       {"a flood of replies follows each request on thread 0x1008",
        "drag 0x10040 by its caption, 2 steps, first (32, 0)", "settle", "stop pairing"}},
      {"wine-forged-destruction-notice",
       {0x04, 0x00, 0x00, 0x00, 0x01, 0x01},
       {"forge destruction notice about 0x10040", "stop pairing"}},
  };
  for (const Seed& seed : seeds) {
    SCOPED_TRACE(seed.name);
    const fuzz::Replay replay = fuzz::ReplayForgery(seed.input);
    EXPECT_EQ(replay.steps, seed.steps);
    EXPECT_EQ(replay.violations, "");
  }
}

}  // namespace
}  // namespace qnt::test
