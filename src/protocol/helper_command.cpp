#include "protocol/helper_command.h"

namespace qnt {
namespace {

std::u16string Decimal(std::uint64_t value) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

bool ParseDecimal(std::u16string_view text, std::uint32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t result = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    result = result * 10 + static_cast<std::uint64_t>(c - u'0');
  }
  if (result > 0xFFFFFFFFu) return false;
  value = static_cast<std::uint32_t>(result);
  return true;
}

// The next word of text (words are separated by spaces), removed from it.
std::u16string_view NextWord(std::u16string_view& text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  const std::size_t end = text.find(u' ');
  const std::u16string_view word = text.substr(0, end);
  text.remove_prefix(end == std::u16string_view::npos ? text.size() : end);
  return word;
}

}  // namespace

std::u16string FormatHelperCommand(const HelperCommand& command) {
  std::u16string text = u"--host " + Decimal(command.hostProcess) + u" --channel " + command.channel;
  for (std::uint32_t thread : command.threads) text += u" --thread " + Decimal(thread);
  return text;
}

bool ParseHelperCommand(std::u16string_view text, HelperCommand& command) {
  HelperCommand parsed;
  bool haveHost = false;
  for (std::u16string_view word = NextWord(text); !word.empty(); word = NextWord(text)) {
    const std::u16string_view value = NextWord(text);
    if (value.empty()) return false;
    if (word == u"--host") {
      if (haveHost || !ParseDecimal(value, parsed.hostProcess) || parsed.hostProcess == 0) return false;
      haveHost = true;
    } else if (word == u"--channel") {
      if (!parsed.channel.empty()) return false;
      parsed.channel = std::u16string(value);
    } else if (word == u"--thread") {
      std::uint32_t thread = 0;
      if (!ParseDecimal(value, thread) || thread == 0) return false;
      parsed.threads.push_back(thread);
    } else {
      return false;
    }
  }
  if (!haveHost || parsed.channel.empty() || parsed.threads.empty()) return false;
  command = std::move(parsed);
  return true;
}

std::u16string HelperChannelName(std::uint32_t process, std::uint64_t time, std::uint32_t count) {
  return u"Local\\QNTLib.AttachHelper." + Decimal(process) + u"." + Decimal(time) + u"." + Decimal(count);
}

std::u16string HelperReadyEventName(const std::u16string& channel) { return channel + u".Ready"; }

std::u16string HelperStopEventName(const std::u16string& channel) { return channel + u".Stop"; }

std::u16string HelperProgramName(int libraryBitness) {
  return libraryBitness == 32 ? u"qnthook64.exe" : u"qnthook32.exe";
}

}  // namespace qnt
