#include "platform/platform.h"
#include "server/host_hook_procs.h"
#include "server/layout_server.h"

namespace qnt {
namespace {

// Hooks the attach procedure on the thread that owns window. A window that
// no longer exists has no thread, and the set is then not started at all.
bool StartAttachHook(RemoteThreadHook& set, WindowHandle window) {
  set.hookProcs[kSlotCallWndProcRet] = AttachProcedure();
  const std::uint32_t thread = platform::GetWindowThread(window, nullptr);
  if (thread == 0) return false;
  set.threadId = thread;
  return set.Start();
}

}  // namespace

bool LayoutServer::Start(WindowHandle host, WindowHandle first, WindowHandle second) {
  errorText.clear();
  if (IsRunning()) {
    errorText = u"Already running\n";
    return false;
  }
  if (host == 0 || first == 0 || second == 0) {
    errorText = u"Wrong args\n";
    return false;
  }
  hostWindow = 0;
  monitorMap.Clear();
  hostWindow = host;

  LocalHookServer.hookProcs[kSlotCallWndProcRet] = HostCallWndRetProc;
  LocalHookServer.hookProcs[kSlotGetMessage] = HostGetMessageProc;
  if (!LocalHookServer.Start()) {
    errorText += u"Cannot start LocalHookServer: " + LocalHookServer.errorText;
    return false;
  }
  // The roll-backs below ignore the Stop results: the start has failed
  // either way, and the stopped sets' texts are their own.
  if (!StartAttachHook(RemoteThreadHookClient1, first)) {
    errorText += u"Cannot start RemoteThreadHookClient1: " + RemoteThreadHookClient1.errorText;
    (void)LocalHookServer.Stop();
    return false;
  }
  if (!StartAttachHook(RemoteThreadHookClient2, second)) {
    errorText += u"Cannot start RemoteThreadHookClient2: " + RemoteThreadHookClient2.errorText;
    (void)RemoteThreadHookClient1.Stop();
    (void)LocalHookServer.Stop();
    return false;
  }
  return true;
}

}  // namespace qnt
