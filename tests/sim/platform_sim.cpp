// platform.h on the simulated desktop, acting as the thread on top of the
// active desktop's context stack.
#include <algorithm>
#include <cmath>
#include <map>

#include "module/library_state.h"
#include "platform/platform.h"
#include "sim/desktop_impl.h"

namespace qnt {

// Gives the state of whichever process is on top of the context stack, so the same call yields a
// different object once another process's frame is pushed. A process without a state ends in Fatal
// here, before the null pointer could be dereferenced.
LibraryState& GetLibraryState() {
  sim::Desktop::Impl& d = sim::Desktop::Active().impl();
  const sim::Frame& top = d.Top();
  sim::ProcessData& p = d.ProcessRef(top.process);
  if (p.state == nullptr) {
    sim::Fatal("library state asked for in process " + std::to_string(top.process) +
               ", where the library is not loaded");
  }
  return *p.state;
}

}  // namespace qnt

namespace qnt::platform {

namespace {

sim::Desktop::Impl& D() { return sim::Desktop::Active().impl(); }

sim::ProcessId Caller() { return D().Top().process; }

// Stand-ins for DPI_AWARENESS_CONTEXT values: the process's own awareness,
// and per-monitor aware v2.
constexpr std::uintptr_t kProcessContext = 1;
// Neither context value is 0, because RestoreThreadDpiAwareness takes 0 to mean that there is
// nothing to restore.
constexpr std::uintptr_t kPerMonitorContext = 2;

bool CallerAlive() { return D().ProcessRef(Caller()).alive; }

// Callers record the command before they check the window or the caller, so an attempt that fails
// is in the event log as well.
void Command(const char* name, std::vector<std::int64_t> args, WindowHandle window) {
  sim::Event e = D().MakeEvent(sim::EventKind::Command);
  e.command = name;
  e.args = std::move(args);
  e.window = window;
  D().Record(std::move(e));
}

// Queries are recorded only on request: most tests look at messages alone.
void Read(const char* name, WindowHandle window = 0) {
  sim::Desktop::Impl& d = D();
  // Without a frame on the stack there is no calling process to record the read for, so it is
  // skipped even when reads are wanted.
  if (!d.options.recordReads || !d.HasFrame()) return;
  sim::Event e = d.MakeEvent(sim::EventKind::Read);
  e.command = name;
  e.window = window;
  d.Record(std::move(e));
}

// Looks a window up for functions that report a bad handle through the last error. Those that must
// leave the last error alone, such as IsWindowAlive, call FindWindow directly.
sim::WindowData* Window(WindowHandle window) {
  sim::WindowData* w = D().FindWindow(window);
  if (w == nullptr) D().SetLastError(kErrorInvalidWindowHandle);
  return w;
}

}  // namespace

std::uint32_t RegisterMessageName(const char16_t* name) {
  sim::Desktop::Impl& d = D();
  (void)d.Top();
  if (name == nullptr || *name == 0) {
    d.SetLastError(87);
    return 0;
  }
  // The table belongs to the desktop, not to a process, so the same name gives the same number
  // everywhere. The counter moves on for a new name alone: registering A, B and A again uses up
  // two numbers, and the third call returns A's first one.
  auto [it, added] = d.registered.try_emplace(std::u16string(name), d.nextRegistered);
  if (added) ++d.nextRegistered;
  return it->second;
}

SendResult Send(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam,
                std::uint32_t timeoutMs) {
  // The guard is a local, so it stays in force for the whole of SendFrom and ends after the result
  // has been made.
  const sim::OwnAwarenessWhileWaiting own(D().ThreadRef(D().Top().thread));
  return D().SendFrom(window, message, wParam, lParam, timeoutMs, false);
}

// Takes the same path as Send, with no timeout and the last argument true for a queued message.
// The result says whether the message was delivered to the receiver's side, and carries no answer
// from its window procedure.
bool SendNotify(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
  const sim::OwnAwarenessWhileWaiting own(D().ThreadRef(D().Top().thread));
  return D().SendFrom(window, message, wParam, lParam, kNoTimeout, true).Delivered();
}

// The event is made before the attempt and recorded after it, so a refused post is in the log too,
// with posted false. The cursor position of this moment goes along with the message.
bool Post(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
  sim::Desktop::Impl& d = D();
  const sim::Frame from = d.Top();
  sim::Event e = d.MakeEvent(sim::EventKind::Post);
  e.window = window;
  e.message = message;
  e.wParam = wParam;
  e.lParam = lParam;
  bool ok = false;
  if (CallerAlive()) {
    // Window 0 addresses the calling thread's own queue, so there is no window to look up and no
    // integrity check to pass.
    if (window == 0) {
      ok = d.PostTo(0, from.thread, message, wParam, lParam, d.cursor);
    } else if (sim::WindowData* w = Window(window)) {
      // A post blocked by integrity fails visibly, with access denied, and nothing reaches the
      // receiver's queue.
      if (w->sendRefused || d.BlockedByIntegrity(from.process, *w, message)) {
        d.SetLastError(kErrorAccessDenied);
      } else {
        ok = d.PostTo(window, w->thread, message, wParam, lParam, d.cursor);
      }
    }
  }
  e.posted = ok;
  d.Record(std::move(e));
  return ok;
}

bool PeekPosted(WindowHandle window, std::uint32_t message, Msg& waiting) {
  Read("PeekMessage", window);
  sim::Desktop::Impl& d = D();
  // Posted messages only, as PM_QS_POSTMESSAGE: nothing sent runs here. (A real
  // peek also shows the message to WH_GETMESSAGE hooks, with PM_NOREMOVE, which
  // the host hook ignores.)
  for (const Msg& m : d.ThreadRef(d.Top().thread).posted) {
    // The handle must be equal, so 0 is no wildcard for all windows of the thread. The first match
    // in queue order is copied out and stays in the queue; waiting is left untouched when there is
    // none.
    if (m.hwnd == window && m.message == message) {
      waiting = m;
      return true;
    }
  }
  return false;
}

void HandlePendingSentMessages(std::uint32_t timeoutMs) {
  sim::Desktop::Impl& d = D();
  sim::ThreadData& t = d.ThreadRef(d.Top().thread);
  const sim::OwnAwarenessWhileWaiting own(t);
  // With notifications already pending the clock does not move: they are handled at once, as a
  // real wait would end early for them.
  if (t.notifies.empty()) {
    // Nothing pending: the wait runs to its end, and a thread due to resume
    // meanwhile runs (its own sends to us are handled within them).
    d.now += timeoutMs;
    d.RunDue();
  }
  // Runs on both paths, so notifications that arrived while RunDue let other threads work are
  // handled before the return.
  d.FlushNotifies(d.Top().thread);
}

bool AllowFromLowerIntegrity(WindowHandle window, std::uint32_t message, bool allow) {
  sim::WindowData* w = Window(window);
  if (w == nullptr) return false;
  // Only the window's own process may change its filter.
  if (D().ProcessOfWindow(*w) != Caller()) {
    D().SetLastError(kErrorAccessDenied);
    return false;
  }
  // Allowing a message twice, or removing one that was not allowed, changes nothing and still
  // succeeds.
  if (allow) {
    w->allowedFromLower.insert(message);
  } else {
    w->allowedFromLower.erase(message);
  }
  return true;
}

HookHandle InstallHook(int type, HookProc procedure, ModuleHandle module, std::uint32_t threadId) {
  return D().Install(type, procedure, module, threadId, false);
}

bool RemoveHook(HookHandle hook) { return D().Remove(hook, false); }

LResult CallNextHook(int code, WParam wParam, LParam lParam) {
  return D().CallNext(code, wParam, lParam);
}

// Gives the calling process's own module value, or 0 where the library is not loaded.
ModuleHandle LibraryModule() {
  sim::Desktop::Impl& d = D();
  const sim::ProcessData& p = d.ProcessRef(Caller());
  return p.loaded ? p.module : 0;
}

bool PinModule(ModuleHandle module) {
  sim::Desktop::Impl& d = D();
  sim::ProcessData& p = d.ProcessRef(Caller());
  // A process can pin just the module it has loaded itself. The test for 0 stands apart so that 0
  // is refused whatever value p.module holds.
  if (!p.alive || !p.loaded || module == 0 || module != p.module) {
    d.SetLastError(126);
    return false;
  }
  // Comes after the handle checks, so a bad module is reported as error 126 even in a process set
  // up to fail its pins. The pinned flag keeps its old value.
  if (p.options.pinFails) {
    d.SetLastError(8);  // ERROR_NOT_ENOUGH_MEMORY
    return false;
  }
  p.pinned = true;
  return true;
}

bool IsWindowAlive(WindowHandle window) {
  Read("IsWindow", window);
  return D().FindWindow(window) != nullptr;
}

// The order of the tests decides the rank: a rank set in systemRank wins over the parent, and a
// parent wins over messageOnly. A window that no longer exists ranks as TopLevel, so callers that
// care must ask IsWindowAlive as well.
WindowRank RankOf(WindowHandle window) {
  Read("GetAncestor", window);
  const sim::WindowData* w = D().FindWindow(window);
  if (w == nullptr) return WindowRank::TopLevel;
  if (w->systemRank != WindowRank::TopLevel) return w->systemRank;
  if (w->parent != 0) return WindowRank::Child;
  if (w->messageOnly) return WindowRank::MessageOnly;
  return WindowRank::TopLevel;
}

bool StartTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) {
  sim::Desktop::Impl& d = D();
  Command("SetTimer", {static_cast<std::int64_t>(window), static_cast<std::int64_t>(id), periodMs}, window);
  const sim::WindowData* w = Window(window);
  if (w == nullptr || !CallerAlive()) return false;
  // "This window must be owned by the calling thread" (SetTimer).
  if (w->thread != d.Top().thread) {
    d.SetLastError(kErrorAccessDenied);
    return false;
  }
  // The system raises a period below USER_TIMER_MINIMUM (10 ms) to it.
  const std::uint32_t period = periodMs < 10 ? 10 : periodMs;
  // The key is the pair of window and id, so starting a running timer again replaces its period
  // and begins the wait anew. At time 1000 a period of 5 is raised to 10, and the timer is first
  // due at 1010.
  d.timers[{window, id}] = sim::TimerData{period, d.now + period};
  return true;
}

// Returns false for a dead window, a window of another thread or a timer that is not running.
// Unlike StartTimer, it sets no last error for these.
bool StopTimer(WindowHandle window, std::uintptr_t id) {
  sim::Desktop::Impl& d = D();
  Command("KillTimer", {static_cast<std::int64_t>(window), static_cast<std::int64_t>(id)}, window);
  const sim::WindowData* w = d.FindWindow(window);
  if (w == nullptr || w->thread != d.Top().thread) return false;
  return d.timers.erase({window, id}) != 0;
}

// IsHungAppWindow: "an application is considered to be not responding if
// it is not waiting for input, is not in startup processing, and has not
// called PeekMessage within the internal timeout period of 5 seconds".
bool IsWindowHung(WindowHandle window) {
  Read("IsHungAppWindow", window);
  const sim::WindowData* w = D().FindWindow(window);
  // Hanging is a property of the thread, so the windows of one thread give the same answer. A dead
  // window counts as not hung.
  return w != nullptr && D().IsHung(D().ThreadRef(w->thread));
}

// GetAncestor(GA_ROOT): "retrieves the root window by walking the chain of
// parent windows".
WindowHandle RootWindow(WindowHandle window) {
  Read("GetAncestor", window);
  const sim::WindowData* w = D().FindWindow(window);
  // The handle moves up together with the pointer, so at the end window names the last one looked
  // up. If a link of the chain is gone, w is null and the result is 0, not the last window found.
  while (w != nullptr && w->parent != 0) {
    window = w->parent;
    w = D().FindWindow(window);
  }
  return w != nullptr ? window : 0;
}

bool IsWindowShown(WindowHandle window) {
  Read("IsWindowVisible", window);
  const sim::WindowData* w = D().FindWindow(window);
  // A visible child of a hidden parent is not shown, so the walk goes on until a window without a
  // parent. A missing window anywhere in the chain gives false.
  while (w != nullptr) {
    if (!w->visible) return false;
    if (w->parent == 0) return true;
    w = D().FindWindow(w->parent);
  }
  return false;
}

WindowHandle GetOwnerWindow(WindowHandle window) {
  Read("GetWindowLong", window);
  const sim::WindowData* w = Window(window);
  if (w == nullptr) return 0;
  // The parent comes first: a child answers with its parent, and the owner is given just for a
  // window that has none.
  return w->parent != 0 ? w->parent : w->owner;
}

bool HasSizingBorder(WindowHandle window) {
  Read("GetWindowLong", window);
  const sim::WindowData* w = Window(window);
  // A missing window is reported as having a sizing border, with the last error set; true is
  // therefore no proof that the window exists.
  return w == nullptr || w->sizingBorder;
}

std::uint32_t GetWindowThread(WindowHandle window, std::uint32_t* processId) {
  Read("GetWindowThreadProcessId", window);
  const sim::WindowData* w = Window(window);
  if (w == nullptr) return 0;
  // Written after the window has been found, so a failed call leaves the caller's processId as it
  // was.
  if (processId != nullptr) *processId = D().ProcessOfWindow(*w);
  return w->thread;
}

// Returns a copy of the stacking order, topmost window first, so the caller can go through it
// while windows are moved or destroyed.
std::vector<WindowHandle> TopLevelWindows() {
  Read("EnumWindows");
  return D().zOrder;
}

bool GetWindowRectangle(WindowHandle window, Rect& rect) {
  Read("GetWindowRect", window);
  sim::Desktop::Impl& d = D();
  const sim::WindowData* w = Window(window);
  if (w == nullptr) return false;
  if (w->rectUnreadable) {
    d.SetLastError(kErrorAccessDenied);
    return false;
  }
  // EnsureMonitor comes before the conversions between physical pixels and the caller's view, here
  // and in the functions below, since those depend on the monitors.
  d.EnsureMonitor();
  rect = d.ToWindowView(Caller(), *w, w->rect);
  return true;
}

bool GetPlacement(WindowHandle window, WindowPlacement& placement) {
  Read("GetWindowPlacement", window);
  sim::Desktop::Impl& d = D();
  const sim::WindowData* w = Window(window);
  if (w == nullptr) return false;
  // 44 is the size of the Windows structure: three 4-byte fields, two 8-byte points and a 16-byte
  // rectangle. When the placement is unreadable and the length is wrong as well, access denied is
  // the error given.
  if (w->placementUnreadable || placement.length != 44) {
    d.SetLastError(w->placementUnreadable ? kErrorAccessDenied : 87);
    return false;
  }
  d.EnsureMonitor();
  placement.flags = 0;
  placement.showCmd = w->show == sim::ShowState::Normal      ? kSwShowNormal
                      : w->show == sim::ShowState::Minimized ? kSwShowMinimized
                                                             : kSwShowMaximized;
  placement.ptMinPosition = Point{-1, -1};
  placement.ptMaxPosition = Point{-1, -1};
  // This is the restored rectangle, which a minimized or maximized window keeps apart from its
  // current one in rect. It has a conversion of its own, ToPlacementView, and SetPlacement uses
  // the matching inverse; mixing these with the window view would shift a rectangle that is read
  // and written back.
  placement.rcNormalPosition = d.ToPlacementView(Caller(), *w, w->normal);
  return true;
}

bool GetShowCommand(WindowHandle window, std::uint32_t& showCmd) {
  // The length is not set here, so GetPlacement accepts this structure on the strength of its
  // default length of 44.
  WindowPlacement placement;  // the same GetWindowPlacement, recorded as one
  if (!GetPlacement(window, placement)) return false;
  showCmd = placement.showCmd;
  return true;
}

bool MoveWindowTo(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height, bool repaint) {
  sim::Desktop::Impl& d = D();
  Command("MoveWindow", {static_cast<std::int64_t>(window), x, y, width, height, repaint ? 1 : 0},
          window);
  if (!CallerAlive() || Window(window) == nullptr) return false;
  d.EnsureMonitor();
  // Position and size become edges, so x 100 with width 50 gives a right edge of 150. The
  // conversion uses the caller's view and is done before RunCommandOn, which leaves the callback
  // with physical pixels.
  const Rect physical = d.FromWindowView(Caller(), *Window(window), Rect{x, y, x + width, y + height});
  return d.RunCommandOn(window, "MoveWindow", [&] {
    // 0x0004 is SWP_NOZORDER, so the move changes neither the stacking nor the activation. The
    // repaint argument is recorded with the command and has no further effect here.
    d.ApplyPosition(window, &physical, 0, 0x0004 | kSwpNoActivate, false);
  });
}

bool SetPlacement(WindowHandle window, const WindowPlacement& placement) {
  sim::Desktop::Impl& d = D();
  const Rect& n = placement.rcNormalPosition;
  Command("SetPlacement",
          {static_cast<std::int64_t>(window), placement.showCmd, n.left, n.top, n.right, n.bottom},
          window);
  if (!CallerAlive() || Window(window) == nullptr) return false;
  // Checked after the command was recorded and before anything is changed, so a wrong length
  // leaves the window as it was.
  if (placement.length != 44) {
    d.SetLastError(87);
    return false;
  }
  d.EnsureMonitor();
  const Rect normal = d.FromPlacementView(Caller(), *Window(window), n);
  return d.RunCommandOn(window, "SetPlacement", [&] {
    // Looked up again, because the window may be gone by the time the callback runs.
    sim::WindowData* w = d.FindWindow(window);
    if (w == nullptr) return;
    // Stored before the show state changes, so the new restored rectangle is in place whichever
    // case below is taken. For a window that stays minimized or maximized this is the part of the
    // placement that takes effect.
    w->normal = normal;
    w->snapped = false;
    // The show command acts as ShowWindow's: every one but SW_HIDE shows the window.
    w->visible = placement.showCmd != 0;
    switch (placement.showCmd) {
      case 0:  // SW_HIDE
        break;
      case kSwShowMinimized:
      case kSwMinimize:
      case 7:  // SW_SHOWMINNOACTIVE
        // A window that is minimized already is not minimized a second time. kSwMinimize hands the
        // activation on in both cases, which the other two commands do not.
        if (w->show != sim::ShowState::Minimized) d.ChangeShow(window, sim::ShowState::Minimized, false);
        if (placement.showCmd == kSwMinimize) d.ActivateNext(window);
        break;
      case kSwShowMaximized:
        d.ChangeShow(window, sim::ShowState::Maximized, false);
        break;
      default:
        // A window in the normal state has no show state to change, so it is just moved to the new
        // rectangle. From minimized or maximized, ChangeShow takes it back to normal.
        if (w->show == sim::ShowState::Normal) {
          d.ApplyPosition(window, &normal, 0, 0x0004 | kSwpNoActivate, false);
        } else {
          d.ChangeShow(window, sim::ShowState::Normal, false);
        }
        break;
    }
    // SW_SHOWNORMAL, SW_SHOW, SW_SHOWMAXIMIZED, SW_RESTORE and SW_SHOWDEFAULT
    // activate the window; SW_SHOWNOACTIVATE and the minimizing commands do not.
    const std::uint32_t show = placement.showCmd;
    // The second lookup keeps a window that was destroyed during the change from being activated.
    // One that is in the foreground already is left alone, so it gets no second activation.
    if ((show == kSwShowNormal || show == 5 || show == kSwShowMaximized || show == kSwRestore || show == 10) &&
        d.FindWindow(window) != nullptr && d.foreground != window) {
      d.Activate(window, kWaActive);
    }
  });
}

// Failure is returned as an HRESULT and not through the last error, hence FindWindow here and not
// Window. The invisible borders are taken off the outer rectangle: edges 100 and 500 with borders
// of 7 on both sides give 107 and 493.
std::int32_t GetExtendedFrameBounds(WindowHandle window, Rect& rect) {
  Read("DwmGetWindowAttribute", window);
  sim::Desktop::Impl& d = D();
  const sim::WindowData* w = d.FindWindow(window);
  if (w == nullptr) return static_cast<std::int32_t>(0x80070006u);  // E_HANDLE
  if (d.options.extendedFrameUnreadable || w->frameUnreadable) {
    return static_cast<std::int32_t>(0x80004001u);  // E_NOTIMPL, as Wine answers
  }
  // DWM reports physical pixels whatever the caller's awareness.
  rect = Rect{w->rect.left + w->borders.left, w->rect.top + w->borders.top,
              w->rect.right - w->borders.right, w->rect.bottom - w->borders.bottom};
  return 0;
}

MonitorHandle MonitorFromRectangle(const Rect& rect, std::uint32_t flags) {
  Read("MonitorFromRect");
  sim::Desktop::Impl& d = D();
  d.EnsureMonitor();
  // The caller's rectangle is in its own view, where the monitors lie apart.
  if (flags == kMonitorDefaultToNearest) return d.MonitorForView(Caller(), rect).handle;
  // For the other flags the rectangle has to lie on a monitor, which is tested in physical pixels.
  // If it lies on none, flag 1 falls back to the primary monitor, and the remaining flags give 0.
  const Rect physical = d.FromView(Caller(), rect);
  const sim::MonitorData* m = d.MonitorForRectOrNull(physical);
  if (m != nullptr) return m->handle;
  if (flags == 1) {  // MONITOR_DEFAULTTOPRIMARY
    for (const sim::MonitorData& p : d.monitors) {
      if (p.primary) return p.handle;
    }
  }
  return 0;
}

MonitorHandle MonitorFromPosition(Point point, std::uint32_t flags) {
  Read("MonitorFromPoint");
  sim::Desktop::Impl& d = D();
  d.EnsureMonitor();
  if (flags == kMonitorDefaultToNearest) {
    // The point becomes a rectangle of one pixel, because MonitorForView takes a rectangle and one
    // with equal edges would have no area: (10, 20) turns into 10, 20, 11, 21.
    return d.MonitorForView(Caller(), Rect{point.x, point.y, point.x + 1, point.y + 1}).handle;
  }
  const Point physical = d.FromView(Caller(), point);
  const sim::MonitorData* m = d.MonitorForPointOrNull(physical);
  if (m != nullptr) return m->handle;
  if (flags == 1) {
    for (const sim::MonitorData& p : d.monitors) {
      if (p.primary) return p.handle;
    }
  }
  return 0;
}

bool GetMonitorInformation(MonitorHandle monitor, MonitorInfo& info) {
  Read("GetMonitorInfo");
  sim::Desktop::Impl& d = D();
  d.EnsureMonitor();
  const sim::MonitorData* m = d.FindMonitor(monitor);
  // The two sizes accepted are those of MONITORINFO and MONITORINFOEXW: 4 bytes of size, two
  // 16-byte rectangles and 4 bytes of flags make 40, and a name of 32 two-byte characters makes
  // 104. On failure info is left as it was.
  if (m == nullptr || m->unreadable || d.allMonitorsUnreadable ||
      (info.cbSize != 104 && info.cbSize != 40)) {
    d.SetLastError(87);
    return false;
  }
  info.rcMonitor = d.ScaledMonitorRect(*m, Caller(), false);
  info.rcWork = d.ScaledMonitorRect(*m, Caller(), true);
  info.dwFlags = m->primary ? 1 : 0;
  if (info.cbSize == 104) {
    // Index 0 gives DISPLAY1 and index 8 gives DISPLAY9. The remainder keeps the number to one
    // digit, so index 9 is named DISPLAY1 again. The loop below fills the rest of the 32
    // characters with zeros, which also ends the string.
    const std::u16string name = u"\\\\.\\DISPLAY" + std::u16string(1, char16_t(u'1' + m->index % 9));
    for (std::size_t i = 0; i < 32; ++i) info.szDevice[i] = i < name.size() ? name[i] : 0;
  }
  return true;
}

// GetDpiForMonitor: "the values of *dpiX and *dpiY ... depend on the DPI
// awareness of the calling application": the monitor's own for a
// per-monitor-aware caller, the system DPI (the primary's) for a
// system-aware one, 96 for an unaware one.
std::uint32_t MonitorDpi(MonitorHandle monitor) {
  Read("GetDpiForMonitor");
  sim::Desktop::Impl& d = D();
  d.EnsureMonitor();
  const sim::MonitorData* m = d.FindMonitor(monitor);
  if (m == nullptr || d.options.monitorDpiUnreadable) return 0;
  // The part of the scale that the caller's view already takes up is divided out. On a monitor of
  // scale 1.5, a view scale of 1 gives 144, and a view scale of 1.5 gives 96. Rounding keeps a
  // small floating-point error from costing a whole unit.
  const double seen = m->scale / d.ViewScale(Caller(), *m);
  return static_cast<std::uint32_t>(std::lround(96.0 * seen));
}

WindowHandle ForegroundWindow() {
  Read("GetForegroundWindow");
  return D().foreground;
}

WindowHandle WindowAbove(WindowHandle window) {
  Read("GetWindow", window);
  const std::vector<WindowHandle>& z = D().zOrder;
  const auto at = std::find(z.begin(), z.end(), window);
  // The vector runs from top to bottom, so the window above is the element before. The topmost
  // window has none, and a handle that is not in the list, such as a child's, gives 0 as well.
  return at == z.end() || at == z.begin() ? 0 : *(at - 1);
}

bool IsTopmost(WindowHandle window) {
  Read("GetWindowLong", window);
  const sim::WindowData* w = Window(window);
  return w != nullptr && w->topmost;
}

bool SetWindowPosition(WindowHandle window, WindowHandle insertAfter, std::int32_t x,
                       std::int32_t y, std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  sim::Desktop::Impl& d = D();
  Command("SetWindowPos",
          {static_cast<std::int64_t>(window), static_cast<std::int64_t>(insertAfter), x, y, cx, cy,
           flags},
          window);
  if (!CallerAlive() || Window(window) == nullptr) return false;
  d.EnsureMonitor();
  // Built from x, y, cx and cy whatever the flags say; ApplyPosition receives the flags together
  // with the rectangle.
  const Rect physical = d.FromWindowView(Caller(), *Window(window), Rect{x, y, x + cx, y + cy});
  return d.RunCommandOn(window, "SetWindowPos", [&] {
    // Activation comes before the position, so the place asked for in insertAfter is applied last.
    if ((flags & kSwpNoActivate) == 0) d.Activate(window, kWaActive);
    d.ApplyPosition(window, &physical, insertAfter, flags, false);
  });
}

// GetAsyncKeyState "checks on the state of the physical mouse buttons, not
// on the logical mouse buttons that the physical buttons are mapped to": with
// SM_SWAPBUTTON the primary button is the physical right one.
std::int16_t GetAsyncKey(int virtualKey) {
  Read("GetAsyncKeyState");
  const sim::Desktop::Impl& d = D();
  const int primary = d.buttonsSwapped ? kVkRButton : kVkLButton;
  // The sign bit of the result means that the key is down now. The primary button is the one key
  // modelled, so other keys read as up.
  if (virtualKey == primary && d.leftDown) return static_cast<std::int16_t>(0x8000);
  return 0;
}

bool GetCursorPosition(Point& point) {
  Read("GetCursorPos");
  sim::Desktop::Impl& d = D();
  if (d.cursorUnreadable) {
    d.SetLastError(kErrorAccessDenied);
    return false;
  }
  d.EnsureMonitor();
  // The cursor is kept in physical pixels and converted for the caller, so processes of different
  // awareness can read different positions at the same moment.
  point = d.ToView(Caller(), d.cursor);
  return true;
}

WindowHandle WindowAtPoint(Point point) {
  Read("WindowFromPoint");
  sim::Desktop::Impl& d = D();
  d.EnsureMonitor();
  const Point p = d.FromView(Caller(), point);
  // Compares in physical pixels, with the right and bottom edges outside, so two windows that
  // share an edge do not both contain a point on it.
  auto inside = [&](const sim::WindowData& w) {
    return w.visible && p.x >= w.rect.left && p.x < w.rect.right && p.y >= w.rect.top &&
           p.y < w.rect.bottom;
  };
  // Goes from the top of the stacking order down, and the first window hit ends the search. Hidden
  // and minimized windows let the point through to the one below.
  for (WindowHandle handle : d.zOrder) {
    const sim::WindowData* w = d.FindWindow(handle);
    if (w == nullptr || w->show == sim::ShowState::Minimized || !inside(*w)) continue;
    WindowHandle found = handle;
    // Descends one level per round. The children are tried from the last to the first, so where
    // siblings overlap the later one wins, and the search stops at a window none of whose children
    // contains the point.
    bool deeper = true;
    while (deeper) {
      deeper = false;
      const sim::WindowData& parent = d.WindowRef(found);
      for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it) {
        const sim::WindowData* child = d.FindWindow(*it);
        if (child != nullptr && inside(*child)) {
          found = *it;
          deeper = true;
          break;
        }
      }
    }
    return found;
  }
  return 0;
}

std::uint32_t CurrentProcessId() { return D().Top().process; }

std::uint32_t CurrentThreadId() { return D().Top().thread; }

// The simulated clock stands still while code runs and moves when a call such as Pause advances
// it, so timings in tests are exact.
std::uint64_t MonotonicMilliseconds() { return D().now; }

void Pause(std::uint32_t ms) {
  sim::Desktop::Impl& d = D();
  // The clock moves first, so that timers, threads and helpers due within the pause count as due
  // below. Notifications sent to the calling thread are not flushed here, unlike in
  // HandlePendingSentMessages.
  d.now += ms;
  d.RunDue();
  d.BeginDueHelpers();
  d.RunOtherThreads();
}

// True for a system-aware process too: its declaration, not what it sees.
bool IsProcessDpiAware() {
  Read("IsProcessDPIAware");
  const sim::ProcessData* p = D().FindProcess(Caller());
  // A process that cannot be found counts as aware.
  return p == nullptr || p->options.dpiAware;
}

// A window has its process's awareness (a thread of its own awareness is
// not modelled for windows).
DpiAwareness WindowDpiAwareness(WindowHandle window) {
  Read("GetWindowDpiAwarenessContext", window);
  sim::Desktop::Impl& d = D();
  const sim::WindowData* w = d.FindWindow(window);
  if (w == nullptr || d.options.windowAwarenessUnknown) return DpiAwareness::Unknown;
  const sim::ProcessOptions& options = d.ProcessRef(d.ProcessOfWindow(*w)).options;
  // Tested first because systemAware tells two kinds of aware process apart and means nothing for
  // an unaware one.
  if (!options.dpiAware) return DpiAwareness::Unaware;
  return options.systemAware ? DpiAwareness::SystemAware : DpiAwareness::PerMonitorAware;
}

// Makes the calling thread per-monitor aware and returns what RestoreThreadDpiAwareness needs to
// undo it. Calls may nest: on an unaware thread the first returns kProcessContext and the second
// kPerMonitorContext, while awareBeforeLibrary keeps the awareness from before the first.
std::uintptr_t UsePhysicalCoordinates() {
  sim::Desktop::Impl& d = D();
  sim::ThreadData& t = d.ThreadRef(d.Top().thread);
  const std::uintptr_t previous = t.perMonitorAware ? kPerMonitorContext : kProcessContext;
  // Not recorded: it touches no window and waits for no thread.
  if (t.libraryScopes++ == 0) t.awareBeforeLibrary = t.perMonitorAware;
  t.perMonitorAware = true;
  return previous;
}

// Nested scopes have to be restored in reverse order, each with the value its own call returned:
// the inner one leaves the thread aware, and the outer one brings back its old state. A value of 0
// changes neither the awareness nor the count of scopes.
void RestoreThreadDpiAwareness(std::uintptr_t previous) {
  if (previous == 0) return;
  sim::Desktop::Impl& d = D();
  sim::ThreadData& t = d.ThreadRef(d.Top().thread);
  t.perMonitorAware = previous == kPerMonitorContext;
  if (t.libraryScopes > 0) --t.libraryScopes;
}

bool MouseButtonsSwapped() {
  Read("GetSystemMetrics");
  return D().buttonsSwapped;
}

// The last error is kept per thread, as on Windows, so code that runs on another thread in between
// does not overwrite the caller's.
std::uint32_t LastError() {
  sim::Desktop::Impl& d = D();
  return d.ThreadRef(d.Top().thread).lastError;
}

void SetLastErrorCode(std::uint32_t code) { D().SetLastError(code); }

std::u16string SystemMessageText(std::uint32_t code) {
  static const std::map<std::uint32_t, std::u16string> texts = {
      {kErrorSuccess, u"The operation completed successfully.\r\n"},
      {kErrorAccessDenied, u"Access is denied.\r\n"},
      {87, u"The parameter is incorrect.\r\n"},
      {126, u"The specified module could not be found.\r\n"},
      {kErrorInvalidWindowHandle, u"Invalid window handle.\r\n"},
      {kErrorInvalidHookHandle, u"Invalid hook handle.\r\n"},
      {1426, u"Invalid hook procedure type.\r\n"},
      {1427, u"Invalid hook procedure.\r\n"},
      {kErrorHookNeedsHmod, u"Cannot set nonlocal hook without a module handle.\r\n"},
      {kErrorTimeout, u"This operation returned because the timeout period expired.\r\n"},
  };
  // A code outside the table gives an empty text, so callers need a fallback that shows the
  // number. The texts end in a line break, as those of FormatMessage do.
  auto it = texts.find(code);
  return it == texts.end() ? std::u16string() : it->second;
}

}  // namespace qnt::platform
