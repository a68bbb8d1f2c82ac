#include <algorithm>

#include "pair/frame_geometry.h"
#include "pair/pair_operation.h"
#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

void WindowPair::SetJointMaximized(Side side, bool on) {
  if (on == jointMaximized || !IsUsable()) return;
  // Entering needs both windows: with one of them not answering, the other
  // stays as the user left it. Leaving always completes, so that the flags
  // and the clients' notices end up off (a silent client gets them queued).
  if (on && (Peers().Unanswered(first) || Peers().Unanswered(second))) return;
  // Entering stops at a window that refused its bracket; leaving goes on.
  PairOperation operation(*this, on ? PairOperation::Refusals::Stop : PairOperation::Refusals::Ignore);
  const Side partner = PartnerOf(side);
  if (!IsNormalUnsnapped(side) &&
      !operation.Run([&] { RestoreNormal(side); }, [&] { Follow(side, partner); })) {
    return;
  }
  if (on) {
    Rect a = GetVisibleFrame(first);
    Rect b = GetVisibleFrame(second);
    // A partner left minimized (both were, or it did not answer when the
    // minimize came) comes back beside the window first, or the remembered
    // block would take in its iconic rectangle far off the desktop.
    if (IsMinimized(partner)) {
      if (!operation.Run([&] { RestoreNormal(partner); }, [&] { Follow(side, partner); })) return;
      a = GetVisibleFrame(first);
      b = GetVisibleFrame(second);
    }
    jointRect = UnionOfRects(a, b);
  }
  // An Unpair during the split has reset the pair: setting the flag again, or
  // telling clients that are already detached, would revive a dead pairing.
  if (!operation.Run([&] { SplitJoint(side, on); })) return;
  jointMaximized = on;
  LayoutServer& server = GetLayoutServer();
  server.NotifyJointMaximize(first, on);
  if (operation.Ended()) return;
  server.NotifyJointMaximize(second, on);
}

void WindowPair::SplitJoint(Side side, bool fromWorkArea) {
  // Sharing the work area out stops at a window that does not answer; going
  // back to the joint rectangle puts back whichever window still can.
  PairOperation operation(*this,
                          fromWorkArea ? PairOperation::Refusals::Stop : PairOperation::Refusals::Ignore);
  const Rect a = GetVisibleFrame(first);
  const Rect b = GetVisibleFrame(second);
  std::int32_t extentA = 0;
  std::int32_t extentB = 0;
  if (orientation == SideBySide) {
    extentA = a.Width();
    extentB = b.Width();
  } else if (orientation == Stacked) {
    extentA = a.Height();
    extentB = b.Height();
  }
  // A total below 1 counts as 1: nothing to divide by zero, and r is then 0.
  double ratio = static_cast<double>(extentA) /
                 static_cast<double>(std::max<std::int64_t>(1, std::int64_t{extentA} + extentB));
  // Frames have no negative extent, but should one ever come back inverted the
  // split must still lie inside the area (and convert without overflow).
  ratio = std::clamp(ratio, 0.0, 1.0);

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
  if (orientation == SideBySide) {
    r1 = r2 = area;
    const std::int32_t split =
        area.left + static_cast<std::int32_t>(static_cast<double>(area.Width()) * ratio);
    r1.right = split;
    r2.left = split;
  } else if (orientation == Stacked) {
    r1 = r2 = area;
    const std::int32_t split =
        area.top + static_cast<std::int32_t>(static_cast<double>(area.Height()) * ratio);
    r1.bottom = split;
    r2.top = split;
  }
  // The window that caused the split stays in front: the user just
  // maximized or restored it, and it may have been above the other.
  (void)operation.Run([&] { ApplyFrame(Side::First, r1); }, [&] { ApplyFrame(Side::Second, r2); },
                      [&] { OrderBehind(side, PartnerOf(side)); });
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
