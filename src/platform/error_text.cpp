#include "platform/error_text.h"

#include "platform/platform.h"

namespace qnt {

std::u16string DecimalText(std::uint64_t value) {
  char16_t text[20];
  std::size_t start = sizeof(text) / sizeof(text[0]);
  do {
    text[--start] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  return std::u16string(text + start, sizeof(text) / sizeof(text[0]) - start);
}

std::u16string HexText(std::uint64_t value, int digits) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  char16_t text[2 + 16];
  std::size_t start = sizeof(text) / sizeof(text[0]);
  int written = 0;
  do {
    text[--start] = kDigits[value & 0xF];
    value >>= 4;
    ++written;
  } while ((value != 0 || written < digits) && written < 16);
  text[--start] = u'x';
  text[--start] = u'0';
  return std::u16string(text + start, sizeof(text) / sizeof(text[0]) - start);
}

std::u16string SystemErrorText(std::uint32_t code) {
  std::u16string text = u"ErrorCode(" + HexText(code, 8) + u")";
  const std::u16string system = platform::SystemMessageText(code);
  if (!system.empty()) {
    text += u"\n\n";
    text += system;
  }
  return text;
}

std::u16string SystemErrorLine(std::uint32_t code) {
  // Changed in place: the i686 GCC 12 of mingw-w64 stops with an internal
  // error in its link-time optimization when a char16_t string is grown one
  // character at a time here.
  std::u16string message = platform::SystemMessageText(code);
  for (char16_t& c : message) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  const std::size_t end = message.find_last_not_of(u' ');
  message.resize(end == std::u16string::npos ? 0 : end + 1);
  const std::u16string number = u"system error " + DecimalText(code);
  return message.empty() ? number : message + u" (" + number + u")";
}

}  // namespace qnt
