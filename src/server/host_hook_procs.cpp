#include "server/host_hook_procs.h"

#include "hooks/hook_entry.h"
#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "server/host_events.h"
#include "server/layout_server.h"

namespace qnt {

namespace {

bool IsRegistered(std::uint32_t message, RegisteredMessage which) {
  const std::uint32_t id = RegisteredMessageId(which);
  return id != 0 && message == id;  // an unregistered id must not match WM_NULL
}

void OnSystemMessage(const CwpRetStruct& m) {
  const auto window = static_cast<WindowHandle>(m.lParam);
  switch (SystemCodeOf(m.wParam)) {
    case SysPlacedByHost:
      GetHostEvents().OnPlacedByHost(window);
      break;
    case SysTargetDestroyed:
      GetHostEvents().OnTargetDestroyed(window);
      break;
    case SysClientDetached:
      GetHostEvents().OnClientDetached(window);
      break;
    default:
      break;
  }
}

void OnMonitorInfoMessage(const CwpRetStruct& m) {
  const MonitorInfoKind kind = MonitorInfoKindOf(m.message);
  // A request reaching one of our own windows is no reply.
  if (kind != MonitorInfoKind::ReplyPos && kind != MonitorInfoKind::ReplySize) return;
  const ShortPair pair = UnpackShortPair(m.lParam);
  GetHostEvents().OnMonitorReply(MonitorReply{kind, MonitorKeyOf(m.wParam), pair.a, pair.b});
}

}  // namespace

LResult QNT_CALLBACK HostCallWndRetProc(int code, WParam wParam, LParam lParam) noexcept {
  return EnterHook(code, wParam, lParam, [&] {
    const auto* m = reinterpret_cast<const CwpRetStruct*>(lParam);
    if (m == nullptr) return;
    if (IsRegistered(m->message, RegisteredMessage::SystemMessage)) {
      OnSystemMessage(*m);
    } else if (IsMonitorInfoMessage(m->message)) {
      OnMonitorInfoMessage(*m);
    } else if (m->message == kWmDestroy && SameWindow(m->hwnd, GetLayoutServer().hostWindow) && wParam != 0) {
      // Only the host's own thread can destroy its window (DestroyWindow
      // takes the calling thread's windows only), and the hook's wParam says
      // whether this process sent the message: a WM_DESTROY sent from
      // another process is a forgery.
      GetHostEvents().OnHostWindowDestroyed();
    }
  });
}

LResult QNT_CALLBACK HostGetMessageProc(int code, WParam wParam, LParam lParam) noexcept {
  return EnterHook(code, wParam, lParam, [&] {
    const auto* m = reinterpret_cast<const Msg*>(lParam);
    // Only when the report leaves the queue: a loop that peeks first (MFC's
    // idle loop does) would otherwise have every report acted on twice.
    if ((wParam & kPmRemove) == 0 || m == nullptr) return;
    if (IsRegistered(m->message, RegisteredMessage::FunctionMessage)) GetHostEvents().OnFunctionMessage(*m);
    GetHostEvents().OnHostMessage();
  });
}

}  // namespace qnt
