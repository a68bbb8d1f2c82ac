// A window's DPI, and what a per-monitor-aware window is told when a move
// puts it on a monitor of another scale.
#include <cmath>

#include "sim/desktop_impl.h"

namespace qnt::sim {

namespace {

std::int32_t Scaled(std::int32_t v, double factor) {
  return static_cast<std::int32_t>(std::lround(static_cast<double>(v) * factor));
}

Borders ScaledBorders(const Borders& b, double factor) {
  return Borders{Scaled(b.left, factor), Scaled(b.top, factor), Scaled(b.right, factor), Scaled(b.bottom, factor)};
}

}  // namespace

bool Desktop::Impl::PerMonitorAware(const ProcessData& p) const {
  return p.options.dpiAware && !p.options.systemAware;
}

std::uint32_t Desktop::Impl::DpiOf(const WindowData& w) const {
  // GetDpiForWindow "depends on the DPI_AWARENESS of the window": 96 for an
  // unaware one ("The base value of DPI is defined as 96"), the system DPI
  // (the primary's) for a system-aware one, for a per-monitor-aware one "the
  // DPI of the monitor where the window is located".
  const ProcessData& p = ProcessRef(ProcessOfWindow(w));
  double scale = w.dpiScale ? *w.dpiScale : 1.0;
  if (!p.options.dpiAware) {
    scale = 1.0;
  } else if (p.options.systemAware) {
    scale = 1.0;
    for (const MonitorData& m : monitors) {
      if (m.primary) scale = m.scale;
    }
  }
  return static_cast<std::uint32_t>(std::lround(96.0 * scale));
}

void Desktop::Impl::TakeDpiSilently(WindowData& w) {
  if (monitors.empty() || w.parent != 0) return;
  w.dpiScale = MonitorOfWindow(w).scale;
  w.setBorders = w.borders;
  w.bordersScale = *w.dpiScale;
}

void Desktop::Impl::CheckDpiChange(WindowHandle window) {
  WindowData* w = FindWindow(window);
  // Its own move onto the suggested rectangle does not change its DPI again:
  // the window keeps the one it was just told of until its next move (the
  // model's choice; a window nearly halved between two scales would
  // otherwise be told back and forth without end).
  if (w == nullptr || w->parent != 0 || w->inDpiChange || monitors.empty()) return;
  // The model leaves a minimized or maximized window's DPI alone; it takes
  // its monitor's when it is shown normal again (that move is checked too).
  if (w->show != ShowState::Normal) return;
  if (!w->dpiScale) {
    TakeDpiSilently(*w);
    return;
  }
  // Per-monitor awareness: "the DPI of the display that the application
  // window is primarily located on" (MonitorFromRect: the largest intersection).
  const double from = *w->dpiScale;
  const double to = MonitorForRect(w->rect).scale;
  if (from == to) return;
  // "The current DPI for a window always equals the last DPI sent by WM_DPICHANGED."
  w->dpiScale = to;
  const ProcessData& p = ProcessRef(ProcessOfWindow(*w));
  // An unaware or system-aware window is bitmap-stretched; WM_DPICHANGED "is
  // only relevant for PROCESS_PER_MONITOR_DPI_AWARE applications", the others
  // "can safely ignore" it: here they are not told.
  if (!PerMonitorAware(p)) return;
  const bool v2 = !p.options.perMonitorV1;
  const std::uint32_t dpi = DpiOf(*w);
  const Rect r = w->rect;
  const double factor = to / from;
  Point size{Scaled(r.Width(), factor), Scaled(r.Height(), factor)};
  if (v2) {
    // WM_GETDPISCALEDSIZE, Per Monitor v2 only, before WM_DPICHANGED: in, "the
    // pending size of the window"; TRUE: its answer is the suggested size,
    // FALSE: "the default linear DPI scaling".
    Point asked{r.Width(), r.Height()};
    if (SendOnOwnThread(window, kWmGetDpiScaledSize, dpi, reinterpret_cast<LParam>(&asked)) != 0) size = asked;
    w = FindWindow(window);
    if (w == nullptr) return;
  }
  // Where the suggested rectangle lies is not documented: a move by the
  // user keeps the cursor where it was in the window ("the window's position
  // remains constant relative to the cursor", WM_GETDPISCALEDSIZE), any
  // other keeps the window's top-left corner.
  Point corner{r.left, r.top};
  if (movingByCursor == window && r.Width() > 0 && r.Height() > 0) {
    corner.x = cursor.x - Scaled(cursor.x - r.left, static_cast<double>(size.x) / r.Width());
    corner.y = cursor.y - Scaled(cursor.y - r.top, static_cast<double>(size.y) / r.Height());
  }
  Rect suggested{corner.x, corner.y, corner.x + size.x, corner.y + size.y};
  if (v2) {
    // Per Monitor v2: "Automatic non-client area ... DPI scaling by Windows":
    // the invisible sizing borders scale with the DPI.
    w->borders = ScaledBorders(w->setBorders, to / w->bordersScale);
    // WM_DPICHANGED_BEFOREPARENT "traverses the child tree from the bottom up".
    NotifyChildTree(window, kWmDpiChangedBeforeParent, true);
    w = FindWindow(window);
    if (w == nullptr) return;
  }
  // wParam: the new DPI in both words; lParam: "a suggested size and position
  // of the current window scaled for the new DPI".
  w->inDpiChange = true;
  (void)SendOnOwnThread(window, kWmDpiChanged, (static_cast<WParam>(dpi) << 16) | dpi,
                        reinterpret_cast<LParam>(&suggested));
  w = FindWindow(window);
  if (w == nullptr) return;
  w->inDpiChange = false;
  // WM_DPICHANGED_AFTERPARENT "traverses the child tree from the top down".
  if (v2) NotifyChildTree(window, kWmDpiChangedAfterParent, false);
}

void Desktop::Impl::NotifyChildTree(WindowHandle parent, std::uint32_t message, bool bottomUp) {
  const WindowData* w = FindWindow(parent);
  if (w == nullptr) return;
  const std::vector<WindowHandle> children = w->children;
  for (WindowHandle child : children) {
    if (FindWindow(child) == nullptr) continue;
    if (!bottomUp) SystemSend(child, message, 0, 0);
    NotifyChildTree(child, message, bottomUp);
    if (bottomUp) SystemSend(child, message, 0, 0);
  }
}

}  // namespace qnt::sim
