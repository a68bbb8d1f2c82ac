// The test-facing Desktop: set-up, inspection, scripted user actions, faults.
#include "sim/desktop.h"

#include <algorithm>

#include "sim/desktop_impl.h"

namespace qnt::sim {

namespace {

Desktop* g_active = nullptr;

}  // namespace

Desktop::Desktop(DesktopOptions options) : impl_(std::make_unique<Impl>()) {
  if (g_active != nullptr) Fatal("a second Desktop while one is active");
  impl_->self = this;
  impl_->options = options;
  g_active = this;
}

Desktop::~Desktop() {
  Impl& d = *impl_;
  d.stack.clear();
  // Helpers still running go first, as at a log-off: no pairing is told.
  for (ProgramRun& run : d.programs) {
    d.DiscardSession(run);
    KillProcess(run.process);
  }
  for (auto& [id, p] : d.processes) {
    if (p->alive && p->loaded) d.Unload(*p);
  }
  for (auto& [id, p] : d.processes) {
    if (p->state != nullptr) d.DestroyDeadState(*p);
  }
  g_active = nullptr;
}

Desktop& Desktop::Active() {
  if (g_active == nullptr) Fatal("no simulated desktop is active");
  return *g_active;
}

DesktopOptions& Desktop::Options() { return impl_->options; }

// ---- monitors -------------------------------------------------------------------

MonitorHandle Desktop::AddMonitor(const MonitorOptions& options) {
  Impl& d = *impl_;
  if (d.implicitMonitor) {
    d.monitors.clear();
    d.implicitMonitor = false;
  }
  MonitorData m;
  m.handle = options.handle != 0 ? options.handle : d.nextMonitor++;
  if (d.FindMonitor(m.handle) != nullptr) Fatal("two monitors with one handle");
  m.rect = options.rect;
  m.work = options.work.value_or(options.rect);
  m.scale = options.scale > 0 ? options.scale : 1.0;
  m.index = static_cast<int>(d.monitors.size());
  m.primary = options.primary || d.monitors.empty();
  if (options.primary) {
    for (MonitorData& other : d.monitors) other.primary = false;
  }
  d.monitors.push_back(m);
  return m.handle;
}

void Desktop::SetMonitorWork(MonitorHandle monitor, const Rect& work) {
  for (MonitorData& m : impl_->monitors) {
    if (m.handle == monitor) m.work = work;
  }
}

std::vector<MonitorHandle> Desktop::Monitors() const {
  impl_->EnsureMonitor();
  std::vector<MonitorHandle> result;
  for (const MonitorData& m : impl_->monitors) result.push_back(m.handle);
  return result;
}

Rect Desktop::MonitorRect(MonitorHandle monitor) const {
  const MonitorData* m = impl_->FindMonitor(monitor);
  return m != nullptr ? m->rect : Rect{};
}

Rect Desktop::MonitorWork(MonitorHandle monitor) const {
  const MonitorData* m = impl_->FindMonitor(monitor);
  return m != nullptr ? m->work : Rect{};
}

Rect Desktop::MonitorRectView(MonitorHandle monitor, ProcessId process) const {
  const MonitorData* m = impl_->FindMonitor(monitor);
  return m != nullptr ? impl_->ScaledMonitorRect(*m, process, false) : Rect{};
}

Rect Desktop::MonitorWorkView(MonitorHandle monitor, ProcessId process) const {
  const MonitorData* m = impl_->FindMonitor(monitor);
  return m != nullptr ? impl_->ScaledMonitorRect(*m, process, true) : Rect{};
}

MonitorHandle Desktop::MonitorOf(WindowHandle window) const {
  impl_->EnsureMonitor();
  const WindowData& w = impl_->WindowRef(window);
  return impl_->MonitorForRect(w.show == ShowState::Minimized ? w.normal : w.rect).handle;
}

MonitorHandle Desktop::PrimaryMonitor() const {
  impl_->EnsureMonitor();
  for (const MonitorData& m : impl_->monitors) {
    if (m.primary) return m.handle;
  }
  return impl_->monitors.front().handle;
}

// ---- processes and threads ------------------------------------------------------

ProcessId Desktop::AddProcess(const ProcessOptions& options) {
  Impl& d = *impl_;
  auto p = std::make_unique<ProcessData>();
  p->id = d.nextProcess;
  d.nextProcess += 4;
  p->options = options;
  const std::uint16_t machine = options.machine;
  if (machine == 0) {
    p->options.machine = options.bitness == 32 ? platform::kMachineX86 : platform::kMachineX64;
  } else {
    p->options.bitness = machine == platform::kMachineX86 || machine == platform::kMachineArm ? 32 : 64;
  }
  // The library sits at another address in every process.
  p->module = static_cast<ModuleHandle>(0x7FF800000000ull + (static_cast<std::uint64_t>(p->id) << 20));
  const ProcessId id = p->id;
  d.processes[id] = std::move(p);
  (void)AddThread(id);
  return id;
}

ThreadId Desktop::MainThread(ProcessId process) const {
  return impl_->ProcessRef(process).threads.front();
}

ThreadId Desktop::AddThread(ProcessId process, ThreadId reuse) {
  Impl& d = *impl_;
  ProcessData& p = d.ProcessRef(process);
  auto t = std::make_unique<ThreadData>();
  if (reuse != 0) {
    const ThreadData* old = d.FindThread(reuse);
    if (old == nullptr || old->alive) Fatal("thread " + std::to_string(reuse) + " cannot be reused: it runs");
    ProcessData& previous = d.ProcessRef(old->process);
    previous.threads.erase(std::remove(previous.threads.begin(), previous.threads.end(), reuse),
                           previous.threads.end());
    t->id = reuse;
  } else {
    t->id = d.nextThread;
    d.nextThread += 4;
  }
  t->process = process;
  t->alive = p.alive;
  const ThreadId id = t->id;
  p.threads.push_back(id);
  d.threads[id] = std::move(t);
  return id;
}

ProcessId Desktop::ProcessOf(ThreadId thread) const { return impl_->ThreadRef(thread).process; }

bool Desktop::IsProcessAlive(ProcessId process) const {
  const ProcessData* p = impl_->FindProcess(process);
  return p != nullptr && p->alive;
}

bool Desktop::IsThreadHung(ThreadId thread) const { return impl_->IsHung(impl_->ThreadRef(thread)); }

void Desktop::SetDpiAware(ProcessId process, bool aware) {
  impl_->ProcessRef(process).options.dpiAware = aware;
}

void Desktop::SetPerMonitorV1(ProcessId process, bool v1) { impl_->ProcessRef(process).options.perMonitorV1 = v1; }
bool Desktop::IsDpiAware(ProcessId process) const { return impl_->ProcessRef(process).options.dpiAware; }

void Desktop::RunOn(ThreadId thread, const std::function<void()>& f) {
  Impl& d = *impl_;
  ThreadData& t = d.ThreadRef(thread);
  if (!t.alive) Fatal("RunOn on a thread of a killed process");
  d.Push(thread);
  struct PopGuard {
    Impl& d;
    ~PopGuard() { d.Pop(); }
  } guard{d};
  f();
}

ThreadId Desktop::CurrentThread() const {
  return impl_->stack.empty() ? 0 : impl_->stack.back().thread;
}

ProcessId Desktop::CurrentProcess() const {
  return impl_->stack.empty() ? 0 : impl_->stack.back().process;
}

// ---- the library ----------------------------------------------------------------

ModuleHandle Desktop::LoadQntLibrary(ProcessId process) {
  Impl& d = *impl_;
  ProcessData& p = d.ProcessRef(process);
  if (!p.alive) Fatal("LoadQntLibrary in a killed process");
  ++p.explicitRefs;
  p.unloadPending = false;
  d.Load(p);
  return p.module;
}

void Desktop::FreeQntLibrary(ProcessId process, ThreadId onThread) {
  Impl& d = *impl_;
  ProcessData& p = d.ProcessRef(process);
  if (onThread != 0 && d.ThreadRef(onThread).process != process) Fatal("FreeLibrary on a thread of another process");
  if (p.explicitRefs > 0) --p.explicitRefs;
  p.unloadThread = onThread;
  d.ReconsiderUnload(p);
  d.ProcessPendingUnloads();
  p.unloadThread = 0;
}

bool Desktop::IsLibraryLoaded(ProcessId process) const { return impl_->ProcessRef(process).loaded; }

bool Desktop::IsLibraryPinned(ProcessId process) const { return impl_->ProcessRef(process).pinned; }

ModuleHandle Desktop::LibraryModule(ProcessId process) const {
  const ProcessData& p = impl_->ProcessRef(process);
  return p.loaded ? p.module : 0;
}

int Desktop::LoadCount(ProcessId process) const { return impl_->ProcessRef(process).loadCount; }

LibraryState& Desktop::StateOf(ProcessId process) {
  ProcessData& p = impl_->ProcessRef(process);
  if (p.state == nullptr) Fatal("the library is not loaded in process " + std::to_string(process));
  return *p.state;
}

// ---- windows --------------------------------------------------------------------

WindowHandle Desktop::AddWindow(const WindowOptions& options) {
  Impl& d = *impl_;
  ThreadData& t = d.ThreadRef(options.thread);
  if (!t.alive) Fatal("AddWindow on a thread of a killed process");
  auto w = std::make_unique<WindowData>();
  if (options.reuse != 0) {
    const auto old = d.windows.find(options.reuse);
    if (old == d.windows.end() || old->second->alive) Fatal("window " + std::to_string(options.reuse) + " cannot be reused: it exists");
    d.windows.erase(old);
    w->handle = options.reuse;
  } else {
    w->handle = d.nextWindow;
    d.nextWindow += 0x10;
  }
  w->thread = options.thread;
  w->owner = options.owner;
  w->parent = options.parent;
  w->title = options.title;
  w->rect = options.rect;
  w->normal = options.rect;
  w->borders = options.borders;
  w->visible = options.visible;
  w->topmost = options.topmost;
  w->minTrack = options.parent != 0 ? Point{0, 0} : options.minTrackSize;
  w->maxTrack = options.parent != 0 ? Point{0, 0} : options.maxTrackSize;
  w->sizingBorder = options.sizingBorder;
  w->procedure = options.procedure;
  w->toolWindow = options.toolWindow;
  w->messageOnly = options.messageOnly;
  w->systemRank = options.systemRank;
  w->titleBar = options.parent != 0 && options.titleBar;
  if (w->titleBar) w->rect = d.CaptionOf(d.WindowRef(options.parent));
  const WindowHandle handle = w->handle;
  if (options.parent != 0) {
    d.WindowRef(options.parent).children.push_back(handle);
  }
  d.windows[handle] = std::move(w);
  if (options.parent == 0 && !options.messageOnly && options.systemRank != platform::WindowRank::Desktop) {
    bool changed = false;
    d.zOrder.push_back(handle);
    d.ChangeZ(handle, options.onTop ? kHwndTop : kHwndBottom, changed);
    if (!options.onTop && options.topmost) d.WindowRef(handle).topmost = true;
  }
  WindowData& created = d.WindowRef(handle);
  d.TakeDpiSilently(created);
  if (options.show == ShowState::Minimized) {
    created.show = ShowState::Minimized;
    created.rect = Rect{kMinimizedPosition, kMinimizedPosition, kMinimizedPosition + 160,
                        kMinimizedPosition + 28};
  } else if (options.show == ShowState::Maximized) {
    d.EnsureMonitor();
    created.rect = d.MaximizedRect(created);
    created.show = ShowState::Maximized;
  }
  return handle;
}

void Desktop::SetProcedure(WindowHandle window, WindowProcedure procedure) {
  impl_->WindowRef(window).procedure = std::move(procedure);
}

void Desktop::SetBorders(WindowHandle window, const Borders& borders) {
  WindowData& w = impl_->WindowRef(window);
  w.borders = borders;
  w.setBorders = borders;
  if (w.dpiScale) w.bordersScale = *w.dpiScale;
}

void Desktop::SetFrameUnreadable(WindowHandle window, bool unreadable) {
  impl_->WindowRef(window).frameUnreadable = unreadable;
}

void Desktop::SetMinTrackSize(WindowHandle window, Point size) {
  impl_->WindowRef(window).minTrack = size;
}

void Desktop::SetMaxTrackSize(WindowHandle window, Point size) {
  impl_->WindowRef(window).maxTrack = size;
}

void Desktop::SetSizingBorder(WindowHandle window, bool sizable) {
  impl_->WindowRef(window).sizingBorder = sizable;
}

void Desktop::SetVisible(WindowHandle window, bool visible) {
  impl_->WindowRef(window).visible = visible;
}

void Desktop::SetTitle(WindowHandle window, const std::u16string& title) {
  impl_->WindowRef(window).title = title;
}

bool Desktop::Exists(WindowHandle window) const { return impl_->FindWindow(window) != nullptr; }

ThreadId Desktop::ThreadOf(WindowHandle window) const { return impl_->WindowRef(window).thread; }

std::u16string Desktop::Title(WindowHandle window) const { return impl_->WindowRef(window).title; }

WindowHandle Desktop::FindWindowByTitle(const std::u16string& title) const {
  for (const auto& [handle, w] : impl_->windows) {
    if (w->alive && w->title == title) return handle;
  }
  return 0;
}

Rect Desktop::WindowRect(WindowHandle window) const { return impl_->WindowRef(window).rect; }

Rect Desktop::VisibleFrame(WindowHandle window) const {
  const WindowData& w = impl_->WindowRef(window);
  return Deflate(w.rect, w.borders);
}

Rect Desktop::WindowRectView(WindowHandle window, ProcessId process) const {
  impl_->EnsureMonitor();
  return impl_->ToWindowView(process, impl_->WindowRef(window), WindowRect(window));
}

Rect Desktop::VisibleFrameView(WindowHandle window, ProcessId process) const {
  impl_->EnsureMonitor();
  return impl_->ToWindowView(process, impl_->WindowRef(window), VisibleFrame(window));
}

Rect Desktop::NormalPosition(WindowHandle window) const { return impl_->WindowRef(window).normal; }

std::uint32_t Desktop::WindowDpi(WindowHandle window) const { return impl_->DpiOf(impl_->WindowRef(window)); }

ShowState Desktop::Show(WindowHandle window) const { return impl_->WindowRef(window).show; }

bool Desktop::IsVisible(WindowHandle window) const {
  const WindowData* w = impl_->FindWindow(window);
  return w != nullptr && w->visible;
}

bool Desktop::IsTopmost(WindowHandle window) const { return impl_->WindowRef(window).topmost; }

std::vector<WindowHandle> Desktop::ZOrder() const { return impl_->zOrder; }

bool Desktop::IsDirectlyAbove(WindowHandle above, WindowHandle below) const {
  const auto& z = impl_->zOrder;
  auto it = std::find(z.begin(), z.end(), above);
  return it != z.end() && it + 1 != z.end() && *(it + 1) == below;
}

bool Desktop::IsAbove(WindowHandle above, WindowHandle below) const {
  const auto& z = impl_->zOrder;
  auto a = std::find(z.begin(), z.end(), above);
  auto b = std::find(z.begin(), z.end(), below);
  return a != z.end() && b != z.end() && a < b;
}

WindowHandle Desktop::Foreground() const {
  return impl_->FindWindow(impl_->foreground) != nullptr ? impl_->foreground : 0;
}

void Desktop::PlaceWindow(WindowHandle window, const Rect& rect) {
  WindowData& w = impl_->WindowRef(window);
  const Rect before = w.rect;
  w.rect = rect;
  w.normal = rect;
  w.show = ShowState::Normal;
  w.snapped = false;
  impl_->TakeDpiSilently(w);
  impl_->MoveChildrenWith(window, before);
}

void Desktop::SetNormalPosition(WindowHandle window, const Rect& rect) {
  impl_->WindowRef(window).normal = rect;
}

void Desktop::SetSnapped(WindowHandle window, const Rect& rect, const Rect& normalPosition) {
  WindowData& w = impl_->WindowRef(window);
  const Rect before = w.rect;
  w.rect = rect;
  w.normal = normalPosition;
  w.show = ShowState::Normal;
  w.snapped = true;
  impl_->TakeDpiSilently(w);
  impl_->MoveChildrenWith(window, before);
}

// ---- scripted user actions -------------------------------------------------------

namespace {

// Runs a user action as the system would: no simulated code on the stack
// is needed, and pending unloads are settled afterwards.
template <class F>
void AsUser(Desktop::Impl& d, WindowHandle window, F&& f) {
  WindowData* w = d.FindWindow(window);
  if (w == nullptr) Fatal("a user action on a window that does not exist");
  if (d.ThreadRef(w->thread).hung) Fatal("a user action on a window of a hung thread");
  d.Push(w->thread);
  f();
  d.Pop();
}

// The press at the cursor (click-activating the window first), the queued
// button message (WM_NCLBUTTONDOWN, or WM_NCLBUTTONDBLCLK for the second
// press of a double click) whose handling runs the loop it starts, and the
// release.
LParam PackView(Point view) {
  return static_cast<LParam>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(view.y)) << 16) |
                             static_cast<std::uint16_t>(view.x));
}

// The button message at the cursor, queued for window's thread and pumped;
// the button stays as it is.
void PostButton(Desktop::Impl& d, WindowHandle window, std::uint32_t message, WParam wParam, Point at) {
  const WindowData& w = d.WindowRef(window);
  const ProcessId process = d.ThreadRef(w.thread).process;
  (void)d.PostTo(window, w.thread, message, wParam, PackView(d.ToView(process, at)), d.cursor);
  (void)d.PumpThread(w.thread, -1);
}

// dragging: a press that starts a drag, which a title bar under it takes.
void Press(Desktop::Impl& d, WindowHandle window, WParam hitTest, std::uint32_t message = kWmNcLButtonDown,
           bool dragging = false) {
  if (d.foreground != window) {
    AsUser(d, window, [&] { d.Activate(window, kWaClickActive); });
  }
  d.leftDown = true;
  const WindowHandle titleBar = dragging ? d.TitleBarAt(window, d.cursor) : 0;
  if (titleBar != 0) {
    // WM_LBUTTONDOWN goes to the child under the cursor, in its client
    // coordinates; the title bar hands the drag on.
    const Rect child = d.WindowRef(titleBar).rect;
    PostButton(d, titleBar, kWmLButtonDown, kMkLButton, Point{d.cursor.x - child.left, d.cursor.y - child.top});
  } else {
    PostButton(d, window, message, hitTest, d.cursor);
  }
  d.leftDown = false;
  d.ProcessPendingUnloads();
}

void PressAndDrag(Desktop::Impl& d, WindowHandle window, DragScript script, WParam hitTest) {
  d.dragScripts[window] = std::move(script);
  Press(d, window, hitTest, kWmNcLButtonDown, true);
  d.dragScripts.erase(window);
}

}  // namespace

void Desktop::DragByCaption(WindowHandle window, const std::vector<Point>& steps) {
  Impl& d = *impl_;
  WindowData& w = d.WindowRef(window);
  if (w.show != ShowState::Normal) Fatal("a caption drag of a window that is not shown normal");
  d.EnsureMonitor();
  const Rect frame = Deflate(w.rect, w.borders);
  d.cursor = Point{(frame.left + frame.right) / 2, frame.top + 10};
  PressAndDrag(d, window, DragScript{false, 0, steps}, kHtCaption);
}

void Desktop::DragByCaptionTo(WindowHandle window, Point newTopLeft, int stepCount) {
  const Rect r = WindowRect(window);
  const int n = std::max(1, stepCount);
  const int dx = newTopLeft.x - r.left;
  const int dy = newTopLeft.y - r.top;
  std::vector<Point> steps;
  int doneX = 0;
  int doneY = 0;
  for (int i = 1; i <= n; ++i) {
    const int x = dx * i / n;
    const int y = dy * i / n;
    steps.push_back(Point{x - doneX, y - doneY});
    doneX = x;
    doneY = y;
  }
  DragByCaption(window, steps);
}

void Desktop::SizeByEdge(WindowHandle window, int edge, const std::vector<Point>& steps) {
  Impl& d = *impl_;
  if (edge < kWmszLeft || edge > kWmszBottomRight) Fatal("SizeByEdge with an edge outside 1..8");
  WindowData& w = d.WindowRef(window);
  if (w.show != ShowState::Normal) Fatal("a border drag of a window that is not shown normal");
  d.EnsureMonitor();
  const Rect frame = Deflate(w.rect, w.borders);
  Point press{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
  if (edge == kWmszLeft || edge == kWmszTopLeft || edge == kWmszBottomLeft) press.x = frame.left;
  if (edge == kWmszRight || edge == kWmszTopRight || edge == kWmszBottomRight) press.x = frame.right - 1;
  if (edge == kWmszTop || edge == kWmszTopLeft || edge == kWmszTopRight) press.y = frame.top;
  if (edge == kWmszBottom || edge == kWmszBottomLeft || edge == kWmszBottomRight) press.y = frame.bottom - 1;
  d.cursor = press;
  // The hit-test codes HTLEFT (10) to HTBOTTOMRIGHT (17) follow the WMSZ order.
  PressAndDrag(d, window, DragScript{true, edge, steps}, static_cast<WParam>(9 + edge));
}

void Desktop::DragByOwnCode(WindowHandle window, int edge, const std::vector<Point>& steps, WindowHandle pressOn) {
  Impl& d = *impl_;
  if (edge < 0 || edge > kWmszBottomRight) Fatal("DragByOwnCode with an edge outside 0..8");
  if (d.WindowRef(window).show != ShowState::Normal) Fatal("a drag by own code of a window that is not shown normal");
  d.EnsureMonitor();
  const WindowHandle pressed = pressOn != 0 ? pressOn : window;
  const Rect area = pressOn != 0 ? d.WindowRef(pressOn).rect : Deflate(d.WindowRef(window).rect, d.WindowRef(window).borders);
  d.cursor = Point{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  if (d.foreground != window) {
    AsUser(d, window, [&] { d.Activate(window, kWaClickActive); });
  }
  auto client = [&] {
    const Rect r = d.WindowRef(pressed).rect;
    return Point{d.cursor.x - r.left, d.cursor.y - r.top};
  };
  d.leftDown = true;
  PostButton(d, pressed, kWmLButtonDown, kMkLButton, client());
  int stepIndex = 0;
  for (const Point& step : steps) {
    if (d.FindWindow(window) == nullptr || d.FindWindow(pressed) == nullptr) break;
    d.cursor = Point{d.cursor.x + step.x, d.cursor.y + step.y};
    d.now += 10;
    // The program captured the mouse at the press: the moves go to the
    // pressed window, whose code then moves or sizes its top-level window.
    PostButton(d, pressed, kWmMouseMove, kMkLButton, client());
    if (d.FindWindow(window) == nullptr) break;
    Rect r = d.WindowRef(window).rect;
    const bool left = edge == kWmszLeft || edge == kWmszTopLeft || edge == kWmszBottomLeft;
    const bool right = edge == kWmszRight || edge == kWmszTopRight || edge == kWmszBottomRight;
    const bool top = edge == kWmszTop || edge == kWmszTopLeft || edge == kWmszTopRight;
    const bool bottom = edge == kWmszBottom || edge == kWmszBottomLeft || edge == kWmszBottomRight;
    if (edge == 0) r = Rect{r.left + step.x, r.top + step.y, r.right + step.x, r.bottom + step.y};
    if (left) r.left += step.x;
    if (right) r.right += step.x;
    if (top) r.top += step.y;
    if (bottom) r.bottom += step.y;
    AsUser(d, window, [&] {
      d.ApplyPosition(window, &r, 0, 0x0004 /* SWP_NOZORDER */ | kSwpNoActivate | (edge == 0 ? kSwpNoSize : 0u),
                      false);
    });
    ++stepIndex;
    (void)Settle();
    if (d.dragObserver) d.dragObserver(window, stepIndex);
  }
  d.leftDown = false;
  if (d.FindWindow(pressed) != nullptr) PostButton(d, pressed, kWmLButtonUp, 0, client());
  d.ProcessPendingUnloads();
}

void Desktop::SetDragStepObserver(std::function<void(WindowHandle, int)> observer) {
  impl_->dragObserver = std::move(observer);
}

void Desktop::UserMaximize(WindowHandle window) {
  Impl& d = *impl_;
  d.EnsureMonitor();
  AsUser(d, window, [&] {
    (void)d.SendOnOwnThread(window, kWmSysCommand, kWmSysCommandMaximize, 0);
    d.Activate(window, kWaActive);
  });
}

void Desktop::UserMinimize(WindowHandle window) {
  Impl& d = *impl_;
  AsUser(d, window, [&] { (void)d.SendOnOwnThread(window, kWmSysCommand, kWmSysCommandMinimize, 0); });
}

void Desktop::UserRestore(WindowHandle window) {
  Impl& d = *impl_;
  AsUser(d, window, [&] {
    (void)d.SendOnOwnThread(window, kWmSysCommand, kWmSysCommandRestore, 0);
    d.Activate(window, kWaActive);
  });
}

void Desktop::ClickCaptionButton(WindowHandle window, CaptionButton button, int releaseBefore) {
  Impl& d = *impl_;
  const WindowData& w = d.WindowRef(window);
  if (w.show == ShowState::Minimized) Fatal("a click on a caption button of a minimized window");
  d.EnsureMonitor();
  // The buttons sit at the right end of the caption, minimize left of maximize.
  const Rect frame = Deflate(w.rect, w.borders);
  d.cursor = Point{frame.right - (button == CaptionButton::Minimize ? 100 : 60), frame.top + 10};
  d.buttonReleases[window] = releaseBefore;
  Press(d, window, button == CaptionButton::Minimize ? kHtMinButton : kHtMaxButton);
  d.buttonReleases.erase(window);
}

void Desktop::DoubleClickCaption(WindowHandle window) {
  Impl& d = *impl_;
  const WindowData& w = d.WindowRef(window);
  if (w.show == ShowState::Minimized) Fatal("a double click on the caption of a minimized window");
  d.EnsureMonitor();
  const Rect frame = Deflate(w.rect, w.borders);
  d.cursor = Point{(frame.left + frame.right) / 2, frame.top + 10};
  // The first click starts the move loop, which its release ends unmoved.
  PressAndDrag(d, window, DragScript{false, 0, {}}, kHtCaption);
  if (d.FindWindow(window) != nullptr) Press(d, window, kHtCaption, kWmNcLButtonDblClk);
}

void Desktop::ProgramShow(WindowHandle window, ShowState state) {
  Impl& d = *impl_;
  d.EnsureMonitor();
  AsUser(d, window, [&] {
    WindowData& w = d.WindowRef(window);
    if (w.show == state) return;
    switch (state) {
      case ShowState::Minimized:  // "activates the next top-level window in the Z order"
        d.ChangeShow(window, ShowState::Minimized, true);
        d.ActivateNext(window);
        break;
      case ShowState::Maximized:  // "activates the window and displays it maximized"
        d.ChangeShow(window, ShowState::Maximized, true);
        d.Activate(window, kWaActive);
        break;
      case ShowState::Normal:  // SW_RESTORE "activates and displays the window"
        if (w.show == ShowState::Maximized && w.normal == Rect{}) w.normal = w.rect;
        d.ChangeShow(window, ShowState::Normal, false);
        d.Activate(window, kWaActive);
        break;
    }
  });
}

void Desktop::UserActivate(WindowHandle window, bool byClick) {
  Impl& d = *impl_;
  AsUser(d, window, [&] { d.Activate(window, byClick ? kWaClickActive : kWaActive); });
}

void Desktop::UserClose(WindowHandle window) {
  Impl& d = *impl_;
  AsUser(d, window, [&] { (void)d.SendOnOwnThread(window, kWmClose, 0, 0); });
}

void Desktop::UserSnap(WindowHandle window, const Rect& rect) {
  Impl& d = *impl_;
  AsUser(d, window, [&] {
    WindowData& w = d.WindowRef(window);
    const Rect normal = w.show == ShowState::Normal ? w.rect : w.normal;
    if (w.show != ShowState::Normal) d.ChangeShow(window, ShowState::Normal, false);
    d.ApplyPosition(window, &rect, 0, 0x0004 | kSwpNoActivate, false);
    WindowData& after = d.WindowRef(window);
    after.normal = normal;
    after.snapped = true;
  });
}

void Desktop::KillProcess(ProcessId process) {
  Impl& d = *impl_;
  ProcessData& p = d.ProcessRef(process);
  if (!p.alive) return;
  p.alive = false;
  for (ThreadId tid : p.threads) {
    ThreadData& t = d.ThreadRef(tid);
    t.alive = false;
    t.posted.clear();
    t.notifies.clear();
  }
  for (auto& [handle, w] : d.windows) {
    if (w->alive && d.ThreadRef(w->thread).process == process) {
      w->alive = false;
      d.zOrder.erase(std::remove(d.zOrder.begin(), d.zOrder.end(), handle), d.zOrder.end());
      if (d.foreground == handle) d.foreground = 0;
    }
  }
  std::vector<HookHandle> gone;
  for (const auto& [handle, hook] : d.hooks) {
    const ThreadData* t = d.FindThread(hook.info.thread);
    if (hook.info.installer == process || (t != nullptr && t->process == process)) gone.push_back(handle);
  }
  for (HookHandle h : gone) d.EraseHook(h);
  if (!d.OnStack(process)) d.DestroyDeadState(p);
  p.unloadPending = false;
  d.ProcessPendingUnloads();
  // A killed program runs no more code; the system closes its handles, and
  // a helper waiting on this process wakes.
  for (ProgramRun& run : d.programs) {
    if (run.process == process) d.DiscardSession(run);
  }
  d.CloseKernelObjectsOf(process);
  d.WakeHelpers();
}

void Desktop::EndThread(ThreadId thread) {
  Impl& d = *impl_;
  ThreadData& t = d.ThreadRef(thread);
  if (!t.alive) return;
  if (d.ThreadRef(d.ProcessRef(t.process).threads.front()).id == thread) Fatal("EndThread on a main thread");
  t.alive = false;
  t.posted.clear();
  t.notifies.clear();
  for (auto& [handle, w] : d.windows) {
    if (w->alive && w->thread == thread) {
      w->alive = false;
      d.zOrder.erase(std::remove(d.zOrder.begin(), d.zOrder.end(), handle), d.zOrder.end());
      if (d.foreground == handle) d.foreground = 0;
    }
  }
  std::vector<HookHandle> gone;
  for (const auto& [handle, hook] : d.hooks) {
    if (hook.info.thread == thread || hook.info.installerThread == thread) gone.push_back(handle);
  }
  for (HookHandle h : gone) d.EraseHook(h);
  d.ProcessPendingUnloads();
}

void Desktop::HangThread(ThreadId thread, bool takesSendsLate) {
  ThreadData& t = impl_->ThreadRef(thread);
  if (!t.hung) {
    t.hung = true;
    t.hungSince = impl_->now;
  }
  t.takesSendsLate = takesSendsLate;
}

void Desktop::HangThreadAtSend(ThreadId thread, int nth) {
  (void)impl_->ThreadRef(thread);
  if (nth <= 0) {
    impl_->hangAtSend.erase(thread);
  } else {
    impl_->hangAtSend[thread] = nth;
  }
}

void Desktop::ResumeThread(ThreadId thread) {
  ThreadData& t = impl_->ThreadRef(thread);
  t.hung = false;
  impl_->FlushNotifies(thread);
  impl_->ProcessPendingUnloads();
}

void Desktop::ResumeThreadAfter(ThreadId thread, std::uint64_t ms) {
  impl_->ThreadRef(thread).resumeAt = impl_->now + ms;
}

void Desktop::BusyAtSend(ThreadId thread, int nth, std::uint64_t ms) {
  (void)impl_->ThreadRef(thread);
  if (nth <= 0) {
    impl_->busyAtSend.erase(thread);
  } else {
    impl_->busyAtSend[thread] = Impl::BusySend{nth, ms};
  }
}

void Desktop::AfterClock(std::uint64_t ms, std::function<void()> action) {
  impl_->timedActions.emplace_back(impl_->now + ms, std::move(action));
}

void Desktop::SetCursor(Point point) { impl_->cursor = point; }

void Desktop::SetLeftButton(bool down) { impl_->leftDown = down; }

void Desktop::SetButtonsSwapped(bool swapped) { impl_->buttonsSwapped = swapped; }

void Desktop::QueueMouseMessage(WindowHandle window, std::uint32_t message, Point screenPoint,
                                std::uint32_t hitTest) {
  Impl& d = *impl_;
  const WindowData& w = d.WindowRef(window);
  d.EnsureMonitor();
  const Point view = d.ToView(d.ThreadRef(w.thread).process, screenPoint);
  const bool nonClient = message >= 0x00A0 && message <= 0x00AD;
  (void)d.PostTo(window, w.thread, message, nonClient ? hitTest : 0,
                 static_cast<LParam>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(view.y)) << 16) |
                                     static_cast<std::uint16_t>(view.x)),
                 screenPoint);
}

// ---- pumping and the clock ---------------------------------------------------------

int Desktop::Pump(ThreadId thread, int maxMessages) {
  const int n = impl_->PumpThread(thread, maxMessages);
  impl_->ProcessPendingUnloads();
  return n;
}

int Desktop::Settle() {
  Impl& d = *impl_;
  ++d.pumpDepth;
  if (d.pumpDepth == 1) d.pumpSteps = 0;
  int total = 0;
  bool progress = true;
  while (progress) {
    progress = false;
    std::vector<ThreadId> ids;
    for (const auto& [id, t] : d.threads) ids.push_back(id);
    for (ThreadId id : ids) {
      ThreadData& t = d.ThreadRef(id);
      if (!t.alive || t.hung) continue;
      const bool waiting = d.ThreadWaiting(id);
      if (t.notifies.empty() && ((t.posted.empty() && !d.DueTimer(id)) || waiting)) continue;
      const int n = d.PumpThread(id, 1);
      if (n > 0) {
        total += n;
        progress = true;
      }
    }
    if (!progress && d.pumpDepth == 1 && !d.lateRaises.empty()) {
      const std::vector<WindowHandle> raises = std::move(d.lateRaises);
      d.lateRaises.clear();
      for (WindowHandle window : raises) {
        bool changed = false;
        if (d.FindWindow(window) != nullptr) d.ChangeZ(window, kHwndTop, changed);
      }
      progress = true;  // nothing new is queued, but the loop checks once more
    }
  }
  --d.pumpDepth;
  d.ProcessPendingUnloads();
  return total;
}

std::size_t Desktop::QueuedCount(ThreadId thread) const {
  const ThreadData& t = impl_->ThreadRef(thread);
  return t.posted.size() + t.notifies.size();
}

std::vector<std::uintptr_t> Desktop::TimersOf(WindowHandle window) const {
  std::vector<std::uintptr_t> ids;
  for (const auto& [key, timer] : impl_->timers) {
    if (key.first == window) ids.push_back(key.second);
  }
  return ids;
}

std::uint64_t Desktop::Now() const { return impl_->now; }

void Desktop::AdvanceClock(std::uint64_t ms) {
  impl_->now += ms;
  impl_->RunDue();
  impl_->BeginDueHelpers();
}

// ---- hooks --------------------------------------------------------------------------

std::vector<Desktop::HookInfo> Desktop::Hooks() const {
  std::vector<HookInfo> result;
  for (HookHandle h : impl_->hookOrder) result.push_back(impl_->hooks.at(h).info);
  return result;
}

std::vector<Desktop::HookInfo> Desktop::HooksOn(ThreadId thread) const {
  std::vector<HookInfo> result;
  for (const HookInfo& h : Hooks()) {
    if (h.thread == thread) result.push_back(h);
  }
  return result;
}

std::vector<Desktop::HookInfo> Desktop::HooksInstalledBy(ProcessId process) const {
  std::vector<HookInfo> result;
  for (const HookInfo& h : Hooks()) {
    if (h.installer == process) result.push_back(h);
  }
  return result;
}

HookHandle Desktop::InstallTestHook(ThreadId thread, int type, HookProc procedure) {
  HookHandle handle = 0;
  RunOn(thread, [&] { handle = impl_->Install(type, procedure, 0, thread, true); });
  return handle;
}

void Desktop::RemoveTestHook(HookHandle hook) {
  auto it = impl_->hooks.find(hook);
  if (it == impl_->hooks.end()) return;
  RunOn(it->second.info.thread, [&] { (void)impl_->Remove(hook, true); });
}

// ---- faults -----------------------------------------------------------------------------

void Desktop::FailInstall(const InstallFault& fault) {
  impl_->installFaults.push_back(fault);
  impl_->installFaultCounts.push_back(0);
}

void Desktop::FailRemove(const RemoveFault& fault) { impl_->removeFaults.push_back(fault); }

void Desktop::ClearFaults() {
  impl_->installFaults.clear();
  impl_->installFaultCounts.clear();
  impl_->removeFaults.clear();
  impl_->cursorUnreadable = false;
  impl_->allMonitorsUnreadable = false;
  for (MonitorData& m : impl_->monitors) m.unreadable = false;
  for (auto& [handle, w] : impl_->windows) {
    w->frameUnreadable = w->rectUnreadable = w->placementUnreadable = w->sendRefused = false;
  }
}

void Desktop::SetWindowRectUnreadable(WindowHandle window, bool unreadable) {
  impl_->WindowRef(window).rectUnreadable = unreadable;
}

void Desktop::SetPlacementUnreadable(WindowHandle window, bool unreadable) {
  impl_->WindowRef(window).placementUnreadable = unreadable;
}

void Desktop::SetMonitorInfoUnreadable(MonitorHandle monitor, bool unreadable) {
  if (monitor == 0) {
    impl_->allMonitorsUnreadable = unreadable;
    return;
  }
  for (MonitorData& m : impl_->monitors) {
    if (m.handle == monitor) m.unreadable = unreadable;
  }
}

void Desktop::SetCursorUnreadable(bool unreadable) { impl_->cursorUnreadable = unreadable; }

void Desktop::SetSendRefused(WindowHandle window, bool refused) {
  impl_->WindowRef(window).sendRefused = refused;
}

bool Desktop::AllowsFromLower(WindowHandle window, std::uint32_t message) const {
  return impl_->WindowRef(window).allowedFromLower.count(message) != 0;
}

// ---- the record --------------------------------------------------------------------------

const std::vector<Event>& Desktop::Events() const { return impl_->events; }

std::vector<Event> Desktop::Events(const EventFilter& filter) const {
  std::vector<Event> result;
  for (const Event& e : impl_->events) {
    if (filter.Matches(e)) result.push_back(e);
  }
  return result;
}

void Desktop::ClearEvents() { impl_->events.clear(); }

void Desktop::SetRecording(bool on) { impl_->recording = on; }

}  // namespace qnt::sim
