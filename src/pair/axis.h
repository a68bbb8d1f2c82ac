// Geometry along the pair: every rule of the engine is written once, for
// the axis the two windows lie along, and serves side-by-side and stacked
// pairs alike.
#pragma once

#include <cstdint>

#include "pair/side.h"
#include "platform/types.h"
#include "protocol/codes.h"

namespace qnt {

// Along the pair runs from the first window's far edge to the second's (left
// to right side by side, top to bottom stacked); across it is the other
// direction.
class Axis {
 public:
  explicit constexpr Axis(std::int32_t orientation) : alongX(orientation != Stacked) {}

  // Along the pair: the low and high edge, and the extent between them.
  constexpr std::int32_t Low(const Rect& r) const { return alongX ? r.left : r.top; }
  constexpr std::int32_t High(const Rect& r) const { return alongX ? r.right : r.bottom; }
  constexpr std::int32_t Extent(const Rect& r) const { return Clamp32(std::int64_t{High(r)} - Low(r)); }
  // Across the pair: its low and high edge, and the span between them.
  constexpr std::int32_t CrossLow(const Rect& r) const { return alongX ? r.top : r.left; }
  constexpr std::int32_t CrossHigh(const Rect& r) const { return alongX ? r.bottom : r.right; }
  constexpr std::int32_t Span(const Rect& r) const { return Clamp32(std::int64_t{CrossHigh(r)} - CrossLow(r)); }

  // The edge of side's frame that faces its partner, and the one opposite.
  constexpr std::int32_t NearEdge(Side side, const Rect& r) const { return side == Side::First ? High(r) : Low(r); }
  constexpr std::int32_t FarEdge(Side side, const Rect& r) const { return side == Side::First ? Low(r) : High(r); }
  // A sizing of side by the WMSZ edge moves the edge that faces its partner.
  constexpr bool IsNearEdge(Side side, std::int32_t wmszEdge) const {
    const auto any = [wmszEdge](std::int32_t a, std::int32_t b, std::int32_t c) {
      return wmszEdge == a || wmszEdge == b || wmszEdge == c;
    };
    if (alongX) {
      return side == Side::First ? any(kWmszRight, kWmszTopRight, kWmszBottomRight)
                                 : any(kWmszLeft, kWmszTopLeft, kWmszBottomLeft);
    }
    return side == Side::First ? any(kWmszBottom, kWmszBottomLeft, kWmszBottomRight)
                               : any(kWmszTop, kWmszTopLeft, kWmszTopRight);
  }

  // The rectangle from low to high along the pair, crossLow to crossHigh across it.
  constexpr Rect Make(std::int32_t low, std::int32_t high, std::int32_t crossLow, std::int32_t crossHigh) const {
    return alongX ? Rect{low, crossLow, high, crossHigh} : Rect{crossLow, low, crossHigh, high};
  }
  constexpr void SetLow(Rect& r, std::int32_t value) const { (alongX ? r.left : r.top) = value; }
  constexpr void SetHigh(Rect& r, std::int32_t value) const { (alongX ? r.right : r.bottom) = value; }
  constexpr void SetNearEdge(Side side, Rect& r, std::int32_t value) const {
    side == Side::First ? SetHigh(r, value) : SetLow(r, value);
  }

 private:
  bool alongX;
};

}  // namespace qnt
