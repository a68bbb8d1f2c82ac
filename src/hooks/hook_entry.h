// The one way in from the system's hook chain.
#pragma once

#include "platform/platform.h"
#include "platform/types.h"

namespace qnt {

// Runs action when the hook code asks for action (not negative, not
// HC_NOREMOVE), lets nothing unwind into the thread the system called us
// on (another process's window procedure or message loop), and always
// returns what the next hook in the chain returns.
template <class Action>
LResult EnterHook(int code, WParam wParam, LParam lParam, Action&& action) noexcept {
  try {
    if (code >= 0 && code != kHcNoRemove) action();
  } catch (...) {
    // Whatever failed inside stays inside.
  }
  try {
    return platform::CallNextHook(code, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

}  // namespace qnt
