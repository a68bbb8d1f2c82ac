#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

namespace {

// A newer report of the same kind (code and extra word) from the same window
// is already waiting behind this one. A follow measures the windows when it
// runs, so that report will do this one's work with fresher positions; doing
// both is how a busy host falls behind a fast drag.
bool NewerSameReportWaiting(const Msg& message) {
  Msg next;
  return platform::PeekPosted(message.hwnd, message.message, next) &&
         static_cast<std::uint32_t>(next.wParam) == static_cast<std::uint32_t>(message.wParam) &&
         SameWindow(static_cast<WindowHandle>(next.lParam), static_cast<WindowHandle>(message.lParam));
}

}  // namespace

std::int32_t WindowPair::SideOfReport(LParam window) const {
  const auto handle = static_cast<WindowHandle>(window);
  if (SameWindow(handle, first)) return SideFirst;
  if (SameWindow(handle, second)) return SideSecond;
  return SideNone;
}

void WindowPair::OnFunctionMessage(const Msg& message) {
  if (!GetLayoutServer().IsRunning() || !linked) return;
  // The engine measures and places in physical pixels, whatever awareness
  // the host declared (a system-aware host is virtualized on a monitor of
  // another scale, while the visible frames are physical).
  const platform::PhysicalCoordinatesScope physical;
  const std::uint32_t id = RegisteredMessageId(RegisteredMessage::FunctionMessage);
  if (id == 0 || message.message != id) return;
  const std::int32_t mover = SideOfReport(message.lParam);
  // Any process can post this message: a window that is not one of ours (or a
  // late report about an earlier pairing) must not drive this pair.
  if (mover == SideNone) return;
  const std::int32_t partner = PartnerOf(mover);
  // A report posted after the sender stopped answering means its thread runs
  // again: the next send to it is tried at once instead of after the back-off.
  Peers().Heard(WindowOf(mover), message.time);

  switch (FunctionCodeOf(message.wParam)) {
    case FnMoved:
      if (!NewerSameReportWaiting(message)) Follow(mover, partner);
      break;
    case FnSizing:
      if (!NewerSameReportWaiting(message)) FollowSizing(mover, FunctionExtraOf(message.wParam), partner);
      break;
    case FnActivated:
      OrderBehind(mover, partner);
      break;
    case FnRestored:
      OnRestored(mover, partner);
      break;
    case FnMinimized:
      OnMinimized(mover, partner);
      break;
    case FnMaximized:
      SetJointMaximized(mover, true);
      break;
    case FnJointMaximizeOff:
      SetJointMaximized(mover, false);
      break;
    case FnJointDragged:
      RecentreJoint(mover);
      break;
    case FnMoveStarted:
      movingSide = mover;
      break;
    case FnMoveEnded:
      movingSide = SideNone;
      break;
    default:
      break;  // codes outside the table, 0 and negative ones included
  }
}

void WindowPair::OnRestored(std::int32_t mover, std::int32_t partner) {
  const Generation since = CurrentGeneration();
  const std::uint64_t refused = refusedBrackets;
  // A maximized or snapped window is left in that state.
  if (IsMinimized(mover) || IsNormalUnsnapped(mover)) {
    RestoreNormal(mover);
    if (Ended(since) || Refused(refused)) return;
  }
  if (!IsMinimized(partner) && !IsNormalUnsnapped(partner)) return;
  RestoreNormal(partner);
  if (Ended(since) || Refused(refused)) return;
  Follow(mover, partner);
  if (Ended(since) || Refused(refused)) return;
  OrderBehind(mover, partner);
  if (Ended(since) || Refused(refused)) return;
  if (jointMaximized) SplitJoint(mover, true);
}

void WindowPair::OnMinimized(std::int32_t mover, std::int32_t partner) {
  if (movingSide == partner) {
    // The user is dragging the partner: bring this one back beside it instead.
    const Generation since = CurrentGeneration();
    const std::uint64_t refused = refusedBrackets;
    if (IsMinimized(mover)) {
      RestoreNormal(mover);
      if (Ended(since) || Refused(refused)) return;
      Follow(partner, mover);
      if (Ended(since) || Refused(refused)) return;
      OrderBehind(partner, mover);
      if (Ended(since) || Refused(refused)) return;
    }
    if (jointMaximized) RecentreJoint(mover);
    return;
  }
  MinimizePartnerAlong(mover, partner);
}

void WindowPair::MinimizePartnerAlong(std::int32_t mover, std::int32_t partner) {
  if (!IsMinimized(mover) || IsMinimized(partner) || (mover != SideFirst && mover != SideSecond) ||
      !IsUsable()) {
    return;
  }
  WritePlacement(partner, kSwMinimize);
}

}  // namespace qnt
