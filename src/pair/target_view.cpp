#include "pair/target_view.h"

#include <algorithm>
#include <cmath>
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

// The scales Windows offers, in percent. An unaware process sees a monitor
// divided by the monitor's scale; a system-aware one by that scale over the
// system's (the primary's when the user logged on), which is one of these
// too unless the user typed a custom one.
constexpr int kScaleSteps[] = {100, 125, 150, 175, 200, 225, 250, 300, 350, 400, 450, 500};

// Within a pixel of value / divisor: Windows rounds a scaled coordinate one
// way or the other.
bool Near(std::int32_t value, double scaled) { return std::fabs(static_cast<double>(value) - scaled) <= 1.0; }

// fits(d) for one divisor d the system can apply to that monitor: 1 (a
// per-monitor-aware process), its own scale and its scale over any step
// (unaware, system-aware) where its DPI is read, else any step over any.
template <class Fits>
bool SomeScaleFits(std::uint32_t dpi, Fits&& fits) {
  if (fits(1.0)) return true;
  if (dpi != 0) {
    const double own = static_cast<double>(dpi) / 96.0;
    return std::any_of(std::begin(kScaleSteps), std::end(kScaleSteps),
                       [&](int system) { return fits(own * 100.0 / system); });
  }
  for (const int monitor : kScaleSteps) {
    for (const int system : kScaleSteps) {
      if (fits(static_cast<double>(monitor) / system)) return true;
    }
  }
  return false;
}

}  // namespace

TargetView::Truth TargetView::TruthOf(MonitorHandle monitor) {
  Truth truth;
  const platform::PhysicalCoordinatesScope physical;
  MonitorInfo info;
  if (!platform::GetMonitorInformation(monitor, info)) return truth;
  truth.known = true;
  truth.physical = info.rcMonitor;
  // A thread that could not be switched reads the system's DPI for every
  // monitor: no DPI is better than a wrong one.
  if (physical.Switched()) truth.dpi = platform::MonitorDpi(monitor);
  return truth;
}

bool TargetView::Plausible(const Truth& truth, const MonitorReply& reply) {
  if (!truth.known) return true;  // nothing to check against; the mapping cannot use it either
  const Rect& m = truth.physical;
  if (reply.kind == MonitorInfoKind::ReplyPos) {
    return SomeScaleFits(truth.dpi, [&](double d) { return Near(reply.a, m.left / d) && Near(reply.b, m.top / d); });
  }
  if (reply.a <= 0 || reply.b <= 0) return false;
  return SomeScaleFits(truth.dpi,
                       [&](double d) { return Near(reply.a, m.Width() / d) && Near(reply.b, m.Height() / d); });
}

std::uint64_t TargetView::Open(Side side, MonitorKey key, MonitorInfoKind reply, Asker asker, const Truth& truth) {
  Request request;
  request.id = nextId++;
  request.side = side;
  request.key = key;
  request.reply = reply;
  request.asker = asker;
  request.truth = truth;
  requests.push_back(request);
  return request.id;
}

TargetView::Request* TargetView::Outstanding(const MonitorReply& reply, Asker asker) {
  for (Request& request : requests) {
    if (request.asker == asker && !request.answered && request.reply == reply.kind && request.key == reply.key) {
      return &request;
    }
  }
  return nullptr;
}

void TargetView::CloseMapping(std::uint64_t positionId, std::uint64_t sizeId) {
  // Only the last mapping's unanswered requests may still be answered, late.
  requests.erase(std::remove_if(requests.begin(), requests.end(),
                                [&](const Request& r) {
                                  const bool mine = r.id == positionId || r.id == sizeId;
                                  return r.asker == Asker::LateMapping || (mine && r.answered);
                                }),
                 requests.end());
  for (Request& request : requests) {
    if (request.id == positionId || request.id == sizeId) request.asker = Asker::LateMapping;
  }
}

bool TargetView::Ask(WindowHandle window, MonitorKey key) {
  const std::uint64_t epoch = pairingEpoch;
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
  // Read before asking: it is what the replies are checked against.
  const Truth truth = TruthOf(monitor);
  const std::uint64_t positionId = Open(side, key, MonitorInfoKind::ReplyPos, Asker::Mapping, truth);
  const std::uint64_t sizeId = Open(side, key, MonitorInfoKind::ReplySize, Asker::Mapping, truth);
  const ScopeGuard close{[&] { CloseMapping(positionId, sizeId); }};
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

  if (!truth.known) return rect;
  if (monitorRect != nullptr) *monitorRect = truth.physical;
  Rect mapped = rect;
  (void)ScaleIntoView(rect, truth.physical, e, mapped);  // rect unmapped on failure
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

void TargetView::Answered(Request& request, const MonitorReply& reply, Answer& answer) {
  answer.sides[request.side] = true;
  switch (request.asker) {
    case Asker::Mapping:
      if (reply.kind == MonitorInfoKind::ReplyPos) {
        positions.insert_or_assign(reply.key, Point{reply.a, reply.b});
      } else {
        sizes.insert_or_assign(reply.key, Size{reply.a, reply.b});
      }
      request.answered = true;
      repliesMissing[request.side] = false;
      break;
    case Asker::Probe:
      request.answered = true;
      break;
    case Asker::Wake:
      // Two sides' probes of one monitor cannot be told apart: both are
      // answered, and one still silent simply misses again.
      for (Request& other : requests) {
        if (other.asker == Asker::Wake && other.reply == reply.kind && other.key == reply.key) {
          answer.sides[other.side] = true;
          other.answered = true;
        }
      }
      break;
    case Asker::LateMapping:
      // Late, but the side's client answers monitor requests again.
      request.answered = true;
      repliesMissing[request.side] = false;
      break;
    case Asker::None:
      break;
  }
}

TargetView::Answer TargetView::Take(const MonitorReply& reply) {
  Answer answer;
  if (reply.kind != MonitorInfoKind::ReplyPos && reply.kind != MonitorInfoKind::ReplySize) {
    return answer;  // a request reaching one of our own windows
  }
  // A mapping that asks now comes first, then the probes of a side, the
  // queued probes, and last the late answer to the mapping before.
  for (const Asker asker : {Asker::Mapping, Asker::Probe, Asker::Wake, Asker::LateMapping}) {
    Request* request = Outstanding(reply, asker);
    if (request == nullptr) continue;
    // A view no process could have of that monitor is nobody's answer, and
    // the request stays outstanding for the real one.
    if (!Plausible(request->truth, reply)) return answer;
    answer.by = asker;
    Answered(*request, reply, answer);
    // Answered requests of a mapping stay until it closes them (it looks
    // the values up); the others are done.
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [](const Request& r) {
                                    return r.answered && (r.asker == Asker::Wake || r.asker == Asker::LateMapping);
                                  }),
                   requests.end());
    return answer;
  }
  return answer;
}

void TargetView::ExpectProbe(Side side, MonitorKey key, MonitorInfoKind reply) {
  for (const Request& request : requests) {
    if (request.asker == Asker::Probe && request.side == side && request.key == key && request.reply == reply) return;
  }
  // The key as a handle, zero-extended, is the monitor: a monitor handle is
  // significant in its low 32 bits only, which is also what a client asks
  // the system with.
  (void)Open(side, key, reply, Asker::Probe, TruthOf(static_cast<MonitorHandle>(key)));
}

bool TargetView::ProbeAnswered(Side side) const {
  return std::any_of(requests.begin(), requests.end(), [&](const Request& r) {
    return r.asker == Asker::Probe && r.side == side && r.answered;
  });
}

void TargetView::EndProbes() {
  requests.erase(
      std::remove_if(requests.begin(), requests.end(), [](const Request& r) { return r.asker == Asker::Probe; }),
      requests.end());
}

bool TargetView::ClientAnswers(Side side, WindowHandle window) {
  Rect rect;
  if (!platform::GetWindowRectangle(window, rect)) return true;
  const MonitorHandle monitor = platform::MonitorFromRectangle(rect, kMonitorDefaultToNearest);
  if (monitor == 0) return true;
  const MonitorKey key = MonitorKeyOf(monitor);
  // The kind that names the side, as the start's probes do.
  const bool first = side == Side::First;
  ExpectProbe(side, key, first ? MonitorInfoKind::ReplyPos : MonitorInfoKind::ReplySize);
  const ScopeGuard end{[this] { EndProbes(); }};
  const std::uint64_t epoch = pairingEpoch;
  const RegisteredMessage request =
      first ? RegisteredMessage::MonitorInfoRequestPosMessage : RegisteredMessage::MonitorInfoRequestSizeMessage;
  if (SendRegistered(window, request, key, 0) != Delivery::Delivered) return true;
  // Under Wine the reply comes only after the request has returned (see Map).
  const std::uint64_t deadline = platform::MonotonicMilliseconds() + kLateReplyWaitMs;
  for (std::uint64_t now = platform::MonotonicMilliseconds(); !ProbeAnswered(side) && now < deadline;
       now = platform::MonotonicMilliseconds()) {
    platform::HandlePendingSentMessages(static_cast<std::uint32_t>(deadline - now));
    if (pairingEpoch != epoch) return true;
  }
  return ProbeAnswered(side);
}

void TargetView::ExpectWake(Side side, MonitorHandle monitor) {
  CancelWake(side);
  (void)Open(side, MonitorKeyOf(monitor), MonitorInfoKind::ReplyPos, Asker::Wake, TruthOf(monitor));
}

void TargetView::CancelWake(Side side) {
  requests.erase(std::remove_if(requests.begin(), requests.end(),
                                [&](const Request& r) { return r.asker == Asker::Wake && r.side == side; }),
                 requests.end());
}

void TargetView::Forget(MonitorKey key) {
  positions.erase(key);
  sizes.erase(key);
}

void TargetView::Reset() {
  requests.clear();
  positions.clear();
  sizes.clear();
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
