#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <optional>

#include "pair/frame_geometry.h"
#include "pair/pair_operation.h"
#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/packing.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

namespace {

// How long MapToTargetView lets the host handle replies that are already on
// their way. Enough for a client on another process to answer; on Windows no
// wait happens at all.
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

// Raised for as long as it lives: the monitor requests of a mapping wait
// for their replies.
class Asking {
 public:
  explicit Asking(bool& flag) : asking(flag) { asking = true; }
  ~Asking() { asking = false; }
  Asking(const Asking&) = delete;
  Asking& operator=(const Asking&) = delete;

 private:
  bool& asking;
};

}  // namespace

void WindowPair::ApplyFrame(Side side, const Rect& frame) { (void)ApplyFrame(side, frame, nullptr); }

bool WindowPair::ApplyFrame(Side side, const Rect& wantedFrame, const FrameReading* current, Rect* seen) {
  const PairOperation operation(*this);
  const WindowHandle window = WindowOf(side);
  const std::uint64_t refusedBefore = refusedBrackets;
  const int i = Index(side);
  struct Outcome {
    WindowPair& pair;
    int i;
    std::uint64_t refusedBefore;
    const Rect& frame;
    WindowHandle window;
    // A window that refused its bracket, or stopped answering half-way, is
    // not where the frame says: it gets the frame when it answers again. A
    // frame it took replaces any it missed.
    ~Outcome() {
      if (pair.refusedBrackets != refusedBefore || Peers().Unanswered(window)) {
        pair.missedFrame[i] = frame;
      } else {
        pair.missedFrame[i].reset();
      }
    }
  };
  // A window without a sizing border keeps its size: the user cannot size it,
  // and its contents do not grow with it. It goes with the edge that faces its
  // partner onto the frame's.
  Rect frame = wantedFrame;
  if (!CanSize(side)) {
    const Rect own = current != nullptr ? current->frame : GetVisibleFrame(window);
    if (side == Side::First && orientation == SideBySide) {
      frame = Rect{wantedFrame.right - own.Width(), wantedFrame.top, wantedFrame.right, wantedFrame.top + own.Height()};
    } else if (side == Side::First && orientation == Stacked) {
      frame = Rect{wantedFrame.left, wantedFrame.bottom - own.Height(), wantedFrame.left + own.Width(), wantedFrame.bottom};
    } else {
      frame = Rect{wantedFrame.left, wantedFrame.top, wantedFrame.left + own.Width(), wantedFrame.top + own.Height()};
    }
  }
  const Outcome outcome{*this, i, refusedBefore, frame, window};
  givenFrame[i] = frame;

  if (IsClientReady(side)) {
    const HostMoveBracket bracket = OpenHostMove(window);
    // MoveWindow on a window of another thread waits for that thread with no
    // bound at all. The bracket's bounded send has just been answered by the
    // same thread, so it was pumping a moment ago: only a hang that begins in
    // this gap of a few calls can hold the host here, until it ends.
    if (!bracket.Opened() || operation.Ended()) return false;
    MoveVisibleFrameTo(window, frame);
    if (operation.Ended()) return true;
    Rect landed;
    const bool near = IsVisibleFrameNear(window, frame, &landed);
    if (seen != nullptr) *seen = landed;
    NoteAcrossLanding(side, frame, landed);
    if (near) return true;
    MoveVisibleFrameTo(window, frame);
    return false;
  }

  Rect w;
  Rect f;
  if (current != nullptr && current->isWindowRect) {
    w = current->frame;  // the frame's fallback was this very read
    f = w;
  } else {
    (void)platform::GetWindowRectangle(window, w);  // zero when gone
    f = current != nullptr ? current->frame : GetVisibleFrame(window, w);
  }
  const Rect wanted{frame.left + (w.left - f.left), frame.top + (w.top - f.top),
                    frame.right + (w.right - f.right), frame.bottom + (w.bottom - f.bottom)};
  // The monitor requests go out before the bracket opens.
  const MonitorHandle through = platform::MonitorFromRectangle(w, kMonitorDefaultToNearest);
  MonitorHandle sizedThrough = through;
  const Rect mapped = MapMoveSize(side, wanted, w, through, &sizedThrough);
  if (operation.Ended()) return false;

  LayoutServer& server = GetLayoutServer();
  // A window that keeps its size is only moved: its size mapped into its view
  // and back would lose to the rounding of the scale at every move.
  const bool keepSize = !CanSize(side);
  const HostMoveBracket bracket = OpenHostMove(window);
  if (!bracket.Opened() || operation.Ended()) return false;
  server.NotifyMoveSize(window, mapped, keepSize);
  if (operation.Ended()) return true;
  Rect landed;
  const bool near = IsVisibleFrameNear(window, frame, &landed);
  if (seen != nullptr) *seen = landed;
  NoteAcrossLanding(side, frame, landed);
  if (near) return true;
  // A client that does not answer monitor requests (none attached there)
  // does not carry out moves either: a second try would only cost a send.
  if (repliesMissing[i]) return false;
  // A window that is now on another monitor than the mapping assumed is
  // mapped afresh from where it is: it was moved meanwhile, or the move's
  // rounding left it on the other side of the line between two monitors of
  // different scales, so that its size went through the other's transform.
  Rect now;
  Rect again = mapped;
  if (platform::GetWindowRectangle(window, now)) {
    const MonitorHandle moved = platform::MonitorFromRectangle(now, kMonitorDefaultToNearest);
    if (moved != through || moved != sizedThrough) again = MapMoveSize(side, wanted, now, moved);
  }
  if (!operation.Ended()) server.NotifyMoveSize(window, again, keepSize);
  return false;
}

// The client carries out SysMoveTo with a MoveWindow that keeps the size and
// then SysResizeTo with one that keeps the position, and an unaware target's
// MoveWindow goes through the transform of the monitor its window lies on at
// that moment: the position through the monitor of the window where it is
// (now), the size through the monitor of the window where the move leaves it
// (at the wanted position, its size unchanged).
Rect WindowPair::MapMoveSize(Side side, const Rect& wanted, const Rect& now, MonitorHandle moveOn,
                              MonitorHandle* sizeOn) {
  if (sizeOn != nullptr) *sizeOn = moveOn;
  const PairOperation operation(*this);
  Rect monitorRect;
  Rect mapped = MapToTargetView(side, wanted, moveOn, &monitorRect);
  if (operation.Ended()) return mapped;
  const Rect moved{wanted.left, wanted.top, wanted.left + now.Width(), wanted.top + now.Height()};
  // Unmapped (no answer): nothing to map the size with either. Monitors do
  // not overlap: a rectangle inside this one lies on it.
  if (monitorRect == Rect{}) return mapped;
  if (moved.left >= monitorRect.left && moved.top >= monitorRect.top && moved.right <= monitorRect.right &&
      moved.bottom <= monitorRect.bottom) {
    return mapped;
  }
  const MonitorHandle landsOn = platform::MonitorFromRectangle(moved, kMonitorDefaultToNearest);
  if (landsOn == moveOn) return mapped;
  if (sizeOn != nullptr) *sizeOn = landsOn;
  const Rect sized = MapToTargetView(side, wanted, landsOn);
  mapped.right = mapped.left + sized.Width();
  mapped.bottom = mapped.top + sized.Height();
  return mapped;
}

Rect WindowPair::MapToTargetView(Side side, const Rect& rect) {
  return MapToTargetView(side, rect, platform::MonitorFromRectangle(rect, kMonitorDefaultToNearest));
}

Rect WindowPair::MapToTargetView(Side side, const Rect& rect, MonitorHandle monitor, Rect* monitorRect) {
  if (monitorRect != nullptr) *monitorRect = Rect{};
  const PairOperation operation(*this);
  if (monitor == 0) return rect;
  const WindowHandle window = WindowOf(side);
  const MonitorKey key = MonitorKeyOf(monitor);
  LayoutServer& server = GetLayoutServer();
  server.monitorMap.Invalidate(key);  // asked afresh every time

  bool asked = false;
  const int i = Index(side);
  lastAsked = side;
  if (server.hostWindow != 0) {
    const Asking asking(askingMonitor);
    const Delivery pos = SendRegistered(window, RegisteredMessage::MonitorInfoRequestPosMessage, key, 0);
    if (operation.Ended()) return rect;
    // A window that did not take the first request gets no second one: the
    // mapping cannot succeed, and its bracket will not open either.
    if (pos != Delivery::Delivered) return rect;
    if (server.hostWindow != 0) {
      const Delivery size = SendRegistered(window, RegisteredMessage::MonitorInfoRequestSizeMessage, key, 0);
      if (operation.Ended()) return rect;
      if (size != Delivery::Delivered) return rect;
      asked = true;
    }
  }

  Rect e;
  bool found = server.monitorMap.Lookup(key, e);
  if (!found && asked && !repliesMissing[i]) {
    // Wine answers our send before it runs the client's WH_CALLWNDPROCRET
    // hook, so the replies sent from there arrive only after the requests have
    // returned. Let them in, briefly, until both are stored (other sent
    // messages may come first); on Windows they are already stored.
    const Asking asking(askingMonitor);
    const std::uint64_t deadline = platform::MonotonicMilliseconds() + kLateReplyWaitMs;
    for (std::uint64_t now = platform::MonotonicMilliseconds(); !found && now < deadline;
         now = platform::MonotonicMilliseconds()) {
      platform::HandlePendingSentMessages(static_cast<std::uint32_t>(deadline - now));
      if (operation.Ended()) return rect;
      found = server.monitorMap.Lookup(key, e);
    }
    // One miss is enough to know: until this side answers again, its
    // mappings do not wait.
    if (!found) repliesMissing[i] = true;
  }
  if (!found) return rect;
  repliesMissing[i] = false;

  MonitorInfo info;
  if (!platform::GetMonitorInformation(monitor, info)) return rect;
  if (monitorRect != nullptr) *monitorRect = info.rcMonitor;
  Rect mapped = rect;
  (void)ScaleIntoView(rect, info.rcMonitor, e, mapped);  // rect unmapped on failure
  return mapped;
}

Rect WindowPair::FollowerFrame(Side follower, const Rect& read) const {
  // A side placed through its client lands a pixel or so off the frame it
  // was given (its scaled view rounds each edge). Measured afresh at every
  // follow, its width and far edge would walk away by that much each time,
  // over the many steps of a drag or a sizing; within the tolerance of that
  // frame it is still there. Further off, something else put it there. A
  // side the host places itself lands exactly, or where its limits hold it.
  const std::optional<Rect>& given = givenFrame[Index(follower)];
  if (IsClientReady(follower)) return read;
  const auto near = [](std::int32_t x, std::int32_t y) {
    return std::abs(static_cast<long long>(x) - y) <= kFrameTolerance;
  };
  if (given && near(read.left, given->left) && near(read.top, given->top) && near(read.right, given->right) &&
      near(read.bottom, given->bottom)) {
    return *given;
  }
  return read;
}

void WindowPair::Follow(Side mover, Side follower) {
  if (!BothNormal()) return;
  const Rect mv = GetVisibleFrame(WindowOf(mover));
  const FrameReading reading = ReadVisibleFrame(WindowOf(follower));
  ApplyFrame(follower, FrameAgainst(follower, mv, FollowerFrame(follower, reading.frame)), &reading);
}

void WindowPair::FollowMove(Side mover, Side follower) {
  if (!BothNormal()) return;
  const Rect mv = GetVisibleFrame(WindowOf(mover));
  const FrameReading reading = ReadVisibleFrame(WindowOf(follower));
  const Rect fl = FollowerFrame(follower, reading.frame);
  // A move never resizes the partner: a mover that cannot take the partner's
  // extent across the pair (it has no sizing border, or its tracking limits
  // hold it) would shrink or stretch the partner to its own. Then the
  // partner only moves, at its own size. Two windows that can share the
  // extent have it already, and keep it exactly.
  const bool keepsItsSize = CannotTakeAcross(mover, Across(fl));
  ApplyFrame(follower, keepsItsSize ? FrameBeside(follower, mv, fl) : FrameAgainst(follower, mv, fl), &reading);
}

void WindowPair::NoteAcrossLanding(Side side, const Rect& given, const Rect& landed) {
  const std::int32_t asked = Across(given);
  const std::int32_t took = Across(landed);
  if (std::abs(static_cast<long long>(took) - asked) <= kFrameTolerance) {
    heldAcross[Index(side)].reset();
  } else {
    heldAcross[Index(side)] = HeldExtent{asked, took};
  }
}

bool WindowPair::CannotTakeAcross(Side side, std::int32_t extent) const {
  if (!CanSize(side)) return true;
  const std::optional<HeldExtent>& held = heldAcross[Index(side)];
  if (!held) return false;
  // Held short of what it was asked: its largest extent is at most what it
  // took. Held past it: its smallest is at least that.
  return held->took < held->asked ? extent > held->took + kFrameTolerance : extent < held->took - kFrameTolerance;
}

Rect WindowPair::FrameBeside(Side follower, const Rect& mv, const Rect& fl) const {
  if (orientation == SideBySide) {
    return follower == Side::First ? Rect{mv.left - fl.Width(), mv.top, mv.left, mv.top + fl.Height()}
                                   : Rect{mv.right, mv.top, mv.right + fl.Width(), mv.top + fl.Height()};
  }
  return follower == Side::First ? Rect{mv.left, mv.top - fl.Height(), mv.left + fl.Width(), mv.top}
                                 : Rect{mv.left, mv.bottom, mv.left + fl.Width(), mv.bottom + fl.Height()};
}

Rect WindowPair::FrameAgainst(Side follower, const Rect& mv, const Rect& fl) const {
  if (orientation == SideBySide) {
    return follower == Side::First ? Rect{mv.left - fl.Width(), mv.top, mv.left, mv.top + mv.Height()}
                                   : Rect{mv.right, mv.top, mv.right + fl.Width(), mv.top + mv.Height()};
  }
  return follower == Side::First ? Rect{mv.left, mv.top - fl.Height(), mv.left + mv.Width(), mv.top}
                                 : Rect{mv.left, mv.bottom, mv.left + mv.Width(), mv.bottom + fl.Height()};
}

void WindowPair::FollowSizing(Side mover, std::int32_t edge, Side follower) {
  if (!BothNormal()) return;
  const Rect mv = GetVisibleFrame(WindowOf(mover));
  const FrameReading reading = ReadVisibleFrame(WindowOf(follower));
  const auto any = [edge](int a, int b, int c) { return edge == a || edge == b || edge == c; };
  const bool across = orientation == SideBySide;
  const bool sharedEdge =
      (across && mover == Side::First && any(kWmszRight, kWmszTopRight, kWmszBottomRight)) ||
      (across && mover == Side::Second && any(kWmszLeft, kWmszTopLeft, kWmszBottomLeft)) ||
      (orientation == Stacked && mover == Side::First && any(kWmszBottom, kWmszBottomLeft, kWmszBottomRight)) ||
      (orientation == Stacked && mover == Side::Second && any(kWmszTop, kWmszTopLeft, kWmszTopRight));
  if (!sharedEdge) {
    Follow(mover, follower);
    return;
  }
  const Rect fl = FollowerFrame(follower, reading.frame);
  Rect r;
  if (across && mover == Side::First) {
    r = Rect{mv.right, mv.top, fl.right, mv.bottom};
  } else if (across) {
    r = Rect{fl.left, mv.top, mv.left, mv.bottom};
  } else if (mover == Side::First) {
    r = Rect{mv.left, mv.bottom, mv.right, fl.bottom};
  } else {
    r = Rect{mv.left, fl.top, mv.right, mv.top};
  }
  PairOperation operation(*this);
  bool landed = false;
  Rect seen;
  if (!operation.Run([&] { landed = ApplyFrame(follower, r, &reading, &seen); })) return;
  // A frame that landed needs nothing more (a side the host places itself
  // lands exactly, and HoldFarEdge looks at it exactly); a window without a
  // sizing border was moved whole, by design.
  if ((landed && !IsClientReady(follower)) || !CanSize(follower)) return;
  HoldFarEdge(mover, follower, mv, fl, landed ? &seen : nullptr);
}

void WindowPair::HoldFarEdge(Side mover, Side follower, const Rect& mv, const Rect& fl, const Rect* landedAt) {
  // A partner held at its minimum or maximum tracking size took another width
  // than asked, and the system kept its top-left corner: the far edge of a
  // second moved, the near edge of a first stopped short of the shared edge
  // (or went past it). The pair stays one block: the partner goes back to its
  // far edge at the size it can take, and the mover's shared edge stops
  // against it.
  const Rect got = landedAt != nullptr ? *landedAt : GetVisibleFrame(WindowOf(follower));
  const bool across = orientation == SideBySide;
  const bool firstFollows = follower == Side::First;
  const std::int32_t farWas = across ? (firstFollows ? fl.left : fl.right) : (firstFollows ? fl.top : fl.bottom);
  const std::int32_t farNow = across ? (firstFollows ? got.left : got.right) : (firstFollows ? got.top : got.bottom);
  const std::int32_t nearNow = across ? (firstFollows ? got.right : got.left) : (firstFollows ? got.bottom : got.top);
  const std::int32_t shared = across ? (firstFollows ? mv.left : mv.right) : (firstFollows ? mv.top : mv.bottom);
  // A side the host places itself lands exactly: any difference there is
  // its limit's.
  const std::int32_t tolerance = IsClientReady(follower) ? 0 : kFrameTolerance;
  const auto near = [tolerance](std::int32_t x, std::int32_t y) {
    return std::abs(static_cast<long long>(x) - y) <= tolerance;
  };
  if (near(farNow, farWas) && near(nearNow, shared)) return;
  Rect placed = got;
  Rect moverFrame = mv;
  if (across && firstFollows) {
    placed = Rect{fl.left, mv.top, fl.left + got.Width(), mv.bottom};
    moverFrame.left = placed.right;
  } else if (across) {
    placed = Rect{fl.right - got.Width(), mv.top, fl.right, mv.bottom};
    moverFrame.right = placed.left;
  } else if (firstFollows) {
    placed = Rect{mv.left, fl.top, mv.right, fl.top + got.Height()};
    moverFrame.top = placed.bottom;
  } else {
    placed = Rect{mv.left, fl.bottom - got.Height(), mv.right, fl.bottom};
    moverFrame.bottom = placed.top;
  }
  PairOperation operation(*this);
  (void)operation.Run([&] { ApplyFrame(follower, placed); }, [&] { ApplyFrame(mover, moverFrame); });
}

namespace {

// window is the active one but not yet at the top of its band (no window
// above it, or only topmost ones, as HWND_TOP leaves it).
bool RisesLater(WindowHandle window) {
  if (!SameWindow(platform::ForegroundWindow(), window)) return false;
  const WindowHandle above = platform::WindowAbove(window);
  return above != 0 && !platform::IsTopmost(above);
}

}  // namespace

bool WindowPair::Answers(WindowHandle window) {
  if (SendProbe(window) == Delivery::Delivered) return true;
  ++refusedBrackets;
  return false;
}

void WindowPair::OrderBehind(Side front, Side partner) {
  if (!BothNormal()) return;
  const PairOperation operation(*this);
  // Both read before the first send: an Unpair during it clears the fields,
  // and a null insert-after would mean HWND_TOP.
  const WindowHandle p = WindowOf(partner);
  const WindowHandle frontWindow = WindowOf(front);
  // A z-order change sends no WM_MOVE, WM_SIZE or WM_ACTIVATE, so it has no
  // report to silence and takes no bracket: the front window is usually the
  // one the user just clicked, and a click on a caption button of an
  // inactive window activates it and then minimizes or maximizes it, which
  // a bracket open at that moment would hide from the host. The change waits
  // for the window's thread without a bound, like MoveWindow in ApplyFrame;
  // the probe's answer just before keeps that short.
  if (RisesLater(frontWindow)) {
    // The system puts the active window at the top of its band: Windows
    // before WM_ACTIVATE, Wine some time after it (with no message), which
    // would leave the partner behind every window the front then rises
    // above. So it goes up now, and the partner lands where it will stay.
    if (!Answers(frontWindow)) return;
    if (!operation.Ended()) (void)platform::SetWindowPosition(frontWindow, kHwndTop, 0, 0, 0, 0, kSwpZOrderOnly);
  }
  if (operation.Ended() || !Answers(p) || operation.Ended()) return;
  (void)platform::SetWindowPosition(p, kHwndNoTopMost, 0, 0, 0, 0, kSwpZOrderOnly);
  if (!operation.Ended()) (void)platform::SetWindowPosition(p, frontWindow, 0, 0, 0, 0, kSwpZOrderOnly);
}

}  // namespace qnt
