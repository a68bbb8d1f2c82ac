// Entering and leaving the joint maximize: the two windows share the work
// area at the ratio of their sizes, and leaving gives the block back.
#include <algorithm>
#include <cstdlib>

#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

void WindowPair::EnterJointMaximize(Side side) {
  if (state.joint.on || !IsUsable()) return;
  // Entering needs both windows. One that did not answer is not waited for
  // again during its back-off; once that is over (or as soon as it answers)
  // entering is tried, and a window that still does not answer puts the
  // pair back as it was.
  const std::uint64_t now = platform::MonotonicMilliseconds();
  if (!GetPeers().WorthTrying(WindowOf(Side::First), now) || !GetPeers().WorthTrying(WindowOf(Side::Second), now)) {
    return;
  }
  const Side partner = PartnerOf(side);
  // A partner its own program hid (into the tray, say) is not the user's to
  // show: the maximize stays the window's own. The window maximized is shown.
  if (IsHidden(partner)) return;
  // The window the user maximized comes back to normal first, with its
  // partner against it: that is the pair a stop puts back.
  auto restoring = PairOperation::StopAtRefusal(*this);
  if (!IsNormalUnsnapped(side) &&
      !restoring.Run([&] { RestoreNormal(side); }, [&] { Follow(side, partner); })) {
    return;
  }
  auto operation = PairOperation::Undoable(*this);
  Rect a = operation.FrameAtStart(Side::First);  // read just now
  Rect b = operation.FrameAtStart(Side::Second);
  // A partner left minimized (both were, or it did not answer when the
  // minimize came) comes back beside the window first, or the remembered
  // block would take in its iconic rectangle far off the desktop.
  if (IsMinimized(partner)) {
    if (!operation.Run([&] { RestoreNormal(partner); }, [&] { Follow(side, partner); })) return;
    a = GetVisibleFrame(WindowOf(Side::First));
    b = GetVisibleFrame(WindowOf(Side::Second));
  }
  const Rect block = UnionOfRects(a, b);
  // An Unpair during the split has reset the pair: setting the flag again, or
  // telling clients that are already detached, would revive a dead pairing.
  // The remembered block is written only once the split is complete, so a
  // stop in the middle leaves it as it was.
  if (!operation.Run([&] { ShareWorkArea(side); })) return;
  const auto offset = [&block](const Rect& r) {
    return Rect{r.left - block.left, r.top - block.top, r.right - block.left, r.bottom - block.top};
  };
  state.joint.rect = block;
  state.joint.memory.entered[Side::First] = offset(a);
  state.joint.memory.entered[Side::Second] = offset(b);
  state.joint.memory.resizedByUser = false;
  state.joint.memory.valid = true;
  state.joint.on = true;
  NotifyJoint(true);
}

void WindowPair::LeaveJointMaximize(Side side) {
  if (!state.joint.on || !IsUsable()) return;
  // Leaving always completes, so that the flags and the clients' notices end
  // up off (a silent client gets them queued, and its window its place once
  // it answers).
  const Side partner = PartnerOf(side);
  auto restoring = PairOperation::BestEffort(*this);
  if (!IsNormalUnsnapped(side) &&
      !restoring.Run([&] { RestoreNormal(side); }, [&] { Follow(side, partner); })) {
    return;
  }
  auto operation = PairOperation::BestEffort(*this);
  if (!operation.Run([&] { ReturnFromJoint(side); })) return;
  state.joint.memory.valid = false;
  state.joint.on = false;
  NotifyJoint(false);
}

void WindowPair::LeaveJointMaximizeRecentred(Side side) {
  if (!state.joint.on || !IsUsable()) return;
  const Rect u = ShownBlock();
  if (u != Rect{}) {  // both minimized: nowhere to move the block to
    Rect& j = state.joint.rect;
    const std::int32_t width = j.Width();
    j.left = u.left + (u.Width() - width) / 2;  // C++ division truncates toward zero
    j.right = j.left + width;
    j.bottom = j.bottom + (u.top - j.top);
    j.top = u.top;
  }
  LeaveJointMaximize(side);
}

void WindowPair::NotifyJoint(bool on) {
  const PairingEpoch since = Epoch();
  LayoutServer& server = GetLayoutServer();
  server.NotifyJointMaximize(WindowOf(Side::First), on);
  if (!Ended(since)) server.NotifyJointMaximize(WindowOf(Side::Second), on);
}

template <class SecondFor>
void WindowPair::PlaceBoth(Side side, const Rect& r1, const Rect& r2, PairOperation& operation,
                           SecondFor&& secondFor) {
  // Where the first window really landed decides where the second goes; a
  // first window that missed its frame gets it when it answers again, and
  // the second takes its own.
  Landing first;
  const auto placeSecond = [&] {
    if (state.sides[Side::First].missedFrame) {
      (void)Place(Side::Second, r2);
      return;
    }
    const Rect landed = first.seen ? *first.seen : GetVisibleFrame(WindowOf(Side::First));
    (void)Place(Side::Second, secondFor(landed));
  };
  // The window that caused the split stays in front: the user just
  // maximized or restored it, and it may have been above the other.
  (void)operation.Run([&] { first = Place(Side::First, r1); }, placeSecond,
                      [&] { OrderBehind(side, PartnerOf(side)); });
}

void WindowPair::ShareWorkArea(Side side) {
  // Sharing the work area out stops at a window that does not answer.
  auto operation = PairOperation::StopAtRefusal(*this);
  Rect sideRect;
  (void)platform::GetWindowRectangle(WindowOf(side), sideRect);  // zero on a failure
  // Chosen by the window rectangle, not the visible frame.
  const MonitorHandle monitor = platform::MonitorFromRectangle(sideRect, kMonitorDefaultToNearest);
  MonitorInfo info;
  if (monitor == 0 || !platform::GetMonitorInformation(monitor, info)) return;
  Rect r1;
  Rect r2;
  ShareOut(info.rcWork, GetVisibleFrame(WindowOf(Side::First)), GetVisibleFrame(WindowOf(Side::Second)), r1, r2);
  const Axis axis = Along();
  // Each window takes its share as exactly as it can. A first held at a
  // tracking size took another share than asked, further off than any
  // rounding: the second's near edge goes against it, so the pair stays one
  // block.
  const std::int32_t rounding = PlacementOf(Side::First) == Placement::ByHost ? 0 : kFrameTolerance;
  PlaceBoth(side, r1, r2, operation, [&](const Rect& landed) {
    Rect r = r2;
    const std::int32_t shared = axis.High(landed);
    if (std::abs(static_cast<long long>(shared) - axis.High(r1)) > rounding) axis.SetLow(r, shared);
    return r;
  });
}

void WindowPair::ReturnFromJoint(Side side) {
  // Going back to the joint rectangle puts back whichever window still can.
  auto operation = PairOperation::BestEffort(*this);
  const Axis axis = Along();
  Rect r1;
  Rect r2;
  // Leaving without a resize since entering puts both windows back exactly
  // where they were (a split and its inverse both truncate, and would take a
  // pixel from the first window at every round trip); after a resize the
  // block is shared out at the new ratio. Either way a first window that took
  // its frame but not exactly (an unaware one rounds through its scale) has
  // the second against where it did land, as a follow would: two frames
  // placed apart would add up both windows' roundings.
  if (ExactReturn(r1, r2)) {
    // The second keeps its remembered size.
    PlaceBoth(side, r1, r2, operation, [&](const Rect& landed) {
      return landed == r1 ? r2 : FrameAgainst(Side::Second, landed, r2);
    });
    return;
  }
  ShareOut(state.joint.rect, GetVisibleFrame(WindowOf(Side::First)), GetVisibleFrame(WindowOf(Side::Second)), r1,
           r2);
  // The second keeps the block's far edge.
  PlaceBoth(side, r1, r2, operation, [&](const Rect& landed) {
    return landed == r1 ? r2 : axis.Make(axis.High(landed), axis.High(r2), axis.CrossLow(landed), axis.CrossHigh(landed));
  });
}

bool WindowPair::ExactReturn(Rect& r1, Rect& r2) const {
  const JointMemory& memory = state.joint.memory;
  if (!memory.valid || memory.resizedByUser) return false;
  // The block may have moved since (a drag out re-centres it): the frames go
  // with it.
  const Rect& at = state.joint.rect;
  const auto placed = [&at](const Rect& offset) {
    return Rect{at.left + offset.left, at.top + offset.top, at.left + offset.right, at.top + offset.bottom};
  };
  r1 = placed(memory.entered[Side::First]);
  r2 = placed(memory.entered[Side::Second]);
  return true;
}

void WindowPair::ShareOut(const Rect& area, const Rect& a, const Rect& b, Rect& r1, Rect& r2) const {
  r1 = Rect{};
  r2 = Rect{};
  if (state.orientation != SideBySide && state.orientation != Stacked) return;
  const Axis axis = Along();
  const std::int32_t extentA = axis.Extent(a);
  const std::int32_t extentB = axis.Extent(b);
  // A total below 1 counts as 1: nothing to divide by zero, and r is then 0.
  double ratio = static_cast<double>(extentA) /
                 static_cast<double>(std::max<std::int64_t>(1, std::int64_t{extentA} + extentB));
  // Frames have no negative extent, but should one ever come back inverted the
  // split must still lie inside the area (and convert without overflow).
  ratio = std::clamp(ratio, 0.0, 1.0);
  const std::int32_t lo = axis.Low(area);
  const std::int32_t hi = axis.High(area);
  std::int32_t split = lo + static_cast<std::int32_t>(static_cast<double>(hi - lo) * ratio);
  // A window that cannot be sized keeps its extent, at its end of the area.
  if (!CanSize(Side::First)) {
    split = lo + extentA;
  } else if (!CanSize(Side::Second)) {
    split = hi - extentB;
  }
  r1 = r2 = area;
  axis.SetHigh(r1, split);
  axis.SetLow(r2, split);
}

Rect WindowPair::ShownBlock() const {
  // A minimized window's rectangle is parked far off screen (where, differs
  // between systems): not part of where the pair is on the desktop.
  const Rect a = IsMinimized(Side::First) ? Rect{} : GetVisibleFrame(WindowOf(Side::First));
  const Rect b = IsMinimized(Side::Second) ? Rect{} : GetVisibleFrame(WindowOf(Side::Second));
  return UnionOfRects(a, b);
}

void WindowPair::KeepJointBlock(Side mover, Side partner) {
  if (!BothNormal()) return;
  // Given its share again, it would only size itself again (and each time
  // the ratio would move): the partner takes the rest of the block instead.
  const Axis axis = Along();
  const Rect mv = GetVisibleFrame(WindowOf(mover));
  Rect r = GetVisibleFrame(WindowOf(partner));
  axis.SetNearEdge(partner, r, axis.NearEdge(mover, mv));
  (void)Place(partner, r);
}

}  // namespace qnt
