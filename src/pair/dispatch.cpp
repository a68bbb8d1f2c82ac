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

// One report of ours on the stack for as long as it lives.
class ReportScope {
 public:
  explicit ReportScope(int& counter) : depth(counter) { ++depth; }
  ~ReportScope() { --depth; }
  ReportScope(const ReportScope&) = delete;
  ReportScope& operator=(const ReportScope&) = delete;

 private:
  int& depth;
};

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
  if (reportDepth > 0) {
    // A loop of the host's own (a modal dialog) took this report while the
    // engine waited in a send for another one: it runs once that one ends.
    if (deferredCount == kDeferredMax) {
      for (int i = 1; i < kDeferredMax; ++i) deferred[i - 1] = deferred[i];
      --deferredCount;
    }
    deferred[deferredCount++] = message;
    return;
  }
  {
    const ReportScope scope(reportDepth);
    OnReport(message);
  }
  RunDeferredWork();
}

void WindowPair::RunDeferredWork() {
  // Each round may defer again; a bound keeps a flood from running forever.
  for (int round = 0; round < 4 * kDeferredMax && reportDepth == 0 && !unpairing; ++round) {
    if (!GetLayoutServer().IsRunning() || !linked) {
      deferredCount = 0;
      return;
    }
    const ReportScope scope(reportDepth);
    if (deferredCount > 0) {
      const Msg next = deferred[0];
      for (int i = 1; i < deferredCount; ++i) deferred[i - 1] = deferred[i];
      --deferredCount;
      OnReport(next);
      continue;
    }
    bool any = false;
    for (const Side side : {Side::First, Side::Second}) {
      if (!relayoutDue[Index(side)]) continue;
      relayoutDue[Index(side)] = false;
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

void WindowPair::OnMonitorReply() {
  if (!GetLayoutServer().IsRunning()) return;
  if (askingMonitor || (!probed[0] && !probed[1])) {
    // An answer to a request of ours, maybe late (Wine): the side asked last
    // answers monitor requests again.
    if (lastAsked) repliesMissing[Index(*lastAsked)] = false;
    return;
  }
  // No request of ours waits: a queued probe was taken, so a window that had
  // stopped answering runs again. Which one the reply does not say; every
  // probed side is tried again (one still silent just misses again).
  for (const Side side : {Side::First, Side::Second}) {
    const int i = Index(side);
    if (!probed[i]) continue;
    probed[i] = false;
    silent[i] = false;
    relayoutDue[i] = true;
    Peers().Forget(WindowOf(side));
  }
  // The reply is handled inside the client's send: the layout is put back
  // after it, at the host's next message, so that the client is not held.
  (void)platform::Post(GetLayoutServer().hostWindow, 0, 0, 0);
}

void WindowPair::Relayout(Side woken) {
  if (!IsUsable() || !linked) return;
  // The user maximized it while it did not answer: that maximize enters the
  // joint maximize, or leaves it, now.
  if (IsMaximized(woken)) {
    SetJointMaximized(woken, !jointMaximized);
    NoteSilence();
    return;
  }
  const Side partner = PartnerOf(woken);
  PairOperation operation(*this);
  const std::optional<Rect> missed = missedFrame[Index(woken)];
  // Onto the frame it missed (its share of the joint layout, the size a
  // follow gave it), then against its partner as the partner is now. Neither
  // step activates it.
  (void)operation.Run([&] { if (missed && BothNormal()) ApplyFrame(woken, *missed); },
                      [&] { Follow(partner, woken); });
  NoteSilence();
}

void WindowPair::OnReport(const Msg& message) {
  if (!GetLayoutServer().IsRunning() || !linked) return;
  const std::optional<Side> reporter = SideOfReport(message.lParam);
  // Any process can post this message: a window that is not one of ours (or a
  // late report about an earlier pairing) must not drive this pair.
  if (!reporter) return;
  const Side mover = *reporter;
  const Side partner = PartnerOf(mover);
  const int m = Index(mover);
  // A report posted after the sender stopped answering means its thread runs
  // again: the next send to it is tried at once instead of after the back-off,
  // and its place in the layout is due.
  if (Peers().Heard(WindowOf(mover), message.time) || (silent[m] && !Peers().Unanswered(WindowOf(mover)))) {
    silent[m] = false;
    probed[m] = false;
    relayoutDue[m] = true;
  }

  const std::int32_t code = FunctionCodeOf(message.wParam);
  switch (code) {
    case FnMoved:
      if (!NewerSameReportWaiting(message)) FollowMove(mover, partner);
      break;
    case FnSizing:
      if (jointMaximized) jointMemory.resizedByUser = true;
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
      // A program that sizes itself inside WM_SIZE reports one maximize
      // several times; the later ones come after the engine restored it.
      if (IsMaximized(mover)) SetJointMaximized(mover, true);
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
  // A move or a sizing of the woken window puts its partner against it, which
  // is the layout again; otherwise it goes back into the layout now, unless
  // the user is dragging it.
  if (relayoutDue[m] && (code == FnMoved || code == FnSizing || code == FnMaximized ||
                         code == FnJointMaximizeOff || code == FnJointDragged)) {
    relayoutDue[m] = false;
    missedFrame[m].reset();
  }
  if (relayoutDue[m] && movingSide == mover) relayoutDue[m] = false;
  NoteSilence();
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
  // Checked when handled: a window minimized or maximized again by now is not
  // being restored. A snapped window is left in that state.
  if (!IsShownNormal(mover)) return;
  if (jointMaximized && IsShownNormal(partner)) {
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
