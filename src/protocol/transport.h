// How the protocol's messages leave this process. Every sender of the
// library goes through here, so the send policy lives in one place.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "protocol/messages.h"

namespace qnt {

// Sends SystemMessage with the code in wParam. True when it was delivered.
bool SendSystem(WindowHandle window, std::int32_t code, LParam lParam);

// Sends one of the registered messages. True when it was delivered.
bool SendRegistered(WindowHandle window, RegisteredMessage message, WParam wParam, LParam lParam);

// Posts FunctionMessage (code, extra) with lParam target to host.
bool PostFunction(WindowHandle host, std::int32_t code, std::int32_t extra, WindowHandle target);

}  // namespace qnt
