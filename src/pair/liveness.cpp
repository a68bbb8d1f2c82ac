// Windows that stop answering and answer again: each is written off for a
// while, probed without waiting, and put back into the layout once it runs;
// and the work held back until no report of ours is on the stack.
#include "pair/window_pair.h"
#include "platform/scope_guard.h"
#include "platform/platform.h"
#include "protocol/messages.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

namespace {


// Each round of deferred work may defer again; a bound keeps a flood from
// running forever.
constexpr int kDeferredRounds = 32;

}  // namespace

void WindowPair::MarkAnswering(Side side) {
  SideState& s = state.sides[side];
  s.silent = false;
  s.probed = false;
  s.layoutDue = true;
  view.CancelWake(side);  // its queued probe proves nothing more
}

void WindowPair::NoteSilence() {
  if (!GetLayoutServer().IsRunning()) return;
  const std::uint32_t request = RegisteredMessageId(RegisteredMessage::MonitorInfoRequestPosMessage);
  for (const Side side : kBothSides) {
    SideState& s = state.sides[side];
    if (!GetPeers().Unanswered(s.window)) {
      // A send to it goes through (its back-off is over, or the system does
      // not count it as hung): it runs, and its place is due.
      if (s.silent) MarkAnswering(side);
      continue;
    }
    s.silent = true;
    if (s.probed || request == 0) continue;
    // Queued, it runs when the window's thread pumps again, and its client
    // answers it with a reply to the host window: the host hears the window
    // is back without waiting for anything, and without a timer of its own.
    Rect r;
    (void)platform::GetWindowRectangle(s.window, r);
    const MonitorHandle monitor = platform::MonitorFromRectangle(r, kMonitorDefaultToNearest);
    if (monitor == 0) continue;
    view.ExpectWake(side, monitor);
    s.probed = platform::SendNotify(s.window, request, MonitorKeyOf(monitor), kQueuedMonitorRequest);
    if (!s.probed) view.CancelWake(side);
  }
}

void WindowPair::SettleDueLayout(Side mover, std::int32_t code) {
  SideState& s = state.sides[mover];
  // A move or a sizing of the woken window puts its partner against it, which
  // is the layout again; otherwise it goes back into the layout now, unless
  // the user is dragging it.
  if (s.layoutDue && (code == FnMoved || code == FnSizing || code == FnMaximized || code == FnJointMaximizeOff ||
                      code == FnJointDragged)) {
    s.layoutDue = false;
    s.missedFrame.reset();
  }
  if (s.layoutDue && state.movingSide == mover) s.layoutDue = false;
}

void WindowPair::OnMonitorReply(const MonitorReply& reply) {
  const TargetView::Answer answer = view.Take(reply);
  if (answer.by != TargetView::Asker::Wake || !GetLayoutServer().IsRunning()) return;
  // A queued probe was taken, so a window that had stopped answering runs
  // again: it is tried again at once.
  for (const Side side : kBothSides) {
    if (!answer.sides[side]) continue;
    MarkAnswering(side);
    GetPeers().Forget(WindowOf(side));
  }
  // The reply is handled inside the client's send: the layout is put back
  // after it, at the host's next message, so that the client is not held.
  (void)platform::Post(GetLayoutServer().hostWindow, kWmNull, 0, 0);
}

void WindowPair::Relayout(Side woken) {
  if (!IsUsable() || !state.linked) return;
  // The user maximized it while it did not answer: that maximize enters the
  // joint maximize, or leaves it, now.
  if (IsMaximized(woken)) {
    if (state.joint.on) {
      LeaveJointMaximize(woken);
    } else {
      EnterJointMaximize(woken);
    }
    NoteSilence();
    return;
  }
  const Side partner = PartnerOf(woken);
  auto operation = PairOperation::StopAtRefusal(*this);
  const std::optional<Rect> missed = state.sides[woken].missedFrame;
  // Onto the frame it missed (its share of the joint layout, the size a
  // follow gave it), then against its partner as the partner is now. Neither
  // step activates it.
  (void)operation.Run([&] { if (missed && BothNormal()) (void)Place(woken, *missed); },
                      [&] { Follow(partner, woken); });
  NoteSilence();
}

bool WindowPair::HasDeferredWork() const {
  for (const Side side : kBothSides) {
    if (state.sides[side].layoutDue || state.sides[side].clientInDoubt) return true;
  }
  return !deferred.Empty();
}

void WindowPair::RunDeferredWork() {
  for (int round = 0; round < kDeferredRounds && reportDepth == 0 && !unpairing; ++round) {
    if (!GetLayoutServer().IsRunning() || !state.linked) {
      deferred.Clear();
      return;
    }
    ++reportDepth;
    const ScopeGuard leave{[this] { --reportDepth; }};
    Msg next;
    if (deferred.Pop(next)) {
      OnReport(next);
      continue;
    }
    bool any = false;
    for (const Side side : kBothSides) {
      if (!state.sides[side].clientInDoubt) continue;
      state.sides[side].clientInDoubt = false;
      any = true;
      if (!view.ClientAnswers(side, WindowOf(side))) {
        (void)Unpair({CauseCode::ClientLeft, 0, WindowOf(side)});  // the pairing would only half work
        return;
      }
    }
    for (const Side side : kBothSides) {
      if (!state.sides[side].layoutDue) continue;
      state.sides[side].layoutDue = false;
      any = true;
      Relayout(side);
    }
    if (!any) return;
  }
}

void WindowPair::OnHostMessage() {
  if (!HasDeferredWork()) return;
  const platform::PhysicalCoordinatesScope physical;  // as in OnFunctionMessage
  RunDeferredWork();
}

}  // namespace qnt
