// Packing of the values that travel in wParam and lParam.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace qnt {

struct ShortPair {
  std::int32_t a = 0;
  std::int32_t b = 0;
};

// The largest magnitude a packed coordinate or extent keeps. A value beyond
// it is clamped, never wrapped: its low 16 bits would arrive as a value of
// the other sign (40000 as -25536), which moves a window across the desktop.
// -32768 is left out too, so that every packed value has a negation.
inline constexpr std::int32_t kShortPairLimit = 32767;

constexpr std::int32_t ClampToShortPairLimit(std::int32_t value) {
  return value > kShortPairLimit ? kShortPairLimit : value < -kShortPairLimit ? -kShortPairLimit : value;
}

// Bits 0-15: the low 16 bits of a; bits 16 and up: b sign-extended, shifted
// by 16; each clamped to +-kShortPairLimit first.
constexpr LParam PackShortPair(std::int32_t a, std::int32_t b) {
  const std::int64_t low = static_cast<std::int64_t>(ClampToShortPairLimit(a)) & 0xFFFF;
  const std::int64_t high = static_cast<std::int64_t>(
      static_cast<std::uint64_t>(static_cast<std::int64_t>(ClampToShortPairLimit(b))) << 16);
  return static_cast<LParam>(low | high);
}

// Bits 0-15 and 16-31, each sign-extended from 16 bits; bits 32-63 are ignored.
constexpr ShortPair UnpackShortPair(LParam lParam) {
  const auto bits = static_cast<std::uint64_t>(lParam);
  return {static_cast<std::int16_t>(bits & 0xFFFF), static_cast<std::int16_t>((bits >> 16) & 0xFFFF)};
}

constexpr WParam MakeFunctionParam(std::int32_t code, std::int32_t extra) {
  return (static_cast<WParam>(static_cast<std::uint32_t>(extra) & 0xFFFF) << 16) |
         static_cast<WParam>(static_cast<std::uint16_t>(code));
}

// The code and extra word of a FunctionMessage wParam.
constexpr std::int16_t FunctionCodeOf(WParam wParam) { return static_cast<std::int16_t>(wParam & 0xFFFF); }
constexpr std::uint16_t FunctionExtraOf(WParam wParam) { return static_cast<std::uint16_t>((wParam >> 16) & 0xFFFF); }

// The code of a SystemMessage wParam: its low 32 bits, signed.
constexpr std::int32_t SystemCodeOf(WParam wParam) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(wParam)); }

// Window handles from messages are matched on their low 32 bits: only those
// are significant, and a sender may have sign-extended what the table function
// zero-extended. A value whose low 32 bits are 0 matches nothing.
constexpr bool SameWindow(WindowHandle fromMessage, WindowHandle known) {
  const auto low = static_cast<std::uint32_t>(fromMessage);
  return low != 0 && low == static_cast<std::uint32_t>(known);
}

}  // namespace qnt
