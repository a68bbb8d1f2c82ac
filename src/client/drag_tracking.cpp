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
bool PrimaryButtonDown() {
  const int button = platform::MouseButtonsSwapped() ? kVkRButton : kVkLButton;
  return (static_cast<std::uint16_t>(platform::GetAsyncKey(button)) & 0x8000u) != 0;
}

bool HoldBeginsOver(WindowHandle window) {
  if (!PrimaryButtonDown()) return false;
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
  if (client.sizingEdge != 0 && !ReportFunction(FnSizing, client.sizingEdge)) return;
  if (client.leftWorkArea) {
    client.leftWorkArea = false;
    if (client.moving || client.sizingEdge == kWmszTop) {
      if (!ReportFunction(FnJointDragged)) return;
    } else {
      if (!KeepServing()) return;
      PostJointMaximizeOff(client.hostWindow, client.targetWindow);
    }
    client.leaveReported = true;
  }
  client.sizingEdge = 0;
  if (client.moving) {
    client.moving = false;
    (void)ReportFunction(FnMoveEnded);
  }
}

}  // namespace

LResult QNT_CALLBACK ClientMouseProc(int code, WParam wParam, LParam lParam) noexcept {
  return EnterHook(code, wParam, lParam, [&] {
    if (lParam == 0) return;
    LayoutClient& client = GetLayoutClient();
    if (InHostMove(client)) return;
    const MouseHookStruct& mouse = *reinterpret_cast<const MouseHookStruct*>(lParam);
    if (client.targetWindow != 0 && SameWindow(mouse.hwnd, client.targetWindow)) {
      TrackPrimaryButton(client.targetWindow);
    }
  });
}

void TrackPrimaryButton(WindowHandle window) {
  LayoutClient& client = GetLayoutClient();
  // While a hold is on, only the button counts, wherever the cursor went.
  const bool holdOn = client.holding ? PrimaryButtonDown() : HoldBeginsOver(window);
  if (holdOn == client.holding) return;
  client.holding = holdOn;
  if (holdOn) {
    client.leftWorkArea = false;
    client.sizingEdge = 0;
    client.moving = false;
  } else {
    Release(client);
  }
}

void CheckWorkAreaFill(WindowHandle window) {
  LayoutClient& client = GetLayoutClient();
  if (!client.jointMaximizeOn || client.leftWorkArea) return;
  if (client.sizingEdge == 0 && !client.moving) return;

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
  if (sidesAtEdge < 3) client.leftWorkArea = true;
}

}  // namespace qnt
