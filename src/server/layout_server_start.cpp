#include <vector>

#include "platform/platform.h"
#include "platform/process.h"
#include "server/host_hook_procs.h"
#include "server/layout_server.h"
#include "server/start_refusals.h"

namespace qnt {
namespace {

// Hooks the attach procedure on the thread that owns window. A window that
// no longer exists has no thread, and the set is then not started at all.
bool StartAttachHook(RemoteHookSet& set, WindowHandle window) {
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

// How this library reaches the thread of a paired window.
enum class Reach {
  Hook,     // with its own module (or none, in this process)
  Helper,   // through the helper of the other bitness
  Refused,  // not at all: why says
};

struct WindowReach {
  Reach how = Reach::Hook;
  std::uint32_t thread = 0;
  std::u16string why;
  Cause cause;
};

// A library loads only into a process of its own machine. The other bitness
// is the helper's: a thread hook with this module in a process of the other
// bitness would run the attach procedure in this process, on the installing
// thread (SetWindowsHookEx's rule on 32/64-bit hooks). Any other machine
// (ARM64, ARM64EC, 32-bit ARM) cannot load this library nor the helper's,
// and a process whose machine cannot be read may be of any of them.
WindowReach ReachOf(WindowHandle window, bool first) {
  WindowReach reach;
  std::uint32_t process = 0;
  reach.thread = platform::GetWindowThread(window, &process);
  // A window that is gone fails its set's start; one of this process runs
  // this library already, whatever the process's own machine.
  if (reach.thread == 0 || process == platform::CurrentProcessId()) return reach;
  const std::uint16_t machine = platform::ProcessMachine(process);
  if (machine == platform::CurrentMachine()) return reach;
  if (machine == platform::kMachineX86 || machine == platform::kMachineX64) {
    reach.how = Reach::Helper;
    return reach;
  }
  reach.how = Reach::Refused;
  const std::uint32_t error = machine == platform::kMachineUnknown ? platform::LastError() : 0;
  reach.why = MachineRefusalText(first, machine, error);
  if (machine == platform::kMachineUnknown) {
    reach.cause = {CauseCode::BitnessUnknown, error, window};
  } else {
    reach.cause = {CauseCode::UnsupportedArchitecture, 0, window};
    reach.cause.detail = machine;
  }
  return reach;
}

// A paired window's process runs at a lower integrity level than this one,
// so that UIPI would drop its client's messages to the host window. A level
// that cannot be read counts as none lower: the window is opened only to a
// level known to need it.
bool TargetBelowHost(WindowHandle first, WindowHandle second) {
  const std::uint32_t own = platform::ProcessIntegrity(platform::CurrentProcessId());
  if (own == 0) return false;
  for (const WindowHandle window : {first, second}) {
    std::uint32_t process = 0;
    if (platform::GetWindowThread(window, &process) == 0 || process == platform::CurrentProcessId()) continue;
    const std::uint32_t level = platform::ProcessIntegrity(process);
    if (level != 0 && level < own) return true;
  }
  return false;
}

// Why an attach set did not start: its window went away (it then has no
// thread), or the system refused a hook.
Cause AttachHookCause(const RemoteHookSet& set, WindowHandle window, CauseCode gone, CauseCode refused) {
  if (!platform::IsWindowAlive(window)) return {gone, 0, window};
  return {refused, set.systemError, window};
}

}  // namespace

bool LayoutServer::Start(WindowHandle host, WindowHandle first, WindowHandle second) {
  errorText.clear();
  cause = Cause{};
  if (starting) {
    errorText = StartInProgressText();
    cause = {CauseCode::ReentrantCall};
    return false;
  }
  if (IsRunning()) {
    errorText = u"Already running\n";
    cause = {CauseCode::PairingNotEnded};
    return false;
  }
  // An attach set still installed would refuse this start's attach hooks,
  // and serves nobody: it goes first.
  RemoveAttach();
  if (host == 0 || first == 0 || second == 0) {
    errorText = u"Wrong args\n";
    cause = {CauseCode::InternalFailure};  // the table checks these first
    return false;
  }
  // Both windows are judged before anything is installed anywhere.
  const WindowReach firstReach = ReachOf(first, true);
  const WindowReach secondReach = ReachOf(second, false);
  for (const WindowReach* reach : {&firstReach, &secondReach}) {
    if (reach->how == Reach::Refused) {
      errorText = reach->why;
      cause = reach->cause;
      return false;
    }
  }
  hostWindow = 0;
  hostWindow = host;
  attachEnded = false;

  hostHooks.hookProcs[kSlotCallWndProcRet] = HostCallWndRetProc;
  hostHooks.hookProcs[kSlotGetMessage] = HostGetMessageProc;
  if (!hostHooks.Start()) {
    errorText += u"Cannot start the host hooks: " + hostHooks.errorText;
    cause = {CauseCode::HostHooksFailed, hostHooks.systemError, host};
    return false;
  }
  // The roll-backs below ignore the Stop results: the start has failed
  // either way, and the stopped sets' texts are their own.
  std::vector<std::uint32_t> helperThreads;
  WindowHandle helperWindow = 0;  // the first window the helper is for
  if (firstReach.how == Reach::Helper) {
    helperThreads.push_back(firstReach.thread);
    helperWindow = first;
  } else if (!StartAttachHook(firstAttachHooks, first)) {
    errorText += u"Cannot start the first window's attach hooks: " + firstAttachHooks.errorText;
    cause = AttachHookCause(firstAttachHooks, first, CauseCode::FirstWindowGone, CauseCode::FirstHooksFailed);
    (void)hostHooks.Stop();
    return false;
  }
  if (secondReach.how == Reach::Helper) {
    helperThreads.push_back(secondReach.thread);
    if (helperWindow == 0) helperWindow = second;
  } else if (!StartAttachHook(secondAttachHooks, second)) {
    errorText += u"Cannot start the second window's attach hooks: " + secondAttachHooks.errorText;
    cause = AttachHookCause(secondAttachHooks, second, CauseCode::SecondWindowGone, CauseCode::SecondHooksFailed);
    (void)firstAttachHooks.Stop();
    (void)hostHooks.Stop();
    return false;
  }
  if (!helperThreads.empty()) {
    // The helper's start handles sent messages while it waits, and one of
    // them may stop this pairing or try to start another.
    starting = true;
    const bool helped = attachHelper.Start(helperThreads);
    starting = false;
    if (!helped) {
      // Assigned: a start refused during the wait wrote its own text here.
      errorText = u"Cannot start the attach helper: " + attachHelper.errorText;
      cause = attachHelper.cause;
      cause.window = helperWindow;
      (void)secondAttachHooks.Stop();
      (void)firstAttachHooks.Stop();
      (void)hostHooks.Stop();
      return false;
    }
  }
  if (TargetBelowHost(first, second)) AllowClientMessages(true);
  return true;
}

}  // namespace qnt
