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

// A side of a window reaches the work area's edge when it lies at most 2
// pixels inside it (3 pixels inside it does not): the client's rule for "the
// window stopped filling its share", on the rectangle it measures (its window
// rectangle, in its own view: a scaled view only shortens the distances).
constexpr std::int32_t kInsideLimit = 3;

// Whether the window has left its share of the joint maximize: fewer than
// three sides of its window rectangle reach the work area's edges, or (for
// the leave that a second maximize reports) it is maximized on its own. A
// claim of leaving is checked against that; a window or work area that
// cannot be read leaves nothing to check it against. The window rectangle
// and not the visible frame: the leave reads the frame itself, and a read
// of it here would only be repeated there.
bool LeftItsShare(const WindowPair& pair, Side side, bool orMaximized) {
  Rect r;
  if (!platform::GetWindowRectangle(pair.WindowOf(side), r)) return true;
  const MonitorHandle monitor = platform::MonitorFromRectangle(r, kMonitorDefaultToNearest);
  MonitorInfo info;
  if (monitor == 0 || !platform::GetMonitorInformation(monitor, info)) return true;
  const Rect& area = info.rcWork;
  const int sidesAtEdge = (r.left - area.left < kInsideLimit) + (r.top - area.top < kInsideLimit) +
                          (area.right - r.right < kInsideLimit) + (area.bottom - r.bottom < kInsideLimit);
  return sidesAtEdge < 3 || (orMaximized && pair.IsMaximized(side));
}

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
    case FnActivated: {
      // Only a window that really is in front has its partner put behind it:
      // a report from anyone else (or one overtaken by a later activation)
      // would reorder windows the user is not looking at.
      const WindowHandle foreground = platform::ForegroundWindow();
      if (SameWindow(foreground, WindowOf(mover))) OrderBehindForeground(mover, partner);
      break;
    }
    case FnRestored:
      OnRestored(mover, partner);
      break;
    case FnMinimized:
      OnMinimized(mover, partner);
      break;
    case FnMaximized:
      OnMaximized(mover);
      break;
    case FnJointMaximizeOff:
      if (state.joint.on && LeftItsShare(*this, mover, true)) LeaveJointMaximize(mover);
      break;
    case FnJointDragged:
      if (state.joint.on && LeftItsShare(*this, mover, false)) LeaveJointMaximizeRecentred(mover);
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
  // Only a client whose process is DPI-aware says so (see the client's
  // attach), and only as it attaches: the notice counts while the start
  // waits for its clients (begun, not yet linked), once per side, and not
  // for a window the system says is unaware, whose view is scaled (a host
  // move in physical pixels would land it elsewhere). Where the system
  // cannot say, the client's word stands.
  if (!GetLayoutServer().IsRunning() || state.linked) return;
  const std::optional<Side> side = SideOfReport(static_cast<LParam>(window));
  if (!side) return;
  SideState& s = state.sides[*side];
  if (s.placement == Placement::ByHost) return;
  if (platform::WindowDpiAwareness(s.window) == platform::DpiAwareness::Unaware) return;
  s.placement = Placement::ByHost;
}

void WindowPair::OnTargetDestroyed(WindowHandle window) {
  // Any process can send this: only a notice about one of our windows ends
  // the pairing, and only when that window is gone or hidden. DestroyWindow
  // hides a window before it sends WM_DESTROY, so the client's notice,
  // sent from there, always finds it so.
  const std::optional<Side> side = SideOfReport(static_cast<LParam>(window));
  if (!side) return;
  const WindowHandle ours = WindowOf(*side);
  if (!platform::IsWindowAlive(ours) || !platform::IsWindowShown(ours)) {
    (void)Unpair({*side == Side::First ? CauseCode::FirstWindowDestroyed : CauseCode::SecondWindowDestroyed, 0, ours});
    return;
  }
  // The window is there: the notice ends nothing by itself. But its client
  // may have sent it, fooled by a WM_DESTROY that someone else sent the
  // window, and leave right after: its client is asked once this send is
  // over, and a pairing whose client has left ends.
  state.sides[*side].clientInDoubt = true;
  (void)platform::Post(GetLayoutServer().hostWindow, kWmNull, 0, 0);
}

void WindowPair::OnClientDetached(WindowHandle window) {
  // Our own detaches are all sent by Unpair: their echo arrives inside it
  // (ignored there), or under Wine after its send returned, when this
  // pairing is over, or before the client's answer to the next pairing's
  // attach, when that one is not linked yet. Any other detach of a linked
  // pairing's client came from elsewhere, and the side it served is served
  // no more: the pairing ends rather than go on half working.
  if (!state.linked) return;
  if (const std::optional<Side> side = SideOfReport(static_cast<LParam>(window))) {
    (void)Unpair({CauseCode::ClientLeft, 0, WindowOf(*side)});
  }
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

void WindowPair::OnMaximized(Side mover) {
  // A program that sizes itself inside WM_SIZE reports one maximize several
  // times; the later ones come after the engine restored it. A window
  // maximized while the pair is jointly maximized leaves it (its client had
  // reported a leave the host did not see as one).
  if (!IsMaximized(mover)) return;
  if (state.joint.on) {
    LeaveJointMaximize(mover);
  } else {
    EnterJointMaximize(mover);
  }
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
