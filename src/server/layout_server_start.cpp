#include <vector>

#include "platform/platform.h"
#include "platform/process.h"
#include "server/host_hook_procs.h"
#include "server/layout_server.h"

namespace qnt {
namespace {

// Hooks the attach procedure on the thread that owns window. A window that
// no longer exists has no thread, and the set is then not started at all.
bool StartAttachHook(RemoteThreadHook& set, WindowHandle window) {
  set.hookProcs[kSlotCallWndProcRet] = AttachProcedure();
  std::uint32_t process = 0;
  const std::uint32_t thread = platform::GetWindowThread(window, &process);
  if (thread == 0) return false;
  set.threadId = thread;
  // A thread of the host's own process is hooked without the module: a hook
  // with it would keep the library loaded here past the host's FreeLibrary,
  // whose unload is what ends the pairing.
  set.inThisProcess = process == platform::CurrentProcessId();
  return set.Start();
}

// The window's process is of the other bitness: this library cannot load
// there, and a thread hook with its module would run the attach procedure
// in this process, on the installing thread (SetWindowsHookEx's rule on
// 32/64-bit hooks). The helper of that bitness hooks its thread instead.
bool NeedsHelper(WindowHandle window, std::uint32_t& thread) {
  std::uint32_t process = 0;
  thread = platform::GetWindowThread(window, &process);
  if (thread == 0) return false;
  const int bitness = platform::ProcessBitness(process);
  return bitness != 0 && bitness != platform::CurrentBitness();
}

// Why an attach set did not start: its window went away (it then has no
// thread), or the system refused a hook.
Cause AttachHookCause(const RemoteThreadHook& set, WindowHandle window, CauseCode gone, CauseCode refused) {
  if (!platform::IsWindowAlive(window)) return {gone, 0, window};
  return {refused, set.systemError, window};
}

}  // namespace

bool LayoutServer::Start(WindowHandle host, WindowHandle first, WindowHandle second) {
  errorText.clear();
  cause = Cause{};
  if (IsRunning()) {
    errorText = u"Already running\n";
    cause = {CauseCode::PairingNotEnded};
    return false;
  }
  if (host == 0 || first == 0 || second == 0) {
    errorText = u"Wrong args\n";
    cause = {CauseCode::InternalFailure};  // the table checks these first
    return false;
  }
  hostWindow = 0;
  monitorMap.Clear();
  hostWindow = host;

  LocalHookServer.hookProcs[kSlotCallWndProcRet] = HostCallWndRetProc;
  LocalHookServer.hookProcs[kSlotGetMessage] = HostGetMessageProc;
  if (!LocalHookServer.Start()) {
    errorText += u"Cannot start LocalHookServer: " + LocalHookServer.errorText;
    cause = {CauseCode::HostHooksFailed, LocalHookServer.systemError, host};
    return false;
  }
  // The roll-backs below ignore the Stop results: the start has failed
  // either way, and the stopped sets' texts are their own.
  std::vector<std::uint32_t> helperThreads;
  WindowHandle helperWindow = 0;  // the first window the helper is for
  std::uint32_t thread = 0;
  if (NeedsHelper(first, thread)) {
    helperThreads.push_back(thread);
    helperWindow = first;
  } else if (!StartAttachHook(RemoteThreadHookClient1, first)) {
    errorText += u"Cannot start RemoteThreadHookClient1: " + RemoteThreadHookClient1.errorText;
    cause = AttachHookCause(RemoteThreadHookClient1, first, CauseCode::FirstWindowGone, CauseCode::FirstHooksFailed);
    (void)LocalHookServer.Stop();
    return false;
  }
  if (NeedsHelper(second, thread)) {
    helperThreads.push_back(thread);
    if (helperWindow == 0) helperWindow = second;
  } else if (!StartAttachHook(RemoteThreadHookClient2, second)) {
    errorText += u"Cannot start RemoteThreadHookClient2: " + RemoteThreadHookClient2.errorText;
    cause = AttachHookCause(RemoteThreadHookClient2, second, CauseCode::SecondWindowGone, CauseCode::SecondHooksFailed);
    (void)RemoteThreadHookClient1.Stop();
    (void)LocalHookServer.Stop();
    return false;
  }
  if (!helperThreads.empty() && !OtherBitnessHelper.Start(helperThreads)) {
    errorText += u"Cannot start OtherBitnessHelper: " + OtherBitnessHelper.errorText;
    cause = OtherBitnessHelper.cause;
    cause.window = helperWindow;
    (void)RemoteThreadHookClient2.Stop();
    (void)RemoteThreadHookClient1.Stop();
    (void)LocalHookServer.Stop();
    return false;
  }
  AllowClientMessages(true);
  return true;
}

}  // namespace qnt
