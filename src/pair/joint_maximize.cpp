#include <algorithm>
#include <cstdlib>

#include "pair/frame_geometry.h"
#include "pair/pair_operation.h"
#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

void WindowPair::SetJointMaximized(Side side, bool on) {
  if (on == jointMaximized || !IsUsable()) return;
  // Entering needs both windows. One that did not answer is not waited for
  // again during its back-off; once that is over (or as soon as it answers)
  // entering is tried, and a window that still does not answer puts the
  // pair back as it was. Leaving always completes, so that the flags and the
  // clients' notices end up off (a silent client gets them queued, and its
  // window its place once it answers).
  const std::uint64_t now = platform::MonotonicMilliseconds();
  if (on && (!Peers().WorthTrying(first, now) || !Peers().WorthTrying(second, now))) return;
  const auto refusals = on ? PairOperation::Refusals::Stop : PairOperation::Refusals::Ignore;
  const Side partner = PartnerOf(side);
  // A partner its own program hid (into the tray, say) is not the user's to
  // show: the maximize stays the window's own. The window maximized is shown.
  if (on && IsHidden(partner)) return;
  // The window the user maximized comes back to normal first, with its
  // partner against it: that is the pair a stop puts back.
  PairOperation restoring(*this, refusals);
  if (!IsNormalUnsnapped(side) &&
      !restoring.Run([&] { RestoreNormal(side); }, [&] { Follow(side, partner); })) {
    return;
  }
  PairOperation operation(*this, refusals, on ? PairOperation::OnStop::PutBack : PairOperation::OnStop::Leave);
  Rect block;
  Rect a;
  Rect b;
  if (on) {
    a = operation.FrameAtStart(Side::First);  // read just now
    b = operation.FrameAtStart(Side::Second);
    // A partner left minimized (both were, or it did not answer when the
    // minimize came) comes back beside the window first, or the remembered
    // block would take in its iconic rectangle far off the desktop.
    if (IsMinimized(partner)) {
      if (!operation.Run([&] { RestoreNormal(partner); }, [&] { Follow(side, partner); })) return;
      a = GetVisibleFrame(first);
      b = GetVisibleFrame(second);
    }
    block = UnionOfRects(a, b);
  }
  // An Unpair during the split has reset the pair: setting the flag again, or
  // telling clients that are already detached, would revive a dead pairing.
  // The remembered block is written only once the split is complete, so a
  // stop in the middle leaves it as it was.
  if (!operation.Run([&] { SplitJoint(side, on); })) return;
  if (on) {
    jointRect = block;
    jointMemory.entered[0] = Rect{a.left - block.left, a.top - block.top, a.right - block.left, a.bottom - block.top};
    jointMemory.entered[1] = Rect{b.left - block.left, b.top - block.top, b.right - block.left, b.bottom - block.top};
    jointMemory.resizedByUser = false;
    jointMemory.valid = true;
  } else {
    jointMemory.valid = false;
  }
  jointMaximized = on;
  LayoutServer& server = GetLayoutServer();
  server.NotifyJointMaximize(first, on);
  if (operation.Ended()) return;
  server.NotifyJointMaximize(second, on);
}

bool WindowPair::ExactReturn(Rect& r1, Rect& r2) const {
  if (!jointMemory.valid || jointMemory.resizedByUser) return false;
  // The block may have moved since (a drag out re-centres it): the frames go
  // with it.
  const auto at = [this](const Rect& offset) {
    return Rect{jointRect.left + offset.left, jointRect.top + offset.top, jointRect.left + offset.right,
                jointRect.top + offset.bottom};
  };
  r1 = at(jointMemory.entered[0]);
  r2 = at(jointMemory.entered[1]);
  return true;
}

void WindowPair::ShareOut(const Rect& area, const Rect& a, const Rect& b, Rect& r1, Rect& r2) const {
  r1 = Rect{};
  r2 = Rect{};
  if (orientation != SideBySide && orientation != Stacked) return;
  const bool across = orientation == SideBySide;
  const std::int32_t extentA = across ? a.Width() : a.Height();
  const std::int32_t extentB = across ? b.Width() : b.Height();
  // A total below 1 counts as 1: nothing to divide by zero, and r is then 0.
  double ratio = static_cast<double>(extentA) /
                 static_cast<double>(std::max<std::int64_t>(1, std::int64_t{extentA} + extentB));
  // Frames have no negative extent, but should one ever come back inverted the
  // split must still lie inside the area (and convert without overflow).
  ratio = std::clamp(ratio, 0.0, 1.0);
  const std::int32_t lo = across ? area.left : area.top;
  const std::int32_t hi = across ? area.right : area.bottom;
  std::int32_t split = lo + static_cast<std::int32_t>(static_cast<double>(hi - lo) * ratio);
  // A window that cannot be sized keeps its extent, at its end of the area.
  if (!CanSize(Side::First)) {
    split = lo + extentA;
  } else if (!CanSize(Side::Second)) {
    split = hi - extentB;
  }
  r1 = r2 = area;
  if (across) {
    r1.right = split;
    r2.left = split;
  } else {
    r1.bottom = split;
    r2.top = split;
  }
}

void WindowPair::SplitJoint(Side side, bool fromWorkArea) {
  // Sharing the work area out stops at a window that does not answer; going
  // back to the joint rectangle puts back whichever window still can.
  PairOperation operation(*this,
                          fromWorkArea ? PairOperation::Refusals::Stop : PairOperation::Refusals::Ignore);
  Rect area;
  if (fromWorkArea) {
    Rect sideRect;
    (void)platform::GetWindowRectangle(WindowOf(side), sideRect);  // zero on a failure
    // Chosen by the window rectangle, not the visible frame.
    const MonitorHandle monitor = platform::MonitorFromRectangle(sideRect, kMonitorDefaultToNearest);
    MonitorInfo info;
    if (monitor == 0 || !platform::GetMonitorInformation(monitor, info)) return;
    area = info.rcWork;
  } else {
    area = jointRect;
  }

  Rect r1;
  Rect r2;
  // Leaving without a resize since entering puts both windows back exactly
  // where they were (a split and its inverse both truncate, and would take a
  // pixel from the first window at every round trip); after a resize the
  // block is shared out at the new ratio.
  const bool exact = !fromWorkArea && ExactReturn(r1, r2);
  if (!exact) ShareOut(area, GetVisibleFrame(first), GetVisibleFrame(second), r1, r2);
  // Where the first window really landed decides where the second goes (see
  // SecondBeside); a first window that missed its frame gets it when it
  // answers again, and the second takes its own.
  bool firstLanded = false;
  Rect firstSeen;  // where the first landed, read when it did
  const auto placeSecond = [&] {
    if (missedFrame[Index(Side::First)]) {
      ApplyFrame(Side::Second, r2);
      return;
    }
    const Rect landed = firstLanded ? firstSeen : GetVisibleFrame(first);
    ApplyFrame(Side::Second, SecondBeside(landed, r1, r2, fromWorkArea, exact));
  };
  // The window that caused the split stays in front: the user just
  // maximized or restored it, and it may have been above the other.
  (void)operation.Run([&] { firstLanded = ApplyFrame(Side::First, r1, nullptr, &firstSeen); }, placeSecond,
                      [&] { OrderBehind(side, PartnerOf(side)); });
}

void WindowPair::KeepJointBlock(Side mover, Side partner) {
  if (!BothNormal()) return;
  // Given its share again, it would only size itself again (and each time
  // the ratio would move): the partner takes the rest of the block instead.
  const Rect mv = GetVisibleFrame(WindowOf(mover));
  Rect r = GetVisibleFrame(WindowOf(partner));
  const bool across = orientation == SideBySide;
  if (mover == Side::First) {
    (across ? r.left : r.top) = across ? mv.right : mv.bottom;
  } else {
    (across ? r.right : r.bottom) = across ? mv.left : mv.top;
  }
  ApplyFrame(partner, r);
}

Rect WindowPair::SecondBeside(const Rect& landed, const Rect& r1, const Rect& r2, bool fromWorkArea,
                              bool exact) const {
  const bool across = orientation == SideBySide;
  if (fromWorkArea) {
    // Entering, each window takes its share of the work area as exactly as it
    // can. A first held at a tracking size took another share than asked,
    // further off than any rounding: the second's near edge goes against it,
    // so the pair stays one block.
    Rect r = r2;
    const std::int32_t shared = across ? landed.right : landed.bottom;
    const std::int32_t rounding = IsClientReady(Side::First) ? 0 : kFrameTolerance;  // the host's own lands exactly
    if (std::abs(static_cast<long long>(shared) - (across ? r1.right : r1.bottom)) > rounding) {
      (across ? r.left : r.top) = shared;
    }
    return r;
  }
  // Leaving, a first window that took its frame but not exactly (an unaware
  // one rounds through its scale) has the second against where it did land,
  // as a follow would: two frames placed apart would add up both windows'
  // roundings. The second keeps its remembered size on a return, and its far
  // edge (the block's) otherwise.
  if (landed == r1) return r2;
  if (exact) return FrameAgainst(Side::Second, landed, r2);
  return across ? Rect{landed.right, landed.top, r2.right, landed.bottom}
                : Rect{landed.left, landed.bottom, landed.right, r2.bottom};
}

Rect WindowPair::ShownBlock() const {
  // A minimized window's rectangle is parked far off screen (where, differs
  // between systems): not part of where the pair is on the desktop.
  const Rect a = IsMinimized(Side::First) ? Rect{} : GetVisibleFrame(first);
  const Rect b = IsMinimized(Side::Second) ? Rect{} : GetVisibleFrame(second);
  return UnionOfRects(a, b);
}

void WindowPair::RecentreJoint(Side side) {
  if (!jointMaximized || !IsUsable()) return;
  const Rect u = ShownBlock();
  if (u == Rect{}) {  // both minimized: nowhere to move the block to
    SetJointMaximized(side, false);
    return;
  }
  Rect j = jointRect;
  const std::int32_t width = j.Width();
  j.left = u.left + (u.Width() - width) / 2;  // C++ division truncates toward zero
  j.right = j.left + width;
  j.bottom = j.bottom + (u.top - j.top);
  j.top = u.top;
  jointRect = j;
  SetJointMaximized(side, false);
}

}  // namespace qnt
