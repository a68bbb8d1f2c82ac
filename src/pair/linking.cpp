// The pairing's beginning and end: the arrangement of the block when the
// pair is linked, and the end that detaches both clients and stops the server.
#include <algorithm>

#include "pair/window_pair.h"
#include "platform/platform.h"
#include "platform/scope_guard.h"
#include "protocol/messages.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

void WindowPair::Link() {
  if (!GetLayoutServer().IsRunning() || state.linked) return;
  const platform::PhysicalCoordinatesScope physical;  // as in OnFunctionMessage
  state.linked = true;
  if (state.request.orientation == NotArranged) return;
  state.orientation = state.request.orientation;
  // A window its program hid takes no part in the arrangement: it goes beside
  // its partner once its program shows and restores it.
  if (IsHidden(Side::First) || IsHidden(Side::Second)) return;

  // A window that does not answer stops the arrangement, and puts back what
  // it had changed; the window that did not answer is put against its
  // partner once it answers again.
  const ScopeGuard silence{[this] { NoteSilence(); }};
  auto operation = PairOperation::Undoable(*this);
  if (!operation.Run([&] { RestoreNormal(Side::First); }, [&] { RestoreNormal(Side::Second); })) return;
  const Rect placed = ArrangedFirstFrame();
  (void)operation.Run([&] { (void)Place(Side::First, placed); }, [&] { Follow(Side::First, Side::Second); },
                      [&] { OrderBehind(Side::First, Side::Second); },
                      [&] { OrderBehind(Side::Second, Side::First); });
}

Rect WindowPair::ArrangedFirstFrame() const {
  const Rect a = GetVisibleFrame(WindowOf(Side::First));
  const Rect b = GetVisibleFrame(WindowOf(Side::Second));
  const Axis axis = Along();
  // The block: the first, and the second beside it along the pair. A second
  // that cannot be sized keeps its own span across the pair, not the
  // first's: the block is as tall (or as wide) as the larger of the two.
  std::int32_t crossHigh = axis.CrossHigh(a);
  if (!CanSize(Side::Second)) crossHigh = std::max(crossHigh, CoordinateSum(axis.CrossLow(a), axis.Span(b)));
  const Rect block = axis.Make(axis.Low(a), CoordinateSum(axis.High(a), axis.Extent(b)), axis.CrossLow(a), crossHigh);

  // Integer halving truncates toward zero, also for negative coordinates.
  const auto middle = [](std::int32_t low, std::int32_t high) {
    return static_cast<std::int32_t>((std::int64_t{low} + high) / 2);
  };
  MonitorHandle monitor =
      platform::MonitorFromPosition(Point{middle(a.left, a.right), middle(a.top, a.bottom)}, kMonitorDefaultToNearest);
  if (monitor == 0) {
    monitor = platform::MonitorFromPosition(Point{middle(block.left, block.right), middle(block.top, block.bottom)},
                                            kMonitorDefaultToNearest);
  }
  std::int32_t x = a.left;
  std::int32_t y = a.top;
  MonitorInfo info;
  if (monitor != 0 && platform::GetMonitorInformation(monitor, info)) {
    // Pulled into the work area; one too large for it keeps its top-left corner there.
    const Rect work = ClampToScreen(info.rcWork);
    if (block.right > work.right) x = CoordinateSum(x, std::int64_t{work.right} - block.right);
    if (x < work.left) x = work.left;
    if (block.bottom > work.bottom) y = CoordinateSum(y, std::int64_t{work.bottom} - block.bottom);
    if (y < work.top) y = work.top;
  }
  return Rect{x, y, CoordinateSum(a.right, std::int64_t{x} - a.left), CoordinateSum(a.bottom, std::int64_t{y} - a.top)};
}

void WindowPair::Unlink() {
  if (!state.linked) return;
  const platform::PhysicalCoordinatesScope physical;  // as in OnFunctionMessage
  state.linked = false;
  LeaveJointMaximize(Side::First);  // otherwise the windows stay where they are
}

namespace {

// Posted, never sent: the host learns of the end when its loop takes the
// message, after every call of ours has returned.
// The window an end concerns: the paired window it names, else the host
// window of the pairing that ended (a replacement, the unload).
void AnnounceEnd(WindowHandle host, const Cause& why) {
  const std::uint32_t id = PairingEndedMessageId();
  if (id == 0) return;
  const WindowHandle window = why.window != 0 ? why.window : host;
  (void)platform::Post(host, id, static_cast<WParam>(static_cast<std::uint32_t>(why.code)),
                       static_cast<LParam>(static_cast<std::uint32_t>(window)));
}

}  // namespace

bool WindowPair::Unpair(const Cause& why) {
  LayoutServer& server = GetLayoutServer();
  if (!server.IsRunning()) return false;
  // A destruction notice handled inside one of our own sends: the Unpair
  // that is waiting there finishes the job. Starting over here would detach
  // the clients twice and leave the outer one sending to a reset pair.
  if (unpairing) return false;
  unpairing = true;
  const platform::PhysicalCoordinatesScope physical;  // as in OnFunctionMessage
  const ScopeGuard done{[this] { unpairing = false; }};
  // Whatever this Unpair interrupts stops as soon as it resumes.
  ++epoch;
  const WindowHandle host = state.request.host;
  const bool announce = state.made && why.Refused();
  if (state.made) (void)platform::StopTimer(host, WatchTimerId());

  Unlink();
  // A client that does not answer gets its detach queued: it removes its
  // hooks when its thread runs again, even though this pairing is long over.
  if (server.hostWindow != 0) (void)SendSystem(WindowOf(Side::First), SysDetachClient, 0);
  if (server.hostWindow != 0) (void)SendSystem(WindowOf(Side::Second), SysDetachClient, 0);
  state = Pairing{};
  deferred.Clear();
  view.Reset();
  const bool stopped = server.Stop();
  if (announce) AnnounceEnd(host, why);
  return stopped;
}

}  // namespace qnt
