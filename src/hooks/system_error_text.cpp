#include <cstdio>

#include "hooks/hook_set.h"
#include "platform/platform.h"

namespace qnt {

std::u16string SystemErrorText(std::uint32_t code) {
  char line[32];
  std::snprintf(line, sizeof line, "ErrorCode(0x%08X)", static_cast<unsigned>(code));
  std::u16string text(line, line + std::char_traits<char>::length(line));
  const std::u16string system = platform::SystemMessageText(code);
  if (!system.empty()) {
    text += u"\n\n";
    text += system;
  }
  return text;
}

}  // namespace qnt
