// The clients' reports and notices: which window a report is from, and what
// each code asks of the pair.
#include <optional>

#include "pair/window_pair.h"
#include "platform/scope_guard.h"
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
  if (!GetLayoutServer().IsRunning() || !state.linked) return;
  // The engine measures and places in physical pixels, whatever awareness
  // the host declared (a system-aware host is virtualized on a monitor of
  // another scale, while the visible frames are physical).
  const platform::PhysicalCoordinatesScope physical;
  const std::uint32_t id = RegisteredMessageId(RegisteredMessage::FunctionMessage);
  if (id == 0 || message.message != id) return;
  if (reportDepth > 0) {
    // A loop of the host's own (a modal dialog) took this report while the
    // engine waited in a send for another one: it runs once that one ends.
    deferred.Push(message);
    return;
  }
  {
    ++reportDepth;
    const ScopeGuard leave{[this] { --reportDepth; }};
    OnReport(message);
  }
  RunDeferredWork();
}

void WindowPair::OnReport(const Msg& message) {
  if (!GetLayoutServer().IsRunning() || !state.linked) return;
  const std::optional<Side> reporter = SideOfReport(message.lParam);
  // Any process can post this message: a window that is not one of ours (or a
  // late report about an earlier pairing) must not drive this pair.
  if (!reporter) return;
  const Side mover = *reporter;
  // A report posted after the sender stopped answering means its thread runs
  // again: the next send to it is tried at once instead of after the back-off,
  // and its place in the layout is due.
  const WindowHandle window = WindowOf(mover);
  if (GetPeers().Heard(window, message.time) || (state.sides[mover].silent && !GetPeers().Unanswered(window))) {
    MarkAnswering(mover);
  }
  const std::int32_t code = FunctionCodeOf(message.wParam);
  Handle(code, FunctionExtraOf(message.wParam), message, mover);
  SettleDueLayout(mover, code);
  NoteSilence();
}

void WindowPair::Handle(std::int32_t code, std::int32_t extra, const Msg& message, Side mover) {
  const Side partner = PartnerOf(mover);
  switch (code) {
    case FnMoved:
      if (!NewerSameReportWaiting(message)) FollowMove(mover, partner);
      break;
    case FnSizing:
      if (state.joint.on) state.joint.memory.resizedByUser = true;
      if (!NewerSameReportWaiting(message)) FollowSizing(mover, extra, partner);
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
      // A program that sizes itself inside WM_SIZE reports one maximize
      // several times; the later ones come after the engine restored it.
      if (IsMaximized(mover)) EnterJointMaximize(mover);
      break;
    case FnJointMaximizeOff:
      LeaveJointMaximize(mover);
      break;
    case FnJointDragged:
      LeaveJointMaximizeRecentred(mover);
      break;
    case FnMoveStarted:
      state.movingSide = mover;
      break;
    case FnMoveEnded:
      state.movingSide.reset();
      break;
    default:
      break;  // codes outside the table, 0 and negative ones included
  }
}

void WindowPair::OnPlacedByHost(WindowHandle window) {
  // Only a client whose process is DPI-aware says so (see the client's attach).
  for (const Side side : kBothSides) {
    if (SameWindow(window, WindowOf(side))) {
      state.sides[side].placement = Placement::ByHost;
      return;
    }
  }
}

void WindowPair::OnTargetDestroyed(WindowHandle window) {
  // Any process can send this: only a notice about one of our windows ends
  // the pairing.
  const std::optional<Side> side = SideOfReport(static_cast<LParam>(window));
  if (!side) return;
  (void)Unpair({*side == Side::First ? CauseCode::FirstWindowDestroyed : CauseCode::SecondWindowDestroyed, 0,
                WindowOf(*side)});
}

// Announced all the same, though a window being destroyed keeps no message.
void WindowPair::OnHostWindowDestroyed() { (void)Unpair({CauseCode::HostWindowGone, 0, HostWindow()}); }

void WindowPair::OnRestored(Side mover, Side partner) {
  auto operation = PairOperation::StopAtRefusal(*this);
  // Checked when handled: a window minimized or maximized again by now is not
  // being restored. A snapped window is left in that state.
  if (!IsShownNormal(mover)) return;
  if (state.joint.on && IsShownNormal(partner)) {
    // Both were shown normal already: the window sized itself.
    KeepJointBlock(mover, partner);
    return;
  }
  if (IsNormalUnsnapped(mover) && !operation.Run([&] { RestoreNormal(mover); })) return;
  if (!IsMinimized(partner) && !IsNormalUnsnapped(partner)) return;
  if (!operation.Run([&] { RestoreNormal(partner); }, [&] { Follow(mover, partner); },
                     [&] { OrderBehind(mover, partner); })) {
    return;
  }
  if (state.joint.on) ShareWorkArea(mover);
}

void WindowPair::OnMinimized(Side mover, Side partner) {
  if (state.movingSide == partner) {
    // The user is dragging the partner: bring this one back beside it instead.
    auto operation = PairOperation::StopAtRefusal(*this);
    if (IsMinimized(mover) && !operation.Run([&] { RestoreNormal(mover); }, [&] { Follow(partner, mover); },
                                             [&] { OrderBehind(partner, mover); })) {
      return;
    }
    LeaveJointMaximizeRecentred(mover);
    return;
  }
  MinimizePartnerAlong(mover, partner);
}

void WindowPair::MinimizePartnerAlong(Side mover, Side partner) {
  if (!IsMinimized(mover) || IsMinimized(partner) || !IsUsable()) return;
  WritePlacement(partner, kSwMinimize);
}

}  // namespace qnt
