#include <algorithm>

#include "pair/frame_geometry.h"
#include "pair/pair_operation.h"
#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

void WindowPair::SetLinked(bool link, std::int32_t orientationWanted) {
  if (!GetLayoutServer().IsRunning() || link == linked) return;
  const platform::PhysicalCoordinatesScope physical;  // as in OnFunctionMessage
  linked = link;
  if (!link) {
    if (jointMaximized) SetJointMaximized(Side::First, false);
    return;  // otherwise the windows stay where they are
  }
  if (orientationWanted == NotArranged) return;
  orientation = orientationWanted;
  // A window its program hid takes no part in the arrangement: it goes beside
  // its partner once its program shows and restores it.
  if (IsHidden(Side::First) || IsHidden(Side::Second)) return;

  // A window that does not answer stops the arrangement, and puts back what
  // it had changed; the window that did not answer is put against its
  // partner once it answers again.
  PairOperation operation(*this, PairOperation::Refusals::Stop, PairOperation::OnStop::PutBack);
  struct Silence {
    WindowPair& pair;
    ~Silence() { pair.NoteSilence(); }
  } silence{*this};
  if (!operation.Run([&] { RestoreNormal(Side::First); }, [&] { RestoreNormal(Side::Second); })) return;

  const Rect a = GetVisibleFrame(first);
  const Rect b = GetVisibleFrame(second);
  std::int32_t blockRight = a.right;
  std::int32_t blockBottom = a.bottom;
  if (orientation == SideBySide) {
    blockRight = a.right + b.Width();
  } else {
    blockBottom = a.bottom + b.Height();
  }
  // A second that cannot be sized keeps its own extent across the pair, not
  // the first's: the block is as tall (or as wide) as the larger of the two.
  if (!CanSize(Side::Second) && orientation == SideBySide) {
    blockBottom = std::max(blockBottom, a.top + b.Height());
  } else if (!CanSize(Side::Second)) {
    blockRight = std::max(blockRight, a.left + b.Width());
  }

  // Integer halving truncates toward zero, also for negative coordinates.
  MonitorHandle monitor = platform::MonitorFromPosition(
      Point{(a.left + a.right) / 2, (a.top + a.bottom) / 2}, kMonitorDefaultToNearest);
  if (monitor == 0) {
    monitor = platform::MonitorFromPosition(
        Point{(a.left + blockRight) / 2, (a.top + blockBottom) / 2}, kMonitorDefaultToNearest);
  }
  std::int32_t x = a.left;
  std::int32_t y = a.top;
  MonitorInfo info;
  if (monitor != 0 && platform::GetMonitorInformation(monitor, info)) {
    const Rect& work = info.rcWork;
    if (blockRight > work.right) x += work.right - blockRight;
    if (x < work.left) x = work.left;
    if (blockBottom > work.bottom) y += work.bottom - blockBottom;
    if (y < work.top) y = work.top;
  }

  const Rect placed{x, y, a.right + (x - a.left), a.bottom + (y - a.top)};
  (void)operation.Run([&] { ApplyFrame(Side::First, placed); }, [&] { Follow(Side::First, Side::Second); },
                      [&] { OrderBehind(Side::First, Side::Second); },
                      [&] { OrderBehind(Side::Second, Side::First); });
}

bool WindowPair::Unpair() {
  LayoutServer& server = GetLayoutServer();
  if (!server.IsRunning()) return false;
  // A destruction notice handled inside one of our own sends: the Unpair
  // that is waiting there finishes the job. Starting over here would detach
  // the clients twice and leave the outer one sending to a reset pair.
  if (unpairing) return false;
  unpairing = true;
  const platform::PhysicalCoordinatesScope physical;  // as in OnFunctionMessage
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{unpairing};
  // Whatever this Unpair interrupts stops as soon as it resumes.
  ++pairingGeneration;

  SetLinked(false, SideBySide);
  // A client that does not answer gets its detach queued: it removes its
  // hooks when its thread runs again, even though this pairing is long over.
  if (server.hostWindow != 0) (void)SendSystem(first, SysDetachClient, 0);
  if (server.hostWindow != 0) (void)SendSystem(second, SysDetachClient, 0);
  ResetFields();
  return server.Stop();
}

}  // namespace qnt
