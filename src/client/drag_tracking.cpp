#include <optional>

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
  // The hold is the top-level window's wherever the press lands on it: a
  // child over the caption (a hosted title bar) hands the drag on to the
  // system's loop on its top-level window, and a program with its own drag
  // code moves that window from wherever it was pressed. A press that then
  // moves and sizes nothing reports nothing.
  const WindowHandle under = platform::WindowAtPoint(cursor);
  return under == window || platform::RootWindow(under) == window;
}

// The window's rectangle when it is shown normal, as its own drag code
// leaves it; none otherwise (a maximize or a restore is no step of a drag).
std::optional<Rect> NormalFrame(WindowHandle window) {
  std::uint32_t showCmd = 0;
  Rect frame;
  if (!platform::GetShowCommand(window, showCmd) || showCmd != kSwShowNormal) return std::nullopt;
  if (!platform::GetWindowRectangle(window, frame)) return std::nullopt;
  return frame;
}

void BeginHold(LayoutClient& client, bool buttonDown) {
  client.holding = true;
  client.buttonSeenDown = buttonDown;
  client.leftWorkArea = false;
  client.sizingEdge = 0;
  client.moving = false;
  client.ownDragFrom.reset();
  if (!client.inSizeMoveLoop) client.ownDragFrom = NormalFrame(client.targetWindow);
}

// The WMSZ_ edge a change from before to after sized, 0 when it moved the
// window as a whole (or sized both edges along an axis, which no drag of an
// edge does).
std::int32_t EdgeOfChange(const Rect& before, const Rect& after) {
  if (before.Width() == after.Width() && before.Height() == after.Height()) return 0;
  const bool left = after.left != before.left;
  const bool right = after.right != before.right;
  const bool top = after.top != before.top;
  const bool bottom = after.bottom != before.bottom;
  if ((left && right) || (top && bottom)) return 0;
  const std::int32_t across = left ? 1 : right ? 2 : 0;  // WMSZ_LEFT, WMSZ_RIGHT
  if (top) return kWmszTop + across;                      // WMSZ_TOP, TOPLEFT, TOPRIGHT
  if (bottom) return kWmszBottom + across;                // WMSZ_BOTTOM, BOTTOMLEFT, BOTTOMRIGHT
  return across;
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

void EndHold(LayoutClient& client) {
  client.holding = false;
  client.buttonSeenDown = false;
  client.ownDragFrom.reset();
  Release(client);
}

}  // namespace

LResult QNT_CALLBACK ClientMouseProc(int code, WParam wParam, LParam lParam) noexcept {
  return EnterHook(code, wParam, lParam, [&] {
    if (lParam == 0) return;
    LayoutClient& client = GetLayoutClient();
    if (InHostMove(client)) return;
    const MouseHookStruct& mouse = *reinterpret_cast<const MouseHookStruct*>(lParam);
    if (client.targetWindow == 0) return;
    // The target's children too: a press on a child over the caption, and
    // the release over it, belong to the target's hold.
    if (SameWindow(mouse.hwnd, client.targetWindow) || platform::RootWindow(mouse.hwnd) == client.targetWindow) {
      TrackPrimaryButton(client.targetWindow);
    }
  });
}

void TrackPrimaryButton(WindowHandle window) {
  LayoutClient& client = GetLayoutClient();
  if (!client.holding) {
    if (HoldBeginsOver(window)) BeginHold(client, true);
    return;
  }
  // While a hold is on, only the button counts, wherever the cursor went.
  if (PrimaryButtonDown()) {
    client.buttonSeenDown = true;
    return;
  }
  // A loop run from the keyboard (Alt+Space) holds no button: it ends at its
  // WM_EXITSIZEMOVE.
  if (client.inSizeMoveLoop && !client.buttonSeenDown) return;
  EndHold(client);
}

void OnSizeMoveLoop(bool entered) {
  LayoutClient& client = GetLayoutClient();
  client.inSizeMoveLoop = entered;
  if (entered) {
    // Only the top-level window gets the loop's messages, wherever the press
    // that started it landed (a child over the caption, or no press at all).
    if (!client.holding) BeginHold(client, PrimaryButtonDown());
    client.ownDragFrom.reset();  // the loop's own messages report its steps
  } else if (client.holding) {
    EndHold(client);
  }
}

void TrackOwnDrag(WindowHandle window, std::uint32_t message) {
  LayoutClient& client = GetLayoutClient();
  if (!client.holding || client.inSizeMoveLoop || !client.ownDragFrom) return;
  const std::optional<Rect> now = NormalFrame(window);
  if (!now) {
    // Maximized, minimized or restored meanwhile: the rest of this hold is
    // no drag of the program's own.
    client.ownDragFrom.reset();
    return;
  }
  if (message == kWmWindowPosChanging) {
    // Where the window is before this change: one the host made meanwhile,
    // in a bracket this client does not look into, is no step of the drag.
    client.ownDragFrom = now;
    return;
  }
  const Rect before = *client.ownDragFrom;
  if (*now == before) return;  // WM_MOVE and WM_SIZE of one change: reported once
  client.ownDragFrom = now;
  const std::int32_t edge = EdgeOfChange(before, *now);
  if (edge == 0) {
    if (client.sizingEdge == 0) (void)MovingStep(client);
  } else {
    (void)SizingStep(client, edge, edge);
  }
}

bool MovingStep(LayoutClient& client) {
  CheckWorkAreaFill(client.targetWindow);
  if (client.moving || !client.holding) return true;
  client.moving = true;
  if (!ReportFunction(FnMoveStarted)) return false;
  PostActivated(client.hostWindow, client.targetWindow);
  return true;
}

bool SizingStep(LayoutClient& client, std::int32_t reportedEdge, std::int32_t edge) {
  CheckWorkAreaFill(client.targetWindow);
  if (!ReportFunction(FnSizing, reportedEdge)) return false;
  if (client.holding && edge >= kWmszLeft && edge <= kWmszBottomRight) {
    if (client.sizingEdge == 0) PostActivated(client.hostWindow, client.targetWindow);
    client.sizingEdge = edge;
  }
  return true;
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
