#include "server/attach_helper.h"

#include "hooks/hook_set.h"
#include "platform/platform.h"
#include "protocol/helper_command.h"
#include "server/start_refusals.h"

namespace qnt {

AttachHelper::~AttachHelper() { (void)Stop(); }

bool AttachHelper::Start(const std::vector<std::uint32_t>& threads) {
  errorText.clear();
  cause = Cause{};
  if (IsRunning()) {
    errorText = u"Already running\n";
    cause = {CauseCode::PairingNotEnded};
    return false;
  }
  const std::u16string directory = platform::ModuleDirectory(platform::LibraryModule());
  if (directory.empty()) {
    errorText = u"The library's directory is unknown\n";
    cause = {CauseCode::LibraryFolderUnknown, platform::LastError()};
    return false;
  }
  // The channel is unnamed and reaches the helper only by inheritance, so
  // no other process can open, pre-create or set it. Each handle is checked
  // as it is made, while the last error is still its own.
  UniqueKernelHandle host(platform::HandleToThisProcess());
  if (!host) {
    const std::uint32_t error = platform::LastError();
    return Fail(HelperChannelText(error), {CauseCode::HelperChannelFailed, error});
  }
  readyEvent = UniqueKernelHandle(platform::CreateUnnamedEvent());
  if (!readyEvent) {
    const std::uint32_t error = platform::LastError();
    return Fail(HelperChannelText(error), {CauseCode::HelperChannelFailed, error});
  }
  stopEvent = UniqueKernelHandle(platform::CreateUnnamedEvent());
  if (!stopEvent) {
    const std::uint32_t error = platform::LastError();
    return Fail(HelperChannelText(error), {CauseCode::HelperChannelFailed, error});
  }
  HelperCommand command;
  command.release = kLibraryRelease;
  command.hostProcess = static_cast<std::uint32_t>(host.Get());
  command.readyEvent = static_cast<std::uint32_t>(readyEvent.Get());
  command.stopEvent = static_cast<std::uint32_t>(stopEvent.Get());
  command.threads = threads;
  const std::u16string program = directory + HelperProgramName(platform::CurrentBitness());
  process = UniqueKernelHandle(
      platform::StartProgram(program, FormatHelperCommand(command), {host.Get(), readyEvent.Get(), stopEvent.Get()}));
  const std::uint32_t startError = platform::LastError();
  (void)host.Reset();  // the helper has its own
  if (!process) {
    const bool missing = startError == kErrorFileNotFound || startError == kErrorPathNotFound;
    return Fail(HelperStartText(program, startError),
                {missing ? CauseCode::HelperMissing : CauseCode::HelperNotStarted, startError});
  }

  // A process start under load takes seconds: the messages other threads
  // send here meanwhile are handled, so that neither they nor this thread's
  // windows wait for it. A Stop among them sets the stop event, which ends
  // the wait too.
  waiting = true;
  abandoned = false;
  const int answer =
      platform::WaitForAnyHandlingSentMessages({readyEvent.Get(), process.Get(), stopEvent.Get()},
                                               kHelperAnswerTimeoutMs);
  const std::uint32_t waitError = platform::LastError();
  waiting = false;
  if (abandoned) {
    EndNow();
    return Fail(HelperStoppedText(), {CauseCode::EndedDuringStart});
  }
  if (answer == 0) return true;
  std::uint32_t exitCode = 0;
  if (answer == 1 && platform::ProgramExitCode(process.Get(), exitCode)) {
    errorText = HelperExitText(exitCode);
    cause = {CauseCode::HelperFailed, HelperExitSystemError(exitCode)};
    cause.detail = exitCode;
  } else if (answer == platform::kWaitTimedOut) {
    errorText = HelperTimeoutText();
    cause = {CauseCode::HelperNoAnswer};
  } else {
    errorText = HelperWaitText(waitError);
    cause = {CauseCode::HelperNoAnswer, waitError};
  }
  EndNow();
  Release();
  return false;
}

bool AttachHelper::Stop() {
  if (!IsRunning()) return false;
  if (waiting) {
    // Start's wait is below us on this thread and still holds the handles:
    // it ends the helper as soon as it returns.
    abandoned = true;
    (void)platform::SignalEvent(stopEvent.Get());
    return true;
  }
  (void)platform::SignalEvent(stopEvent.Get());
  if (platform::WaitForAny({process.Get()}, kHelperEndTimeoutMs) != 0) EndNow();
  Release();
  return true;
}

bool AttachHelper::Fail(std::u16string why, const Cause& because) {
  errorText = std::move(why);
  cause = because;
  Release();
  return false;
}

void AttachHelper::EndNow() {
  // Its hooks go with it: the system removes a thread's hooks when it ends.
  (void)platform::EndProgram(process.Get(), HelperTerminated);
  (void)platform::WaitForAny({process.Get()}, kHelperEndTimeoutMs);
}

void AttachHelper::Release() {
  (void)process.Reset();
  (void)readyEvent.Reset();
  (void)stopEvent.Reset();
}

}  // namespace qnt
