#include "server/attach_helper.h"

#include "hooks/hook_set.h"
#include "platform/platform.h"
#include "protocol/helper_command.h"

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
  const std::u16string directory = platform::ModuleDirectory(libraryInstance());
  if (directory.empty()) {
    errorText = u"The library's directory is unknown\n";
    cause = {CauseCode::LibraryFolderUnknown, platform::LastError()};
    return false;
  }
  HelperCommand command;
  command.hostProcess = platform::CurrentProcessId();
  command.channel = HelperChannelName(platform::CurrentProcessId(), platform::MonotonicMilliseconds(), ++started_);
  command.threads = threads;
  readyEvent_ = platform::CreateNamedEvent(HelperReadyEventName(command.channel));
  stopEvent_ = platform::CreateNamedEvent(HelperStopEventName(command.channel));
  if (readyEvent_ == 0 || stopEvent_ == 0) {
    const std::uint32_t error = platform::LastError();
    errorText = u"Cannot create the channel: " + SystemErrorText(error) + u"\n";
    cause = {CauseCode::HelperChannelFailed, error};
    Release();
    return false;
  }
  const std::u16string program = directory + HelperProgramName(platform::CurrentBitness());
  process_ = platform::StartProgram(program, FormatHelperCommand(command));
  if (process_ == 0) {
    const std::uint32_t error = platform::LastError();
    errorText = u"Cannot start " + program + u": " + SystemErrorText(error) + u"\n";
    const bool missing = error == kErrorFileNotFound || error == kErrorPathNotFound;
    cause = {missing ? CauseCode::HelperMissing : CauseCode::HelperNotStarted, error};
    Release();
    return false;
  }
  const int answer = platform::WaitForAny({readyEvent_, process_}, kHelperAnswerTimeoutMs);
  if (answer == 0) return true;
  errorText = answer == 1 ? u"The helper failed\n" : u"The helper did not answer\n";
  cause = {answer == 1 ? CauseCode::HelperFailed : CauseCode::HelperNoAnswer};
  // Its hooks go with it: the system removes a thread's hooks when it ends.
  (void)platform::EndProgram(process_, HelperTerminated);
  (void)platform::WaitForAny({process_}, kHelperEndTimeoutMs);
  Release();
  return false;
}

bool AttachHelper::Stop() {
  if (!IsRunning()) return false;
  (void)platform::SignalEvent(stopEvent_);
  if (platform::WaitForAny({process_}, kHelperEndTimeoutMs) != 0) {
    (void)platform::EndProgram(process_, HelperTerminated);
    (void)platform::WaitForAny({process_}, kHelperEndTimeoutMs);
  }
  Release();
  return true;
}

void AttachHelper::Release() {
  platform::CloseKernelHandle(process_);
  platform::CloseKernelHandle(readyEvent_);
  platform::CloseKernelHandle(stopEvent_);
  process_ = readyEvent_ = stopEvent_ = 0;
}

}  // namespace qnt
