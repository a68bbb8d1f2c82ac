#include "module/attach_helper_session.h"

#include "client/layout_client.h"
#include "platform/platform.h"

namespace qnt {
namespace {

std::int32_t Failed(HelperExit failure, std::uint32_t systemError = 0) {
  return static_cast<std::int32_t>(HelperExitCode(failure, systemError));
}

// A handle value from the command line is the host's only when this process
// holds a handle of that kind there: a process that has not ended, events
// not yet set. A value it does not hold, or holds for anything else (a new
// process has handles of its own at small values), is no channel.
bool IsLiveProcess(std::uint32_t value) {
  const auto handle = static_cast<platform::KernelHandle>(value);
  return platform::ProcessIdOf(handle) != 0 && platform::WaitForAny({handle}, 0) == platform::kWaitTimedOut;
}

// The host sets Stop only once Ready is set, and ends a helper that has not
// answered: an event set while it is checked here never matters.
bool IsChannelEvent(std::uint32_t value) { return platform::IsUnsetEvent(static_cast<platform::KernelHandle>(value)); }

}  // namespace

AttachHelperSession::~AttachHelperSession() { End(); }

std::int32_t AttachHelperSession::Begin(std::u16string_view arguments, std::uint32_t release) {
  End();
  HelperCommand command;
  // Run by hand, or by anyone but a host's library, the program has no
  // channel: it hooks nothing for anyone.
  if (!ParseHelperCommand(arguments, command)) return Failed(HelperBadCommand);
  if (command.release != release) return Failed(HelperOtherRelease);
  if (!IsLiveProcess(command.hostProcess)) return Failed(HelperHostGone, platform::LastError());
  if (!IsChannelEvent(command.readyEvent) || !IsChannelEvent(command.stopEvent)) {
    return Failed(HelperNoChannel, platform::LastError());
  }
  hostProcess = UniqueKernelHandle(command.hostProcess);
  stopEvent = UniqueKernelHandle(command.stopEvent);
  UniqueKernelHandle ready(command.readyEvent);
  for (std::uint32_t thread : command.threads) {
    auto set = std::make_unique<RemoteHookSet>();
    set->hookProcs[kSlotCallWndProcRet] = AttachHookProc;
    set->threadId = thread;
    const bool started = set->Start();
    // The set has one slot: nothing was rolled back, so the install's error
    // is still the last one.
    const std::uint32_t error = platform::LastError();
    sets.push_back(std::move(set));
    if (!started) {
      End();
      return Failed(HelperInstallFailed, error);
    }
  }
  // The library waits for this, bounded, before it sends the attach messages.
  const bool answered = platform::SignalEvent(ready.Get());
  const std::uint32_t error = platform::LastError();
  (void)ready.Reset();
  if (!answered) {
    End();
    return Failed(HelperNoChannel, error);
  }
  return HelperOk;
}

std::vector<platform::KernelHandle> AttachHelperSession::EndSignals() const {
  return {stopEvent.Get(), hostProcess.Get()};
}

void AttachHelperSession::End() {
  // A failed unhook is left to the system, which removes a thread's hooks
  // when the helper ends a moment later.
  for (auto& set : sets) (void)set->Stop();
  sets.clear();
  (void)stopEvent.Reset();
  (void)hostProcess.Reset();
}

std::int32_t RunAttachHelper(std::u16string_view arguments) noexcept {
  try {
    AttachHelperSession session;
    const std::int32_t begun = session.Begin(arguments);
    if (begun != HelperOk) return begun;
    const std::vector<platform::KernelHandle> signals = session.EndSignals();
    // Sliced, so that no single wait is without a bound; only an end signal
    // (or a wait that fails) ends the loop.
    while (platform::WaitForAny(signals, kHelperWaitSliceMs) == platform::kWaitTimedOut) {
    }
    session.End();
    return HelperOk;
  } catch (...) {
    return Failed(HelperInstallFailed);
  }
}

}  // namespace qnt
