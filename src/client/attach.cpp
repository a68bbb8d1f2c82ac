#include "client/layout_client.h"
#include "client/layout_clients.h"
#include "hooks/hook_entry.h"
#include "hooks/hook_set.h"
#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "protocol/transport.h"

namespace qnt {
namespace {

// A client that can never be served again: its host window is gone (the
// host was killed without detaching us), or its window is gone or no longer
// this thread's (the thread that attached ended without a WM_DESTROY, and
// this thread got its identifier). Whoever pairs next replaces it. Only a
// stale client is replaced: one serving another live host is not (one
// pairing per window: that host's attempt gets no answer and fails), nor one
// asked again by its own host, for its window or for the second paired
// window of its thread, which shares it.
bool IsStale(const LayoutClient& client) {
  if (!HostLives(client)) return true;
  return platform::GetWindowThread(client.targetWindow, nullptr) != platform::CurrentThreadId();
}

// The host asks again for the second window of its pairing, on this thread
// too: the client serves it as well (moves it on command, reports its
// destruction). The first such window stays: one that a stranger named
// first makes this start fail visibly (the pairing's own second window then
// gets no answer), where a later one would take a window away from a pairing
// that already counts as made.
void ServeSecondWindow(LayoutClient& client, WindowHandle host, WindowHandle window) {
  if (!SameWindow(host, client.hostWindow) || Serves(client, window) || client.partnerWindow != 0) return;
  client.partnerWindow = window;
}

// In the host's own process the library was loaded by the host, and its
// FreeLibrary must be able to end the pairing; elsewhere nothing but the
// host's remote hooks keeps it loaded, and the host removes those as soon as
// its clients answered (a dying host's vanish with it), while our local
// hooks still point into the library. False when it could not be pinned.
bool PinUnlessHostProcess(std::uint32_t hostProcess) {
  LayoutClients& clients = GetClients();
  if (clients.modulePinned.load(std::memory_order_acquire)) return true;
  if (hostProcess == platform::CurrentProcessId()) return true;
  if (!platform::PinModule(platform::LibraryModule())) return false;
  clients.modulePinned.store(true, std::memory_order_release);
  return true;
}

void Attach(const CwpRetStruct& record) {
  const std::uint32_t message = RegisteredMessageId(RegisteredMessage::SystemMessage);
  if (message == 0 || record.message != message) return;
  if (SystemCodeOf(record.wParam) != SysAttachClient || record.lParam == 0) return;
  // We run after the window procedure, which may have destroyed the window:
  // a client of a window that is gone could never be detached.
  if (!platform::IsWindowAlive(record.hwnd)) return;
  // Only on the window's own thread: a hook with a module of the other
  // bitness runs on the thread that installed it, with the other process's
  // window in its record (SetWindowsHookEx's rule on 32/64-bit hooks), and a
  // client there could never watch that window.
  if (platform::GetWindowThread(record.hwnd, nullptr) != platform::CurrentThreadId()) return;

  const auto host = static_cast<WindowHandle>(record.lParam);
  std::uint32_t hostProcess = 0;
  const std::uint32_t hostThread = platform::GetWindowThread(host, &hostProcess);
  if (hostThread == 0) return;  // no such window: nobody to serve
  LayoutClient& client = GetLayoutClient();
  if (client.hooks.IsRunning()) {
    if (!IsStale(client)) {
      ServeSecondWindow(client, host, record.hwnd);
      return;
    }
    (void)DetachClient();
  }
  // A library that could unload under our hooks would take this process down.
  if (!PinUnlessHostProcess(hostProcess)) return;

  ClearFlags(client);
  client.hooks.hookProcs[kSlotCallWndProcRet] = ClientCallWndRetProc;
  client.hooks.hookProcs[kSlotMouse] = ClientMouseProc;
  client.hostWindow = host;
  client.hostThread = hostThread;
  client.targetWindow = record.hwnd;
  client.partnerWindow = 0;

  if (!client.hooks.Start()) return;  // stays detached; the next attach repeats it all
  // No bracket of this pairing can be open yet. A count above 0 is left from
  // a pairing whose SysEndHostMove came after we had detached, and would
  // silence every report for good.
  client.hostMoveCount = 0;
  // A DPI-aware process sees the physical pixels the host measures in, so
  // the host can move its window itself; an unaware one sees a scaled view,
  // and only a move made in that view (ours, on this thread) lands where the
  // host means. Only the first kind tells the host so.
  if (platform::IsProcessDpiAware()) {
    // The host just sent us the attach; should it not answer all the same
    // (the attach came from its queue after a hang here), the notice is
    // queued for it rather than hold the target.
    GetPeers().Forget(client.hostWindow);
    (void)SendSystem(client.hostWindow, SysPlacedByHost, static_cast<LParam>(client.targetWindow),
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
