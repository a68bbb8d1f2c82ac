// The host thread's receiving end of the protocol.
#pragma once

#include "platform/types.h"

namespace qnt {

// WH_CALLWNDPROCRET on the host thread: acknowledgements, destruction
// notices and monitor replies sent to the host window.
LResult QNT_CALLBACK HostCallWndRetProc(int code, WParam wParam, LParam lParam) noexcept;
// WH_GETMESSAGE on the host thread: the clients' posted reports.
LResult QNT_CALLBACK HostGetMessageProc(int code, WParam wParam, LParam lParam) noexcept;

}  // namespace qnt
