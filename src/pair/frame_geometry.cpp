#include "pair/frame_geometry.h"

#include <cstdlib>

#include "platform/platform.h"
#include "platform/workspace.h"

namespace qnt {

namespace {

bool WithinTolerance(std::int32_t a, std::int32_t b) {
  // Widened: two far-apart 32-bit coordinates must not overflow the difference.
  return std::llabs(static_cast<long long>(a) - static_cast<long long>(b)) <= kFrameTolerance;
}

// Top, bottom, left, right: the order in which the sides are compared.
bool SidesNear(const Rect& a, const Rect& b) {
  return WithinTolerance(a.top, b.top) && WithinTolerance(a.bottom, b.bottom) &&
         WithinTolerance(a.left, b.left) && WithinTolerance(a.right, b.right);
}

Rect WindowRectangleOrZero(WindowHandle window) {
  Rect rect;
  (void)ReadWindowRectangle(window, rect);  // all zero when it fails
  return rect;
}

// The edge moved by the window rectangle's offset from the frame.
std::int32_t Shifted(std::int32_t wanted, std::int32_t window, std::int32_t frame) {
  return CoordinateSum(wanted, std::int64_t{window} - frame);
}

}  // namespace

bool ReadWindowRectangle(WindowHandle window, Rect& rect) {
  Rect read;
  if (!platform::GetWindowRectangle(window, read)) return false;
  rect = ClampToScreen(read);
  return true;
}

FrameReading ReadVisibleFrame(WindowHandle window) {
  FrameReading reading;
  if (platform::GetExtendedFrameBounds(window, reading.frame) < 0) {
    reading.frame = Rect{};
    (void)ReadWindowRectangle(window, reading.frame);
    reading.isWindowRect = true;
  }
  reading.frame = ClampToScreen(reading.frame);
  return reading;
}

Rect GetVisibleFrame(WindowHandle window) { return ReadVisibleFrame(window).frame; }

Rect GetVisibleFrame(WindowHandle window, const Rect& windowRect) {
  Rect frame;
  if (platform::GetExtendedFrameBounds(window, frame) < 0) frame = windowRect;
  return ClampToScreen(frame);
}

void MoveVisibleFrameTo(WindowHandle window, const Rect& wanted, const FrameReading* current) {
  const Rect w = current != nullptr && current->isWindowRect ? current->frame : WindowRectangleOrZero(window);
  const Rect f = current != nullptr ? current->frame : GetVisibleFrame(window, w);
  const Rect target{Shifted(wanted.left, w.left, f.left), Shifted(wanted.top, w.top, f.top),
                    Shifted(wanted.right, w.right, f.right), Shifted(wanted.bottom, w.bottom, f.bottom)};
  // An unchanged rectangle must cost the window no positioning messages. w is
  // still current: nothing of ours ran since it was read, so no second read.
  if (w == target) return;
  (void)platform::MoveWindowTo(window, target.left, target.top, target.Width(), target.Height(),
                               true);
}

bool FramesNear(const Rect& a, const Rect& b) { return SidesNear(a, b); }

bool IsVisibleFrameNear(WindowHandle window, const Rect& rect, Rect* seen) {
  const Rect frame = GetVisibleFrame(window);
  if (seen != nullptr) *seen = frame;
  return SidesNear(rect, frame);
}

bool IsMovedFromNormalPosition(WindowHandle window) {
  WindowPlacement placement;
  // A window whose placement cannot be read (gone) is not counted as moved.
  if (!platform::GetPlacement(window, placement)) return false;
  if (placement.showCmd != kSwShowNormal) return false;
  const Rect rect = WindowRectangleOrZero(window);
  // Like with like: the normal position is in workspace coordinates, so it
  // goes to the screen through the work area of the window's monitor. Without
  // that monitor's information it is compared as it is.
  Rect normal = ClampToScreen(placement.rcNormalPosition);
  MonitorInfo info;
  const MonitorHandle monitor = platform::MonitorFromRectangle(rect, kMonitorDefaultToNearest);
  if (monitor != 0 && platform::GetMonitorInformation(monitor, info)) {
    normal = ClampToScreen(platform::WorkspaceToScreen(normal, ClampToScreen(info.rcMonitor), ClampToScreen(info.rcWork)));
  }
  return !SidesNear(rect, normal);
}

}  // namespace qnt
