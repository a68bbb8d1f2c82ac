// Where the partner goes when the user moved or sized one window: against
// it along the pair, and for a sizing of the shared edge, its near edge alone.
#include <cstdlib>

#include "pair/window_pair.h"

namespace qnt {

Rect WindowPair::FollowerFrame(Side follower, const Rect& read) const {
  // A side placed through its client lands a pixel or so off the frame it
  // was given (its scaled view rounds each edge). Measured afresh at every
  // follow, its width and far edge would walk away by that much each time,
  // over the many steps of a drag or a sizing; within the tolerance of that
  // frame it is still there. Further off, something else put it there. A
  // side the host places itself lands exactly, or where its limits hold it.
  const std::optional<Rect>& given = state.sides[follower].givenFrame;
  if (PlacementOf(follower) == Placement::ByHost) return read;
  const auto near = [](std::int32_t x, std::int32_t y) {
    return std::abs(static_cast<long long>(x) - y) <= kFrameTolerance;
  };
  if (given && near(read.left, given->left) && near(read.top, given->top) && near(read.right, given->right) &&
      near(read.bottom, given->bottom)) {
    return *given;
  }
  return read;
}

void WindowPair::Follow(Side mover, Side follower) {
  if (!BothNormal()) return;
  const Rect mv = GetVisibleFrame(WindowOf(mover));
  const FrameReading reading = ReadVisibleFrame(WindowOf(follower));
  (void)Place(follower, FrameAgainst(follower, mv, FollowerFrame(follower, reading.frame)), &reading);
}

void WindowPair::FollowMove(Side mover, Side follower) {
  if (!BothNormal()) return;
  const Rect mv = GetVisibleFrame(WindowOf(mover));
  const FrameReading reading = ReadVisibleFrame(WindowOf(follower));
  const Rect fl = FollowerFrame(follower, reading.frame);
  // A move never resizes the partner: a mover that cannot take the partner's
  // extent across the pair (it has no sizing border, or its tracking limits
  // hold it) would shrink or stretch the partner to its own. Then the
  // partner only moves, at its own size. Two windows that can share the
  // extent have it already, and keep it exactly.
  const bool keepsItsSize = CannotTakeAcross(mover, Along().Span(fl));
  (void)Place(follower, keepsItsSize ? FrameBeside(follower, mv, fl) : FrameAgainst(follower, mv, fl), &reading);
}

Rect WindowPair::FrameAgainst(Side follower, const Rect& mv, const Rect& fl) const {
  const Axis axis = Along();
  const std::int32_t edge = axis.NearEdge(PartnerOf(follower), mv);
  const std::int32_t extent = axis.Extent(fl);
  return follower == Side::First ? axis.Make(CoordinateSum(edge, -std::int64_t{extent}), edge, axis.CrossLow(mv), axis.CrossHigh(mv))
                                 : axis.Make(edge, CoordinateSum(edge, extent), axis.CrossLow(mv), axis.CrossHigh(mv));
}

Rect WindowPair::FrameBeside(Side follower, const Rect& mv, const Rect& fl) const {
  const Axis axis = Along();
  const Rect against = FrameAgainst(follower, mv, fl);
  return axis.Make(axis.Low(against), axis.High(against), axis.CrossLow(mv), CoordinateSum(axis.CrossLow(mv), axis.Span(fl)));
}

void WindowPair::FollowSizing(Side mover, std::int32_t edge, Side follower) {
  if (!BothNormal()) return;
  const Axis axis = Along();
  if (!axis.IsNearEdge(mover, edge)) {
    Follow(mover, follower);
    return;
  }
  const Rect mv = GetVisibleFrame(WindowOf(mover));
  const FrameReading reading = ReadVisibleFrame(WindowOf(follower));
  const Rect fl = FollowerFrame(follower, reading.frame);
  // The follower's near edge goes to the mover's shared edge, its far edge stays.
  const std::int32_t shared = axis.NearEdge(mover, mv);
  const std::int32_t far = axis.FarEdge(follower, fl);
  const Rect r = follower == Side::First ? axis.Make(far, shared, axis.CrossLow(mv), axis.CrossHigh(mv))
                                         : axis.Make(shared, far, axis.CrossLow(mv), axis.CrossHigh(mv));
  auto operation = PairOperation::StopAtRefusal(*this);
  Landing landing;
  if (!operation.Run([&] { landing = Place(follower, r, &reading); })) return;
  // A frame that landed needs nothing more (a side the host places itself
  // lands exactly, and HoldFarEdge looks at it exactly); a window without a
  // sizing border was moved whole, by design.
  if ((landing.landed && PlacementOf(follower) == Placement::ThroughClient) || !CanSize(follower)) return;
  HoldFarEdge(mover, follower, mv, fl, landing.seen);
}

void WindowPair::HoldFarEdge(Side mover, Side follower, const Rect& mv, const Rect& fl,
                             const std::optional<Rect>& landedAt) {
  // A partner held at its minimum or maximum tracking size took another width
  // than asked, and the system kept its top-left corner: the far edge of a
  // second moved, the near edge of a first stopped short of the shared edge
  // (or went past it). The pair stays one block: the partner goes back to its
  // far edge at the size it can take, and the mover's shared edge stops
  // against it.
  const Rect got = landedAt ? *landedAt : GetVisibleFrame(WindowOf(follower));
  const Axis axis = Along();
  // A side the host places itself lands exactly: any difference there is
  // its limit's.
  const std::int32_t tolerance = PlacementOf(follower) == Placement::ByHost ? 0 : kFrameTolerance;
  const auto near = [tolerance](std::int32_t x, std::int32_t y) {
    return std::abs(static_cast<long long>(x) - y) <= tolerance;
  };
  if (near(axis.FarEdge(follower, got), axis.FarEdge(follower, fl)) &&
      near(axis.NearEdge(follower, got), axis.NearEdge(mover, mv))) {
    return;
  }
  const std::int32_t far = axis.FarEdge(follower, fl);
  const std::int32_t extent = axis.Extent(got);
  const Rect placed = follower == Side::First
                          ? axis.Make(far, CoordinateSum(far, extent), axis.CrossLow(mv), axis.CrossHigh(mv))
                          : axis.Make(CoordinateSum(far, -std::int64_t{extent}), far, axis.CrossLow(mv), axis.CrossHigh(mv));
  Rect moverFrame = mv;
  axis.SetNearEdge(mover, moverFrame, axis.NearEdge(follower, placed));
  auto operation = PairOperation::StopAtRefusal(*this);
  (void)operation.Run([&] { (void)Place(follower, placed); }, [&] { (void)Place(mover, moverFrame); });
}

}  // namespace qnt
