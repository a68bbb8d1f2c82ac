// Why each thread's last StartPairing or StopPairing failed: the text that
// GetLastErrorTextQNT gives out. A refusal records its reason where it
// returns its code:
//
//     return Refuse(QNT_START_REFUSED, u"The first window " + HandleText(first) + u" does not exist\n");
#pragma once

#include <cstdint>
#include <array>
#include <atomic>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace qnt {

// One text per thread whose last table call failed. Any thread may call a
// table function, and no thread waits for another here: a thread claims a
// free slot for its text and gives it back when a call succeeds, and only
// the slot's owner touches its text. While every slot is taken (that many
// threads with a failure each), a further thread's reason is not kept.
class LastErrorTexts {
 public:
  void Set(std::uint32_t thread, std::u16string_view text);
  void Clear(std::uint32_t thread);
  std::u16string Get(std::uint32_t thread) const;

 private:
  struct Slot {
    std::atomic<std::uint32_t> thread{0};  // the owner; 0: free
    std::u16string text;
  };
  Slot* Find(std::uint32_t thread);
  const Slot* Find(std::uint32_t thread) const;

  std::array<Slot, 64> slots_;
};

// Empties the calling thread's text: at the start of each table call, so
// that a success leaves it empty.
void ClearLastErrorText() noexcept;
// Returns code; a success (0) empties the text once more, which a call
// nested inside this one may have set.
std::int32_t Finish(std::int32_t code) noexcept;
// Records text as the calling thread's reason and returns code.
std::int32_t Refuse(std::int32_t code, std::u16string_view text) noexcept;
// A window handle as the texts show it: 0x1A2B3C.
std::u16string HandleText(WindowHandle window);

}  // namespace qnt
