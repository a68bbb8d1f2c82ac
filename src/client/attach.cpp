#include "client/layout_client.h"
#include "hooks/hook_entry.h"
#include "hooks/hook_set.h"
#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "protocol/transport.h"

namespace qnt {
namespace {

// Claims the process's one client for this thread. Under Wine the host's
// attach send returns before our hook runs, so two threads of one process
// can get here at the same time; a plain "no hook installed yet" test
// would let both attach.
bool ClaimClient(LayoutClient& client, std::uint32_t thread) {
  std::uint32_t expected = 0;
  return client.ownerThread.compare_exchange_strong(expected, thread, std::memory_order_acq_rel);
}

void Attach(const CwpRetStruct& record) {
  const std::uint32_t message = RegisteredMessageId(RegisteredMessage::SystemMessage);
  if (message == 0 || record.message != message) return;
  if (SystemCodeOf(record.wParam) != SysAttachClient || record.lParam == 0) return;
  // We run after the window procedure, which may have destroyed the window:
  // a client of a window that is gone could never be detached.
  if (!platform::IsWindowAlive(record.hwnd)) return;

  LayoutClient& client = GetLayoutClient();
  const std::uint32_t thread = platform::CurrentThreadId();

  // Our own client serving a host that is gone (its process was killed
  // without detaching us): drop it, then attach afresh. A client owned by
  // another thread is left to that thread; its fields are not ours to read.
  if (client.ownerThread.load(std::memory_order_acquire) == thread && client.LocalHookClient.IsRunning() &&
      !platform::IsWindowAlive(client.HostWindow)) {
    (void)DetachClient();
  }

  if (!ClaimClient(client, thread)) return;  // one client per process
  if (client.LocalHookClient.IsRunning()) {  // cannot happen while the claim is free; be safe
    client.ownerThread.store(0, std::memory_order_release);
    return;
  }

  ClearFlags(client);
  client.LocalHookClient.hookProcs[kSlotCallWndProcRet] = ClientCallWndRetProc;
  client.LocalHookClient.hookProcs[kSlotMouse] = ClientMouseProc;
  client.HostWindow = static_cast<WindowHandle>(record.lParam);
  client.TargetWindow = record.hwnd;

  if (!client.LocalHookClient.Start()) {
    // Stays detached; the next attach message repeats the whole attach.
    client.ownerThread.store(0, std::memory_order_release);
    return;
  }
  // No bracket of this pairing can be open yet. A count above 0 is left from
  // a pairing whose SysEndHostMove came after we had detached, and would
  // silence every report for good.
  HostMoveCount() = 0;
  if (!client.modulePinned) {
    // Our local hooks carry no module, so nothing else keeps the library
    // loaded once the host's remote hooks vanish with a dying host.
    client.modulePinned = platform::PinModule(libraryInstance());
  }
  if (platform::IsProcessDpiAware()) {
    // The host just sent us the attach; should it not answer all the same
    // (the attach came from its queue after a hang here), the notice is
    // queued for it rather than hold the target.
    Peers().Forget(client.HostWindow);
    (void)SendSystem(client.HostWindow, SysClientReady, static_cast<LParam>(client.TargetWindow),
                     kClientSendTimeoutMs);
  }
}

}  // namespace

LResult QNT_CALLBACK AttachHookProc(int code, WParam wParam, LParam lParam) noexcept {
  return EnterHook(code, wParam, lParam, [&] {
    if (lParam != 0) Attach(*reinterpret_cast<const CwpRetStruct*>(lParam));
  });
}

}  // namespace qnt
