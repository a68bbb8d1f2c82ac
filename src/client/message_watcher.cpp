#include "client/layout_client.h"
#include "hooks/hook_entry.h"
#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "protocol/transport.h"

namespace qnt {
namespace {

bool IsSystemMessage(std::uint32_t message) {
  const std::uint32_t id = RegisteredMessageId(RegisteredMessage::SystemMessage);
  return id != 0 && message == id;
}

// The host sent us something, so its thread runs: whatever it failed to
// answer before, it is asked again at once. A reply is worth trying in any
// case, since the host is waiting for it in its own send.
void HostAsked() { GetPeers().Forget(GetLayoutClient().hostWindow); }

// Answers a monitor-info request with the monitor as this process sees it
// (scaled when the process is not DPI-aware); the host maps with it.
void AnswerMonitorInfo(const CwpRetStruct& record) {
  MonitorInfo info;
  if (!platform::GetMonitorInformation(static_cast<MonitorHandle>(record.wParam), info)) return;
  const Rect& monitor = info.rcMonitor;
  switch (MonitorInfoKindOf(record.message)) {
    case MonitorInfoKind::RequestPos:
      if (!KeepServing()) return;
      if (record.lParam != kQueuedMonitorRequest) HostAsked();
      (void)SendRegistered(GetLayoutClient().hostWindow, RegisteredMessage::MonitorInfoReplyPosMessage,
                           record.wParam, PackShortPair(monitor.left, monitor.top), kClientSendTimeoutMs);
      break;
    case MonitorInfoKind::RequestSize:
      if (!KeepServing()) return;
      HostAsked();
      (void)SendRegistered(GetLayoutClient().hostWindow, RegisteredMessage::MonitorInfoReplySizeMessage,
                           record.wParam, PackShortPair(monitor.Width(), monitor.Height()),
                           kClientSendTimeoutMs);
      break;
    default:  // a reply reaching a client is not answered
      break;
  }
}

// The host sends these only to a paired window, and means that window. When
// both paired windows belong to this thread, only the first one is our
// targetWindow; moving targetWindow on a command addressed to the second
// would put the first window where the second belongs.
void MoveAddressed(WindowHandle recipient, LParam lParam, bool keepSize) {
  const WindowHandle window = recipient != 0 ? recipient : GetLayoutClient().targetWindow;
  Rect current;  // all zero when the window cannot be read
  (void)platform::GetWindowRectangle(window, current);
  const ShortPair values = UnpackShortPair(lParam);
  if (keepSize) {
    (void)platform::MoveWindowTo(window, values.a, values.b, current.Width(), current.Height(), true);
  } else {
    (void)platform::MoveWindowTo(window, current.left, current.top, values.a, values.b, true);
  }
}

void OnSizeMessage(LayoutClient& client, WParam wParam) {
  switch (static_cast<std::uint32_t>(wParam)) {
    case kSizeRestored:
      (void)ReportFunction(FnRestored);
      break;
    case kSizeMinimized:
      (void)ReportFunction(FnMinimized);
      break;
    case kSizeMaximized:
      if (client.jointMaximizeOn && !client.leaveReported) {
        if (!KeepServing()) return;
        PostJointMaximizeOff(client.hostWindow, client.targetWindow);
        client.leaveReported = true;
      } else {
        (void)ReportFunction(FnMaximized);
      }
      break;
    default:  // SIZE_MAXSHOW, SIZE_MAXHIDE: about other windows
      break;
  }
}

}  // namespace

LResult QNT_CALLBACK ClientCallWndRetProc(int code, WParam wParam, LParam lParam) noexcept {
  return EnterHook(code, wParam, lParam, [&] {
    if (lParam == 0) return;
    const CwpRetStruct& record = *reinterpret_cast<const CwpRetStruct*>(lParam);
    if (IsSystemMessage(record.message)) {
      OnHostCommand(record.message, record.wParam, record.lParam, record.hwnd);
    } else if (IsMonitorInfoMessage(record.message)) {
      AnswerMonitorInfo(record);
    } else {
      OnTargetMessage(record);
    }
  });
}

void OnHostCommand(std::uint32_t message, WParam wParam, LParam lParam, WindowHandle recipient) {
  const std::int32_t code = IsSystemMessage(message) ? SystemCodeOf(wParam) : 0;
  LayoutClient& client = GetLayoutClient();
  std::int32_t& hostMoves = client.hostMoveCount;
  if (code != 0) HostAsked();
  switch (code) {
    case SysDetachClient:
      // A detach that names a host window is for a client of that host only:
      // a host that gave up on a start queues one behind an attach that may
      // still be under way, and must not end another host's pairing with it.
      if (lParam != 0 && !SameWindow(static_cast<WindowHandle>(lParam), client.hostWindow)) break;
      (void)DetachClient();
      break;
    case SysBeginHostMove:
      ++hostMoves;
      break;
    case SysEndHostMove:
      if (hostMoves > 0) --hostMoves;  // an unmatched end never drives it negative
      break;
    case SysJointMaximizeOn:
      client.jointMaximizeOn = true;
      break;
    case SysJointMaximizeOff:
      client.jointMaximizeOn = false;
      client.leftWorkArea = false;
      client.leaveReported = false;
      break;
    case SysMoveTo:
      MoveAddressed(recipient, lParam, true);
      break;
    case SysResizeTo:
      MoveAddressed(recipient, lParam, false);
      break;
    default:  // attach is AttachHookProc's; ready and destroyed are the host's
      break;
  }
}

void OnTargetMessage(const CwpRetStruct& record) {
  LayoutClient& client = GetLayoutClient();
  if (client.targetWindow == 0 || !SameWindow(record.hwnd, client.targetWindow)) return;
  if (GetHostMoveCount() > 0) {
    // Nothing is reported inside a bracket. But a bracket whose host died
    // will never close, and no detach can reach a window once it is gone:
    // in either case the client leaves instead of staying silenced for good.
    if (!KeepServing()) return;
    if (record.message == kWmDestroy) (void)DetachClient();
    return;
  }
  TrackPrimaryButton(client.targetWindow);
  if (client.targetWindow == 0) return;  // the release found the host gone and detached
  if (record.message == kWmWindowPosChanging || record.message == kWmMove || record.message == kWmSize) {
    TrackOwnDrag(client.targetWindow, record.message);
    if (client.targetWindow == 0) return;
  }

  switch (record.message) {
    case kWmDestroy:
      if (!KeepServing()) return;
      // Usually the host unpairs inside this send and its SysDetachClient
      // reaches us while we wait. When it does not answer in time the notice
      // is queued, and the host unpairs once it runs again; when it is already
      // unpairing, the detach comes after our window is gone. Either way no
      // detach can reach a destroyed window, so the client leaves by itself.
      (void)SendSystem(client.hostWindow, SysTargetDestroyed, static_cast<LParam>(client.targetWindow),
                       kClientSendTimeoutMs);
      if (client.hooks.IsRunning()) (void)DetachClient();
      break;
    case kWmMove:
      if (client.sizingEdge == 0) (void)ReportFunction(FnMoved);
      break;
    case kWmSize:
      if (client.sizingEdge == 0 && !client.moving) OnSizeMessage(client, record.wParam);
      break;
    case kWmActivate: {
      const auto state = static_cast<std::uint32_t>(record.wParam & 0xFFFF);
      const auto minimized = static_cast<std::uint32_t>((record.wParam >> 16) & 0xFFFF);
      if (state != kWaInactive && minimized == 0) {
        if (!KeepServing()) return;
        PostActivated(client.hostWindow, client.targetWindow);
      }
      break;
    }
    case kWmSizing:
      (void)SizingStep(client, static_cast<std::int32_t>(record.wParam & 0xFFFF),
                       static_cast<std::int32_t>(static_cast<std::uint32_t>(record.wParam)));
      break;
    case kWmMoving:
      (void)MovingStep(client);
      break;
    case kWmEnterSizeMove:
      OnSizeMoveLoop(true);
      break;
    case kWmExitSizeMove:
      OnSizeMoveLoop(false);
      break;
    default:
      break;
  }
}

}  // namespace qnt
