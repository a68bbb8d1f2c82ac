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

// Sets a field that may appear once, with a value other than 0.
bool ParseOnce(std::u16string_view value, std::uint32_t& field) {
  std::uint32_t parsed = 0;
  if (field != 0 || !ParseDecimal(value, parsed) || parsed == 0) return false;
  field = parsed;
  return true;
}

}  // namespace

std::u16string FormatHelperCommand(const HelperCommand& command) {
  std::u16string text = u"--release " + Decimal(command.release) + u" --host " + Decimal(command.hostProcess) +
                        u" --ready " + Decimal(command.readyEvent) + u" --stop " + Decimal(command.stopEvent);
  for (std::uint32_t thread : command.threads) text += u" --thread " + Decimal(thread);
  return text;
}

bool ParseHelperCommand(std::u16string_view text, HelperCommand& command) {
  HelperCommand parsed;
  for (std::u16string_view word = NextWord(text); !word.empty(); word = NextWord(text)) {
    const std::u16string_view value = NextWord(text);
    bool ok = false;
    if (word == u"--release") {
      ok = ParseOnce(value, parsed.release);
    } else if (word == u"--host") {
      ok = ParseOnce(value, parsed.hostProcess);
    } else if (word == u"--ready") {
      ok = ParseOnce(value, parsed.readyEvent);
    } else if (word == u"--stop") {
      ok = ParseOnce(value, parsed.stopEvent);
    } else if (word == u"--thread") {
      std::uint32_t thread = 0;
      ok = ParseOnce(value, thread);
      parsed.threads.push_back(thread);
    }
    if (!ok) return false;
  }
  if (parsed.release == 0 || parsed.hostProcess == 0 || parsed.readyEvent == 0 || parsed.stopEvent == 0 ||
      parsed.threads.empty()) {
    return false;
  }
  command = std::move(parsed);
  return true;
}

std::u16string HelperProgramName(int libraryBitness) {
  return libraryBitness == 32 ? u"qnthook64.exe" : u"qnthook32.exe";
}

std::u16string HelperLibraryName(int libraryBitness) {
  return libraryBitness == 32 ? u"QNTLib.dll" : u"QNTLib32.dll";
}

}  // namespace qnt
