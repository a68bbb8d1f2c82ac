// Inputs the fuzz targets (tests/fuzz) found, replayed through the very
// harness they ran in. Each case checks first that the bytes still decode
// into the steps that showed the fault (a change of the decoding must not
// turn a case into one that passes without testing anything), then that
// every invariant held.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/hook_procs_input.h"
#include "fuzz/user_session_input.h"

namespace qnt::test {
namespace {

struct Replay {
  std::vector<std::string> steps;
  std::string violations;
};

Replay ReplaySession(const std::vector<std::uint8_t>& input) {
  Replay replay;
  replay.violations = fuzz::RunUserSessionInput(input.data(), input.size(), false, true, &replay.steps);
  return replay;
}

Replay ReplayHookProcs(const std::vector<std::uint8_t>& input) {
  Replay replay;
  replay.violations = fuzz::RunHookProcsInput(input.data(), input.size(), false, &replay.steps);
  return replay;
}

// The second window's thread stops answering and the host pairs the same
// windows again: StartPairing's Unpair sends SysDetachClient to it. Before
// the protocol's sends were bounded the host thread blocked there for good
// (the simulated desktop's deadlock). Now the hung partner never answers the
// start either, so the start fails within its bound.
TEST(FuzzRegressions, PairingAgainOverAHungPartnerDoesNotBlock) {
  const Replay replay = ReplaySession({0xa0, 0x38, 0x0e, 0x0e, 0x00});
  ASSERT_EQ(replay.steps,
            (std::vector<std::string>{"thread 0x1008 hangs", "start pairing 0x10040 and 0x10070", "  -> 3"}));
  EXPECT_EQ(replay.violations, "");
}

// The host thread queues WM_CLOSE for the second window (SendNotify), then
// pairs the same windows again. StartPairing's Unpair sends SysDetachClient
// to the second window; the queued WM_CLOSE is handled first, the client's
// destruction notice reaches the host inside that send (where the nested
// Unpair leaves the job to the outer one), the notice is answered, so the
// client stayed attached, and the detach then finds the window gone. The
// client hooks stayed on that thread for good, and the process could never
// be attached again (an attach needs all of them gone).
TEST(FuzzRegressions, WindowClosedJustBeforeItsDetachLeavesNoClientHook) {
  const Replay replay = ReplaySession({0x00, 0x0c, 0x01, 0x00, 0x01, 0x02, 0x02, 0x05, 0x06, 0x00, 0x00, 0x00, 0x0e});
  ASSERT_EQ(replay.steps, (std::vector<std::string>{"notify from thread 0x1000 to 0x10070: 0x10, 0x0, 0x0",
                                                    "start pairing 0x10040 and 0x10070", "  -> 3"}));
  EXPECT_EQ(replay.violations, "");
}

// A foreign process sends SysBeginHostMove to the first window, then
// WM_CLOSE. With HostMoveCount at 1 the client reports nothing for its
// window, so WM_DESTROY goes unreported; the host, finding the window gone
// (at IsRunning), ends the pairing and sends SysDetachClient to a window
// that is gone. The client hooks stayed, and HostMoveCount stayed 1 in that
// process, which silenced any later client there.
TEST(FuzzRegressions, TargetDestroyedInsideABracketLeavesNoClientHook) {
  const Replay replay = ReplayHookProcs(
      {0x00, 0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x03, 0x03, 0x00, 0x00, 0x02, 0x05, 0x06, 0x00, 0x00, 0x00});
  ASSERT_EQ(replay.steps, (std::vector<std::string>{"send from thread 0x100c to 0x10040: 0xc000, 0x4, 0x0",
                                                    "send from thread 0x100c to 0x10040: 0x10, 0x0, 0x0"}));
  EXPECT_EQ(replay.violations, "");
}

// The same fault without a foreign sender: the second window closes itself
// when the host moves it after a drag of the first, so its WM_DESTROY comes
// inside the host's bracket. The bracket's SysEndHostMove then goes to a
// window that is gone.
TEST(FuzzRegressions, TargetClosingItselfWhileTheHostMovesItLeavesNoClientHook) {
  fuzz::PairedSystem s(0, false);
  ASSERT_EQ(s.startResult, 0);
  bool closeOnMove = true;
  s.desk.SetProcedure(s.second, [&](WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
    if (message == kWmMove && closeOnMove) {
      closeOnMove = false;
      return s.desk.DefaultProcedure(window, kWmClose, 0, 0);
    }
    return s.desk.DefaultProcedure(window, message, wParam, lParam);
  });
  s.desk.DragByCaption(s.first, {{40, 0}});
  s.desk.Settle();
  ASSERT_FALSE(closeOnMove);
  ASSERT_FALSE(s.desk.Exists(s.second));
  EXPECT_EQ(s.Finish(), "");
}

// A foreign process closes the host window, then the first window, then
// sends SysAttachClient, naming its own window as the host, to another window
// of the first's thread. The host's attach hook used to be still there (the
// pairing went on without its window), so a client attached to serve the
// foreign window, and no detach of the host could ever reach it. The pairing
// now ends with its host window, which takes the attach hooks away.
TEST(FuzzRegressions, ForgedAttachAfterThePairedWindowWentLeavesNoClientHook) {
  const Replay replay = ReplayHookProcs({0x00, 0x03, 0x03, 0x01, 0x04, 0x02, 0x05, 0x06, 0x00, 0x00, 0x00, 0x03,
                                         0x03, 0x01, 0x00, 0x02, 0x05, 0x06, 0x00, 0x00, 0x00, 0x07, 0x03, 0x03,
                                         0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x01, 0x08});
  ASSERT_EQ(replay.steps, (std::vector<std::string>{"notify from thread 0x100c to 0x10010: 0x10, 0x0, 0x0",
                                                    "notify from thread 0x100c to 0x10040: 0x10, 0x0, 0x0", "settle",
                                                    "send from thread 0x100c to 0x10050: 0xc000, 0x1, 0x10030"}));
  EXPECT_EQ(replay.violations, "");
}


// A partner whose thread hung before the pairing, with the host hung too
// when it woke: its answer to the host's probe was lost, and it never
// reports by itself. The host's next send to it went through (it brought
// the partner behind the first), but nothing put it against the first: the
// pair stayed apart for good. A send that goes through again now makes the
// window's layout due, as its report or its probe's answer does.
TEST(FuzzRegressions, APartnerThatAnswersASendAgainIsPutBackIntoTheLayout) {
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {0x00, 0x08, 0x27, 0x1e, 0x1e, 0x1e, 0x9e, 0x1e, 0x13, 0x7a, 0xff, 0x1e, 0x9e, 0x08, 0x00, 0x00,
       0x00, 0x00, 0x00, 0x00, 0x1e, 0x1a, 0x1e, 0x7d, 0x04, 0x1e, 0x1e, 0x1e, 0x1e, 0x1e, 0x1e},
      {0x00, 0x08, 0xfe, 0xe2, 0xe2, 0xea, 0x1d, 0xfe, 0xff, 0xff, 0xff, 0x7a, 0x1d, 0x1d,
       0x0e, 0x01, 0x00, 0x00, 0x00, 0x80, 0x00, 0xc8, 0x00, 0x1d, 0x1d, 0x1d, 0x1d, 0x00},
  };
  for (const auto& input : inputs) {
    const Replay replay = ReplaySession(input);
    ASSERT_FALSE(replay.steps.empty());
    EXPECT_EQ(replay.steps.front().rfind("thread 0x", 0), 0u) << replay.steps.front();
    EXPECT_EQ(replay.violations, "");
  }
}

// A foreign thread queues the second window a SysAttachClient that names
// the window itself as the host, and the host pairs it: the attach hook runs
// the forged attach first, so the real one finds the window served by another
// live "host" and the start is refused. The client the input made stays (no
// host of ours can detach it; it is replaced once its host window is gone);
// nothing of the host's is left. Was a wrong check of the harness, which took
// that client's hooks for the library's.
TEST(FuzzRegressions, AClientAttachedByAForgedAttachOutlivesARefusedStart) {
  const Replay replay = ReplaySession(
      {0x00, 0x02, 0xfb, 0xff, 0xff, 0x04, 0x00, 0x04, 0x04, 0x00, 0x04, 0x00, 0x0c, 0x01, 0x03, 0x01,
       0x00, 0x00, 0x00, 0x09, 0x01, 0x00, 0x00, 0x01, 0x3d, 0x0c, 0x01, 0x03, 0x01, 0x03, 0x01, 0x00,
       0x00, 0x00, 0x09, 0x01, 0x00, 0x00, 0x01, 0x3d, 0x0c, 0x01, 0x03, 0x01, 0x00, 0x00, 0x00, 0x09,
       0x01, 0x01, 0x90, 0x24, 0xff, 0x4d, 0x00, 0x00, 0x01, 0x3d, 0x01, 0x1e, 0xb4, 0x00});
  ASSERT_EQ(replay.steps, (std::vector<std::string>{
                              "maximize 0x10070",
                              "left button up",
                              "drag 0x10040 by its caption, 2 steps, first (0, 0)",
                              "notify from thread 0x100c to 0x10070: 0xc000, 0x0, 0x1000001",
                              "stop pairing",
                              "notify from thread 0x100c to 0x10040: 0xc000, 0x2490010100000001, 0x10040",
                              "start pairing 0x10070 and 0x10040",
                              "  -> 3",
                              "drag 0x10040 by its caption, 1 steps, first (0, 0)",
                          }));
  EXPECT_EQ(replay.violations, "");
}

}  // namespace
}  // namespace qnt::test
