// The Win32 binding's own decisions, kept free of windows.h so that the
// native tests can check them: how an unanswered send is told apart, and
// what the placement fallback does with a show command.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/types.h"

namespace qnt::platform::win32 {

// SendMessageW has no failure result of its own: 0 may be the answer, so
// only the last error tells a lost send from a delivered one.
inline SendOutcome ClassifySend(LResult result, std::uint32_t lastError) {
  return result == 0 && lastError == kErrorInvalidWindowHandle ? SendOutcome::Failed : SendOutcome::Delivered;
}

// SendMessageTimeoutW returned 0. SMTO_ABORTIFHUNG refuses at once with the
// same result as a time-out, so the receiver's hung state tells the two apart.
inline SendOutcome ClassifyUnansweredSend(bool windowExists, bool receiverHung, std::uint32_t lastError) {
  if (!windowExists) return SendOutcome::Failed;
  if (receiverHung) return SendOutcome::Hung;
  if (lastError == kErrorTimeout || lastError == kErrorSuccess) return SendOutcome::TimedOut;
  return SendOutcome::Failed;
}

// The show commands after which ShowWindow leaves a window shown normal.
inline bool ShowsNormal(std::uint32_t showCmd) {
  return showCmd == 1 /* SW_SHOWNORMAL */ || showCmd == 9 /* SW_RESTORE */ || showCmd == 4 /* SW_SHOWNOACTIVATE */ ||
         showCmd == 5 /* SW_SHOW */ || showCmd == 8 /* SW_SHOWNA */;
}

// The placement fallback (SetWindowPlacement refused on another process's
// window, as under Wine) moves the window to the placement's normal position
// only when it was shown normal and stays so: a minimized or maximized one
// returns to the normal position the system keeps for it.
inline bool FallbackMovesToNormalPosition(bool wasNormal, std::uint32_t showCmd) {
  return wasNormal && ShowsNormal(showCmd);
}

}  // namespace qnt::platform::win32
