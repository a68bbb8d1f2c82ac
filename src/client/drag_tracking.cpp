#include "client/layout_client.h"
#include "hooks/hook_entry.h"
#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/packing.h"

namespace qnt {
namespace {

// A side still reaches the work area's edge 2 pixels inside it; 3 pixels
// inside it no longer does. This is deliberately stricter than the frame
// tolerance of the host's placement tests.
constexpr std::int32_t kInsideLimit = 3;

// The primary button, which drags windows. GetAsyncKeyState reads the
// physical buttons: with the buttons swapped (SM_SWAPBUTTON) that is the
// right one.
bool LeftButtonDown() {
  const int button = platform::MouseButtonsSwapped() ? kVkRButton : kVkLButton;
  return (static_cast<std::uint16_t>(platform::GetAsyncKey(button)) & 0x8000u) != 0;
}

bool HoldBeginsOver(WindowHandle window) {
  if (!LeftButtonDown()) return false;
  Point cursor;
  if (!platform::GetCursorPosition(cursor)) return false;
  // Over a child the point belongs to the child, so a press inside the
  // client controls never starts a hold.
  return platform::WindowAtPoint(cursor) == window;
}

void Release(LayoutClient& client) {
  // WM_SIZING comes before the sizing loop applies its step, so the host may
  // have measured the mover before the last step landed and left the partner
  // short of it. One more report after the release makes it follow the final
  // size; it comes first, so any leave of the joint maximize below works on
  // the settled block.
  if (client.SizingEdge != 0 && !ReportFunction(FnSizing, client.SizingEdge)) return;
  if (client.LeftWorkArea) {
    client.LeftWorkArea = false;
    if (client.Moving || client.SizingEdge == kWmszTop) {
      if (!ReportFunction(FnJointDragged)) return;
    } else {
      if (!KeepServing()) return;
      PostJointMaximizeOff(client.HostWindow, client.TargetWindow);
    }
    client.LeaveReported = true;
  }
  client.SizingEdge = 0;
  if (client.Moving) {
    client.Moving = false;
    (void)ReportFunction(FnMoveEnded);
  }
}

}  // namespace

LResult QNT_CALLBACK ClientMouseProc(int code, WParam wParam, LParam lParam) noexcept {
  return EnterHook(code, wParam, lParam, [&] {
    if (lParam == 0 || HostMoveCount() > 0) return;
    const LayoutClient& client = GetLayoutClient();
    const MouseHookStruct& mouse = *reinterpret_cast<const MouseHookStruct*>(lParam);
    if (client.TargetWindow != 0 && SameWindow(mouse.hwnd, client.TargetWindow)) {
      TrackLeftButton(client.TargetWindow);
    }
  });
}

void TrackLeftButton(WindowHandle window) {
  LayoutClient& client = GetLayoutClient();
  // While a hold is on, only the button counts, wherever the cursor went.
  const bool holdOn = client.ButtonDown ? LeftButtonDown() : HoldBeginsOver(window);
  if (holdOn == client.ButtonDown) return;
  client.ButtonDown = holdOn;
  if (holdOn) {
    client.LeftWorkArea = false;
    client.SizingEdge = 0;
    client.Moving = false;
  } else {
    Release(client);
  }
}

void CheckWorkAreaFill(WindowHandle window) {
  LayoutClient& client = GetLayoutClient();
  if (!client.JointMaximizeOn || client.LeftWorkArea) return;
  if (client.SizingEdge == 0 && !client.Moving) return;

  Rect frame;
  (void)platform::GetWindowRectangle(window, frame);
  Rect area = frame;  // an unreadable monitor leaves every side "at the edge"
  const MonitorHandle monitor = platform::MonitorFromRectangle(frame, kMonitorDefaultToNearest);
  MonitorInfo info;
  if (monitor != 0 && platform::GetMonitorInformation(monitor, info)) area = info.rcWork;

  int sidesAtEdge = 0;
  if (frame.top - area.top < kInsideLimit) ++sidesAtEdge;
  if (area.right - frame.right < kInsideLimit) ++sidesAtEdge;
  if (frame.left - area.left < kInsideLimit) ++sidesAtEdge;
  if (area.bottom - frame.bottom < kInsideLimit) ++sidesAtEdge;
  if (sidesAtEdge < 3) client.LeftWorkArea = true;
}

}  // namespace qnt
