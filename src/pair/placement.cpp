// Putting one side's visible frame on a rectangle: moved by the host itself
// (a window of a DPI-aware process) or by the window's client in its own
// view (an unaware one), with what the landing showed of the window.
#include <cstdlib>

#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

Landing WindowPair::Place(Side side, const Rect& wanted, const FrameReading* current) {
  const PairingEpoch since = Epoch();
  const Rect frame = FrameItCanTake(side, wanted, current);
  state.sides[side].givenFrame = frame;
  const std::uint64_t refusalsBefore = refusals;
  const Landing landing = PlacementOf(side) == Placement::ByHost ? PlaceByHost(side, frame, current)
                                                                 : PlaceThroughClient(side, frame, current);
  if (!Ended(since)) RecordLanding(side, frame, refusalsBefore);
  return landing;
}

Rect WindowPair::FrameItCanTake(Side side, const Rect& frame, const FrameReading* current) const {
  // A window without a sizing border keeps its size: the user cannot size it,
  // and its contents do not grow with it. It goes with the edge that faces its
  // partner onto the frame's.
  if (CanSize(side)) return frame;
  const Rect own = current != nullptr ? current->frame : GetVisibleFrame(WindowOf(side));
  const Axis axis = Along();
  if (side == Side::First && state.orientation != NotArranged) {
    const std::int32_t high = axis.High(frame);
    return axis.Make(high - axis.Extent(own), high, axis.CrossLow(frame), axis.CrossLow(frame) + axis.Span(own));
  }
  const std::int32_t low = axis.Low(frame);
  return axis.Make(low, low + axis.Extent(own), axis.CrossLow(frame), axis.CrossLow(frame) + axis.Span(own));
}

Landing WindowPair::PlaceByHost(Side side, const Rect& frame, const FrameReading* current) {
  const PairingEpoch since = Epoch();
  const WindowHandle window = WindowOf(side);
  const HostMoveBracket bracket = OpenHostMove(window);
  // MoveWindow on a window of another thread waits for that thread with no
  // bound at all. The bracket's bounded send has just been answered by the
  // same thread, so it was pumping a moment ago: only a hang that begins in
  // this gap of a few calls can hold the host here, until it ends.
  if (!bracket.Opened() || Ended(since)) return Landing{};
  MoveVisibleFrameTo(window, frame, current);
  if (Ended(since)) return Landing{true, std::nullopt};
  FrameReading seen = ReadVisibleFrame(window);
  // The move puts the window's top-left corner where it asked (a tracking
  // limit holds the right and bottom edges): a left or top edge off, by
  // however little, means that the window's borders changed during the move.
  if (FramesNear(frame, seen.frame) && seen.frame.left == frame.left && seen.frame.top == frame.top) {
    NoteAcrossLanding(side, frame, seen.frame);
    return Landing{true, seen.frame};
  }
  // It missed: its tracking limits held it, or the move took it mostly onto
  // a monitor of another DPI and, per-monitor aware, it moved itself onto
  // the rectangle the system suggested for that DPI (WM_DPICHANGED: its
  // contents at the same size to the eye, so another size in pixels), with
  // invisible borders of that DPI when it is per-monitor v2. The pair keeps
  // its layout in physical pixels: the window goes back onto its frame,
  // measured afresh, and shows its contents at the new DPI there. (Taking the
  // size it chose instead could be honoured only along the pair, the span
  // across being its partner's, and a window near the line between two
  // scales would take one size on one side of it and the other size on the
  // other: no frame against its partner would hold.) Where it lands after
  // that, not the first try, says what its limits are.
  MoveVisibleFrameTo(window, frame, &seen);
  if (Ended(since)) return Landing{false, std::nullopt};
  seen = ReadVisibleFrame(window);
  NoteAcrossLanding(side, frame, seen.frame);
  return Landing{false, seen.frame};
}

Landing WindowPair::PlaceThroughClient(Side side, const Rect& frame, const FrameReading* current) {
  const PairingEpoch since = Epoch();
  const WindowHandle window = WindowOf(side);
  Rect w;
  Rect f;
  if (current != nullptr && current->isWindowRect) {
    w = current->frame;  // the frame's fallback was this very read
    f = w;
  } else {
    (void)ReadWindowRectangle(window, w);  // zero when gone
    f = current != nullptr ? current->frame : GetVisibleFrame(window, w);
  }
  const Rect wanted{frame.left + (w.left - f.left), frame.top + (w.top - f.top),
                    frame.right + (w.right - f.right), frame.bottom + (w.bottom - f.bottom)};
  // The monitor requests go out before the bracket opens.
  const TargetView::MoveSize mapped =
      view.MapMoveSize(side, window, wanted, w, platform::MonitorFromRectangle(w, kMonitorDefaultToNearest));
  if (Ended(since)) return Landing{};

  LayoutServer& server = GetLayoutServer();
  // A window that keeps its size is only moved: its size mapped into its view
  // and back would lose to the rounding of the scale at every move.
  const bool keepSize = !CanSize(side);
  const HostMoveBracket bracket = OpenHostMove(window);
  if (!bracket.Opened() || Ended(since)) return Landing{};
  server.NotifyMoveSize(window, mapped.rect, keepSize);
  if (Ended(since)) return Landing{true, std::nullopt};
  Rect seen;
  const bool landed = IsVisibleFrameNear(window, frame, &seen);
  NoteAcrossLanding(side, frame, seen);
  // A client that does not answer monitor requests (none attached there)
  // does not carry out moves either: a second try would only cost a send.
  if (landed || view.RepliesMissing(side)) return Landing{landed, seen};
  const Rect again = view.SecondTry(side, window, wanted, mapped);
  if (!Ended(since)) server.NotifyMoveSize(window, again, keepSize);
  return Landing{false, std::nullopt};  // not read after the second try
}

void WindowPair::RecordLanding(Side side, const Rect& frame, std::uint64_t refusalsBefore) {
  // A window that refused its bracket, or stopped answering half-way, is not
  // where the frame says: it gets the frame when it answers again. A frame it
  // took replaces any it missed.
  if (refusals != refusalsBefore || GetPeers().Unanswered(WindowOf(side))) {
    state.sides[side].missedFrame = frame;
  } else {
    state.sides[side].missedFrame.reset();
  }
}

void WindowPair::NoteAcrossLanding(Side side, const Rect& given, const Rect& landed) {
  const Axis axis = Along();
  const std::int32_t asked = axis.Span(given);
  const std::int32_t took = axis.Span(landed);
  if (std::abs(static_cast<long long>(took) - asked) <= kFrameTolerance) {
    state.sides[side].heldAcross.reset();
  } else {
    state.sides[side].heldAcross = HeldExtent{asked, took};
  }
}

bool WindowPair::CanSize(Side side) const { return state.sides[side].sizable; }

bool WindowPair::CannotTakeAcross(Side side, std::int32_t extent) const {
  if (!CanSize(side)) return true;
  const std::optional<HeldExtent>& held = state.sides[side].heldAcross;
  if (!held) return false;
  // Held short of what it was asked: its largest extent is at most what it
  // took. Held past it: its smallest is at least that.
  return held->took < held->asked ? extent > held->took + kFrameTolerance : extent < held->took - kFrameTolerance;
}

}  // namespace qnt
