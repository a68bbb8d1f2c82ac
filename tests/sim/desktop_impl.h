// The simulated desktop's internal state, shared by its source files only.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "module/attach_helper_session.h"
#include "platform/process.h"
#include "sim/desktop.h"

namespace qnt::sim {

[[noreturn]] void Fatal(const std::string& what);

// The visible frame of a window rectangle with these invisible borders.
inline Rect Deflate(const Rect& r, const Borders& b) {
  return Rect{r.left + b.left, r.top + b.top, r.right - b.right, r.bottom - b.bottom};
}

// The machine of the library a process loads: the x86 build in an x86
// process, the x64 one elsewhere (no ARM64 build exists).
inline std::uint16_t LibraryMachineOf(const ProcessOptions& process) {
  return process.bitness == 32 ? platform::kMachineX86 : platform::kMachineX64;
}

// Whether a process can load an image of that machine. PE format: "an image
// file can be run only on the specified machine or on a system that
// emulates the specified machine"; an x64 process on ARM64 is emulated as a
// whole, and Arm64EC "interoperates with x64 code running under emulation
// within the same process".
inline bool LoadsMachine(const ProcessOptions& process, std::uint16_t machine) {
  return process.machine == machine ||
         (process.machine == platform::kMachineArm64EC && machine == platform::kMachineX64);
}

struct Frame {
  ProcessId process = 0;
  ThreadId thread = 0;
};

struct ProcessData {
  ProcessId id = 0;
  ProcessOptions options;
  bool alive = true;
  std::vector<ThreadId> threads;
  ModuleHandle module = 0;  // the library's handle in this process, fixed per process
  LibraryState* state = nullptr;  // owned; non-null while loaded (and while being destroyed)
  bool loaded = false;
  bool busy = false;  // InitInstance / ExitInstance / destruction running
  int explicitRefs = 0;
  bool pinned = false;
  bool hookLoaded = false;  // a module hook brought it in (and keeps it while such hooks exist)
  bool unloadPending = false;
  int loadCount = 0;  // also the generation of the current image
  ThreadId unloadThread = 0;  // the thread whose FreeLibrary unloads it; 0: the main thread
};

struct HookData {
  Desktop::HookInfo info;
  bool testOwned = false;
  int imageGeneration = 0;  // loadCount of imageProcess at install
};

struct HookCursor {
  std::vector<HookHandle> chain;  // newest first
  std::size_t next = 0;
};

struct NotifyItem {
  WindowHandle window = 0;
  std::uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  ProcessId sender = 0;
  // A send the thread took while it was answered, whose handling outlasted
  // the sender's time-out (BusyAtSend): it runs its hooks as they were when
  // it was taken, newest first, also those removed since.
  bool taken = false;
  std::vector<HookData> takenHooks{};
};

struct ThreadData {
  ThreadId id = 0;
  ProcessId process = 0;
  bool alive = true;
  bool hung = false;
  std::uint64_t hungSince = 0;
  std::optional<std::uint64_t> resumeAt;  // ResumeThreadAfter
  std::deque<Msg> posted;
  std::deque<NotifyItem> notifies;
  std::uint32_t lastError = 0;
  std::vector<HookHandle> hooks;  // install order
  bool takesSendsLate = false;    // while hung, a timed-out send waits in notifies
  bool perMonitorAware = false;   // its awareness switched to per-monitor (v2)
  // The library's switches of it (UsePhysicalCoordinates), and its own
  // awareness before the outermost one, which its waits give it back.
  int libraryScopes = 0;
  bool awareBeforeLibrary = false;
};

struct WindowData {
  WindowHandle handle = 0;
  ThreadId thread = 0;
  WindowHandle owner = 0;
  WindowHandle parent = 0;
  std::u16string title;
  Rect rect;    // physical window rectangle
  Rect normal;  // rcNormalPosition, physical
  Borders borders;
  bool visible = true;
  bool topmost = false;
  Point minTrack;
  Point maxTrack{0, 0};  // 0: no limit
  bool sizingBorder = true;
  ShowState show = ShowState::Normal;
  bool snapped = false;
  bool toolWindow = false;
  bool messageOnly = false;
  platform::WindowRank systemRank = platform::WindowRank::TopLevel;
  bool titleBar = false;  // a hosted title bar over its parent's caption
  WindowProcedure procedure;
  bool alive = true;
  bool frameUnreadable = false;
  bool rectUnreadable = false;
  bool placementUnreadable = false;
  bool sendRefused = false;
  std::set<std::uint32_t> allowedFromLower;  // the window's UIPI message filter
  std::vector<WindowHandle> children;  // creation order (last is on top)
  // Its DPI, as its monitor's scale: the one it was created at or last told
  // of (none while no monitor was there to take it from).
  std::optional<double> dpiScale;
  // The borders as last set, and the DPI scale they were set at: a
  // per-monitor v2 window's are scaled from them, so that crossing back and
  // forth does not round them away.
  Borders setBorders;
  double bordersScale = 1.0;
  bool inDpiChange = false;  // its WM_DPICHANGED is being handled
};

struct MonitorData {
  MonitorHandle handle = 0;
  Rect rect;
  Rect work;
  double scale = 1.0;
  bool primary = false;
  bool unreadable = false;
  int index = 0;
};

// A timer of a window (SetTimer): its WM_TIMER is due at due, then every period.
struct TimerData {
  std::uint32_t period = 0;
  std::uint64_t due = 0;
};

// A handle to a process or an event, in the handle table of owner.
struct KernelObject {
  bool isEvent = false;
  ProcessId owner = 0;
  ProcessId process = 0;    // a process handle: the process it names
  std::uint32_t event = 0;  // an event handle: the event it names
};

struct EventData {
  bool signalled = false;
  int handles = 0;  // the event exists while a handle to it is open
};

// A helper program beside the library: what it does when started.
struct HelperProgram {
  HelperBehaviour behaviour = HelperBehaviour::Serves;
  std::uint32_t answersAfterMs = 0;  // it begins (and answers) this long after its start
};

// A process StartProgram started.
struct ProgramRun {
  ProcessId process = 0;
  std::u16string arguments;
  std::unique_ptr<AttachHelperSession> session;  // a serving helper between Begin and End
  bool wakes = true;                             // its end signals end it
  std::optional<std::uint64_t> beginAt;          // not begun yet: when it does
  std::uint32_t release = 0;                     // the release of the library it runs
};

struct DragScript {
  bool sizing = false;
  int edge = 0;
  std::vector<Point> steps;
};

// The binding's rule for the library's switch of a thread to physical
// coordinates: a wait that handles other threads' sent messages gives the
// thread its own awareness back meanwhile (platform.h, UsePhysicalCoordinates).
class OwnAwarenessWhileWaiting {
 public:
  explicit OwnAwarenessWhileWaiting(ThreadData& thread) : thread_(thread), switched_(thread.perMonitorAware) {
    if (thread_.libraryScopes > 0) thread_.perMonitorAware = thread_.awareBeforeLibrary;
  }
  ~OwnAwarenessWhileWaiting() {
    if (thread_.libraryScopes > 0) thread_.perMonitorAware = switched_;
  }
  OwnAwarenessWhileWaiting(const OwnAwarenessWhileWaiting&) = delete;
  OwnAwarenessWhileWaiting& operator=(const OwnAwarenessWhileWaiting&) = delete;

 private:
  ThreadData& thread_;
  bool switched_;
};

struct Desktop::Impl {
  Desktop* self = nullptr;
  DesktopOptions options;

  std::map<ProcessId, std::unique_ptr<ProcessData>> processes;
  std::map<ThreadId, std::unique_ptr<ThreadData>> threads;
  std::map<WindowHandle, std::unique_ptr<WindowData>> windows;
  std::vector<MonitorData> monitors;
  bool implicitMonitor = false;
  std::map<HookHandle, HookData> hooks;  // installed hooks only
  std::map<std::pair<WindowHandle, std::uintptr_t>, TimerData> timers;
  std::vector<HookHandle> hookOrder;     // install order of installed hooks
  std::vector<WindowHandle> zOrder;      // top-level windows, from the top
  WindowHandle foreground = 0;
  std::vector<WindowHandle> lateRaises;  // activated, to the top once idle (raiseAfterActivation)

  std::vector<Frame> stack;
  std::vector<HookCursor> cursors;
  std::map<std::u16string, std::uint32_t> registered;
  std::uint32_t nextRegistered = 0xC000;

  ProcessId nextProcess = 0x100;
  ThreadId nextThread = 0x1000;
  WindowHandle nextWindow = 0x10010;
  MonitorHandle nextMonitor = 0x650001;
  HookHandle nextHook = 0xA0001;

  std::uint64_t now = 1000000;
  Point cursor{960, 540};
  bool leftDown = false;  // the primary button
  bool buttonsSwapped = false;
  bool cursorUnreadable = false;
  bool allMonitorsUnreadable = false;

  std::vector<InstallFault> installFaults;
  std::vector<int> installFaultCounts;
  std::vector<RemoveFault> removeFaults;

  std::vector<Event> events;
  bool recording = true;

  std::map<int, HelperProgram> helperPrograms;  // by bitness
  // Handle tables: by owner and handle value. Values are unique across the
  // desktop but for inherited handles, which keep their value in the child.
  std::map<std::pair<ProcessId, platform::KernelHandle>, KernelObject> kernelObjects;
  std::map<std::uint32_t, EventData> kernelEvents;
  std::uint32_t nextKernelEvent = 1;
  platform::KernelHandle nextKernelHandle = 0x4000;
  std::vector<ProgramRun> programs;
  std::map<ProcessId, std::uint32_t> exitCodes;
  bool wakingHelpers = false;

  int pumpDepth = 0;
  int pumpSteps = 0;
  bool unloading = false;
  std::map<WindowHandle, DragScript> dragScripts;
  std::map<ThreadId, int> hangAtSend;  // sends left before the thread stops answering
  struct BusySend {
    int sendsLeft = 0;     // sends left until the one whose handling is slow
    std::uint64_t ms = 0;  // how long that handling takes
  };
  std::map<ThreadId, BusySend> busyAtSend;
  // The hooks of the taken send being handled (see NotifyItem::taken): it
  // runs them whether or not they are still installed; null otherwise.
  const std::vector<HookData>* takenHooks = nullptr;
  // AfterClock: each action with the time it is due, in the order given.
  std::vector<std::pair<std::uint64_t, std::function<void()>>> timedActions;
  // A caption button held down on a thread (ClickCaptionButton).
  struct ButtonHold {
    WindowHandle window = 0;
    std::uint32_t command = 0;  // the WM_SYSCOMMAND the release sends
    LParam point = 0;
    int requestsLeft = 0;       // requests of other threads before the release; 0: none counted
  };
  std::map<WindowHandle, int> buttonReleases;  // a click's releaseBefore, until its press is handled
  std::map<ThreadId, ButtonHold> buttonHolds;
  std::function<void(WindowHandle, int)> dragObserver;
  WindowHandle movingByCursor = 0;  // the window a move loop moves with the cursor

  // ---- lookups ----
  ProcessData* FindProcess(ProcessId id) const;
  ThreadData* FindThread(ThreadId id) const;
  WindowData* FindWindow(WindowHandle handle) const;  // alive windows only
  ProcessData& ProcessRef(ProcessId id) const;        // fails loudly
  ThreadData& ThreadRef(ThreadId id) const;
  WindowData& WindowRef(WindowHandle handle) const;
  const MonitorData* FindMonitor(MonitorHandle handle) const;
  ProcessId ProcessOfWindow(const WindowData& w) const { return ThreadRef(w.thread).process; }

  // ---- context ----
  const Frame& Top() const;  // fails loudly outside simulated code
  bool HasFrame() const { return !stack.empty(); }
  void Push(ThreadId thread);
  void Pop();
  bool OnStack(ProcessId process) const;
  bool ThreadWaiting(ThreadId thread) const;  // on the stack below the top
  void SetLastError(std::uint32_t code);
  void ProcessPendingUnloads();

  // ---- library lifetime ----
  void Load(ProcessData& p);
  void Unload(ProcessData& p);
  bool ShouldStayLoaded(const ProcessData& p) const;
  void ReconsiderUnload(ProcessData& p);
  int ModuleHookCount(ProcessId process) const;
  void DestroyDeadState(ProcessData& p);

  // ---- monitors and views ----
  void EnsureMonitor();
  const MonitorData& MonitorForRect(const Rect& physical) const;  // nearest
  const MonitorData& MonitorForPoint(Point physical) const;
  const MonitorData* MonitorForRectOrNull(const Rect& physical) const;
  const MonitorData* MonitorForPointOrNull(Point physical) const;
  bool Aware(ProcessId process) const;  // sees physical coordinates everywhere
  double ViewScale(ProcessId process, const MonitorData& m) const;  // physical / view on m
  Rect ToMonitorView(ProcessId process, const MonitorData& m, const Rect& physical) const;
  Rect FromMonitorView(ProcessId process, const MonitorData& m, const Rect& view) const;
  const MonitorData& MonitorForView(ProcessId process, const Rect& view) const;  // nearest
  const MonitorData& MonitorOfWindow(const WindowData& w) const;  // its transform's
  Rect ToView(ProcessId process, const Rect& physical) const;  // by the monitor it lies on
  Rect FromView(ProcessId process, const Rect& view) const;    // by the monitor it lies on in view
  Point ToView(ProcessId process, Point physical) const;
  Point FromView(ProcessId process, Point view) const;
  // A window's rectangles, through the window's own transform.
  Rect ToWindowView(ProcessId process, const WindowData& w, const Rect& physical) const;
  Rect FromWindowView(ProcessId process, const WindowData& w, const Rect& view) const;
  Rect ScaledMonitorRect(const MonitorData& m, ProcessId process, bool work) const;
  // rcNormalPosition as GetWindowPlacement gives it / SetWindowPlacement takes it.
  Rect ToPlacementView(ProcessId process, const WindowData& w, const Rect& physical) const;
  Rect FromPlacementView(ProcessId process, const WindowData& w, const Rect& placement) const;

  // ---- messages ----
  void Record(Event event);
  std::size_t RecordIndex() const { return events.size(); }
  Event MakeEvent(EventKind kind) const;
  LResult CallProcedure(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam,
                        bool posted);
  // The receiving side of a send, on the window's thread (already current).
  // taken: the hooks of a send taken earlier (NotifyItem::taken), else the
  // thread's hooks now.
  LResult DeliverSent(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam,
                      ProcessId sender, const std::vector<HookData>* taken = nullptr);
  platform::SendResult SendFrom(WindowHandle window, std::uint32_t message, WParam wParam,
                                LParam lParam, std::uint32_t timeoutMs, bool notify);
  LResult SendOnOwnThread(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);
  void FlushNotifies(ThreadId thread);
  bool PostTo(WindowHandle window, ThreadId thread, std::uint32_t message, WParam wParam,
              LParam lParam, Point pt);
  int PumpThread(ThreadId thread, int maxMessages);
  // The first of the thread's timers whose WM_TIMER is due, if any (the
  // timers of windows that are gone go with them).
  std::optional<std::pair<WindowHandle, std::uintptr_t>> DueTimer(ThreadId thread);
  // While the current thread sleeps, the others run: each that is not
  // waiting in a send handles what is queued for it.
  void RunOtherThreads();
  void DeliverPosted(ThreadId thread, Msg msg);
  void CountPumpStep();
  bool IsHung(const ThreadData& t) const;
  // Resumes the threads whose ResumeThreadAfter time has come, and runs the
  // AfterClock actions that are due.
  void RunDue();
  // UIPI: a message from a process of a lower integrity level than the
  // window's is dropped unless the window allows it.
  bool BlockedByIntegrity(ProcessId sender, const WindowData& window, std::uint32_t message) const;
  // Runs f on the window's thread as a synchronous cross-thread command.
  bool RunCommandOn(WindowHandle window, const char* command, const std::function<void()>& f);

  // ---- hooks ----
  // taken: the chain of a send taken earlier (NotifyItem::taken) instead of
  // the thread's hooks now.
  LResult CallHooks(ThreadId thread, int type, int code, WParam wParam, LParam lParam,
                    const std::vector<HookData>* taken = nullptr);
  LResult CallNext(int code, WParam wParam, LParam lParam);
  LResult InvokeHook(HookHandle handle, int code, WParam wParam, LParam lParam);
  LResult InvokeAcrossBitness(const HookData& hook, int code, WParam wParam, LParam lParam);
  HookHandle Install(int type, HookProc procedure, ModuleHandle module, ThreadId thread,
                     bool testOwned);
  bool Remove(HookHandle hook, bool testOwned);
  void EraseHook(HookHandle hook);

  // ---- programs and kernel objects ----
  // A new handle in the table of object.owner (value 0: a fresh value).
  platform::KernelHandle OpenKernelObject(const KernelObject& object, platform::KernelHandle value = 0);
  const KernelObject* FindKernelObject(ProcessId owner, platform::KernelHandle handle) const;
  bool IsSignalled(const KernelObject& object) const;
  void CloseKernelObject(ProcessId owner, platform::KernelHandle handle);
  void CloseKernelObjectsOf(ProcessId process);
  platform::KernelHandle StartProgram(const std::u16string& path, const std::u16string& arguments,
                                      const std::vector<platform::KernelHandle>& inherited);
  // Runs Begin in a started helper, as the program does once it has loaded.
  void BeginHelper(ProcessId process);
  // Begins the helpers whose start time has come.
  void BeginDueHelpers();
  // The earliest time a helper not yet begun begins, if any.
  std::optional<std::uint64_t> NextHelperBegin() const;
  // A program's session destroyed as code of its process, recording nothing.
  void DiscardSession(ProgramRun& run);
  // The program ends by itself: its library is freed, then it is gone.
  void ExitProgram(ProcessId process, std::uint32_t exitCode);
  // Ends every serving helper whose end signal is set, as its wait returns.
  void WakeHelpers();

  // ---- DPI changes (dpi_changes.cpp, on the window's thread) ----
  bool PerMonitorAware(const ProcessData& p) const;
  // The window's DPI against the monitor a move left it mostly on: a
  // per-monitor-aware one that crossed to another scale is told, with the
  // rectangle the system suggests.
  void CheckDpiChange(WindowHandle window);
  // Sets the window's DPI and borders as those of the monitor it lies on, silently.
  void TakeDpiSilently(WindowData& w);
  std::uint32_t DpiOf(const WindowData& w) const;
  // Sends message to every window in parent's child tree, deepest first when bottomUp.
  void NotifyChildTree(WindowHandle parent, std::uint32_t message, bool bottomUp);

  // ---- geometry and show state (on the window's thread) ----
  void ApplyPosition(WindowHandle window, const Rect* physical, WindowHandle insertAfter,
                     std::uint32_t flags, bool forceMoveSize);
  void ChangeShow(WindowHandle window, ShowState state, bool saveNormal);
  void ChangeZ(WindowHandle window, WindowHandle insertAfter, bool& changed);
  void Activate(WindowHandle window, std::uint32_t mode);
  // After window was minimized or hidden while active: the next top-level
  // window in z-order that is shown and not minimized is activated.
  void ActivateNext(WindowHandle window);
  // Sends to a window of another thread as the system does for its own
  // notifications: at once, or queued when that thread does not answer.
  void SystemSend(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);
  void DestroyWindowNow(WindowHandle window);
  // The window moved from before (set-up or a change): its children go with
  // it, a title bar onto its caption again.
  void MoveChildrenWith(WindowHandle window, const Rect& before);
  Rect CaptionOf(const WindowData& w) const;
  // DefWindowProc's WM_NCHITTEST on the visible frame, as the scripted
  // presses use it: an edge on its outermost row or column (HTLEFT to
  // HTBOTTOMRIGHT), the caption below it, the client area further in.
  std::uint32_t FrameHitTest(const WindowData& w, Point physical) const;
  // The title bar child of window that point lies on, 0 if none.
  WindowHandle TitleBarAt(WindowHandle window, Point physical) const;
  Rect MaximizedRect(const WindowData& w) const;
  Rect ClampToMinTrack(const WindowData& w, Rect r, int edge) const;
  void MoveSizeLoop(WindowHandle window, bool sizing, int edge);
  // DefWindowProc on a caption button: holds it while the others go on, then
  // releases it (unless a request of another thread released it already).
  void TrackCaptionButton(WindowHandle window, std::uint32_t hitTest, LParam point);
  // Before another thread's request reaches thread: a held button whose
  // release is due now is released, and its command runs, first.
  void ReleaseButtonIfDue(ThreadId thread);
  void ReleaseButton(ThreadId thread);
  bool IsMouseMessage(std::uint32_t message) const;
};

}  // namespace qnt::sim
