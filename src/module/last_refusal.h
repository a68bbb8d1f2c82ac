// Why each thread's last StartPairing or StopPairing failed: the cause that
// GetLastCauseQNT gives out and its line of text for GetLastErrorTextQNT.
// A refusal records its cause where it returns its code:
//
//     return Refuse(QNT_START_REFUSED, {CauseCode::FirstWindowGone, 0, first});
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "cause/cause.h"
#include "platform/types.h"

namespace qnt {

// One refusal per thread whose last table call failed. Any thread may call a
// table function, and no thread waits for another here: a thread claims a
// free slot for its refusal and gives it back when a call succeeds, and only
// the slot's owner touches it. While every slot is taken (that many threads
// with a failure each), a further thread's refusal is not kept.
class LastRefusals {
 public:
  void Set(std::uint32_t thread, const Cause& cause, std::u16string text);
  void Clear(std::uint32_t thread);
  Cause GetCause(std::uint32_t thread) const;   // None when it has none
  std::u16string GetText(std::uint32_t thread) const;

 private:
  struct Slot {
    std::atomic<std::uint32_t> thread{0};  // the owner; 0: free
    Cause cause;
    std::u16string text;
  };
  Slot* Find(std::uint32_t thread);
  const Slot* Find(std::uint32_t thread) const;

  std::array<Slot, 64> slots;
};

// Forgets the calling thread's refusal: at the start of each table call, so
// that a success leaves none.
void ClearLastRefusal() noexcept;
// Returns code; a success (0) forgets the refusal once more, which a call
// nested inside this one may have recorded.
std::int32_t Finish(std::int32_t code) noexcept;
// Records cause, with its text, as the calling thread's refusal and returns code.
std::int32_t Refuse(std::int32_t code, const Cause& cause) noexcept;
// Leaves the calling thread's last error as a host reads it after a table
// call: the system error of the refusal the call recorded, when a system
// error caused it, else callerError (what the thread had before the call).
void LeaveLastError(std::uint32_t callerError) noexcept;

}  // namespace qnt
