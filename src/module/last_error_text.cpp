#include "module/last_error_text.h"

#include "module/library_state.h"
#include "platform/platform.h"
#include "qntlib.h"

namespace qnt {

LastErrorTexts::Slot* LastErrorTexts::Find(std::uint32_t thread) {
  for (Slot& slot : slots_) {
    if (slot.thread.load(std::memory_order_acquire) == thread) return &slot;
  }
  return nullptr;
}

const LastErrorTexts::Slot* LastErrorTexts::Find(std::uint32_t thread) const {
  return const_cast<LastErrorTexts*>(this)->Find(thread);
}

void LastErrorTexts::Set(std::uint32_t thread, std::u16string_view text) {
  Slot* slot = Find(thread);
  for (auto free = slots_.begin(); slot == nullptr && free != slots_.end(); ++free) {
    std::uint32_t nobody = 0;
    if (free->thread.compare_exchange_strong(nobody, thread, std::memory_order_acquire)) slot = &*free;
  }
  if (slot != nullptr) slot->text.assign(text);
}

void LastErrorTexts::Clear(std::uint32_t thread) {
  Slot* slot = Find(thread);
  if (slot == nullptr) return;
  slot->text = std::u16string();  // frees it: the next owner finds it empty
  slot->thread.store(0, std::memory_order_release);
}

std::u16string LastErrorTexts::Get(std::uint32_t thread) const {
  const Slot* slot = Find(thread);
  return slot == nullptr ? std::u16string() : slot->text;
}

void ClearLastErrorText() noexcept {
  try {
    CurrentLibraryState().lastErrorTexts.Clear(platform::CurrentThreadId());
  } catch (...) {
    // An empty text is what a success leaves; nothing better to do here.
  }
}

std::int32_t Finish(std::int32_t code) noexcept {
  if (code == 0) ClearLastErrorText();
  return code;
}

std::int32_t Refuse(std::int32_t code, std::u16string_view text) noexcept {
  try {
    CurrentLibraryState().lastErrorTexts.Set(platform::CurrentThreadId(), text);
  } catch (...) {
    // Out of memory: the code still says that the call failed.
  }
  return code;
}

std::u16string HandleText(WindowHandle window) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  char16_t text[2 + 16];
  std::size_t start = sizeof(text) / sizeof(text[0]);
  auto value = static_cast<std::uint64_t>(window);
  do {
    text[--start] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  text[--start] = u'x';
  text[--start] = u'0';
  return std::u16string(text + start, sizeof(text) / sizeof(text[0]) - start);
}

}  // namespace qnt

extern "C" int32_t GetLastErrorTextQNT(wchar_t* buffer, int32_t capacity) noexcept {
  std::u16string text;
  try {
    text = qnt::CurrentLibraryState().lastErrorTexts.Get(qnt::platform::CurrentThreadId());
  } catch (...) {
    // No text to give: the length says so.
  }
  const auto length = static_cast<int32_t>(text.size());
  if (buffer == nullptr || capacity <= 0) return length;
  int32_t copied = 0;
  for (; copied < length && copied < capacity - 1; ++copied) buffer[copied] = static_cast<wchar_t>(text[copied]);
  buffer[copied] = L'\0';
  return length;
}
