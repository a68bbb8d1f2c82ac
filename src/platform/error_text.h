// A system error as text, in the two forms the library writes: the detailed
// one of the hook sets and the server ("ErrorCode(0x00000005)", then the
// system's own text after a blank line), and one line for a host author
// ("Access is denied. (system error 5)"); and the numbers in them. No printf:
// mingw-w64's brings its floating-point formatting into the DLL, some 10 KiB.
#pragma once

#include <cstdint>
#include <string>

namespace qnt {

// value in decimal; in hexadecimal after "0x", in capitals, with at least
// digits digits.
std::u16string DecimalText(std::uint64_t value);
std::u16string HexText(std::uint64_t value, int digits = 1);

// "ErrorCode(0x%08X)" and, when the system has one, "\n\n" + its text as
// the system gives it (with its own line end).
std::u16string SystemErrorText(std::uint32_t code);

// The system's text on one line (its line ends spaces, the trailing ones
// dropped) followed by " (system error N)"; the number alone when the
// system has no text.
std::u16string SystemErrorLine(std::uint32_t code);

}  // namespace qnt
