// The entry the attach helper program calls, in the library of its own
// bitness. Exported by ordinal only (kHelperEntryOrdinal, no name): it is no
// part of the public interface, and qntlib.h does not declare it.
#include <cstdint>
#include <string_view>

#include "module/attach_helper_session.h"

extern "C" std::int32_t RunAttachHelperQNT(const char16_t* arguments) noexcept {
  return qnt::RunAttachHelper(arguments == nullptr ? std::u16string_view() : std::u16string_view(arguments));
}
