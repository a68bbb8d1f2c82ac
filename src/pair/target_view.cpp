#include "pair/target_view.h"

#include <limits>

#include "pair/frame_geometry.h"
#include "platform/platform.h"
#include "platform/scope_guard.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

namespace {

// How long a mapping lets the host handle replies that are already on their
// way. Enough for a client on another process to answer; on Windows no wait
// happens at all.
constexpr std::uint32_t kLateReplyWaitMs = 50;

// A double that truncates toward zero into a signed 32-bit integer. NaN and
// everything out of range fail: converting those is undefined behaviour.
bool FitsInt32(double value) {
  return value > static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1.0 &&
         value < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0;
}

double Difference(std::int32_t a, std::int32_t b) {
  return static_cast<double>(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
}

// Scales T from the host-view monitor M into the target-view monitor E.
// False (out left untouched) when a rectangle is degenerate or a result would
// not fit in 32 bits: E comes from another process and cannot be trusted.
bool ScaleIntoView(const Rect& t, const Rect& m, const Rect& e, Rect& out) {
  const double mw = Difference(m.right, m.left);
  const double mh = Difference(m.bottom, m.top);
  const double ew = Difference(e.right, e.left);
  const double eh = Difference(e.bottom, e.top);
  if (mw <= 0 || mh <= 0 || ew <= 0 || eh <= 0) return false;
  const double sx = ew / mw;
  const double sy = eh / mh;
  const double left = Difference(t.left, m.left) * sx + e.left;
  const double top = Difference(t.top, m.top) * sy + e.top;
  const double width = Difference(t.right, t.left) * sx;
  const double height = Difference(t.bottom, t.top) * sy;
  if (!FitsInt32(left) || !FitsInt32(top) || !FitsInt32(width) || !FitsInt32(height)) return false;
  const std::int64_t l = static_cast<std::int32_t>(left);
  const std::int64_t tp = static_cast<std::int32_t>(top);
  const std::int64_t r = l + static_cast<std::int32_t>(width);
  const std::int64_t b = tp + static_cast<std::int32_t>(height);
  if (!FitsInt32(static_cast<double>(r)) || !FitsInt32(static_cast<double>(b))) return false;
  out = Rect{static_cast<std::int32_t>(l), static_cast<std::int32_t>(tp),
             static_cast<std::int32_t>(r), static_cast<std::int32_t>(b)};
  return true;
}


}  // namespace

bool TargetView::Ask(WindowHandle window, MonitorKey key) {
  const std::uint64_t epoch = pairingEpoch;
  asking = true;
  const ScopeGuard lower{[this] { asking = false; }};
  LayoutServer& server = GetLayoutServer();
  // A window that did not take the first request gets no second one: the
  // mapping cannot succeed, and its bracket will not open either.
  if (SendRegistered(window, RegisteredMessage::MonitorInfoRequestPosMessage, key, 0) != Delivery::Delivered ||
      pairingEpoch != epoch || server.hostWindow == 0) {
    return false;
  }
  return SendRegistered(window, RegisteredMessage::MonitorInfoRequestSizeMessage, key, 0) == Delivery::Delivered &&
         pairingEpoch == epoch;
}

Rect TargetView::Map(Side side, WindowHandle window, const Rect& rect, MonitorHandle monitor, Rect* monitorRect) {
  if (monitorRect != nullptr) *monitorRect = Rect{};
  const std::uint64_t epoch = pairingEpoch;
  if (monitor == 0) return rect;
  const MonitorKey key = MonitorKeyOf(monitor);
  Forget(key);  // asked afresh every time
  lastAsked = side;
  bool asked = false;
  if (GetLayoutServer().hostWindow != 0) {
    asked = Ask(window, key);
    if (pairingEpoch != epoch || !asked) return rect;
  }

  Rect e;
  bool found = Lookup(key, e);
  if (!found && asked && !repliesMissing[side]) {
    // Wine answers our send before it runs the client's WH_CALLWNDPROCRET
    // hook, so the replies sent from there arrive only after the requests have
    // returned. Let them in, briefly, until both are stored (other sent
    // messages may come first); on Windows they are already stored.
    asking = true;
  const ScopeGuard lower{[this] { asking = false; }};
    const std::uint64_t deadline = platform::MonotonicMilliseconds() + kLateReplyWaitMs;
    for (std::uint64_t now = platform::MonotonicMilliseconds(); !found && now < deadline;
         now = platform::MonotonicMilliseconds()) {
      platform::HandlePendingSentMessages(static_cast<std::uint32_t>(deadline - now));
      if (pairingEpoch != epoch) return rect;
      found = Lookup(key, e);
    }
    // One miss is enough to know: until this side answers again, its
    // mappings do not wait.
    if (!found) repliesMissing[side] = true;
  }
  if (!found) return rect;
  repliesMissing[side] = false;

  MonitorInfo info;
  if (!platform::GetMonitorInformation(monitor, info)) return rect;
  if (monitorRect != nullptr) *monitorRect = info.rcMonitor;
  Rect mapped = rect;
  (void)ScaleIntoView(rect, info.rcMonitor, e, mapped);  // rect unmapped on failure
  return mapped;
}

// The client carries out SysMoveTo with a MoveWindow that keeps the size and
// then SysResizeTo with one that keeps the position, and an unaware target's
// MoveWindow goes through the transform of the monitor its window lies on at
// that moment: the position through the monitor of the window where it is
// (now), the size through the monitor of the window where the move leaves it
// (at the wanted position, its size unchanged).
TargetView::MoveSize TargetView::MapMoveSize(Side side, WindowHandle window, const Rect& wanted, const Rect& now,
                                             MonitorHandle moveOn) {
  MoveSize result;
  result.positionOn = moveOn;
  result.sizeOn = moveOn;
  const std::uint64_t epoch = pairingEpoch;
  Rect monitorRect;
  result.rect = Map(side, window, wanted, moveOn, &monitorRect);
  if (pairingEpoch != epoch) return result;
  const Rect moved{wanted.left, wanted.top, wanted.left + now.Width(), wanted.top + now.Height()};
  // Unmapped (no answer): nothing to map the size with either. Monitors do
  // not overlap: a rectangle inside this one lies on it.
  if (monitorRect == Rect{}) return result;
  if (moved.left >= monitorRect.left && moved.top >= monitorRect.top && moved.right <= monitorRect.right &&
      moved.bottom <= monitorRect.bottom) {
    return result;
  }
  const MonitorHandle landsOn = platform::MonitorFromRectangle(moved, kMonitorDefaultToNearest);
  if (landsOn == moveOn) return result;
  result.sizeOn = landsOn;
  const Rect sized = Map(side, window, wanted, landsOn);
  result.rect.right = result.rect.left + sized.Width();
  result.rect.bottom = result.rect.top + sized.Height();
  return result;
}

Rect TargetView::SecondTry(Side side, WindowHandle window, const Rect& wanted, const MoveSize& first) {
  // The window was moved meanwhile, or the move's rounding left it on the
  // other side of the line between two monitors of different scales, so that
  // its size went through the other's transform.
  Rect now;
  if (!ReadWindowRectangle(window, now)) return first.rect;
  const MonitorHandle on = platform::MonitorFromRectangle(now, kMonitorDefaultToNearest);
  if (on == first.positionOn && on == first.sizeOn) return first.rect;
  return MapMoveSize(side, window, wanted, now, on).rect;
}

bool TargetView::Take(const MonitorReply& reply, bool probed) {
  switch (reply.kind) {
    case MonitorInfoKind::ReplyPos:
      positions.insert_or_assign(reply.key, Position{reply.a, reply.b});
      break;
    case MonitorInfoKind::ReplySize:
      sizes.insert_or_assign(reply.key, Size{reply.a, reply.b});
      break;
    default:
      return false;  // a request reaching one of our own windows
  }
  if (!asking && probed) return false;
  // An answer to a request of ours, maybe late (Wine): the side asked last
  // answers monitor requests again.
  if (lastAsked) repliesMissing[*lastAsked] = false;
  return true;
}

bool TargetView::HasReply(MonitorInfoKind reply, MonitorKey key) const {
  return reply == MonitorInfoKind::ReplyPos ? positions.count(key) != 0 : sizes.count(key) != 0;
}

void TargetView::Forget(MonitorKey key) {
  positions.erase(key);
  sizes.erase(key);
}

void TargetView::Reset() {
  positions.clear();
  sizes.clear();
  lastAsked.reset();
  repliesMissing = PerSide<bool>{};
}

bool TargetView::Lookup(MonitorKey key, Rect& rect) const {
  const auto position = positions.find(key);
  const auto size = sizes.find(key);
  if (position == positions.end() || size == sizes.end()) return false;
  // The halves come from 16-bit words, so the sums cannot overflow.
  rect = {position->second.x, position->second.y, position->second.x + size->second.cx,
          position->second.y + size->second.cy};
  return true;
}

}  // namespace qnt
