#include "module/last_refusal.h"

#include "module/cause_text.h"
#include "module/library_state.h"
#include "platform/platform.h"
#include "qntlib.h"

namespace qnt {

LastRefusals::Slot* LastRefusals::Find(std::uint32_t thread) {
  for (Slot& slot : slots) {
    if (slot.thread.load(std::memory_order_acquire) == thread) return &slot;
  }
  return nullptr;
}

const LastRefusals::Slot* LastRefusals::Find(std::uint32_t thread) const {
  return const_cast<LastRefusals*>(this)->Find(thread);
}

void LastRefusals::Set(std::uint32_t thread, const Cause& cause, std::u16string text) {
  Slot* slot = Find(thread);
  for (auto free = slots.begin(); slot == nullptr && free != slots.end(); ++free) {
    std::uint32_t nobody = 0;
    if (free->thread.compare_exchange_strong(nobody, thread, std::memory_order_acquire)) slot = &*free;
  }
  if (slot == nullptr) return;
  slot->cause = cause;
  slot->text = std::move(text);
}

void LastRefusals::Clear(std::uint32_t thread) {
  Slot* slot = Find(thread);
  if (slot == nullptr) return;
  slot->cause = Cause{};
  slot->text = std::u16string();  // frees it: the next owner finds it empty
  slot->thread.store(0, std::memory_order_release);
}

Cause LastRefusals::GetCause(std::uint32_t thread) const {
  const Slot* slot = Find(thread);
  return slot == nullptr ? Cause{} : slot->cause;
}

std::u16string LastRefusals::GetText(std::uint32_t thread) const {
  const Slot* slot = Find(thread);
  return slot == nullptr ? std::u16string() : slot->text;
}

void ClearLastRefusal() noexcept {
  try {
    GetLibraryState().lastRefusals.Clear(platform::CurrentThreadId());
  } catch (...) {
    // No refusal is what a success leaves; nothing better to do here.
  }
}

std::int32_t Finish(std::int32_t code) noexcept {
  if (code == 0) ClearLastRefusal();
  return code;
}

std::int32_t Refuse(std::int32_t code, const Cause& cause) noexcept {
  try {
    std::u16string text;
    try {
      text = CauseText(cause);
    } catch (...) {
      // Out of memory: the cause is kept without its text.
    }
    GetLibraryState().lastRefusals.Set(platform::CurrentThreadId(), cause, std::move(text));
  } catch (...) {
    // The code still says that the call failed.
  }
  return code;
}

void LeaveLastError(std::uint32_t callerError) noexcept {
  try {
    const Cause cause = GetLibraryState().lastRefusals.GetCause(platform::CurrentThreadId());
    platform::SetLastErrorCode(cause.Refused() && cause.systemError != 0 ? cause.systemError : callerError);
  } catch (...) {
    // The last error stays as the call left it.
  }
}

}  // namespace qnt

extern "C" int32_t QNT_CALL GetLastErrorTextQNT(wchar_t* buffer, int32_t capacity) noexcept {
  std::u16string text;
  try {
    text = qnt::GetLibraryState().lastRefusals.GetText(qnt::platform::CurrentThreadId());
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

extern "C" int32_t QNT_CALL GetLastCauseQNT(QNT_Cause* record) noexcept {
  // The fields of this version; a later one appends its own.
  constexpr auto kFilled = static_cast<std::uint32_t>(sizeof(QNT_Cause));
  if (record == nullptr || record->size < kFilled) return QNT_GETCAUSE_BAD_RECORD;
  qnt::Cause cause;
  try {
    cause = qnt::GetLibraryState().lastRefusals.GetCause(qnt::platform::CurrentThreadId());
  } catch (...) {
    // Nothing recorded can be read: none is what the record then says.
  }
  record->size = kFilled;
  record->cause = static_cast<int32_t>(cause.code);
  record->systemError = cause.systemError;
  record->window = static_cast<uint32_t>(cause.window);
  return QNT_GETCAUSE_OK;
}
