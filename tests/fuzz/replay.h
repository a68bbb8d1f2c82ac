// A sequence of steps given as the bytes a fuzz target decodes, replayed by a
// native test through the very harness the targets run in. A case checks
// first that its bytes still decode into the steps it is about (a change of
// the decoding must not turn it into a case that passes without testing
// anything), then that every invariant held (unit/reliability/invariants.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/forgery_input.h"
#include "fuzz/hook_procs_input.h"
#include "fuzz/user_session_input.h"

namespace qnt::fuzz {

struct Replay {
  std::vector<std::string> steps;  // as decoded, one line each
  std::string violations;          // "" when every invariant held
};

// A user session's steps (the user_session target), every thread answering
// again at the end.
inline Replay ReplayUserSession(const std::vector<std::uint8_t>& input) {
  Replay replay;
  replay.violations = RunUserSessionInput(input.data(), input.size(), false, true, &replay.steps);
  return replay;
}

// Calls of the hook procedures among messages (the hook_procs target).
inline Replay ReplayHookProcs(const std::vector<std::uint8_t>& input) {
  Replay replay;
  replay.violations = RunHookProcsInput(input.data(), input.size(), false, &replay.steps);
  return replay;
}

// A user's actions among what a third process forges to the host window
// (the forgery target), every thread answering again at the end.
inline Replay ReplayForgery(const std::vector<std::uint8_t>& input) {
  Replay replay;
  replay.violations = RunForgeryInput(input.data(), input.size(), false, true, &replay.steps);
  return replay;
}

}  // namespace qnt::fuzz
