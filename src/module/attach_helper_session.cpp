#include "module/attach_helper_session.h"

#include "client/layout_client.h"
#include "protocol/helper_command.h"

namespace qnt {

AttachHelperSession::~AttachHelperSession() { End(); }

std::int32_t AttachHelperSession::Begin(std::u16string_view arguments) {
  End();
  HelperCommand command;
  if (!ParseHelperCommand(arguments, command)) return HelperBadCommand;
  hostProcess_ = platform::OpenProcessToWaitFor(command.hostProcess);
  if (hostProcess_ == 0) return HelperHostGone;
  const platform::KernelHandle ready = platform::OpenNamedEvent(HelperReadyEventName(command.channel));
  stopEvent_ = platform::OpenNamedEvent(HelperStopEventName(command.channel));
  if (ready == 0 || stopEvent_ == 0) {
    platform::CloseKernelHandle(ready);
    End();
    return HelperNoChannel;
  }
  for (std::uint32_t thread : command.threads) {
    auto set = std::make_unique<RemoteThreadHook>();
    set->hookProcs[kSlotCallWndProcRet] = AttachHookProc;
    set->threadId = thread;
    const bool started = set->Start();
    sets_.push_back(std::move(set));
    if (!started) {
      platform::CloseKernelHandle(ready);
      End();
      return HelperInstallFailed;
    }
  }
  // The library waits for this, bounded, before it sends the attach messages.
  (void)platform::SignalEvent(ready);
  platform::CloseKernelHandle(ready);
  return HelperEnded;
}

std::vector<platform::KernelHandle> AttachHelperSession::EndSignals() const {
  return {stopEvent_, hostProcess_};
}

void AttachHelperSession::End() {
  // A failed unhook is left to the system, which removes a thread's hooks
  // when the helper ends a moment later.
  for (auto& set : sets_) (void)set->Stop();
  sets_.clear();
  platform::CloseKernelHandle(stopEvent_);
  platform::CloseKernelHandle(hostProcess_);
  stopEvent_ = 0;
  hostProcess_ = 0;
}

std::int32_t RunAttachHelper(std::u16string_view arguments) noexcept {
  try {
    AttachHelperSession session;
    const std::int32_t begun = session.Begin(arguments);
    if (begun != HelperEnded) return begun;
    const std::vector<platform::KernelHandle> signals = session.EndSignals();
    // Sliced, so that no single wait is without a bound; only an end signal
    // (or a wait that fails) ends the loop.
    while (platform::WaitForAny(signals, kHelperWaitSliceMs) == platform::kWaitTimedOut) {
    }
    session.End();
    return HelperEnded;
  } catch (...) {
    return HelperInstallFailed;
  }
}

}  // namespace qnt
