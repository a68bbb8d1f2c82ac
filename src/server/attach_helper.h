// The host's end of the attach helper: the program of the other bitness that
// installs the attach hook sets on the threads this library cannot hook
// (a library cannot load into a process of the other bitness).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cause/cause.h"
#include "platform/process.h"
#include "platform/unique_handle.h"

namespace qnt {

// How long the helper may take to start, load its library and install its
// hooks: a process start, which under Wine's WoW64 or a virus scanner takes
// far longer than a send. The end is quick by comparison: it only unhooks.
inline constexpr std::uint32_t kHelperAnswerTimeoutMs = 5000;
inline constexpr std::uint32_t kHelperEndTimeoutMs = 1000;

class AttachHelper {
 public:
  AttachHelper() = default;
  AttachHelper(const AttachHelper&) = delete;
  AttachHelper& operator=(const AttachHelper&) = delete;
  ~AttachHelper();  // Stop

  // Starts the helper beside the library with an attach hook set for each
  // thread, and waits (bounded, handling the messages other threads send to
  // this one) until it says they are installed. False when it cannot be
  // started, fails, does not answer in time, or is stopped meanwhile: it is
  // then ended, and nothing of it is left. errorText says why.
  bool Start(const std::vector<std::uint32_t>& threads);
  // Tells the helper to remove its hooks and end, and waits for that
  // (bounded); a helper that does not end in time is ended. During Start's
  // wait (a message handled there) it only tells Start to give up. False
  // when none ran.
  bool Stop();
  bool IsRunning() const { return static_cast<bool>(process); }

  std::u16string errorText;
  Cause cause;  // why the last Start failed (no window: the server names it)

 private:
  bool Fail(std::u16string why, const Cause& because);
  void EndNow();
  void Release();

  UniqueKernelHandle process;
  UniqueKernelHandle readyEvent;
  UniqueKernelHandle stopEvent;
  bool waiting = false;    // Start waits for the helper's answer
  bool abandoned = false;  // a Stop came during that wait
};

}  // namespace qnt
