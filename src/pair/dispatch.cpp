#include <optional>

#include "pair/pair_operation.h"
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

void WindowPair::OnFunctionMessage(const Msg& message) {
  if (!GetLayoutServer().IsRunning() || !linked) return;
  // The engine measures and places in physical pixels, whatever awareness
  // the host declared (a system-aware host is virtualized on a monitor of
  // another scale, while the visible frames are physical).
  const platform::PhysicalCoordinatesScope physical;
  const std::uint32_t id = RegisteredMessageId(RegisteredMessage::FunctionMessage);
  if (id == 0 || message.message != id) return;
  const std::optional<Side> reporter = SideOfReport(message.lParam);
  // Any process can post this message: a window that is not one of ours (or a
  // late report about an earlier pairing) must not drive this pair.
  if (!reporter) return;
  const Side mover = *reporter;
  const Side partner = PartnerOf(mover);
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
      movingSide.reset();
      break;
    default:
      break;  // codes outside the table, 0 and negative ones included
  }
}

void WindowPair::OnClientReady(WindowHandle window) {
  if (SameWindow(window, first)) {
    firstClientReady = true;
  } else if (SameWindow(window, second)) {
    secondClientReady = true;
  }
}

void WindowPair::OnTargetDestroyed(WindowHandle window) {
  // Any process can send this: only a notice about one of our windows ends
  // the pairing.
  if (SameWindow(window, first) || SameWindow(window, second)) {
    (void)Unpair();  // the notice has no one to report to
  }
}

void WindowPair::OnHostWindowDestroyed() { (void)Unpair(); }

void WindowPair::OnRestored(Side mover, Side partner) {
  PairOperation operation(*this);
  // A maximized or snapped window is left in that state.
  if ((IsMinimized(mover) || IsNormalUnsnapped(mover)) && !operation.Run([&] { RestoreNormal(mover); })) {
    return;
  }
  if (!IsMinimized(partner) && !IsNormalUnsnapped(partner)) return;
  if (!operation.Run([&] { RestoreNormal(partner); }, [&] { Follow(mover, partner); },
                     [&] { OrderBehind(mover, partner); })) {
    return;
  }
  if (jointMaximized) SplitJoint(mover, true);
}

void WindowPair::OnMinimized(Side mover, Side partner) {
  if (movingSide == partner) {
    // The user is dragging the partner: bring this one back beside it instead.
    PairOperation operation(*this);
    if (IsMinimized(mover) && !operation.Run([&] { RestoreNormal(mover); }, [&] { Follow(partner, mover); },
                                             [&] { OrderBehind(partner, mover); })) {
      return;
    }
    if (jointMaximized) RecentreJoint(mover);
    return;
  }
  MinimizePartnerAlong(mover, partner);
}

void WindowPair::MinimizePartnerAlong(Side mover, Side partner) {
  if (!IsMinimized(mover) || IsMinimized(partner) || !IsUsable()) return;
  WritePlacement(partner, kSwMinimize);
}

}  // namespace qnt
