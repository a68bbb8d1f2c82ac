// The library inside a target process: the watched window, the host to
// report to, the current drag, and the client's own hooks.
#pragma once

#include <cstdint>

#include "hooks/hook_set.h"
#include "platform/types.h"

namespace qnt {

class LayoutClient {
 public:
  WindowHandle HostWindow = 0;
  WindowHandle TargetWindow = 0;
  bool JointMaximizeOn = false;
  bool LeftWorkArea = false;
  bool LeaveReported = false;
  bool ButtonDown = false;
  bool Moving = false;
  std::int32_t SizingEdge = 0;
  LocalHook LocalHookClient;
};

LayoutClient& GetLayoutClient();
// Host-driven changes in progress in this process; reports are silenced above 0.
std::int32_t& HostMoveCount();

void PostActivated(WindowHandle host, WindowHandle target);
void PostJointMaximizeOff(WindowHandle host, WindowHandle target);

// Hook procedures of the client (WH_CALLWNDPROCRET, WH_MOUSE) and the attach
// procedure that the host's remote hooks run on the target threads.
LResult ClientCallWndRetProc(int code, WParam wParam, LParam lParam) noexcept;
LResult ClientMouseProc(int code, WParam wParam, LParam lParam) noexcept;
LResult AttachHookProc(int code, WParam wParam, LParam lParam) noexcept;

// The logic behind the procedures.
void OnHostCommand(std::uint32_t message, WParam wParam, LParam lParam);
void OnTargetMessage(const CwpRetStruct& record);
void TrackLeftButton(WindowHandle window);
void CheckWorkAreaFill(WindowHandle window);

}  // namespace qnt
