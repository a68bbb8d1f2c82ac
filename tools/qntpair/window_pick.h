// --pick: the user clicks the windows to pair.
#pragma once

#include <windows.h>

namespace qntpair {

enum class PickOutcome { Picked, Cancelled, Failed };

// Asks the user to click the first and then the second window: each is the
// top-level window under the click. The clicks go to qntpair, not to the
// windows. Esc or Ctrl+C cancels (from any window, and in the console).
PickOutcome PickWindows(HWND& first, HWND& second);

}  // namespace qntpair
