// Inputs the fuzz targets (tests/fuzz) found, replayed through the very
// harness they ran in. Each expects every invariant to hold; the comment
// says what the input does and what went wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fuzz/hook_procs_input.h"
#include "fuzz/user_session_input.h"

namespace qnt::test {
namespace {

std::string ReplaySession(const std::vector<std::uint8_t>& input) {
  return fuzz::RunUserSessionInput(input.data(), input.size());
}

// The host's window is the first of the pair. The host thread queues
// WM_CLOSE for the second window (SendNotify), then pairs the same windows
// again. StartPairing's Unpair sends SysDetachClient to the second window;
// the queued WM_CLOSE is handled first, the client's destruction notice
// reaches the host inside that send (where the nested Unpair leaves the job
// to the outer one), and the detach then finds the window gone. The
// second's client hooks stayed installed for good, so that process could
// never be attached again. Disabled until the client leaves by itself when
// its target is destroyed and it is still attached after the notice.
TEST(FuzzRegressions, DISABLED_WindowClosedJustBeforeItsDetachLeavesNoClientHook) {
  EXPECT_EQ(ReplaySession({0x12, 0x8c, 0xc4, 0xc4, 0x32, 0x3e, 0x3e, 0x32, 0x3e, 0x0e, 0x3e, 0x3e, 0x0e}), "");
}

// The second window's thread stops answering; the host pairs again, and
// StartPairing's Unpair sends SysDetachClient to it. Before the protocol's
// sends were bounded the host thread blocked there for good (the simulated
// desktop's deadlock).
TEST(FuzzRegressions, PairingAgainOverAHungPartnerDoesNotBlock) {
  EXPECT_EQ(ReplaySession({0xa0, 0x38, 0x0e, 0x0e}), "");
}

}  // namespace
}  // namespace qnt::test
