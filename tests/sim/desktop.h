// The simulated desktop: a deterministic, single-threaded model of the parts
// of Win32 the library relies on, and the second binding of platform.h.
//
// One Desktop is active at a time (constructing it makes it active; a fresh
// one per test). Simulated "threads" are contexts, not OS threads: the desktop
// keeps a stack of (process, thread) frames, and every platform call acts as
// the thread on top of it. Tests run code as a thread with RunOn.
//
// Coordinates: every Desktop method takes and returns physical coordinates
// unless its name says "View" (what a given process sees). A DPI-unaware
// process sees each monitor at its top-left corner, its size divided by the
// monitor's scale; a system-aware one the same, divided by the monitor's
// scale over the primary's; a window through the transform of the monitor it
// lies on (see desktop_core.cpp for the rules and where Windows documents them).
// A per-monitor-aware window that a move puts mostly on a monitor of another
// scale is told of its new DPI, and moves itself onto the rectangle the
// system suggests (dpi_changes.cpp).
//
// Loud failures (a deadlock, a runaway pump, a hook procedure whose library
// was unloaded, GetLibraryState in a process without the library) print
// the reason, ADD_FAILURE and abort: in a real process they would hang or
// crash, so no test may go on from them. Use EXPECT_DEATH to test them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "module/library_state.h"
#include "platform/platform.h"
#include "platform/types.h"

namespace qnt::sim {

using ProcessId = std::uint32_t;
using ThreadId = std::uint32_t;

// Messages of the model that types.h does not name.
inline constexpr std::uint32_t kWmSysCommandMove = 0xF010;      // SC_MOVE
inline constexpr std::uint32_t kWmSysCommandSize = 0xF000;      // SC_SIZE (+ WMSZ edge)
inline constexpr std::uint32_t kWmSysCommandMinimize = 0xF020;  // SC_MINIMIZE
inline constexpr std::uint32_t kWmSysCommandMaximize = 0xF030;  // SC_MAXIMIZE
inline constexpr std::uint32_t kWmSysCommandRestore = 0xF120;   // SC_RESTORE
inline constexpr std::uint32_t kHtCaption = 2;                  // WM_NCHITTEST results
inline constexpr std::uint32_t kHtClient = 1;
inline constexpr std::uint32_t kHtMinButton = 8;
inline constexpr std::uint32_t kHtMaxButton = 9;
inline constexpr std::uint32_t kWmNcLButtonDblClk = 0x00A3;
inline constexpr WParam kMkLButton = 0x0001;  // wParam of a client-area button message: the button is down
inline constexpr std::int32_t kMinimizedPosition = -32000;
inline constexpr std::uint32_t kWmDpiChanged = 0x02E0;
inline constexpr std::uint32_t kWmDpiChangedBeforeParent = 0x02E2;
inline constexpr std::uint32_t kWmDpiChangedAfterParent = 0x02E3;
inline constexpr std::uint32_t kWmGetDpiScaledSize = 0x02E4;
// The caption's height in the model: the top rows of a window's visible frame.
inline constexpr std::int32_t kCaptionHeight = 30;

// WINDOWPOS, the lParam of WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED here
// (in the receiving process's view).
struct WindowPos {
  WindowHandle hwnd = 0;
  WindowHandle hwndInsertAfter = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  std::uint32_t flags = 0;
};

// Insets from the window rectangle to the visible frame (invisible borders);
// the default is a Windows 10 frame: 7 left, right and bottom, none on top.
struct Borders {
  std::int32_t left = 7;
  std::int32_t top = 0;
  std::int32_t right = 7;
  std::int32_t bottom = 7;
};

enum class ShowState { Normal, Minimized, Maximized };

// The caption buttons a click can press.
enum class CaptionButton { Minimize, Maximize };

// A window procedure override. Call Desktop::DefaultProcedure for the
// default handling (moves, sizes, WM_SYSCOMMAND move loops, WM_CLOSE).
using WindowProcedure =
    std::function<LResult(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)>;

struct DesktopOptions {
  bool neverUnloadHookLibraries = false;  // as Wine: a hook-loaded library stays loaded
  bool peekBeforeRemove = false;  // the pump peeks (PM_NOREMOVE) each posted message first
  int pumpStepLimit = 10000;      // messages one Settle/Pump may deliver before it fails loudly
  int sendDepthLimit = 200;       // nested sends before it fails loudly (a send feedback loop)
  std::uint32_t hungAfterMs = 5000;  // a thread that has not pumped this long counts as hung
  bool extendedFrameUnreadable = false;  // as Wine: GetExtendedFrameBounds fails for every window
  // As before Windows 10 1607: no window's DPI awareness can be read.
  bool windowAwarenessUnknown = false;
  // As before Windows 8.1: no monitor's DPI can be read (GetDpiForMonitor).
  bool monitorDpiUnreadable = false;
  bool recordReads = false;  // record every platform query as a Read event (for counting them)
  // As Wine: "Windows positions the active window at the top of the Z order"
  // (before WM_ACTIVATE); Wine does so only some time after WM_ACTIVATE, with
  // no message to the window. Here: once every queue is empty (in Settle),
  // that is after the reports of the activation were handled.
  bool raiseAfterActivation = false;
};

// Mandatory integrity levels of processes (UIPI).
enum class Integrity { Low = 1, Medium = 2, High = 3 };

struct ProcessOptions {
  bool dpiAware = true;
  bool systemAware = false;  // with dpiAware: system-DPI aware, not per-monitor aware
  // With dpiAware and not systemAware: per-monitor aware as Windows 8.1 began
  // it (v1): only its top-level windows hear of a DPI change, and their
  // non-client area (the invisible borders) keeps its size. Otherwise
  // per-monitor v2 (Windows 10 1703).
  bool perMonitorV1 = false;
  std::string name{};  // for messages only
  int bitness = 64;    // 32: a 32-bit program on 64-bit Windows (WOW64)
  // The machine of its code (platform::kMachine*); 0: x86 for bitness 32,
  // x64 for 64. A machine given sets the bitness.
  std::uint16_t machine = 0;
  // Its machine cannot be read (OpenProcess denied: another user's process).
  bool machineUnreadable = false;
  // Its token cannot be read (OpenProcessToken denied), though its machine can.
  bool tokenUnreadable = false;
  Integrity integrity = Integrity::Medium;  // High: elevated
  // The library cannot be loaded here (another user's process, a signed-only
  // mitigation, an AppContainer): hooks with its module are accepted on this
  // process's threads and never called.
  bool libraryLoadFails = false;
  bool pinFails = false;  // GetModuleHandleExW with GET_MODULE_HANDLE_EX_FLAG_PIN fails here
};

// What the attach helper program beside the library does when started.
enum class HelperBehaviour {
  Serves,        // loads the library of its bitness and runs the helper (RunAttachHelper)
  NeverAnswers,  // starts, and then does nothing at all
  NeverEnds,     // serves, but its end signals never wake it (it must be ended)
  OtherRelease,  // serves with a library of another release than the host's
};

struct MonitorOptions {
  MonitorHandle handle = 0;  // 0: the desktop picks one
  Rect rect{};                 // physical
  std::optional<Rect> work{};  // physical; the whole monitor when absent
  double scale = 1.0;        // what a DPI-unaware process divides by; its DPI is 96 times that
  bool primary = false;      // the first monitor added is primary unless another says so
};

struct WindowOptions {
  ThreadId thread = 0;      // required: the owning thread
  WindowHandle owner = 0;   // owner window (top-level), GWL_HWNDPARENT
  WindowHandle parent = 0;  // nonzero: a child window of parent (not in TopLevelWindows)
  std::u16string title{};
  Rect rect{100, 100, 900, 700};  // physical window rectangle (child: screen coordinates too)
  // Invisible borders, at the DPI of the monitor the window is created on (a
  // per-monitor v2 window's scale with its DPI); children use Borders{0,0,0,0}
  // if given so.
  Borders borders{};
  bool visible = true;
  bool topmost = false;
  Point minTrackSize{136, 39};  // the window enforces it on every move and size
  Point maxTrackSize{0, 0};     // the same for its largest size; 0 is no limit
  // WS_THICKFRAME. Without it the user cannot size the window by its border
  // (the system offers no sizing edge), but MoveWindow still sizes it.
  bool sizingBorder = true;
  ShowState show = ShowState::Normal;  // Minimized / Maximized apply after creation, silently
  WindowProcedure procedure{};           // empty: DefaultProcedure alone
  bool onTop = true;                   // created at the top of its z-order band, else at the bottom
  bool toolWindow = false;  // WS_EX_TOOLWINDOW: its placement is in screen coordinates
  bool messageOnly = false;  // created under HWND_MESSAGE: not among the top-level windows
  // The desktop window (GetDesktopWindow) or the shell's (GetShellWindow):
  // RankOf says so; the desktop window is not among the top-level windows.
  platform::WindowRank systemRank = platform::WindowRank::TopLevel;
  // The handle of a window that is gone, to be this window's: "because window
  // handles are recycled the handle could even point to a different window"
  // (IsWindow).
  WindowHandle reuse = 0;
  // With parent: a hosted title bar, a child over its parent's caption (the
  // top kCaptionHeight rows of the visible frame, its rect given is ignored),
  // kept there by its program as the parent moves and sizes. The presses of
  // DragByCaption and SizeByEdge that land on it go to it, and its default
  // handling of WM_LBUTTONDOWN hands the drag on to the system's loop on its
  // top-level window, as such a title bar does (WM_SYSCOMMAND SC_MOVE |
  // HTCAPTION, or SC_SIZE with the edge its top-level window's frame has at
  // the press). Other children move with their parent and keep their size.
  bool titleBar = false;
};

// ---- The record ---------------------------------------------------------------

enum class EventKind {
  Send,         // a send left the current thread: window, message, outcome, result
  SendNotify,   // a SendNotify left the current thread
  Post,         // a post was queued (posted = false if it could not be)
  WindowProc,   // a window procedure ran, on the receiving thread (posted: from the queue)
  Hook,         // a hook procedure was called: hookType, hookCode, message/window it saw
  Command,      // a platform command: command name and args
  Load,         // the library was loaded into processId (InitInstance ran)
  Unload,       // the library was unloaded from processId (ExitInstance ran)
  HookInstall,  // InstallHook: hookType, hook (0 on failure), args = {module, targetThread, error}
  HookRemove,   // RemoveHook: hook, args = {ok, error}
  Read,         // a platform query (only with DesktopOptions::recordReads): command = its name
};

struct Event {
  EventKind kind = EventKind::Send;
  ProcessId processId = 0;  // where it happened (sender for Send/Post, receiver for WindowProc/Hook)
  ThreadId threadId = 0;
  WindowHandle window = 0;
  std::uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  bool posted = false;           // WindowProc/Hook: a posted message
  int hookType = 0;              // Hook, HookInstall
  int hookCode = 0;              // Hook
  WParam hookWParam = 0;         // Hook: the wParam the hook got (PM_REMOVE, the mouse message)
  HookHandle hook = 0;           // Hook, HookInstall, HookRemove
  platform::SendOutcome outcome = platform::SendOutcome::Failed;  // Send
  LResult result = 0;            // Send, WindowProc
  std::string command{};           // Command: "MoveWindow", "SetWindowPos", "SetPlacement", ...
  // Command arguments, in the platform call's order; WindowProc of
  // WM_DPICHANGED: the suggested rectangle (left, top, right, bottom), then
  // the visible frame it gives with the window's borders at the new DPI.
  std::vector<std::int64_t> args{};
  std::size_t depth = 0;         // the context-stack depth when it happened
};

// Which events a test looks at; every field left empty matches anything.
struct EventFilter {
  std::optional<EventKind> kind{};
  std::vector<EventKind> kinds{};  // any of these (when not empty)
  std::optional<ProcessId> processId{};
  std::optional<ThreadId> threadId{};
  std::optional<WindowHandle> window{};
  std::vector<std::uint32_t> messages{};  // any of these (when not empty)
  std::optional<int> hookType{};
  std::optional<std::string> command{};
  bool Matches(const Event& event) const;
};

// A row of an expected sequence. Flags say what is compared besides kind.
inline constexpr unsigned kOptional = 1;     // the row may be absent
inline constexpr unsigned kCheckWParam = 2;  // compare wParam (Hook: hookWParam is not compared)
inline constexpr unsigned kCheckLParam = 4;
inline constexpr unsigned kAnyWindow = 8;    // do not compare the window
inline constexpr unsigned kPosted = 16;      // WindowProc/Hook: must be a posted message
inline constexpr unsigned kSent = 32;        // WindowProc/Hook: must be a sent message

struct Expected {
  EventKind kind = EventKind::WindowProc;
  WindowHandle window = 0;    // 0 (or kAnyWindow): any window
  std::uint32_t message = 0;  // Command rows: ignored, see command
  unsigned flags = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  int hookType = 0;           // Hook rows: 0 matches any type
  std::string command{};        // Command rows
};

// Compares actual against the table, in order; optional rows may be skipped.
// strict: no other events may appear; otherwise extra actual events between
// rows are ignored. Reports failures at file:line, naming context.
void CheckSequence(const std::vector<Event>& actual, const std::vector<Expected>& expected,
                   bool strict, const char* context, const char* file, int line);

#define QNT_EXPECT_SEQUENCE(actual, expected, context) \
  ::qnt::sim::CheckSequence((actual), (expected), true, (context), __FILE__, __LINE__)
#define QNT_EXPECT_SUBSEQUENCE(actual, expected, context) \
  ::qnt::sim::CheckSequence((actual), (expected), false, (context), __FILE__, __LINE__)

// One line per event, for failure messages.
std::string Describe(const Event& event);
std::string Describe(const std::vector<Event>& events);

// ---- Faults ---------------------------------------------------------------

struct InstallFault {
  std::uint32_t error = 0;           // the LastError of the failed install
  std::optional<int> hookType{};       // only hooks of this type
  std::optional<ProcessId> process{};  // only installs by code of this process
  std::optional<ThreadId> targetThread{};  // only installs on this thread
  int nth = 0;                        // >0: only the nth matching install (1-based), once
  bool once = false;                  // fail one matching install, then disarm
};

struct RemoveFault {
  std::uint32_t error = 0;
  std::optional<HookHandle> hook{};    // only this handle (else every unhook)
  std::optional<int> hookType{};
  bool once = false;
  bool removesAnyway = false;         // the hook is removed although the call reports failure
};

// ---- The desktop ------------------------------------------------------------

class Desktop {
 public:
  explicit Desktop(DesktopOptions options = {});
  ~Desktop();  // unloads every loaded library (ExitInstance, state destroyed), then deactivates
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  static Desktop& Active();  // the active desktop; fails loudly when there is none
  DesktopOptions& Options();

  // -- Monitors (add before windows that need them) --
  MonitorHandle AddMonitor(const MonitorOptions& options);
  void SetMonitorWork(MonitorHandle monitor, const Rect& work);  // physical
  std::vector<MonitorHandle> Monitors() const;
  Rect MonitorRect(MonitorHandle monitor) const;                // physical
  Rect MonitorWork(MonitorHandle monitor) const;                // physical
  Rect MonitorRectView(MonitorHandle monitor, ProcessId process) const;
  Rect MonitorWorkView(MonitorHandle monitor, ProcessId process) const;
  MonitorHandle MonitorOf(WindowHandle window) const;  // nearest to its rectangle
  MonitorHandle PrimaryMonitor() const;

  // -- Processes and threads --
  ProcessId AddProcess(const ProcessOptions& options = {});  // with one thread, its main thread
  ThreadId MainThread(ProcessId process) const;
  // A thread of process; reuse: the identifier of a thread that ended (the
  // system hands ended threads' identifiers out again).
  ThreadId AddThread(ProcessId process, ThreadId reuse = 0);
  ProcessId ProcessOf(ThreadId thread) const;
  bool IsProcessAlive(ProcessId process) const;
  bool IsThreadHung(ThreadId thread) const;  // hung by HangThread or not pumped for hungAfterMs
  void SetDpiAware(ProcessId process, bool aware);
  void SetPerMonitorV1(ProcessId process, bool v1);  // ProcessOptions::perMonitorV1
  bool IsDpiAware(ProcessId process) const;  // as the process declared itself (system-aware too)
  int Bitness(ProcessId process) const;
  std::uint16_t Machine(ProcessId process) const;

  // -- Programs and kernel objects --
  // The directory every process's library lies in (ModuleDirectory).
  static constexpr const char16_t* kLibraryDirectory = u"C:\\Program Files\\QNTLib\\";
  // Puts the attach helper of that bitness (qnthook32.exe / qnthook64.exe)
  // beside the library; StartProgram of any other path fails with
  // ERROR_FILE_NOT_FOUND. A helper started with Serves ends, its hooks
  // removed, as soon as one of its end signals is set (the stop event, the
  // host process's end), as the real one wakes from its wait. One that
  // answers after a while begins that long after its start (a busy machine,
  // a virus scan of the new process), as time passes in waits and
  // AdvanceClock.
  void InstallHelperProgram(int bitness, HelperBehaviour behaviour = HelperBehaviour::Serves,
                            std::uint32_t answersAfterMs = 0);
  void RemoveHelperProgram(int bitness);
  // Every process StartProgram started, alive or not, in start order.
  std::vector<ProcessId> StartedPrograms() const;
  std::vector<ProcessId> LivePrograms() const;
  std::optional<std::uint32_t> ExitCode(ProcessId process) const;  // set once a process ended by itself
  std::u16string CommandLineOf(ProcessId process) const;             // a started program's arguments
  std::size_t OpenKernelHandles(ProcessId process) const;           // in that process's handle table
  std::size_t LiveEvents() const;  // events some process still holds a handle to

  // Runs f as code of thread (that thread is current, its process's state is
  // GetLibraryState) and restores the previous context afterwards.
  void RunOn(ThreadId thread, const std::function<void()>& f);
  template <class F>
  auto RunOnThread(ThreadId thread, F&& f) -> decltype(f()) {
    if constexpr (std::is_void_v<decltype(f())>) {
      RunOn(thread, [&] { f(); });
    } else {
      std::optional<decltype(f())> result;
      RunOn(thread, [&] { result.emplace(f()); });
      return std::move(*result);
    }
  }
  ThreadId CurrentThread() const;    // 0 when no simulated code runs
  ProcessId CurrentProcess() const;  // 0 when no simulated code runs

  // -- The library in a process --
  // LoadLibrary in process: the first load constructs its LibraryState and
  // runs InitInstance there. Returns the process's module handle (distinct
  // per process).
  ModuleHandle LoadQntLibrary(ProcessId process);
  // FreeLibrary: the last reference (no hook keeps it, not pinned) runs
  // ExitInstance and destroys the state, at once if no code of the process
  // is running, else as soon as none is.
  // onThread: the thread that calls FreeLibrary (the unload runs there); 0:
  // the process's main thread.
  void FreeQntLibrary(ProcessId process, ThreadId onThread = 0);
  bool IsLibraryLoaded(ProcessId process) const;
  bool IsLibraryPinned(ProcessId process) const;
  ModuleHandle LibraryModule(ProcessId process) const;  // its handle there, 0 if not loaded
  int LoadCount(ProcessId process) const;    // how often it was loaded into the process so far
  LibraryState& StateOf(ProcessId process);  // fails loudly when not loaded

  // -- Windows --
  WindowHandle AddWindow(const WindowOptions& options);  // no messages sent
  void SetProcedure(WindowHandle window, WindowProcedure procedure);
  // DefWindowProc for what the model needs, on the window's thread:
  // WM_WINDOWPOSCHANGED sends WM_MOVE / WM_SIZE (lParam: the window
  // rectangle's origin / size in the window's process's view),
  // WM_NCLBUTTONDOWN on the caption or an edge sends WM_SYSCOMMAND
  // SC_MOVE+HTCAPTION (0xF012) or SC_SIZE+edge, whose handling runs the move
  // or size loop; SC_MINIMIZE / SC_MAXIMIZE / SC_RESTORE change the show
  // state; WM_CLOSE destroys the window. And what a well-behaved
  // per-monitor-aware program does with WM_DPICHANGED (DefWindowProc itself
  // does nothing with it): SetWindowPos onto the suggested rectangle.
  // Everything else answers 0.
  LResult DefaultProcedure(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);
  void SetBorders(WindowHandle window, const Borders& borders);  // at the window's present DPI
  void SetFrameUnreadable(WindowHandle window, bool unreadable);  // GetExtendedFrameBounds fails
  void SetMinTrackSize(WindowHandle window, Point size);
  void SetMaxTrackSize(WindowHandle window, Point size);  // 0: no limit
  void SetSizingBorder(WindowHandle window, bool sizable);
  void SetVisible(WindowHandle window, bool visible);  // silently
  void SetTitle(WindowHandle window, const std::u16string& title);
  bool Exists(WindowHandle window) const;
  ThreadId ThreadOf(WindowHandle window) const;
  std::u16string Title(WindowHandle window) const;
  WindowHandle FindWindowByTitle(const std::u16string& title) const;  // 0 if none

  // Inspection, physical unless "View".
  Rect WindowRect(WindowHandle window) const;
  Rect VisibleFrame(WindowHandle window) const;
  Rect WindowRectView(WindowHandle window, ProcessId process) const;
  Rect VisibleFrameView(WindowHandle window, ProcessId process) const;
  Rect NormalPosition(WindowHandle window) const;  // rcNormalPosition, physical
  // GetDpiForWindow: for a per-monitor-aware window the DPI it was created
  // at or last told of (WM_DPICHANGED), 96 times that monitor's scale; 96 for
  // an unaware one, the primary's for a system-aware one.
  std::uint32_t WindowDpi(WindowHandle window) const;
  ShowState Show(WindowHandle window) const;
  bool IsVisible(WindowHandle window) const;
  bool IsTopmost(WindowHandle window) const;
  std::vector<WindowHandle> ZOrder() const;  // top-level windows from the top
  bool IsDirectlyAbove(WindowHandle above, WindowHandle below) const;
  bool IsAbove(WindowHandle above, WindowHandle below) const;  // anywhere above
  WindowHandle Foreground() const;  // the active window, 0 if none

  // Silent set-up (no messages, as if it had always been so).
  // physical, show state normal, at the DPI of the monitor there
  void PlaceWindow(WindowHandle window, const Rect& rect);
  void SetNormalPosition(WindowHandle window, const Rect& rect);
  // A snapped window: shown normal at rect, its rcNormalPosition elsewhere.
  void SetSnapped(WindowHandle window, const Rect& rect, const Rect& normalPosition);

  // -- Scripted user actions (the real message sequences and input state) --
  // Caption drag: press at a caption point, steps of the cursor by the given
  // offsets (each a WM_MOVING ... WM_MOVE step), release. Between steps the
  // other threads pump. Returns after the release's WM_EXITSIZEMOVE.
  void DragByCaption(WindowHandle window, const std::vector<Point>& steps);
  void DragByCaptionTo(WindowHandle window, Point newTopLeft, int stepCount = 1);  // window rect
  // Border drag by a WMSZ edge (1..8); steps move the edge(s) by the offsets.
  void SizeByEdge(WindowHandle window, int edge, const std::vector<Point>& steps);
  // A drag by the window's program's own code, which never enters the
  // system's loop (a custom frame): the primary button goes down over
  // pressOn (the middle of a child of window, or of window itself when 0),
  // and for each step the cursor moves by the offset, the mouse move reaches
  // the pressed window, and the program moves window (edge 0) or moves that
  // WMSZ edge of it by the offset with SetWindowPos on its own thread; the
  // other threads pump between steps. Then the button goes up over pressOn.
  void DragByOwnCode(WindowHandle window, int edge, const std::vector<Point>& steps, WindowHandle pressOn = 0);
  // Callbacks that a test can hook into drags: runs after each step, with the
  // button still down (e.g. to check what the host did meanwhile).
  void SetDragStepObserver(std::function<void(WindowHandle window, int step)> observer);
  // The system menu or the keyboard (Alt+Space) on the active window.
  void UserMaximize(WindowHandle window);  // WM_SYSCOMMAND SC_MAXIMIZE on its thread
  void UserMinimize(WindowHandle window);  // SC_MINIMIZE
  void UserRestore(WindowHandle window);   // SC_RESTORE
  // A click on a caption button, in the order Windows gives it: the press on
  // a window that is not active activates it first (WM_ACTIVATE
  // WA_CLICKACTIVE); DefWindowProc's WM_NCLBUTTONDOWN then tracks the button
  // while it is held and, at the release, sends WM_SYSCOMMAND SC_MINIMIZE or
  // SC_MAXIMIZE (SC_RESTORE for a maximized window), all in the one click.
  // The other threads go on while the button is held. releaseBefore: the
  // release reaches the window's thread just before the nth request (a send,
  // or a command such as SetWindowPos) that another thread makes of it while
  // the button is held; 0: once the other threads are idle.
  void ClickCaptionButton(WindowHandle window, CaptionButton button, int releaseBefore = 0);
  // A double click on the caption: its first click activates a window that
  // is not active, and WM_NCLBUTTONDBLCLK on the caption sends WM_SYSCOMMAND
  // SC_MAXIMIZE (SC_RESTORE for a maximized window).
  void DoubleClickCaption(WindowHandle window);
  // The window's own program calls ShowWindow(SW_MINIMIZE, SW_MAXIMIZE or
  // SW_RESTORE) on its thread: no WM_SYSCOMMAND.
  void ProgramShow(WindowHandle window, ShowState state);
  void UserActivate(WindowHandle window, bool byClick = true);  // WM_ACTIVATE pair, to the top
  void UserClose(WindowHandle window);     // WM_CLOSE -> WM_DESTROY, then gone (children too)
  void UserSnap(WindowHandle window, const Rect& rect);  // normal at rect, normal position kept
  void KillProcess(ProcessId process);     // windows and hooks vanish, no message, no unload
  // The thread ends (not a main thread): its windows and the hooks on it or
  // set by it vanish, with no message and nothing run on it.
  void EndThread(ThreadId thread);
  // Stops pumping and answering. takesSendsLate: a send that times out on it
  // stays in its queue, and runs (its answer lost) when it answers again.
  void HangThread(ThreadId thread, bool takesSendsLate = false);
  void ResumeThread(ThreadId thread);      // answers again; its queued notifications run now
  // The thread stops answering just before it would take the nth send (from
  // now on, 1-based) that another thread makes to one of its windows; 0
  // disarms it.
  void HangThreadAtSend(ThreadId thread, int nth);
  // Resumes a hung thread once the clock has advanced by ms (checked where
  // time passes: AdvanceClock, and a wait for sent messages).
  void ResumeThreadAfter(ThreadId thread, std::uint64_t ms);
  // The thread takes the nth send (from now on, 1-based) that another thread
  // makes to one of its windows, and handling it takes ms: its window
  // procedure and its hooks, the library's first load into the process among
  // them (a virus scan of the new file, a cold disk). A sender whose time-out
  // is shorter is released when it elapses, and the handling still runs to
  // its end, with the hooks the thread had when it took the message (also
  // those removed meanwhile); the thread takes nothing else until then.
  // 0 disarms it.
  void BusyAtSend(ThreadId thread, int nth, std::uint64_t ms);
  // Runs action once the clock has advanced by ms (where time passes, as for
  // ResumeThreadAfter), with whatever simulated code is waiting then still
  // waiting: a user's action in the middle of another thread's wait.
  void AfterClock(std::uint64_t ms, std::function<void()> action);
  // The mouse: position (physical), the primary button (the left one
  // unless the buttons are swapped, SM_SWAPBUTTON).
  void SetCursor(Point point);
  void SetLeftButton(bool down);
  void SetButtonsSwapped(bool swapped);
  // Queues a mouse message for the window's thread (seen by WH_MOUSE when pumped).
  void QueueMouseMessage(WindowHandle window, std::uint32_t message, Point screenPoint,
                         std::uint32_t hitTest);

  // -- Pumping and the clock --
  // Delivers the thread's posted messages in order (until its queue is empty
  // or maxMessages were delivered); its queued notifications first.
  int Pump(ThreadId thread, int maxMessages = -1);
  // Pumps all threads round-robin until every queue is empty; returns the
  // number of messages delivered. Hung threads do not pump.
  int Settle();
  std::size_t QueuedCount(ThreadId thread) const;  // posted + notify messages waiting
  // The timers (SetTimer) of the window; a timer's WM_TIMER is taken when
  // its period has passed and the thread's queue is otherwise empty.
  std::vector<std::uintptr_t> TimersOf(WindowHandle window) const;
  std::uint64_t Now() const;                       // virtual milliseconds
  void AdvanceClock(std::uint64_t ms);             // time passes (threads not pumping get "hung")

  // -- Hooks --
  struct HookInfo {
    HookHandle handle = 0;
    int type = 0;
    HookProc procedure = nullptr;
    ThreadId thread = 0;             // the hooked thread
    ProcessId installer = 0;         // the process whose code installed it
    ThreadId installerThread = 0;    // the thread that installed it
    ModuleHandle module = 0;         // as passed to InstallHook
    ProcessId imageProcess = 0;      // local hook in a library image: that process; else 0
  };
  std::vector<HookInfo> Hooks() const;  // all installed hooks, oldest first
  std::vector<HookInfo> HooksOn(ThreadId thread) const;
  std::vector<HookInfo> HooksInstalledBy(ProcessId process) const;
  // Installs a hook as test code of thread's process: its procedure never
  // belongs to the library image, so unloads do not affect it. Returns 0 on failure.
  HookHandle InstallTestHook(ThreadId thread, int type, HookProc procedure);
  void RemoveTestHook(HookHandle hook);

  // -- Faults --
  void FailInstall(const InstallFault& fault);   // adds a fault rule
  void FailRemove(const RemoveFault& fault);
  void ClearFaults();
  void SetWindowRectUnreadable(WindowHandle window, bool unreadable);  // GetWindowRectangle fails
  void SetPlacementUnreadable(WindowHandle window, bool unreadable);   // GetPlacement fails
  void SetMonitorInfoUnreadable(MonitorHandle monitor, bool unreadable);  // 0: every monitor
  void SetCursorUnreadable(bool unreadable);
  void SetSendRefused(WindowHandle window, bool refused);  // sends Fail, posts return false
  // The window lets message in from processes of a lower integrity level
  // (ChangeWindowMessageFilterEx MSGFLT_ALLOW).
  bool AllowsFromLower(WindowHandle window, std::uint32_t message) const;

  // -- The record --
  const std::vector<Event>& Events() const;
  std::vector<Event> Events(const EventFilter& filter) const;
  void ClearEvents();
  void SetRecording(bool on);  // default on

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_{};
};

// A short name for the active desktop.
inline Desktop& ActiveDesktop() { return Desktop::Active(); }

}  // namespace qnt::sim
