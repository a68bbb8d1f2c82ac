#include "server/host_hook_procs.h"

#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "server/layout_server.h"

namespace qnt {

namespace {

bool ShouldAct(int code) { return code >= 0 && code != kHcNoRemove; }

bool IsRegistered(std::uint32_t message, RegisteredMessage which) {
  const std::uint32_t id = RegisteredMessageId(which);
  return id != 0 && message == id;  // an unregistered id must not match WM_NULL
}

void OnSystemMessage(const CwpRetStruct& m) {
  WindowPair& pair = GetWindowPair();
  const auto window = static_cast<WindowHandle>(m.lParam);
  switch (SystemCodeOf(m.wParam)) {
    case SysClientReady:
      if (SameWindow(window, pair.first)) {
        pair.firstClientReady = true;
      } else if (SameWindow(window, pair.second)) {
        pair.secondClientReady = true;
      }
      break;
    case SysTargetDestroyed:
      // Any process can send this: only a notice about one of our windows ends
      // the pairing, and a late one about an earlier pairing matches neither.
      if (SameWindow(window, pair.first) || SameWindow(window, pair.second)) {
        (void)pair.Unpair();  // the notice has no one to report to
      }
      break;
    default:
      break;
  }
}

void OnMonitorInfoMessage(const CwpRetStruct& m) {
  MonitorToRectMap& map = GetLayoutServer().monitorMap;
  const MonitorKey key = MonitorKeyOf(m.wParam);
  const ShortPair pair = UnpackShortPair(m.lParam);
  switch (MonitorInfoKind(m.message)) {
    case 3:
      map.StorePosition(key, pair.a, pair.b);
      break;
    case 4:
      map.StoreSize(key, pair.a, pair.b);
      break;
    default:
      break;  // a request reaching one of our own windows
  }
}

}  // namespace

LResult QNT_CALLBACK HostCallWndRetProc(int code, WParam wParam, LParam lParam) noexcept {
  try {
    const auto* m = reinterpret_cast<const CwpRetStruct*>(lParam);
    if (ShouldAct(code) && m != nullptr) {
      if (IsRegistered(m->message, RegisteredMessage::SystemMessage)) {
        OnSystemMessage(*m);
      } else if (IsMonitorInfoMessage(m->message)) {
        OnMonitorInfoMessage(*m);
      } else if (m->message == kWmDestroy && m->hwnd != 0 && m->hwnd == GetLayoutServer().hostWindow) {
        // Nothing can report to a destroyed host window, and the attach hooks
        // left on the targets' threads would take an attach from anyone: the
        // pairing ends with its window.
        (void)GetWindowPair().Unpair();
      }
    }
  } catch (...) {
    // Nothing may unwind into the system's hook chain of this thread.
  }
  return platform::CallNextHook(code, wParam, lParam);
}

LResult QNT_CALLBACK HostGetMessageProc(int code, WParam wParam, LParam lParam) noexcept {
  try {
    const auto* m = reinterpret_cast<const Msg*>(lParam);
    // Only when the report leaves the queue: a loop that peeks first (MFC's
    // idle loop does) would otherwise have every report acted on twice.
    if (ShouldAct(code) && (wParam & kPmRemove) != 0 && m != nullptr &&
        IsRegistered(m->message, RegisteredMessage::FunctionMessage)) {
      GetWindowPair().OnFunctionMessage(*m);
    }
  } catch (...) {
    // Nothing may unwind into the system's hook chain of this thread.
  }
  return platform::CallNextHook(code, wParam, lParam);
}

}  // namespace qnt
