// The line of text that GetLastErrorTextQNT gives for a cause: what happened,
// in a host author's words, with the window and the system's own message.
#pragma once

#include <string>

#include "cause/cause.h"
#include "platform/types.h"

namespace qnt {

// One line that ends with a line feed; empty for no cause.
std::u16string CauseText(const Cause& cause);
// A window handle as the texts show it: 0x1A2B3C.
std::u16string HandleText(WindowHandle window);

}  // namespace qnt
