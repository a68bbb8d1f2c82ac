// The two sides of a pair, and a value for each.
#pragma once

#include <cstdint>

namespace qnt {

// The two windows of the pair: the first (left or top) and the second (right
// or bottom). A window handle from a report becomes a side in
// WindowPair::SideOfReport, the only place where "no side" can come in.
enum class Side : std::int32_t { First = 1, Second = 2 };

constexpr Side PartnerOf(Side side) { return side == Side::First ? Side::Second : Side::First; }

inline constexpr Side kBothSides[] = {Side::First, Side::Second};

// One T for each side, indexed by the side.
template <class T>
class PerSide {
 public:
  T& operator[](Side side) { return values[Index(side)]; }
  const T& operator[](Side side) const { return values[Index(side)]; }

 private:
  static constexpr int Index(Side side) { return side == Side::First ? 0 : 1; }
  T values[2]{};
};

}  // namespace qnt
