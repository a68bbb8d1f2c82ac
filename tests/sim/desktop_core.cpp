// The model's core: contexts, library lifetime, views, sends, posts, hooks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "module/app.h"
#include "sim/desktop_impl.h"

namespace qnt::sim {

// Keeps a simulated desktop in memory for tests: processes, threads, windows, monitors, hooks and
// a clock that moves only when code here advances it or the test does. The stack of frames says
// which simulated thread is running; Push enters a thread, and Pop leaves it and then unloads
// libraries that were waiting for that. A send runs from SendFrom through DeliverSent and
// CallProcedure into the window's procedure or DefaultProcedure, which may send again, while
// posted messages wait in a thread's queue for PumpThread. Procedures and hooks may destroy
// windows, so code here looks a window up again by its handle after running them. A state the
// model cannot go on from ends the run here, with an abort.
void Fatal(const std::string& what) {
  std::fprintf(stderr, "simulated desktop: %s\n", what.c_str());
  std::fflush(stderr);
  ADD_FAILURE() << "simulated desktop: " << what;
  std::abort();
}

namespace {

std::string Hex(std::uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

// Overlap of two rectangles in 64 bits, so that differences of extreme 32-bit coordinates do not
// overflow. Rectangles that merely touch give 0. For example (0, 0, 100, 100) and (50, 50, 150,
// 150) share 50 by 50, which is 2500.
std::int64_t Area(const Rect& a, const Rect& b) {
  const std::int64_t w = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const std::int64_t h = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return (w > 0 && h > 0) ? w * h : 0;
}

// On each axis at most one of the two differences is positive, the gap between the rectangles; 0
// wins when they overlap or touch. A rectangle starting at x 2000 beside a monitor ending at 1920,
// at the same height, gives 80 * 80 = 6400. The root is not needed, since the results are just
// compared.
std::int64_t DistanceSquared(const Rect& a, const Rect& b) {
  const std::int64_t dx = std::max<std::int64_t>(
      {0, std::int64_t{b.left} - a.right, std::int64_t{a.left} - b.right});
  const std::int64_t dy = std::max<std::int64_t>(
      {0, std::int64_t{b.top} - a.bottom, std::int64_t{a.top} - b.bottom});
  return dx * dx + dy * dy;
}

// The right and bottom edges are outside, so a point on the border of two adjacent monitors
// belongs to one of them: x 1920 is not in a monitor that spans 0 to 1920 but in the one that
// starts at 1920.
bool Contains(const Rect& r, Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Each coordinate keeps its low 16 bits, x in the low half and y in the high half. The unsigned
// casts stop a negative x from spreading its sign into y: (-1, 2) becomes 0x0002FFFF. Coordinates
// outside the 16-bit range wrap.
LParam PackPoint(std::int32_t x, std::int32_t y) {
  const auto lo = static_cast<std::uint16_t>(static_cast<std::int16_t>(x));
  const auto hi = static_cast<std::uint16_t>(static_cast<std::int16_t>(y));
  return static_cast<LParam>((static_cast<std::uint32_t>(hi) << 16) | lo);
}

}  // namespace

// ---- lookups ----------------------------------------------------------------

ProcessData* Desktop::Impl::FindProcess(ProcessId id) const {
  auto it = processes.find(id);
  return it == processes.end() ? nullptr : it->second.get();
}

ThreadData* Desktop::Impl::FindThread(ThreadId id) const {
  auto it = threads.find(id);
  return it == threads.end() ? nullptr : it->second.get();
}

// A destroyed window keeps its entry in the map with alive cleared, so this treats it like an
// unknown handle. Code that must still read a destroyed window goes through WindowRef.
WindowData* Desktop::Impl::FindWindow(WindowHandle handle) const {
  auto it = windows.find(handle);
  if (it == windows.end() || !it->second->alive) return nullptr;
  return it->second.get();
}

ProcessData& Desktop::Impl::ProcessRef(ProcessId id) const {
  ProcessData* p = FindProcess(id);
  // Fatal aborts, so the null pointer is not dereferenced below it. Callers use the Ref lookups
  // where a missing entry means that the model or the test is broken, and the Find lookups where
  // it is an ordinary outcome.
  if (p == nullptr) Fatal("no simulated process " + Hex(id));
  return *p;
}

ThreadData& Desktop::Impl::ThreadRef(ThreadId id) const {
  ThreadData* t = FindThread(id);
  if (t == nullptr) Fatal("no simulated thread " + Hex(id));
  return *t;
}

// Finds destroyed windows too, since their entries stay in the map; it stops the run just for a
// handle that has no entry.
WindowData& Desktop::Impl::WindowRef(WindowHandle handle) const {
  auto it = windows.find(handle);
  if (it == windows.end()) Fatal("no simulated window " + Hex(handle));
  return *it->second;
}

const MonitorData* Desktop::Impl::FindMonitor(MonitorHandle handle) const {
  for (const MonitorData& m : monitors) {
    if (m.handle == handle) return &m;
  }
  return nullptr;
}

// ---- context ----------------------------------------------------------------

const Frame& Desktop::Impl::Top() const {
  if (stack.empty()) {
    Fatal("a platform function was called outside simulated code (run it with Desktop::RunOn)");
  }
  return stack.back();
}

// Makes the thread the current one until the matching Pop; the calls in between act in its name.
// The limit is tested before the frame goes on: with a limit of 3 the stack may hold four frames,
// the outermost plus three nested ones, and the fifth Push ends the run.
void Desktop::Impl::Push(ThreadId thread) {
  ThreadData& t = ThreadRef(thread);
  if (stack.size() > static_cast<std::size_t>(options.sendDepthLimit)) {
    Fatal("more than " + std::to_string(options.sendDepthLimit) +
          " nested sends/commands: a send feedback loop");
  }
  stack.push_back(Frame{t.process, thread});
}

// A library marked for unloading may go away here, once its process has no frame left, so library
// state held from before the call may be gone after it.
void Desktop::Impl::Pop() {
  stack.pop_back();
  ProcessPendingUnloads();
}

bool Desktop::Impl::OnStack(ProcessId process) const {
  return std::any_of(stack.begin(), stack.end(),
                     [&](const Frame& f) { return f.process == process; });
}

// A thread with a frame below the top one is in the middle of a send or command and waits for the
// frames above it. With A below B on the stack, A waits and B does not. Writing the bound as i + 1
// keeps an empty stack from wrapping around.
bool Desktop::Impl::ThreadWaiting(ThreadId thread) const {
  for (std::size_t i = 0; i + 1 < stack.size(); ++i) {
    if (stack[i].thread == thread) return true;
  }
  return false;
}

// The error belongs to the current thread. With no simulated code running there is no thread to
// hold it, and the call does nothing.
void Desktop::Impl::SetLastError(std::uint32_t code) {
  if (!stack.empty()) {
    if (ThreadData* t = FindThread(stack.back().thread)) t->lastError = code;
  }
}

// Unloads the libraries that were marked while their code could still be running. A process is
// passed over while it has a frame on the stack or is busy loading or unloading, and its mark
// stays for a later pass.
void Desktop::Impl::ProcessPendingUnloads() {
  // Library exit code may send messages and so reach Pop and this method again; the flag leaves
  // the work to the outer pass.
  if (unloading) return;
  unloading = true;
  bool again = true;
  while (again) {
    again = false;
    for (auto& [id, p] : processes) {
      if (p->unloadPending && !OnStack(id) && !p->busy) {
        p->unloadPending = false;
        // Asked again because a new hook or reference may have appeared since the mark was set.
        // The mark is dropped either way.
        if (p->loaded && p->alive && !ShouldStayLoaded(*p)) {
          Unload(*p);
          // The exit code that just ran may have changed the processes and their marks, so the
          // scan starts over instead of going on with the old iterator.
          again = true;
          break;
        }
      }
    }
  }
  unloading = false;
}

// ---- library lifetime ---------------------------------------------------------

void Desktop::Impl::Load(ProcessData& p) {
  // A repeated load is no new load: loadCount and the library state stay as they are.
  if (p.loaded || !p.alive) return;
  // InvokeHook makes this test beforehand and skips the hook, so a mismatch that gets this far is
  // an error in the test.
  if (!LoadsMachine(p.options, LibraryMachineOf(p.options))) {
    Fatal("the library loaded into process " + Hex(p.id) + ", whose machine no build of it has");
  }
  // The library starts on the thread that is running now if that thread belongs to the process,
  // otherwise on the process's first thread. The process must have at least one thread.
  ThreadId thread = p.threads.front();
  if (!stack.empty() && stack.back().process == p.id) thread = stack.back().thread;
  // While this is set, a Pop inside InitInstance cannot unload the library that is being started.
  // It is cleared before the final Pop, so an unload asked for during the start can take place
  // there.
  p.busy = true;
  Push(thread);
  p.loaded = true;
  // Numbers the loads of this process. A hook remembers the number it was installed under, and
  // InvokeHook compares the two: a hook from load 1 is still stale after the library has been
  // unloaded and loaded again as load 2.
  ++p.loadCount;
  // Owned by the process through a raw pointer; Unload or DestroyDeadState deletes it. It has to
  // exist before InitInstance runs.
  p.state = new LibraryState();
  Event e = MakeEvent(EventKind::Load);
  e.args = {static_cast<std::int64_t>(p.module)};
  Record(e);
  (void)CQNTLibApp{}.InitInstance();
  p.busy = false;
  Pop();
}

void Desktop::Impl::Unload(ProcessData& p) {
  if (!p.loaded) return;
  p.busy = true;
  // The exit code runs on the thread named in unloadThread while that thread lives, otherwise on
  // the process's first thread.
  const ThreadData* caller = p.unloadThread != 0 ? FindThread(p.unloadThread) : nullptr;
  Push(caller != nullptr && caller->alive ? caller->id : p.threads.front());
  Record(MakeEvent(EventKind::Unload));
  CQNTLibApp{}.ExitInstance();
  // The state stays reachable while its destructors run: they call platform
  // functions, and those may ask for it.
  delete p.state;
  p.state = nullptr;
  p.loaded = false;
  // These grounds for staying loaded belong to the load that just ended, so a later load must not
  // inherit them.
  p.hookLoaded = false;
  p.explicitRefs = 0;
  p.busy = false;
  stack.pop_back();  // no pending-unload pass from inside an unload
}

// Counts the module hooks set on this process's threads, whoever installed them. Hooks without a
// module and the test's own hooks do not hold the library in a process.
int Desktop::Impl::ModuleHookCount(ProcessId process) const {
  int count = 0;
  for (const auto& [handle, hook] : hooks) {
    if (hook.info.module != 0 && !hook.testOwned) {
      const ThreadData* t = FindThread(hook.info.thread);
      if (t != nullptr && t->process == process) ++count;
    }
  }
  return count;
}

// An explicit reference or a pin is enough alone. A library that a hook call has used also stays
// while such a hook is still set on the process, or for good when the option says that hook
// libraries do not unload.
bool Desktop::Impl::ShouldStayLoaded(const ProcessData& p) const {
  if (p.explicitRefs > 0 || p.pinned) return true;
  if (p.hookLoaded && (options.neverUnloadHookLibraries || ModuleHookCount(p.id) > 0)) return true;
  return false;
}

// Just sets a mark, because the caller may itself be library code that is still running. The
// unload follows in a later Pop, when the process is off the stack.
void Desktop::Impl::ReconsiderUnload(ProcessData& p) {
  if (p.loaded && !ShouldStayLoaded(p)) p.unloadPending = true;
}

void Desktop::Impl::DestroyDeadState(ProcessData& p) {
  if (p.state == nullptr || p.busy) return;
  // A killed process runs nothing; the state is destroyed only to free its
  // memory, with every platform call from it failing quietly.
  p.busy = true;
  // Put on the stack directly and not through Push and Pop, so that freeing a dead process's
  // memory neither trips the nesting limit nor starts a pass of pending unloads.
  stack.push_back(Frame{p.id, p.threads.front()});
  const bool wasRecording = recording;
  recording = false;
  delete p.state;
  p.state = nullptr;
  recording = wasRecording;
  stack.pop_back();
  p.loaded = false;
  p.busy = false;
}

// ---- monitors and views ---------------------------------------------------------

void Desktop::Impl::EnsureMonitor() {
  // Gives a desktop without monitors one of 1920 by 1080 at the origin, whose work area is the
  // whole screen. implicitMonitor marks that it was made here and not set up by the test.
  if (!monitors.empty()) return;
  MonitorData m;
  m.handle = nextMonitor++;
  m.rect = Rect{0, 0, 1920, 1080};
  m.work = m.rect;
  m.primary = true;
  monitors.push_back(m);
  implicitMonitor = true;
}

// Picks the monitor with the largest overlap; on a tie the one earlier in the list stays, because
// a later one must be strictly larger. The result is null when nothing overlaps.
const MonitorData* Desktop::Impl::MonitorForRectOrNull(const Rect& physical) const {
  const MonitorData* best = nullptr;
  std::int64_t bestArea = 0;
  for (const MonitorData& m : monitors) {
    const std::int64_t a = Area(m.rect, physical);
    if (a > bestArea) {
      bestArea = a;
      best = &m;
    }
  }
  // A rectangle with neither width nor height overlaps nothing by area, so it is looked up as the
  // point it stands on.
  if (best == nullptr && physical.Width() == 0 && physical.Height() == 0) {
    return MonitorForPointOrNull(Point{physical.left, physical.top});
  }
  return best;
}

const MonitorData* Desktop::Impl::MonitorForPointOrNull(Point physical) const {
  for (const MonitorData& m : monitors) {
    if (Contains(m.rect, physical)) return &m;
  }
  return nullptr;
}

// Falls back to the nearest monitor, so there is an answer even for a rectangle off every screen.
// At least one monitor must exist, since front() needs an element. The reference points into the
// monitor list, and FromPlacementView relies on that when it compares addresses.
const MonitorData& Desktop::Impl::MonitorForRect(const Rect& physical) const {
  if (const MonitorData* m = MonitorForRectOrNull(physical)) return *m;
  const MonitorData* best = &monitors.front();
  std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
  for (const MonitorData& m : monitors) {
    const std::int64_t d = DistanceSquared(m.rect, physical);
    if (d < bestDistance) {
      bestDistance = d;
      best = &m;
    }
  }
  return *best;
}

// One pixel is enough to have an area, so the monitor holding the point wins by overlap and a
// point outside them all goes to the nearest.
const MonitorData& Desktop::Impl::MonitorForPoint(Point physical) const {
  return MonitorForRect(Rect{physical.x, physical.y, physical.x + 1, physical.y + 1});
}

// How Windows virtualizes coordinates for a process that is not per-monitor
// aware. PROCESS_DPI_AWARENESS (shellscalingapi.h): an unaware process "is
// always assumed to have a scale factor of 100% (96 DPI)" and a system-aware
// one keeps the DPI it read at start (the primary's), and both "read
// virtualized data about the monitor"; PhysicalToLogicalPointForPerMonitorDPI:
// a window's coordinates go through "the window whose transform is used for
// the conversion", and "by default, the system will return the information
// based on the DPI awareness of the caller". Where each monitor sits in such
// a view is not documented; here it keeps its top-left corner and shrinks by
// its factor, so that no two monitors overlap in any view.
bool Desktop::Impl::Aware(ProcessId process) const {
  const ProcessData* p = FindProcess(process);
  // An unknown process counts as aware, so its coordinates pass unchanged. ViewScale depends on
  // this: past its own check the process is known to exist.
  if (p == nullptr) return true;
  // SetThreadDpiAwarenessContext: the calling thread's awareness, not the
  // process's, decides what its calls see.
  if (!stack.empty() && stack.back().process == process) {
    const ThreadData* t = FindThread(stack.back().thread);
    if (t != nullptr && t->perMonitorAware) return true;
  }
  // A system-aware process has dpiAware set as well, so both flags are needed to tell per-monitor
  // awareness from it.
  return p->options.dpiAware && !p->options.systemAware;
}

// The factor by which physical distances on this monitor are divided to get what the process sees.
// With a primary at 1.5 and a second monitor at 1.0, an unaware process gets 1.5 and 1.0, and a
// system-aware one gets 1.0 and about 0.667, so 100 physical pixels on the second monitor appear
// to it as 150.
double Desktop::Impl::ViewScale(ProcessId process, const MonitorData& m) const {
  if (Aware(process)) return 1.0;
  const ProcessData* p = FindProcess(process);
  double system = 1.0;  // unaware: 96 DPI everywhere
  if (p->options.dpiAware) {
    // System-aware: scaled only where the monitor's DPI differs from the
    // system DPI, which is the primary's.
    for (const MonitorData& other : monitors) {
      if (other.primary) system = other.scale;
    }
  }
  return m.scale / system;
}

namespace {

// Scales the distance from the origin and leaves the origin in place. With origin 1920 and factor
// 1.5, 2220 is 300 away, divides to 200 and becomes 2120. Rounding to whole pixels loses
// information: a distance of 100 divides to 67, which multiplies back to 101. That is why callers
// keep the physical rectangle when a window left its view of it untouched.
std::int32_t Around(std::int32_t origin, std::int32_t v, double s, bool divide) {
  const double d = static_cast<double>(v) - origin;
  return origin + static_cast<std::int32_t>(std::lround(divide ? d / s : d * s));
}

// r scaled by 1 / s (divide) or s around the monitor's top-left corner.
Rect Transformed(const MonitorData& m, double s, const Rect& r, bool divide) {
  // The exact comparison is enough, because equal scales divide to exactly 1. Unscaled rectangles
  // thus skip the rounding altogether.
  if (s == 1.0) return r;
  const Point o{m.rect.left, m.rect.top};
  return Rect{Around(o.x, r.left, s, divide), Around(o.y, r.top, s, divide), Around(o.x, r.right, s, divide),
              Around(o.y, r.bottom, s, divide)};
}

}  // namespace

// The caller picks the monitor, and FromMonitorView must be given the same one to undo this:
// another monitor means another origin and perhaps another factor.
Rect Desktop::Impl::ToMonitorView(ProcessId process, const MonitorData& m, const Rect& r) const {
  return Transformed(m, ViewScale(process, m), r, true);
}

Rect Desktop::Impl::FromMonitorView(ProcessId process, const MonitorData& m, const Rect& r) const {
  return Transformed(m, ViewScale(process, m), r, false);
}

// Chooses the monitor in the process's own coordinates, by overlap and then by distance. Shrunken
// monitors leave gaps: at a factor of 2, one spanning 0 to 1920 is seen as 0 to 960 while its
// neighbour still begins at 1920. The pixel at x 1000 lies in that gap, 40 from the first and 919
// from the second, so it goes to the first.
const MonitorData& Desktop::Impl::MonitorForView(ProcessId process, const Rect& view) const {
  const MonitorData* best = nullptr;
  std::int64_t bestArea = 0;
  std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
  const MonitorData* nearest = &monitors.front();
  for (const MonitorData& m : monitors) {
    const Rect seen = ToMonitorView(process, m, m.rect);
    const std::int64_t a = Area(seen, view);
    if (a > bestArea) {
      bestArea = a;
      best = &m;
    }
    const std::int64_t d = DistanceSquared(seen, view);
    if (d < bestDistance) {
      bestDistance = d;
      nearest = &m;
    }
  }
  return best != nullptr ? *best : *nearest;
}

// A minimized window's rectangle is parked off the screens and says nothing about its monitor, so
// the position it will be restored to decides.
const MonitorData& Desktop::Impl::MonitorOfWindow(const WindowData& w) const {
  return MonitorForRect(w.show == ShowState::Minimized ? w.normal : w.rect);
}

Rect Desktop::Impl::ToView(ProcessId process, const Rect& physical) const {
  // The test for an empty list must come before MonitorForRect, which needs at least one monitor.
  if (Aware(process) || monitors.empty()) return physical;
  return ToMonitorView(process, MonitorForRect(physical), physical);
}

Point Desktop::Impl::ToView(ProcessId process, Point physical) const {
  if (Aware(process) || monitors.empty()) return physical;
  // A point travels as a rectangle without size; its left and top hold the result.
  const Rect r = ToMonitorView(process, MonitorForPoint(physical),
                               Rect{physical.x, physical.y, physical.x, physical.y});
  return Point{r.left, r.top};
}

Rect Desktop::Impl::FromView(ProcessId process, const Rect& view) const {
  if (Aware(process) || monitors.empty()) return view;
  return FromMonitorView(process, MonitorForView(process, view), view);
}

Point Desktop::Impl::FromView(ProcessId process, Point view) const {
  if (Aware(process) || monitors.empty()) return view;
  // The monitor is chosen with a rectangle of one pixel, as one without size would have no overlap
  // and would lie at distance 0 from both neighbours on a shared edge. The conversion itself then
  // needs just the point.
  const MonitorData& m = MonitorForView(process, Rect{view.x, view.y, view.x + 1, view.y + 1});
  const Rect r = FromMonitorView(process, m, Rect{view.x, view.y, view.x, view.y});
  return Point{r.left, r.top};
}

// Uses the monitor of the window and not that of the rectangle, so that rectangles belonging to
// one window go through one transform even where they reach onto another monitor.
Rect Desktop::Impl::ToWindowView(ProcessId process, const WindowData& w, const Rect& physical) const {
  if (Aware(process) || monitors.empty()) return physical;
  return ToMonitorView(process, MonitorOfWindow(w), physical);
}

Rect Desktop::Impl::FromWindowView(ProcessId process, const WindowData& w, const Rect& view) const {
  if (Aware(process) || monitors.empty()) return view;
  return FromMonitorView(process, MonitorOfWindow(w), view);
}

Rect Desktop::Impl::ScaledMonitorRect(const MonitorData& m, ProcessId process, bool work) const {
  return ToMonitorView(process, m, work ? m.work : m.rect);
}

// WINDOWPLACEMENT: for a top-level window without WS_EX_TOOLWINDOW,
// rcNormalPosition is in workspace coordinates, which "take the locations and
// sizes of application toolbars (including the taskbar) into account":
// (0, 0) is the top-left corner of the work area. The offset is that of the
// monitor the normal position lies on (its work area against the monitor).
Rect Desktop::Impl::ToPlacementView(ProcessId process, const WindowData& w, const Rect& physical) const {
  const MonitorData& m = MonitorForRect(physical);
  Rect r = ToMonitorView(process, m, physical);
  if (w.toolWindow || w.parent != 0) return r;
  const Rect work = ScaledMonitorRect(m, process, true);
  const Rect whole = ScaledMonitorRect(m, process, false);
  // Both rectangles are already in the process's view, so the offset has the same units as r. If
  // the work area begins 60 pixels down a monitor at factor 1.5, the process sees 40; a physical
  // top of 300 on a monitor at 0 becomes 200 and then 160.
  const std::int32_t dx = work.left - whole.left;
  const std::int32_t dy = work.top - whole.top;
  return Rect{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
}

// The way back takes a monitor on which the rectangle, once shifted by that
// monitor's offset, lies, the one of the window's normal position first: so
// a placement read and written back unchanged leaves the window where it is,
// even near the edge of two monitors.
Rect Desktop::Impl::FromPlacementView(ProcessId process, const WindowData& w, const Rect& placement) const {
  // Reverses ToPlacementView on the assumption that the given monitor was the one used: adds its
  // offset in view units, then scales back to physical pixels.
  auto through = [&](const MonitorData& m) {
    Rect r = placement;
    if (!w.toolWindow && w.parent == 0) {
      const Rect work = ScaledMonitorRect(m, process, true);
      const Rect whole = ScaledMonitorRect(m, process, false);
      const std::int32_t dx = work.left - whole.left;
      const std::int32_t dy = work.top - whole.top;
      r = Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }
    return FromMonitorView(process, m, r);
  };
  const MonitorData& own = MonitorForRect(w.normal);
  const Rect kept = through(own);
  // The assumption holds if the result lands on the monitor it was made with. Comparing addresses
  // works because both references point into the same list.
  if (&MonitorForRect(kept) == &own) return kept;
  // The placement is still unshifted here, so this monitor is a guess that needs the same check as
  // the others.
  const MonitorData& first = MonitorForView(process, placement);
  const Rect guess = through(first);
  if (&MonitorForRect(guess) == &first) return guess;
  for (const MonitorData& m : monitors) {
    const Rect r = through(m);
    if (&MonitorForRect(r) == &m) return r;
  }
  // No monitor agrees with its own result, so the one that the placement overlaps or lies nearest
  // to decides.
  return guess;
}

// ---- messages -----------------------------------------------------------------

Event Desktop::Impl::MakeEvent(EventKind kind) const {
  // Outside simulated code the process and thread ids keep their default values and the depth is
  // 0; otherwise the depth is the number of frames, which shows how deeply an event is nested.
  Event e;
  e.kind = kind;
  if (!stack.empty()) {
    e.processId = stack.back().process;
    e.threadId = stack.back().thread;
  }
  e.depth = stack.size();
  return e;
}

void Desktop::Impl::Record(Event event) {
  if (recording) events.push_back(std::move(event));
}

// Client-area messages and non-client ones have separate ranges. For the second, DeliverPosted
// takes the hit-test code from wParam.
bool Desktop::Impl::IsMouseMessage(std::uint32_t message) const {
  return (message >= 0x0200 && message <= 0x020E) || (message >= 0x00A0 && message <= 0x00AD);
}

// Runs the window's procedure in the current frame and does not enter the window's thread; callers
// do that first. A destroyed window answers 0 and leaves no event.
LResult Desktop::Impl::CallProcedure(WindowHandle window, std::uint32_t message, WParam wParam,
                                     LParam lParam, bool posted) {
  WindowData* w = FindWindow(window);
  if (w == nullptr) return 0;
  Event e = MakeEvent(EventKind::WindowProc);
  e.window = window;
  e.message = message;
  e.wParam = wParam;
  e.lParam = lParam;
  e.posted = posted;
  // Records the suggested rectangle twice, as given and without the borders. With borders of 7, a
  // suggestion from 100 to 900 across is also noted as 107 to 893.
  if (message == kWmDpiChanged && lParam != 0) {
    const auto* s = reinterpret_cast<const Rect*>(lParam);
    const Borders& b = w->borders;  // already those of the new DPI
    e.args = {s->left, s->top, s->right, s->bottom, s->left + b.left, s->top + b.top, s->right - b.right,
              s->bottom - b.bottom};
  }
  // The event goes in before the procedure runs, so events nested in the call follow it. The
  // result is filled in later through the index, because the list may grow meanwhile; the range
  // check covers a list that was emptied in between.
  const std::size_t index = RecordIndex();
  Record(e);
  WindowProcedure procedure = w->procedure;  // a copy: the procedure may replace itself
  const LResult result = procedure ? procedure(window, message, wParam, lParam)
                                   : self->DefaultProcedure(window, message, wParam, lParam);
  if (recording && index < events.size()) events[index].result = result;
  return result;
}

// Runs the procedure and then shows the finished call, with its result, to the thread's hooks for
// sent messages. The receiving thread must be the current one. The hooks run even when the
// procedure destroyed the window, and they learn whether the sender was of the same process.
LResult Desktop::Impl::DeliverSent(WindowHandle window, std::uint32_t message, WParam wParam,
                                   LParam lParam, ProcessId sender, const std::vector<HookData>* taken) {
  const LResult result = CallProcedure(window, message, wParam, lParam, false);
  CwpRetStruct record;
  record.lResult = result;
  record.lParam = lParam;
  record.wParam = wParam;
  record.message = message;
  record.hwnd = window;
  const Frame& top = Top();
  // Saved and put back because deliveries nest. While this list is set, InvokeHook can still find
  // hooks that have since been removed.
  const std::vector<HookData>* outer = takenHooks;
  if (taken != nullptr) takenHooks = taken;
  (void)CallHooks(top.thread, kWhCallWndProcRet, kHcAction, sender == top.process ? 1 : 0,
                  reinterpret_cast<LParam>(&record), taken);
  takenHooks = outer;
  return result;
}

// A thread that stopped answering counts as hung after hungAfterMs. With 5000, one that stopped at
// 1000 counts from 6000 on; SendFrom times out against it before that and gives up at once
// afterwards.
bool Desktop::Impl::IsHung(const ThreadData& t) const {
  return t.hung && now - t.hungSince >= options.hungAfterMs;
}

void Desktop::Impl::RunDue() {
  for (auto& [id, t] : threads) {
    if (t->resumeAt && *t->resumeAt <= now) {
      // Cleared before the thread resumes, so one resume time is used once.
      t->resumeAt.reset();
      if (t->alive && t->hung) self->ResumeThread(id);
    }
  }
  // One at a time, each removed before it runs: an action may add another.
  for (std::size_t i = 0; i < timedActions.size();) {
    if (timedActions[i].first > now) {
      ++i;
      continue;
    }
    const std::function<void()> action = std::move(timedActions[i].second);
    // After an action the scan starts again from the front: the action may have added entries or
    // moved the clock, so one passed over before may be due now. Due actions run in list order and
    // not by their times.
    timedActions.erase(timedActions.begin() + static_cast<std::ptrdiff_t>(i));
    action();
    i = 0;
  }
}

bool Desktop::Impl::BlockedByIntegrity(ProcessId sender, const WindowData& window, std::uint32_t message) const {
  // UIPI (ChangeWindowMessageFilter): "All such messages with a value above
  // WM_USER are blocked by default" from a lower integrity level sender;
  // SendMessage and PostMessage then fail with ERROR_ACCESS_DENIED.
  const ProcessData* from = FindProcess(sender);
  const ProcessData* to = FindProcess(ProcessOfWindow(window));
  // Just a sender of strictly lower integrity is held back; between equals, downwards, or with an
  // unknown process, nothing is blocked.
  if (from == nullptr || to == nullptr || from->options.integrity >= to->options.integrity) return false;
  return message >= 0x0400 && window.allowedFromLower.count(message) == 0;
}

// Handles the thread's queued sent messages in order, on that thread. The conditions are tested
// again on each round, because a handler may hang or end the thread; what is left then stays in
// the queue.
void Desktop::Impl::FlushNotifies(ThreadId thread) {
  ThreadData* t = FindThread(thread);
  if (t == nullptr || !t->alive || t->hung || t->notifies.empty()) return;
  Push(thread);
  while (!t->notifies.empty() && t->alive && !t->hung) {
    // A copy taken off the queue before delivery: a handler may reach this method again and must
    // not see the same item, and the saved hooks handed on below have to outlive the queue entry.
    NotifyItem item = t->notifies.front();
    t->notifies.pop_front();
    CountPumpStep();
    // A message whose window has been destroyed since is dropped without a trace.
    if (FindWindow(item.window) != nullptr) {
      (void)DeliverSent(item.window, item.message, item.wParam, item.lParam, item.sender,
                        item.taken ? &item.takenHooks : nullptr);
    }
  }
  Pop();
}

// Sends in the name of the current thread and returns what that sender would see. Within one
// thread the procedure is called directly, ahead of queued messages. For another thread a
// notification is merely queued, while a real send first lets that thread handle its queued ones
// and then runs there. The clock moves here when the sender waits, by the time-out or by the
// receiver's busy time.
platform::SendResult Desktop::Impl::SendFrom(WindowHandle window, std::uint32_t message,
                                             WParam wParam, LParam lParam,
                                             std::uint32_t timeoutMs, bool notify) {
  const Frame from = Top();
  Event e = MakeEvent(notify ? EventKind::SendNotify : EventKind::Send);
  e.window = window;
  e.message = message;
  e.wParam = wParam;
  e.lParam = lParam;
  e.args = {static_cast<std::int64_t>(timeoutMs)};
  // Recorded before delivery, so that what the message causes follows it; finish then fills in the
  // outcome through the index.
  const std::size_t index = RecordIndex();
  Record(e);
  auto finish = [&](platform::SendOutcome outcome, LResult result) {
    if (recording && index < events.size()) {
      events[index].outcome = outcome;
      events[index].result = result;
    }
    return platform::SendResult{outcome, result};
  };

  ProcessData& fromProcess = ProcessRef(from.process);
  WindowData* w = FindWindow(window);
  if (!fromProcess.alive) return finish(platform::SendOutcome::Failed, 0);
  if (w == nullptr) {
    SetLastError(kErrorInvalidWindowHandle);
    return finish(platform::SendOutcome::Failed, 0);
  }
  // Tested before the threads are compared, so a window that refuses sends refuses those of its
  // own thread too.
  if (w->sendRefused || BlockedByIntegrity(from.process, *w, message)) {
    SetLastError(kErrorAccessDenied);
    return finish(platform::SendOutcome::Failed, 0);
  }
  const ThreadId target = w->thread;
  if (target == from.thread) {
    return finish(platform::SendOutcome::Delivered,
                  DeliverSent(window, message, wParam, lParam, from.process));
  }
  ThreadData& t = ThreadRef(target);
  // Queued even if the target is idle, and also if it is hung, as this comes before the hang
  // checks. Delivered with result 0 then means accepted, not yet handled.
  if (notify) {
    t.notifies.push_back(NotifyItem{window, message, wParam, lParam, from.process});
    return finish(platform::SendOutcome::Delivered, 0);
  }
  // Counts down the sends that reach this point, which leaves out notifications and sends within
  // one thread. A count of 2 lets the first through and hangs the thread at the second.
  if (const auto due = hangAtSend.find(target); due != hangAtSend.end() && --due->second <= 0) {
    hangAtSend.erase(due);
    if (!t.hung) {
      t.hung = true;
      t.hungSince = now;
    }
  }
  if (t.hung) {
    // The wait could not end, because nothing else runs while the sender waits, so the test is
    // stopped with a message.
    if (timeoutMs == platform::kNoTimeout) {
      Fatal("deadlock: thread " + Hex(from.thread) + " sends message " + Hex(message) +
            " without a time-out to window " + Hex(window) + " of hung thread " + Hex(target));
    }
    SetLastError(kErrorTimeout);
    // A thread that counts as hung fails the send without waiting. With hungAfterMs of 5000 and a
    // hang since 1000, a send at 2000 with a time-out of 500 returns TimedOut at 2500, and one at
    // 6500 returns Hung with the clock still at 6500.
    if (IsHung(t)) return finish(platform::SendOutcome::Hung, 0);
    now += timeoutMs;
    // SendMessageTimeout: messages sent between threads "are processed only
    // when the receiving thread executes message retrieval code"; one that
    // takes it late runs it then, and its answer goes nowhere.
    if (t.takesSendsLate) t.notifies.push_back(NotifyItem{window, message, wParam, lParam, from.process});
    return finish(platform::SendOutcome::TimedOut, 0);
  }
  // A thread holding a caption button may be due to let it go at this request. That and the queued
  // messages can destroy the window, hence the new lookup below.
  ReleaseButtonIfDue(target);
  FlushNotifies(target);  // sent messages are handled in the order they arrived
  if (FindWindow(window) == nullptr) {
    SetLastError(kErrorInvalidWindowHandle);
    return finish(platform::SendOutcome::Failed, 0);
  }
  // Counts down like hangAtSend, but the thread is merely slow for a known time.
  if (const auto busy = busyAtSend.find(target); busy != busyAtSend.end() && --busy->second.sendsLeft <= 0) {
    const std::uint64_t busyMs = busy->second.ms;
    busyAtSend.erase(busy);
    // With the clock at 1000, a busy time of 300 and a time-out of 100, the sender returns
    // TimedOut at 1100 and the thread resumes at 1300. A busy time equal to the time-out is still
    // waited out.
    if (timeoutMs != platform::kNoTimeout && busyMs > timeoutMs) {
      // SendMessageTimeout: when the receiver has taken the message and is
      // slow to handle it, "the sender is released from waiting, but the
      // message is allowed to proceed to completion" (The Old New Thing,
      // "What happens to a sent message when SendMessageTimeout reaches its
      // timeout?"); its answer goes nowhere.
      NotifyItem item{window, message, wParam, lParam, from.process};
      item.taken = true;
      // Copies the hooks as they are at this moment, newest first as CallHooks walks them. A hook
      // removed before the message finally runs is still called for it.
      for (auto it = t.hooks.rbegin(); it != t.hooks.rend(); ++it) {
        if (const auto hook = hooks.find(*it); hook != hooks.end()) item.takenHooks.push_back(hook->second);
      }
      // Goes to the front because the thread has already taken it; messages that were queued
      // meanwhile come after.
      t.notifies.push_front(std::move(item));
      // The busy spell is modelled as a hang with an end: RunDue resumes the thread once resumeAt
      // is reached.
      t.hung = true;
      t.hungSince = now;
      t.resumeAt = now + busyMs;
      now += timeoutMs;
      SetLastError(kErrorTimeout);
      return finish(platform::SendOutcome::TimedOut, 0);
    }
    now += busyMs;  // the sender waits it out
  }
  Push(target);
  const LResult result = DeliverSent(window, message, wParam, lParam, from.process);
  Pop();
  return finish(platform::SendOutcome::Delivered, result);
}

// For messages a window gets from code on its own thread. The window's thread must already be
// current. Unlike SendFrom it records no send event and applies none of the refusals, and the
// hooks see the sender as the same process.
LResult Desktop::Impl::SendOnOwnThread(WindowHandle window, std::uint32_t message, WParam wParam,
                                       LParam lParam) {
  return DeliverSent(window, message, wParam, lParam, Top().process);
}

// Puts the message in the queue and runs nothing. A hung thread still accepts it. The window is
// not checked here; one destroyed before delivery is noticed in CallProcedure. The time is cut to
// 32 bits, so it wraps on a long clock.
bool Desktop::Impl::PostTo(WindowHandle window, ThreadId thread, std::uint32_t message,
                           WParam wParam, LParam lParam, Point pt) {
  ThreadData* t = FindThread(thread);
  if (t == nullptr || !t->alive) return false;
  Msg msg;
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = static_cast<std::uint32_t>(now);
  msg.pt = pt;
  t->posted.push_back(msg);
  return true;
}

// Ends a test whose messages keep causing new ones. Posted messages, timer ticks and queued sent
// messages share the count, which the outermost PumpThread sets back to 0.
void Desktop::Impl::CountPumpStep() {
  if (++pumpSteps > options.pumpStepLimit) {
    Fatal("the pump delivered more than " + std::to_string(options.pumpStepLimit) +
          " messages without the queues running dry: a feedback loop");
  }
}

// Takes one message through the mouse hooks, then the get-message hooks, then the window's
// procedure. The message is a private copy whose address the hooks receive, so what they change in
// it is what the procedure gets.
void Desktop::Impl::DeliverPosted(ThreadId thread, Msg msg) {
  const bool mouse = IsMouseMessage(msg.message);
  auto mouseHook = [&](int code) {
    MouseHookStruct info;
    info.pt = msg.pt;
    info.hwnd = msg.hwnd;
    info.wHitTestCode =
        (msg.message >= 0x00A0 && msg.message <= 0x00AD) ? static_cast<std::uint32_t>(msg.wParam)
                                                         : kHtClient;
    return CallHooks(thread, kWhMouse, code, msg.message, reinterpret_cast<LParam>(&info));
  };
  if (options.peekBeforeRemove) {
    // A second copy, so that changes a hook makes during the peek do not reach the real delivery.
    Msg peeked = msg;
    if (mouse) (void)mouseHook(kHcNoRemove);
    (void)CallHooks(thread, kWhGetMessage, kHcAction, kPmNoRemove,
                    reinterpret_cast<LParam>(&peeked));
  }
  if (mouse && mouseHook(kHcAction) != 0) return;  // the hook discarded it
  (void)CallHooks(thread, kWhGetMessage, kHcAction, kPmRemove, reinterpret_cast<LParam>(&msg));
  // A message without a window was meant for the thread, and its way ends with the hooks.
  if (msg.hwnd != 0) (void)CallProcedure(msg.hwnd, msg.message, msg.wParam, msg.lParam, true);
}

// Returns how many messages it handled. A negative maximum means no limit. Queued sent messages
// are handled before the limit is tested and count towards it: with a maximum of 1 and three of
// them waiting, it returns 3 and takes no posted message.
int Desktop::Impl::PumpThread(ThreadId thread, int maxMessages) {
  ThreadData* t = FindThread(thread);
  if (t == nullptr || !t->alive || t->hung) return 0;
  if (ThreadWaiting(thread)) {
    // Waiting in a send: it handles sent messages, not posted ones.
    const std::size_t before = t->notifies.size();
    FlushNotifies(thread);
    return static_cast<int>(before);
  }
  ++pumpDepth;
  // Pumps nest when a handler makes other threads run. Resetting the count just for the outermost
  // one lets a loop that runs through nested pumps still reach the limit.
  if (pumpDepth == 1) pumpSteps = 0;
  int delivered = 0;
  Push(thread);
  while (t->alive && !t->hung) {
    if (!t->notifies.empty()) {
      delivered += static_cast<int>(t->notifies.size());
      FlushNotifies(thread);
      continue;
    }
    // Tested after the sent messages and before the posted ones and the timers, so a maximum of 0
    // still answers waiting sends.
    if (maxMessages >= 0 && delivered >= maxMessages) break;
    if (t->posted.empty()) {
      // "The GetMessage and PeekMessage functions post this message only when
      // no other higher-priority messages are in the thread's message queue"
      // (WM_TIMER); once taken, the next one is due a period later.
      const auto timer = DueTimer(thread);
      if (!timer) break;
      TimerData& due = timers.at(*timer);
      // Counted from the current time and not from the missed one, so several missed periods give
      // a single tick. With a period of 100, due at 500 and taken at 850, the next is due at 950.
      due.due = now + due.period;
      Msg tick;
      tick.hwnd = timer->first;
      tick.message = kWmTimer;
      tick.wParam = static_cast<WParam>(timer->second);
      tick.time = static_cast<std::uint32_t>(now);
      CountPumpStep();
      ++delivered;
      DeliverPosted(thread, tick);
      continue;
    }
    Msg msg = t->posted.front();
    t->posted.pop_front();
    CountPumpStep();
    ++delivered;
    DeliverPosted(thread, msg);
  }
  Pop();
  --pumpDepth;
  return delivered;
}

// Returns the first due timer found for the thread, in the order the timers are kept, not the one
// longest overdue. Timers of destroyed windows met on the way are removed.
std::optional<std::pair<WindowHandle, std::uintptr_t>> Desktop::Impl::DueTimer(ThreadId thread) {
  for (auto it = timers.begin(); it != timers.end();) {
    const WindowData* w = FindWindow(it->first.first);
    if (w == nullptr) {
      it = timers.erase(it);  // a window's timers end with it
      continue;
    }
    if (w->thread == thread && it->second.due <= now) return it->first;
    ++it;
  }
  return std::nullopt;
}

void Desktop::Impl::RunOtherThreads() {
  const ThreadId sleeper = Top().thread;
  // The ids are collected first because pumping runs code that may change the thread list; every
  // id is looked up again before use for the same reason. The calling thread is left out, as it is
  // the one that sleeps.
  std::vector<ThreadId> ids;
  for (const auto& [id, t] : threads) {
    if (id != sleeper) ids.push_back(id);
  }
  for (ThreadId id : ids) {
    const ThreadData* t = FindThread(id);
    if (t == nullptr || !t->alive || t->hung) continue;
    (void)PumpThread(id, -1);
  }
}

// Runs f as the window's thread, for commands that wait without a time-out. A hung target would
// block the caller for good, so it ends the test. The window may be destroyed by messages handled
// just before f, so f has to look it up itself. False means that the window was gone or the
// calling process dead.
bool Desktop::Impl::RunCommandOn(WindowHandle window, const char* command,
                                 const std::function<void()>& f) {
  WindowData* w = FindWindow(window);
  if (w == nullptr) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  const Frame from = Top();
  if (!ProcessRef(from.process).alive) return false;
  const ThreadId target = w->thread;
  if (target == from.thread) {
    f();
    return true;
  }
  if (ThreadRef(target).hung) {
    Fatal(std::string("deadlock: ") + command + " on window " + Hex(window) + " of hung thread " +
          Hex(target) + " from thread " + Hex(from.thread));
  }
  ReleaseButtonIfDue(target);
  if (FindWindow(window) == nullptr) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  FlushNotifies(target);
  Push(target);
  f();
  Pop();
  return true;
}

// ---- hooks ----------------------------------------------------------------------

LResult Desktop::Impl::InvokeHook(HookHandle handle, int code, WParam wParam, LParam lParam) {
  const HookData* found = nullptr;
  // The installed hooks come first; the saved copies matter for a message that was taken before
  // its hook was removed.
  if (const auto it = hooks.find(handle); it != hooks.end()) {
    found = &it->second;
  } else if (takenHooks != nullptr) {
    for (const HookData& held : *takenHooks) {
      if (held.info.handle == handle) found = &held;
    }
  }
  // The hook is in neither place, so the rest of the chain goes on as if it were not there.
  if (found == nullptr) return CallNext(code, wParam, lParam);
  const HookData hook = *found;  // a copy: the procedure may remove it
  const Frame& top = Top();
  ProcessData& p = ProcessRef(top.process);
  // A hook with a module needs the library in the process it runs in, which is loaded here at the
  // first call. Hooks without a module and the test's own run without it.
  if (hook.info.module != 0 && !hook.testOwned) {
    const ProcessOptions& installer = ProcessRef(hook.info.installer).options;
    if (installer.bitness != p.options.bitness) return InvokeAcrossBitness(hook, code, wParam, lParam);
    // The system cannot load the hook's module here (an image of another
    // machine of the same bitness, or a process that refuses the library),
    // and skips the hook.
    const bool loadable = LoadsMachine(p.options, LibraryMachineOf(installer)) && !p.options.libraryLoadFails;
    if (!p.loaded && !loadable) return CallNext(code, wParam, lParam);
    if (!p.loaded) Load(p);
    // Set even if the library was loaded already, so that from now on the hooks set on this
    // process count in ShouldStayLoaded.
    p.hookLoaded = true;
  }
  // Set by Install for a hook without a module, whose procedure lies in the installer's loaded
  // library. The load must still be the same one, not just some load of it.
  if (hook.info.imageProcess != 0) {
    ProcessData& image = ProcessRef(hook.info.imageProcess);
    if (!image.loaded || image.loadCount != hook.imageGeneration) {
      Fatal("hook " + Hex(handle) + " (type " + std::to_string(hook.info.type) +
            ") was called in process " + Hex(top.process) + " after its library was unloaded from process " +
            Hex(hook.info.imageProcess) + ": a real process would crash here");
    }
  }
  Event e = MakeEvent(EventKind::Hook);
  e.hook = handle;
  e.hookType = hook.info.type;
  e.hookCode = code;
  e.hookWParam = wParam;
  // The meaning of lParam depends on the hook type, so a caller must pass the structure that fits:
  // CwpRetStruct, Msg or MouseHookStruct. The event copies it before the procedure can change it.
  if (lParam != 0) {
    if (hook.info.type == kWhCallWndProcRet) {
      const auto& r = *reinterpret_cast<const CwpRetStruct*>(lParam);
      e.window = r.hwnd;
      e.message = r.message;
      e.wParam = r.wParam;
      e.lParam = r.lParam;
      e.result = r.lResult;
      e.posted = false;
    } else if (hook.info.type == kWhGetMessage) {
      const auto& m = *reinterpret_cast<const Msg*>(lParam);
      e.window = m.hwnd;
      e.message = m.message;
      e.wParam = m.wParam;
      e.lParam = m.lParam;
      e.posted = true;
    } else if (hook.info.type == kWhMouse) {
      const auto& m = *reinterpret_cast<const MouseHookStruct*>(lParam);
      e.window = m.hwnd;
      // Mouse hooks get the message number in wParam; their structure does not carry it.
      e.message = static_cast<std::uint32_t>(wParam);
      e.posted = true;
    }
  }
  Record(e);
  // The rest of the chain is not called from here. It runs if the procedure itself passes the call
  // on, and the procedure's result is the chain's result.
  return hook.info.procedure(code, wParam, lParam);
}

// SetWindowsHookEx: a 64-bit DLL cannot be injected into a 32-bit process,
// nor a 32-bit one into a 64-bit process; the system runs such a hook in the
// installing application's context, on the thread that installed it. The
// chain then goes on here, in the hooked thread's context.
LResult Desktop::Impl::InvokeAcrossBitness(const HookData& hook, int code, WParam wParam, LParam lParam) {
  const ThreadData* installer = FindThread(hook.info.installerThread);
  // The hook's own result is dropped, and the caller gets that of the remaining chain. If the
  // installing thread has ended, the hook is passed over.
  if (installer != nullptr && installer->alive) {
    Push(installer->id);
    cursors.push_back(HookCursor{});  // its CallNextHookEx reaches nothing of this chain
    Event e = MakeEvent(EventKind::Hook);
    e.hook = hook.info.handle;
    e.hookType = hook.info.type;
    e.hookCode = code;
    e.hookWParam = wParam;
    Record(e);
    (void)hook.info.procedure(code, wParam, lParam);
    cursors.pop_back();
    Pop();
  }
  return CallNext(code, wParam, lParam);
}

// Fixes the chain of one hook type before the first call, newest hook first. A hook installed
// during the calls is therefore not reached, and one removed meanwhile is passed over by CallNext.
// Each chain has its own cursor on a stack, so a hook that sends a message does not disturb the
// chain it was called from.
LResult Desktop::Impl::CallHooks(ThreadId thread, int type, int code, WParam wParam, LParam lParam,
                                 const std::vector<HookData>* taken) {
  ThreadData* t = FindThread(thread);
  if (t == nullptr) return 0;
  HookCursor chainCursor;
  // This list already runs from newest to oldest, so it is read forwards.
  if (taken != nullptr) {
    for (const HookData& hook : *taken) {
      if (hook.info.type == type) chainCursor.chain.push_back(hook.info.handle);
    }
  } else {
    for (auto it = t->hooks.rbegin(); it != t->hooks.rend(); ++it) {
      auto h = hooks.find(*it);
      if (h != hooks.end() && h->second.info.type == type) chainCursor.chain.push_back(*it);
    }
  }
  if (chainCursor.chain.empty()) return 0;
  cursors.push_back(std::move(chainCursor));
  const LResult result = CallNext(code, wParam, lParam);
  cursors.pop_back();
  return result;
}

// Goes on with the innermost running chain; with no chain running, or at its end, the result is 0.
LResult Desktop::Impl::CallNext(int code, WParam wParam, LParam lParam) {
  if (cursors.empty()) return 0;
  HookCursor& top = cursors.back();
  while (top.next < top.chain.size()) {
    // The position moves on before the call, so a procedure that asks for the next hook gets the
    // one after itself and not itself again.
    const HookHandle handle = top.chain[top.next++];
    const bool held = takenHooks != nullptr && std::any_of(takenHooks->begin(), takenHooks->end(), [&](const HookData& h) {
      return h.info.handle == handle;
    });
    if (hooks.count(handle) != 0 || held) return InvokeHook(handle, code, wParam, lParam);
  }
  return 0;
}

// Installs a hook in the name of the current thread and returns its handle, or 0 with the last
// error set. Failures arranged by the test come first, then the checks of the arguments, then the
// rights, then the module. A dead process gets 0 with neither an error nor an event.
HookHandle Desktop::Impl::Install(int type, HookProc procedure, ModuleHandle module,
                                  ThreadId thread, bool testOwned) {
  const Frame from = Top();
  Event e = MakeEvent(EventKind::HookInstall);
  e.hookType = type;
  auto fail = [&](std::uint32_t code) -> HookHandle {
    SetLastError(code);
    e.args = {static_cast<std::int64_t>(module), static_cast<std::int64_t>(thread),
              static_cast<std::int64_t>(code)};
    Record(e);
    return 0;
  };
  ProcessData& installer = ProcessRef(from.process);
  if (!installer.alive) return 0;
  if (!testOwned) {
    // A fault applies when the conditions it sets fit; those it leaves out fit everything. The
    // first that fires decides.
    for (std::size_t i = 0; i < installFaults.size(); ++i) {
      const InstallFault& f = installFaults[i];
      if (f.hookType && *f.hookType != type) continue;
      if (f.process && *f.process != from.process) continue;
      if (f.targetThread && *f.targetThread != thread) continue;
      // Counts the matching installs of this fault. With nth of 2, the first match goes on to the
      // later faults and the second one fails; with nth of 0 each match fails.
      const int count = ++installFaultCounts[i];
      if (f.nth > 0 && count != f.nth) continue;
      // Copied because f refers to the entry that may be erased next. The counts are erased at the
      // same index, so that the two lists stay in step.
      const std::uint32_t code = f.error;
      if (f.once) {
        installFaults.erase(installFaults.begin() + static_cast<std::ptrdiff_t>(i));
        installFaultCounts.erase(installFaultCounts.begin() + static_cast<std::ptrdiff_t>(i));
      }
      return fail(code);
    }
  }
  if (type != kWhGetMessage && type != kWhMouse && type != kWhCallWndProcRet) return fail(1426);
  if (procedure == nullptr) return fail(1427);
  if (thread == 0) return fail(module == 0 ? kErrorHookNeedsHmod : 87);  // no global hooks here
  ThreadData* t = FindThread(thread);
  if (t == nullptr || !t->alive) return fail(87);
  // Without a module the procedure's code exists in the installer's process alone, so it cannot
  // serve a thread of another process.
  if (module == 0 && t->process != from.process && !testOwned) return fail(kErrorHookNeedsHmod);
  // UIPI: a lower integrity level process cannot "use thread hooks to attach
  // to a higher privilege process".
  if (!testOwned && installer.options.integrity < ProcessRef(t->process).options.integrity) {
    return fail(kErrorAccessDenied);
  }
  if (module != 0 && !testOwned) {
    // Only this library's image is known to the model.
    if (!installer.loaded || installer.module != module) return fail(126);
  }
  HookData hook;
  hook.info.handle = nextHook;
  // The next handle is always larger, so handles given out here are not reused and an old one
  // cannot name a newer hook.
  nextHook += 2;
  hook.info.type = type;
  hook.info.procedure = procedure;
  hook.info.thread = thread;
  hook.info.installer = from.process;
  hook.info.installerThread = from.thread;
  hook.info.module = module;
  hook.testOwned = testOwned;
  // Ties the hook to the present load of the library, so that InvokeHook can tell when its
  // procedure would no longer be in memory.
  if (!testOwned && module == 0 && installer.loaded) {
    hook.info.imageProcess = from.process;
    hook.imageGeneration = installer.loadCount;
  }
  // The hook is entered in three places, the table, the overall order and the thread's own list,
  // and EraseHook takes it out of all three. The thread's list grows at its end, which is why
  // CallHooks reads it backwards.
  hooks[hook.info.handle] = hook;
  hookOrder.push_back(hook.info.handle);
  t->hooks.push_back(hook.info.handle);
  SetLastError(0);
  e.hook = hook.info.handle;
  e.args = {static_cast<std::int64_t>(module), static_cast<std::int64_t>(thread), 0};
  Record(e);
  return hook.info.handle;
}

void Desktop::Impl::EraseHook(HookHandle handle) {
  auto it = hooks.find(handle);
  if (it == hooks.end()) return;
  // A copy, because erasing the entry ends the life of what the iterator points to and its thread
  // and module are needed below.
  const HookData hook = it->second;
  hooks.erase(it);
  hookOrder.erase(std::remove(hookOrder.begin(), hookOrder.end(), handle), hookOrder.end());
  if (ThreadData* t = FindThread(hook.info.thread)) {
    t->hooks.erase(std::remove(t->hooks.begin(), t->hooks.end(), handle), t->hooks.end());
    // It is the hooked process, not the installer, that may now lose the library. This sets the
    // mark, and the unload waits for a later Pop.
    if (hook.info.module != 0 && !hook.testOwned) {
      if (ProcessData* p = FindProcess(t->process)) ReconsiderUnload(*p);
    }
  }
}

// Takes a hook out and returns whether the caller is told that it worked. The test's own removals
// skip the arranged faults. For a dead process it returns false without an event.
bool Desktop::Impl::Remove(HookHandle handle, bool testOwned) {
  Event e = MakeEvent(EventKind::HookRemove);
  e.hook = handle;
  auto done = [&](bool ok, std::uint32_t code) {
    if (!ok) SetLastError(code);
    e.args = {ok ? 1 : 0, static_cast<std::int64_t>(code)};
    Record(e);
    return ok;
  };
  if (!stack.empty() && !ProcessRef(Top().process).alive) return false;
  auto it = hooks.find(handle);
  if (!testOwned) {
    for (std::size_t i = 0; i < removeFaults.size(); ++i) {
      const RemoveFault& f = removeFaults[i];
      if (f.hook && *f.hook != handle) continue;
      // A fault bound to a hook type needs the hook to exist, since the type is read from its
      // entry.
      if (f.hookType && (it == hooks.end() || it->second.info.type != *f.hookType)) continue;
      const RemoveFault fault = f;
      if (f.once) removeFaults.erase(removeFaults.begin() + static_cast<std::ptrdiff_t>(i));
      // The caller is told that the removal failed although the hook is gone, which lets a test
      // check how a misleading error is handled.
      if (fault.removesAnyway) EraseHook(handle);
      return done(false, fault.error);
    }
  }
  if (it == hooks.end()) return done(false, kErrorInvalidHookHandle);
  EraseHook(handle);
  return done(true, 0);
}

// ---- geometry and show state ------------------------------------------------------

Rect Desktop::Impl::MaximizedRect(const WindowData& w) const {
  // For a window that is not in its normal state the current rectangle may be parked or maximized,
  // so the stored one picks the monitor. The borders reach past the work area: one of (0, 0, 1920,
  // 1040) with borders of 7 gives (-7, -7, 1927, 1047).
  const Rect basis = w.show == ShowState::Normal ? w.rect : w.normal;
  const MonitorData& m = MonitorForRect(basis);
  return Rect{m.work.left - w.borders.left, m.work.top - w.borders.top,
              m.work.right + w.borders.right, m.work.bottom + w.borders.bottom};
}

// Keeps the side opposite the dragged edge in place. A window from 100 to 250 with a minimum width
// of 200 becomes 50 to 250 when dragged by its left edge, otherwise 100 to 300. Edge 0 means no
// drag and keeps the top-left corner. The maximum is applied last, so it wins if the two conflict;
// 0 means no maximum.
Rect Desktop::Impl::ClampToMinTrack(const WindowData& w, Rect r, int edge) const {
  const bool left = edge == kWmszLeft || edge == kWmszTopLeft || edge == kWmszBottomLeft;
  const bool top = edge == kWmszTop || edge == kWmszTopLeft || edge == kWmszTopRight;
  if (r.Width() < w.minTrack.x) {
    if (left) r.left = r.right - w.minTrack.x;
    else r.right = r.left + w.minTrack.x;
  }
  if (r.Height() < w.minTrack.y) {
    if (top) r.top = r.bottom - w.minTrack.y;
    else r.bottom = r.top + w.minTrack.y;
  }
  // ptMaxTrackSize of WM_GETMINMAXINFO bounds the size the same way.
  if (w.maxTrack.x > 0 && r.Width() > w.maxTrack.x) {
    if (left) r.left = r.right - w.maxTrack.x;
    else r.right = r.left + w.maxTrack.x;
  }
  if (w.maxTrack.y > 0 && r.Height() > w.maxTrack.y) {
    if (top) r.top = r.bottom - w.maxTrack.y;
    else r.bottom = r.top + w.maxTrack.y;
  }
  return r;
}

// The order runs from front to back with the topmost windows first. Child windows have no place in
// it and are left alone. The order is compared as a whole afterwards, so a window put back where
// it was does not count as changed.
void Desktop::Impl::ChangeZ(WindowHandle window, WindowHandle insertAfter, bool& changed) {
  WindowData& w = WindowRef(window);
  if (w.parent != 0) return;
  const std::vector<WindowHandle> before = zOrder;
  zOrder.erase(std::remove(zOrder.begin(), zOrder.end(), window), zOrder.end());
  auto bandEnd = [&]() {  // first non-topmost position
    return std::find_if(zOrder.begin(), zOrder.end(), [&](WindowHandle h) {
      const WindowData* o = FindWindow(h);
      return o == nullptr || !o->topmost;
    });
  };
  if (insertAfter == kHwndTopMost) {
    w.topmost = true;
    zOrder.insert(zOrder.begin(), window);
  } else if (insertAfter == kHwndNoTopMost) {
    w.topmost = false;
    zOrder.insert(bandEnd(), window);
  } else if (insertAfter == kHwndTop) {
    zOrder.insert(w.topmost ? zOrder.begin() : bandEnd(), window);
  } else if (insertAfter == kHwndBottom) {
    w.topmost = false;
    zOrder.push_back(window);
  } else {
    auto pos = std::find(zOrder.begin(), zOrder.end(), insertAfter);
    // The window to insert after is not in the order, so this one goes to the front of its own
    // band.
    if (pos == zOrder.end()) {
      zOrder.insert(w.topmost ? zOrder.begin() : bandEnd(), window);
    } else {
      const WindowData* after = FindWindow(insertAfter);
      if (!w.topmost && after != nullptr && after->topmost) {
        zOrder.insert(bandEnd(), window);  // stays below the topmost band
      } else {
        zOrder.insert(pos + 1, window);
      }
    }
  }
  changed = zOrder != before;
}

// Moves, sizes, shows or hides a window the way SetWindowPos does: proposes the position in
// WM_WINDOWPOSCHANGING, applies what the procedure left in the structure and reports it in
// WM_WINDOWPOSCHANGED. The window's thread must be current. The rectangle is in physical pixels,
// and null means the present one. If nothing changed, the second message is sent just when
// forceMoveSize asks for it.
void Desktop::Impl::ApplyPosition(WindowHandle window, const Rect* physical,
                                  WindowHandle insertAfter, std::uint32_t flags,
                                  bool forceMoveSize) {
  constexpr std::uint32_t kNoZOrder = 0x0004;
  constexpr std::uint32_t kShowWindow = 0x0040;
  constexpr std::uint32_t kHideWindow = 0x0080;
  WindowData* w = FindWindow(window);
  if (w == nullptr) return;
  const ProcessId process = ProcessOfWindow(*w);
  Rect target = physical != nullptr ? *physical : w->rect;
  // Takes the new size at the old position; the next step does the reverse. With both flags the
  // target is the present rectangle.
  if ((flags & kSwpNoMove) != 0) {
    target = Rect{w->rect.left, w->rect.top, w->rect.left + target.Width(),
                  w->rect.top + target.Height()};
  }
  if ((flags & kSwpNoSize) != 0) {
    target = Rect{target.left, target.top, target.left + w->rect.Width(),
                  target.top + w->rect.Height()};
  }
  // The window's messages carry its own view, through the transform of the
  // monitor the new rectangle lies on, both ways.
  const MonitorData* through = monitors.empty() ? nullptr : &MonitorForRect(target);
  auto toView = [&](const Rect& r) { return through != nullptr ? ToMonitorView(process, *through, r) : r; };
  const Rect viewTarget = toView(target);
  WindowPos pos;
  pos.hwnd = window;
  pos.hwndInsertAfter = insertAfter;
  pos.x = viewTarget.left;
  pos.y = viewTarget.top;
  pos.cx = viewTarget.Width();
  pos.cy = viewTarget.Height();
  pos.flags = flags;
  (void)SendOnOwnThread(window, kWmWindowPosChanging, 0, reinterpret_cast<LParam>(&pos));
  // The procedure may have destroyed the window, so the old pointer must not be used.
  w = FindWindow(window);
  if (w == nullptr) return;
  const Rect asked{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
  Rect chosen = through != nullptr ? FromMonitorView(process, *through, asked) : asked;
  if (asked == viewTarget) chosen = target;  // untouched: no rounding on the way back
  // The procedure may have set these flags itself, so they are read again from the structure it
  // returned.
  if ((pos.flags & kSwpNoMove) != 0) {
    chosen = Rect{w->rect.left, w->rect.top, w->rect.left + chosen.Width(),
                  w->rect.top + chosen.Height()};
  }
  if ((pos.flags & kSwpNoSize) != 0) {
    chosen.right = chosen.left + w->rect.Width();
    chosen.bottom = chosen.top + w->rect.Height();
  }
  // Minimized and maximized rectangles are set by the system, so the size limits apply to the
  // normal state alone.
  if (w->show == ShowState::Normal) chosen = ClampToMinTrack(*w, chosen, 0);
  const bool moved = chosen.left != w->rect.left || chosen.top != w->rect.top;
  const bool sized = chosen.Width() != w->rect.Width() || chosen.Height() != w->rect.Height();
  const Rect before = w->rect;
  w->rect = chosen;
  // Children have to be in place before the window hears of the move, and the old rectangle tells
  // how far to shift them.
  MoveChildrenWith(window, before);
  // A snapped window keeps its earlier normal rectangle, so restoring it does not bring back the
  // snapped position.
  if (w->show == ShowState::Normal && !w->snapped) w->normal = chosen;
  bool zChanged = false;
  if ((pos.flags & kNoZOrder) == 0) ChangeZ(window, pos.hwndInsertAfter, zChanged);
  bool shown = false;
  if ((pos.flags & kShowWindow) != 0 && !w->visible) w->visible = shown = true;
  if ((pos.flags & kHideWindow) != 0 && w->visible) {
    w->visible = false;
    shown = true;
  }
  if (!moved && !sized && !zChanged && !shown && !forceMoveSize) return;
  const Rect finalView = ToWindowView(process, *w, w->rect);
  pos.x = finalView.left;
  pos.y = finalView.top;
  pos.cx = finalView.Width();
  pos.cy = finalView.Height();
  // The flags now say what really changed, not what was asked for, and DefaultProcedure sends
  // WM_MOVE and WM_SIZE by them. forceMoveSize clears both, so both messages follow even when the
  // rectangle is the same.
  pos.flags &= ~(kSwpNoMove | kSwpNoSize);
  if (!moved && !forceMoveSize) pos.flags |= kSwpNoMove;
  if (!sized && !forceMoveSize) pos.flags |= kSwpNoSize;
  (void)SendOnOwnThread(window, kWmWindowPosChanged, 0, reinterpret_cast<LParam>(&pos));
  if (moved || sized || forceMoveSize) CheckDpiChange(window);
}

void Desktop::Impl::ChangeShow(WindowHandle window, ShowState state, bool saveNormal) {
  WindowData* w = FindWindow(window);
  if (w == nullptr) return;
  // Stored just on leaving the normal state. A maximized window that is then minimized keeps the
  // rectangle from before it was maximized.
  if (saveNormal && w->show == ShowState::Normal) w->normal = w->rect;
  Rect target;
  switch (state) {
    case ShowState::Minimized:
      target = Rect{kMinimizedPosition, kMinimizedPosition, kMinimizedPosition + 160,
                    kMinimizedPosition + 28};
      break;
    case ShowState::Maximized:
      target = MaximizedRect(*w);  // the work area of the monitor of its normal position
      break;
    case ShowState::Normal:
      target = w->normal;
      break;
  }
  // Set after MaximizedRect, which needs the old state to find the monitor, and before
  // ApplyPosition, whose messages and size limits depend on the new one.
  w->show = state;
  w->snapped = false;
  w->visible = true;
  ApplyPosition(window, &target, 0, 0x0004 | kSwpNoActivate, true);
}

// The system's own sends to a window (activation, destruction) run on the
// window's thread; no code of a thread that does not answer ever runs, so
// there they wait in its queue of sent messages until it answers again.
void Desktop::Impl::SystemSend(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
  WindowData* w = FindWindow(window);
  if (w == nullptr) return;
  ThreadData& t = ThreadRef(w->thread);
  if (t.hung) {
    // The value is queued as it is and read much later, so lParam must not point to a local
    // structure; the callers here pass a window handle or 0.
    t.notifies.push_back(NotifyItem{window, message, wParam, lParam, t.process});
    return;
  }
  Push(w->thread);
  (void)SendOnOwnThread(window, message, wParam, lParam);
  Pop();
}

void Desktop::Impl::Activate(WindowHandle window, std::uint32_t mode) {
  WindowData* w = FindWindow(window);
  if (w == nullptr) return;
  // A child cannot be the foreground window, so its top-level window is activated instead.
  while (w->parent != 0) {
    window = w->parent;
    w = FindWindow(window);
    if (w == nullptr) return;
  }
  const WindowHandle old = foreground;
  // The old window is told first. Its handler may destroy the new one, hence the lookup that
  // follows.
  if (old != window && FindWindow(old) != nullptr) {
    // WM_ACTIVATE carries the minimized state in the high word of wParam and the kind of
    // activation in the low word.
    const WParam minimized = WindowRef(old).show == ShowState::Minimized ? 1 : 0;
    SystemSend(old, kWmActivate, (minimized << 16) | kWaInactive, static_cast<LParam>(window));
  }
  w = FindWindow(window);
  if (w == nullptr) return;
  if (options.raiseAfterActivation && old != window) {
    // The window becomes the foreground one now, but its place in the Z order stays as it is for
    // the moment.
    lateRaises.push_back(window);
  } else if (ThreadRef(w->thread).hung) {
    bool changed = false;
    ChangeZ(window, kHwndTop, changed);  // its WM_WINDOWPOS* wait with the rest
  } else {
    Push(w->thread);
    ApplyPosition(window, nullptr, kHwndTop, kSwpNoMove | kSwpNoSize | kSwpNoActivate, false);
    Pop();
  }
  // Set after the old window was told and before the new one is, so the new window's procedure
  // already finds itself in the foreground.
  foreground = window;
  if (old != window) {
    w = FindWindow(window);
    if (w != nullptr) {
      const WParam minimized = w->show == ShowState::Minimized ? 1 : 0;
      SystemSend(window, kWmActivate, (minimized << 16) | mode,
                 static_cast<LParam>(FindWindow(old) != nullptr ? old : 0));
    }
  }
}

// ShowWindow SW_MINIMIZE "minimizes the specified window and activates the
// next top-level window in the Z order"; DestroyWindow deactivates the
// window it destroys the same way.
void Desktop::Impl::ActivateNext(WindowHandle window) {
  if (foreground != window) return;
  for (WindowHandle handle : zOrder) {
    const WindowData* next = FindWindow(handle);
    if (handle == window || next == nullptr || !next->visible || next->show == ShowState::Minimized) continue;
    Activate(handle, kWaActive);
    // The loop must end here, because Activate changes the order it is walking through.
    return;
  }
  // There is no window to take over, so Activate, which would have told this one that it lost the
  // activation, does not run and the message is sent here.
  foreground = 0;
  const WindowData* w = FindWindow(window);
  if (w != nullptr) {
    const WParam minimized = w->show == ShowState::Minimized ? 1 : 0;
    SystemSend(window, kWmActivate, (minimized << 16) | kWaInactive, 0);
  }
}

// DestroyWindow: the window is hidden and deactivated, "the function first
// destroys child or owned windows, and then it destroys the parent or owner
// window"; WM_DESTROY "is sent first to the window being destroyed and then
// to the child windows (if any) as they are destroyed".
void Desktop::Impl::DestroyWindowNow(WindowHandle window) {
  WindowData* w = FindWindow(window);
  if (w == nullptr) return;
  // A hidden window or a child skips this step, and WM_DESTROY is the first it hears.
  if (w->parent == 0 && w->visible) {
    Push(w->thread);
    ApplyPosition(window, nullptr, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate | 0x0004 | 0x0080, false);
    Pop();
    ActivateNext(window);
  }
  // Collected before the first is destroyed, since the procedures that run then may change the
  // window table.
  std::vector<WindowHandle> owned;
  for (const auto& [handle, other] : windows) {
    if (other->alive && other->owner == window) owned.push_back(handle);
  }
  for (WindowHandle o : owned) DestroyWindowNow(o);
  w = FindWindow(window);
  if (w == nullptr) return;
  SystemSend(window, kWmDestroy, 0, 0);
  // The handler may have destroyed this window itself in a nested call; then the work is done and
  // must not be repeated.
  w = FindWindow(window);
  if (w == nullptr) return;
  // A copy, as the procedures of the children may change the list during the loop.
  const std::vector<WindowHandle> children = w->children;
  for (WindowHandle child : children) DestroyWindowNow(child);
  w = FindWindow(window);
  if (w == nullptr) return;
  // Comes last, so that the procedures called above still found a valid window. The entry stays in
  // the table, which keeps WindowRef working for this handle.
  w->alive = false;
  zOrder.erase(std::remove(zOrder.begin(), zOrder.end(), window), zOrder.end());
  if (foreground == window) foreground = 0;
}

// CreateWindowEx: a child's position is "relative to the upper-left corner
// of the parent window's client area", so it moves with its parent; a title
// bar is laid out over the caption by its program.
void Desktop::Impl::MoveChildrenWith(WindowHandle window, const Rect& before) {
  const WindowData* w = FindWindow(window);
  if (w == nullptr) return;
  // In 64 bits: a test may place a window at the ends of the 32-bit range.
  const std::int64_t dx = std::int64_t{w->rect.left} - before.left;
  const std::int64_t dy = std::int64_t{w->rect.top} - before.top;
  const auto shifted = [](std::int32_t value, std::int64_t by) {
    // Held at the ends of the 32-bit range, where a plain conversion would turn a far position
    // into a wrong one.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value + by, INT32_MIN, INT32_MAX));
  };
  for (WindowHandle handle : w->children) {
    WindowData* child = FindWindow(handle);
    if (child == nullptr) continue;
    const Rect was = child->rect;
    // A title bar is laid out anew from its parent, so it follows changes of width too, while
    // other children shift by the movement of the parent's top-left corner: when that goes from
    // 100 to 150, a child at 120 goes to 170.
    child->rect = child->titleBar ? CaptionOf(*w)
                                  : Rect{shifted(was.left, dx), shifted(was.top, dy), shifted(was.right, dx),
                                         shifted(was.bottom, dy)};
    // Grandchildren move with the child, measured from the child's own old rectangle.
    MoveChildrenWith(handle, was);
  }
}

Rect Desktop::Impl::CaptionOf(const WindowData& w) const {
  // The borders lie outside the frame, so the caption begins at the top of the rectangle without
  // them.
  const Rect frame = Deflate(w.rect, w.borders);
  return Rect{frame.left, frame.top, frame.right, frame.top + kCaptionHeight};
}

// The sizing edge is the outermost pixel of the frame inside the borders. Left wins over right and
// top over bottom if a frame is so thin that they coincide.
std::uint32_t Desktop::Impl::FrameHitTest(const WindowData& w, Point p) const {
  const Rect frame = Deflate(w.rect, w.borders);
  const bool left = p.x == frame.left;
  const bool right = p.x == frame.right - 1;
  const bool top = p.y == frame.top;
  const bool bottom = p.y == frame.bottom - 1;
  const int across = left ? 1 : right ? 2 : 0;  // WMSZ_LEFT, WMSZ_RIGHT
  // The sides are numbered so that a corner is a sum. At the top right, across is 2 and the top
  // edge is 3, which makes 5, the top-right edge, and 9 + 5 gives the hit-test code 14,
  // HTTOPRIGHT.
  const int edge = top ? kWmszTop + across : bottom ? kWmszBottom + across : across;
  // The hit-test codes HTLEFT (10) to HTBOTTOMRIGHT (17) follow the WMSZ order.
  if (edge != 0 && w.sizingBorder) return static_cast<std::uint32_t>(9 + edge);
  return p.y < frame.top + kCaptionHeight ? kHtCaption : kHtClient;
}

WindowHandle Desktop::Impl::TitleBarAt(WindowHandle window, Point p) const {
  const WindowData* w = FindWindow(window);
  if (w == nullptr) return 0;
  for (WindowHandle handle : w->children) {
    const WindowData* child = FindWindow(handle);
    if (child != nullptr && child->titleBar && child->visible && p.x >= child->rect.left &&
        p.x < child->rect.right && p.y >= child->rect.top && p.y < child->rect.bottom) {
      return handle;
    }
  }
  return 0;
}

// Plays a scripted drag on the window's own thread: the enter message, then for each step the
// hooks, WM_MOVING or WM_SIZING and the new position, then the release and the exit message.
// Without a script it goes straight from entering to the release. The window may vanish at a step,
// which ends the loop, and the messages after that are not sent to it.
void Desktop::Impl::MoveSizeLoop(WindowHandle window, bool sizing, int edge) {
  DragScript script;
  auto found = dragScripts.find(window);
  if (found != dragScripts.end()) {
    script = found->second;
    // A script serves one drag; the next one on this window needs a new one.
    dragScripts.erase(found);
  }
  if (script.sizing) {
    sizing = true;
    edge = script.edge;
  }
  WindowData* w = FindWindow(window);
  if (w == nullptr) return;
  const ThreadId thread = w->thread;
  const ProcessId process = ProcessOfWindow(*w);
  (void)SendOnOwnThread(window, kWmEnterSizeMove, 0, 0);
  const Point start = cursor;
  Point offset{0, 0};
  int stepIndex = 0;
  for (const Point& step : script.steps) {
    w = FindWindow(window);
    if (w == nullptr) break;
    offset.x += step.x;
    offset.y += step.y;
    // Read anew at each step, so a change made by the window or the host in between is kept. The
    // cursor adds up from the start instead: steps of 10 and 5 put it at 10 and 15, while the
    // rectangle moves by 10 and then by 5.
    const Rect startRect = w->rect;
    cursor = Point{start.x + offset.x, start.y + offset.y};
    now += 10;
    // The loop takes the mouse move from the queue itself.
    Msg move;
    move.hwnd = window;
    move.message = kWmMouseMove;
    move.pt = cursor;
    move.time = static_cast<std::uint32_t>(now);
    MouseHookStruct info;
    info.pt = cursor;
    info.hwnd = window;
    info.wHitTestCode = sizing ? static_cast<std::uint32_t>(9 + edge) : kHtCaption;
    (void)CallHooks(thread, kWhMouse, kHcAction, kWmMouseMove, reinterpret_cast<LParam>(&info));
    (void)CallHooks(thread, kWhGetMessage, kHcAction, kPmRemove, reinterpret_cast<LParam>(&move));
    w = FindWindow(window);
    if (w == nullptr) break;
    Rect proposed = startRect;
    if (!sizing) {
      proposed = Rect{startRect.left + step.x, startRect.top + step.y, startRect.right + step.x,
                      startRect.bottom + step.y};
    } else {
      const bool left = edge == kWmszLeft || edge == kWmszTopLeft || edge == kWmszBottomLeft;
      const bool right = edge == kWmszRight || edge == kWmszTopRight || edge == kWmszBottomRight;
      const bool top = edge == kWmszTop || edge == kWmszTopLeft || edge == kWmszTopRight;
      const bool bottom =
          edge == kWmszBottom || edge == kWmszBottomLeft || edge == kWmszBottomRight;
      if (left) proposed.left += step.x;
      if (right) proposed.right += step.x;
      if (top) proposed.top += step.y;
      if (bottom) proposed.bottom += step.y;
      // Applied before WM_SIZING, so the window is offered a size within its limits, with the edge
      // that is not dragged staying put.
      proposed = ClampToMinTrack(*w, proposed, edge);
    }
    const MonitorData& through = MonitorForRect(proposed);
    Rect view = ToMonitorView(process, through, proposed);
    const Rect offered = view;
    if (sizing) {
      (void)SendOnOwnThread(window, kWmSizing, static_cast<WParam>(edge),
                            reinterpret_cast<LParam>(&view));
    } else {
      (void)SendOnOwnThread(window, kWmMoving, 0, reinterpret_cast<LParam>(&view));
    }
    if (FindWindow(window) == nullptr) break;
    // An unchanged answer keeps the physical rectangle and avoids the rounding there and back.
    const Rect chosen = view == offered ? proposed : FromMonitorView(process, through, view);
    const WindowHandle anchored = movingByCursor;
    // Set just while a move is applied, not for sizing, and put back afterwards because loops may
    // nest.
    if (!sizing) movingByCursor = window;
    // A move carries kSwpNoSize, so a procedure that changes the size in WM_MOVING affects the
    // position alone.
    ApplyPosition(window, &chosen, 0, 0x0004 | kSwpNoActivate | (sizing ? 0u : kSwpNoSize), false);
    movingByCursor = anchored;
    ++stepIndex;
    // The other threads go on meanwhile (the host handles the reports).
    (void)self->Settle();
    if (dragObserver) dragObserver(window, stepIndex);
  }
  leftDown = false;
  // The loop consumes the release itself: the hooks see it, but the window's procedure gets no
  // button message.
  if (FindWindow(window) != nullptr) {
    Msg up;
    up.hwnd = window;
    up.message = kWmLButtonUp;
    up.pt = cursor;
    up.time = static_cast<std::uint32_t>(now);
    MouseHookStruct info;
    info.pt = cursor;
    info.hwnd = window;
    info.wHitTestCode = kHtClient;
    (void)CallHooks(thread, kWhMouse, kHcAction, kWmLButtonUp, reinterpret_cast<LParam>(&info));
    (void)CallHooks(thread, kWhGetMessage, kHcAction, kPmRemove, reinterpret_cast<LParam>(&up));
  }
  if (FindWindow(window) != nullptr) (void)SendOnOwnThread(window, kWmExitSizeMove, 0, 0);
}

// Holds a pressed caption button until its release. The command is chosen at the press, so a
// change of state during the hold does not alter it.
void Desktop::Impl::TrackCaptionButton(WindowHandle window, std::uint32_t hitTest, LParam point) {
  WindowData* w = FindWindow(window);
  if (w == nullptr) return;
  ButtonHold hold;
  hold.window = window;
  hold.point = point;
  hold.command = kWmSysCommandMinimize;
  if (hitTest == kHtMaxButton) {
    hold.command = w->show == ShowState::Maximized ? kWmSysCommandRestore : kWmSysCommandMaximize;
  }
  // The test may ask for the release at the nth request that reaches the thread. Without that the
  // count is not set here, and the release comes after the other threads have settled.
  if (const auto due = buttonReleases.find(window); due != buttonReleases.end()) {
    hold.requestsLeft = due->second;
    buttonReleases.erase(due);
  }
  const ThreadId thread = w->thread;
  buttonHolds[thread] = hold;
  // The tracking loop waits for the release in GetMessage: the other threads
  // go on, and their sends and commands reach this thread meanwhile.
  (void)self->Settle();
  // A request may have released the button during the wait and removed the hold; a second release
  // would send the command twice.
  if (buttonHolds.count(thread) != 0) ReleaseButton(thread);
}

// SendFrom and RunCommandOn call this before they serve a request. With two requests left the
// first passes and the second releases the button, before that request itself is served. A count
// of 0 or less means that requests do not release it.
void Desktop::Impl::ReleaseButtonIfDue(ThreadId thread) {
  const auto held = buttonHolds.find(thread);
  if (held == buttonHolds.end() || held->second.requestsLeft <= 0 || --held->second.requestsLeft > 0) return;
  Push(thread);
  ReleaseButton(thread);
  Pop();
}

// Must run with the tracking thread as the current one: the hooks and the command are called in
// its name.
void Desktop::Impl::ReleaseButton(ThreadId thread) {
  const auto held = buttonHolds.find(thread);
  if (held == buttonHolds.end()) return;
  const ButtonHold hold = held->second;
  // Removed before the hooks run, so that requests caused by them cannot release the same button
  // again.
  buttonHolds.erase(held);
  leftDown = false;
  if (FindWindow(hold.window) == nullptr) return;
  Msg up;
  up.hwnd = hold.window;
  up.message = kWmLButtonUp;
  up.pt = cursor;
  up.time = static_cast<std::uint32_t>(now);
  MouseHookStruct info;
  info.pt = cursor;
  info.hwnd = hold.window;
  info.wHitTestCode = kHtClient;
  (void)CallHooks(thread, kWhMouse, kHcAction, kWmLButtonUp, reinterpret_cast<LParam>(&info));
  (void)CallHooks(thread, kWhGetMessage, kHcAction, kPmRemove, reinterpret_cast<LParam>(&up));
  // "If appropriate, DefWindowProc sends the WM_SYSCOMMAND message to the
  // window" (WM_NCLBUTTONDOWN): the command of the button, once released.
  if (FindWindow(hold.window) != nullptr) {
    (void)SendOnOwnThread(hold.window, kWmSysCommand, hold.command, hold.point);
  }
}

// What a window does with messages its own procedure leaves to the system. Input turns into
// WM_SYSCOMMAND, which is sent to the window again so that its procedure can step in, and then
// carries out the move, sizing or change of state. Messages not listed here return 0.
LResult Desktop::DefaultProcedure(WindowHandle window, std::uint32_t message, WParam wParam,
                                  LParam lParam) {
  Impl& d = *impl_;
  WindowData* w = d.FindWindow(window);
  if (w == nullptr) return 0;
  // The low four bits of the command are not part of it: they carry the edge of a sizing or the
  // hit-test code of a move.
  constexpr std::uint32_t kScMask = 0xFFF0;
  switch (message) {
    case kWmWindowPosChanged: {
      const auto* pos = reinterpret_cast<const WindowPos*>(lParam);
      if (pos == nullptr) return 0;
      if ((pos->flags & kSwpNoMove) == 0) {
        (void)d.SendOnOwnThread(window, kWmMove, 0, w->show == ShowState::Minimized
                                                        ? PackPoint(kMinimizedPosition, kMinimizedPosition)
                                                        : PackPoint(pos->x, pos->y));
      }
      // The handler of WM_MOVE may have destroyed the window.
      w = d.FindWindow(window);
      if (w != nullptr && (pos->flags & kSwpNoSize) == 0) {
        WParam type = kSizeRestored;
        if (w->show == ShowState::Minimized) type = kSizeMinimized;
        if (w->show == ShowState::Maximized) type = kSizeMaximized;
        (void)d.SendOnOwnThread(window, kWmSize, type,
                                type == kSizeMinimized ? 0 : PackPoint(pos->cx, pos->cy));
      }
      return 0;
    }
    case kWmNcLButtonDown:
      if (wParam == kHtCaption) {
        return d.SendOnOwnThread(window, kWmSysCommand, kWmSysCommandMove | kHtCaption, lParam);
      }
      // The codes for the sizing borders run in the order of the edges, so subtracting 9 gives the
      // edge: 17, the bottom-right corner, becomes 8 and travels in the low bits of the command.
      if (wParam >= 10 && wParam <= 17) {
        return d.SendOnOwnThread(window, kWmSysCommand, kWmSysCommandSize + (wParam - 9), lParam);
      }
      if (wParam == kHtMinButton || wParam == kHtMaxButton) {
        d.TrackCaptionButton(window, static_cast<std::uint32_t>(wParam), lParam);
      }
      return 0;
    case kWmLButtonDown:
      // A hosted title bar hands the press on to the system's loop on its
      // top-level window: WM_SYSCOMMAND SC_MOVE "moves the window", SC_SIZE
      // "sizes the window", "the DefWindowProc function carries out the
      // window menu request"; with the edge that window's frame has there.
      if (w->titleBar) {
        WindowHandle root = window;
        while (d.WindowRef(root).parent != 0) root = d.WindowRef(root).parent;
        // Uses the cursor position, which is in screen coordinates like the window rectangles,
        // since lParam of this message is relative to the title bar's client area.
        const std::uint32_t hit = d.FrameHitTest(d.WindowRef(root), d.cursor);
        if (hit == kHtCaption) return d.SendOnOwnThread(root, kWmSysCommand, kWmSysCommandMove | kHtCaption, lParam);
        if (hit >= 10 && hit <= 17) return d.SendOnOwnThread(root, kWmSysCommand, kWmSysCommandSize + (hit - 9), lParam);
      }
      return 0;
    case kWmNcLButtonDblClk:
      if (wParam == kHtCaption) {
        const bool maximized = w->show == ShowState::Maximized;
        return d.SendOnOwnThread(window, kWmSysCommand, maximized ? kWmSysCommandRestore : kWmSysCommandMaximize,
                                 lParam);
      }
      return 0;
    case kWmSysCommand:
      switch (wParam & kScMask) {
        case kWmSysCommandMove:
          d.MoveSizeLoop(window, false, 0);
          return 0;
        case kWmSysCommandSize:
          // Without WS_THICKFRAME the system offers no sizing border to drag.
          if (d.WindowRef(window).sizingBorder) d.MoveSizeLoop(window, true, static_cast<int>(wParam & 0xF));
          return 0;
        case kWmSysCommandMinimize:
          d.ChangeShow(window, ShowState::Minimized, true);
          d.ActivateNext(window);  // as ShowWindow(SW_MINIMIZE)
          return 0;
        case kWmSysCommandMaximize:
          d.ChangeShow(window, ShowState::Maximized, true);
          return 0;
        case kWmSysCommandRestore:
          // A window that was maximized from the start has no stored normal rectangle, and
          // restoring the empty one would leave it without a size; it keeps its present rectangle
          // instead.
          if (w->show == ShowState::Maximized && w->normal == Rect{}) w->normal = w->rect;
          d.ChangeShow(window, ShowState::Normal, false);
          return 0;
        default:
          return 0;
      }
    case kWmClose:
      d.DestroyWindowNow(window);
      return 0;
    case kWmDpiChanged:
      // "To handle this message correctly, you will need to resize and
      // reposition your window based on the suggestions provided by lParam
      // and using SetWindowPos."
      if (const auto* suggested = reinterpret_cast<const Rect*>(lParam)) {
        d.ApplyPosition(window, suggested, 0, 0x0004 | kSwpNoActivate, false);
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace qnt::sim
