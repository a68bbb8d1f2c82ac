// The attach helper's work, in the helper program of the other bitness: it
// installs the attach hook set on each thread a host's library names (this
// library's module, so the system loads this library into those processes),
// answers on the channel, and removes everything when the host stops the
// pairing or its process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "hooks/hook_set.h"
#include "platform/process.h"
#include "platform/unique_handle.h"
#include "protocol/helper_command.h"

namespace qnt {

class AttachHelperSession {
 public:
  AttachHelperSession() = default;
  AttachHelperSession(const AttachHelperSession&) = delete;
  AttachHelperSession& operator=(const AttachHelperSession&) = delete;
  ~AttachHelperSession();  // End

  // Parses the helper command, checks the host's release against release
  // and the channel's handles (inherited: the process and the two events
  // must be handles this process holds, none of them signalled), installs
  // every attach hook set and signals Ready. HelperOk when all of that
  // worked; otherwise the failure's exit code (HelperExitCode), with nothing
  // installed and nothing signalled.
  std::int32_t Begin(std::u16string_view arguments, std::uint32_t release = kLibraryRelease);
  // What ends the session once signalled: the stop event, the host process.
  std::vector<platform::KernelHandle> EndSignals() const;
  // Removes every hook set and closes the handles; again does nothing.
  void End();
  bool IsRunning() const { return !sets.empty(); }

 private:
  std::vector<std::unique_ptr<RemoteHookSet>> sets;
  UniqueKernelHandle hostProcess;
  UniqueKernelHandle stopEvent;
};

// The helper program's whole run: Begin, then wait until an end signal,
// then End. Returns the exit code.
std::int32_t RunAttachHelper(std::u16string_view arguments) noexcept;

// How long one wait of the helper lasts before it looks again; the end
// signals end it at once.
inline constexpr std::uint32_t kHelperWaitSliceMs = 1000;

}  // namespace qnt
