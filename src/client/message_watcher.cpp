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
// (scaled when the process is not DPI-aware); the host maps with it. Only a
// request to a window this client serves is its host's: one to another
// window of the thread is another pairing's, or a stranger's.
void AnswerMonitorInfo(const CwpRetStruct& record) {
  if (!Serves(GetLayoutClient(), record.hwnd)) return;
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

// The host places a window through its client only inside that window's
// bracket, and the window is one the client serves (the second paired
// window too, when this thread owns both): a child or another window of the
// thread is nobody's to move.
void MoveServed(LayoutClient& client, WindowHandle window, LParam lParam, bool keepSize) {
  if (!InHostMove(client)) return;
  Rect current;  // all zero when the window cannot be read
  (void)platform::GetWindowRectangle(window, current);
  const ShortPair values = UnpackShortPair(lParam);
  if (keepSize) {
    (void)platform::MoveWindowTo(window, values.a, values.b, current.Width(), current.Height(), true);
  } else {
    (void)platform::MoveWindowTo(window, current.left, current.top, values.a, values.b, true);
  }
}

// The codes a host sends a client; attach is AttachHookProc's, and the
// notices are the host's.
bool IsCommand(std::int32_t code) {
  switch (code) {
    case SysDetachClient:
    case SysBeginHostMove:
    case SysEndHostMove:
    case SysJointMaximizeOn:
    case SysJointMaximizeOff:
    case SysMoveTo:
    case SysResizeTo:
      return true;
    default:
      return false;
  }
}

// Any window can send a detach, and the client cannot tell who did. It
// obeys: refused, a real one would leave it serving a pairing its host has
// ended. But unless it asked for the detach (its window's destruction is out
// to the host, and the detach is the answer) it tells the host, so that a
// pairing that lost a client ends instead of going on half working. The
// host knows its own detaches and ignores their echo.
void Detach(LayoutClient& client) {
  const WindowHandle host = client.hostWindow;
  const WindowHandle window = client.targetWindow;
  const bool asked = client.reportingDestruction;
  if (!DetachClient() || asked) return;
  (void)SendSystem(host, SysClientDetached, static_cast<LParam>(window), kClientSendTimeoutMs);
}

// The destruction of a served window, inside a bracket too: the host must
// hear of it whatever it was doing, or it would keep a pairing with a
// window that is gone.
void ReportDestruction(LayoutClient& client, WindowHandle window) {
  if (!KeepServing()) return;
  const bool ownWindow = SameWindow(window, client.targetWindow);
  // Usually the host unpairs inside this send and its SysDetachClient
  // reaches us while we wait. When it does not answer in time the notice
  // is queued, and the host unpairs once it runs again; when it is already
  // unpairing, the detach comes after our window is gone. Either way no
  // detach can reach a destroyed window, so the client leaves by itself.
  client.reportingDestruction = true;
  (void)SendSystem(client.hostWindow, SysTargetDestroyed, static_cast<LParam>(window), kClientSendTimeoutMs);
  client.reportingDestruction = false;
  if (!client.hooks.IsRunning()) return;
  if (ownWindow) {
    (void)DetachClient();
  } else {
    client.partnerWindow = 0;  // the watched window is still served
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
      OnHostCommand(record);
    } else if (IsMonitorInfoMessage(record.message)) {
      AnswerMonitorInfo(record);
    } else {
      OnTargetMessage(record);
    }
  });
}

void OnHostCommand(const CwpRetStruct& record) {
  if (!IsSystemMessage(record.message)) return;
  LayoutClient& client = GetLayoutClient();
  // Every process can send this message to any window, and the system does
  // not say who sent it. A command is the host's only when it names a window
  // of the pairing this client serves, while that pairing lives; one to
  // another window of the thread is another pairing's (a second copy of the
  // library serving a window of this thread sees the same messages) or a
  // stranger's.
  const std::int32_t code = SystemCodeOf(record.wParam);
  if (!IsCommand(code) || !Serves(client, record.hwnd) || !KeepServing()) return;
  HostAsked();
  switch (code) {
    case SysDetachClient:
      // A detach that names a host window is for a client of that host only:
      // a host that gave up on a start queues one behind an attach that may
      // still be under way, and must not end another host's pairing with it.
      if (record.lParam != 0 && !SameWindow(static_cast<WindowHandle>(record.lParam), client.hostWindow)) break;
      Detach(client);
      break;
    case SysBeginHostMove:
      OpenHostMove(client);
      break;
    case SysEndHostMove:
      CloseHostMove(client);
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
      MoveServed(client, record.hwnd, record.lParam, true);
      break;
    case SysResizeTo:
      MoveServed(client, record.hwnd, record.lParam, false);
      break;
    default:
      break;
  }
}

void OnTargetMessage(const CwpRetStruct& record) {
  LayoutClient& client = GetLayoutClient();
  if (record.message == kWmDestroy && Serves(client, record.hwnd)) {
    ReportDestruction(client, record.hwnd);
    return;
  }
  if (client.targetWindow == 0 || !SameWindow(record.hwnd, client.targetWindow)) return;
  if (InHostMove(client)) {
    // Nothing is reported inside a bracket. But a bracket whose host died
    // will never close: the client then leaves instead of staying silenced.
    (void)KeepServing();
    return;
  }
  TrackPrimaryButton(client.targetWindow);
  if (client.targetWindow == 0) return;  // the release found the host gone and detached
  if (record.message == kWmWindowPosChanging || record.message == kWmMove || record.message == kWmSize) {
    TrackOwnDrag(client.targetWindow, record.message);
    if (client.targetWindow == 0) return;
  }

  switch (record.message) {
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
