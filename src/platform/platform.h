// The window-system operations the library uses, and nothing else.
//
// Two bindings implement this header, chosen at link time: win32/ forwards to
// user32, dwmapi and kernel32; tests/sim/ is the simulated desktop.
//
// Contract, for every operation below:
// - A window that does not exist (destroyed, its process killed, or 0) is not
//   an error the caller must handle: queries answer false / 0 / an all-zero
//   value, commands do nothing and return false, sends and posts are lost.
// - Commands on a window of another thread are synchronous: they return after
//   that thread has carried them out. While the calling thread waits in one of
//   them, or in Send, it still handles the messages other threads send to its
//   own windows (this is how nested replies arrive), but not posted ones.
// - A command may be refused or adjusted by the window (a minimum track size):
//   the rectangle obtained is not always the one asked for. Measure afterwards.
// - Nothing here throws. Failures set LastError where Win32 would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace qnt::platform {

// ---- Registered messages -------------------------------------------------

// RegisterWindowMessageW: the same identifier for the same name in every
// process on the desktop; 0 on failure.
std::uint32_t RegisterMessageName(const char16_t* name);

// ---- Sending and posting ----------------------------------------------------

inline constexpr std::uint32_t kNoTimeout = 0xFFFFFFFFu;

enum class SendOutcome {
  Delivered,  // the receiver handled the message; result is its answer
  TimedOut,   // the receiver did not answer in time (a message it had not yet
              // picked up is withdrawn)
  Hung,       // refused at once: the receiver has not pumped for a while
  Failed,     // no such window, or the system refused the send
};

struct SendResult {
  SendOutcome outcome = SendOutcome::Failed;
  LResult result = 0;
  bool Delivered() const { return outcome == SendOutcome::Delivered; }
};

// SendMessageW when timeoutMs is kNoTimeout; otherwise SendMessageTimeoutW
// with SMTO_NORMAL | SMTO_ABORTIFHUNG, so the waiting thread still handles
// the messages sent to it.
SendResult Send(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam,
                std::uint32_t timeoutMs = kNoTimeout);

// SendNotifyMessageW: to another thread it is queued as a sent message (it
// runs the receiver's WH_CALLWNDPROCRET hook, in order, and is never
// withdrawn) and returns at once; to the calling thread it is a plain send.
bool SendNotify(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);

// PostMessageW: queued for the window's thread; false when it cannot be.
bool Post(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);

// PeekMessageW(window, message, message, PM_NOREMOVE | PM_QS_POSTMESSAGE):
// the first posted message of that number for that window waiting in the
// calling thread's queue, left there; false when there is none.
bool PeekPosted(WindowHandle window, std::uint32_t message, Msg& waiting);

// Handles the messages other threads have already sent to this thread, for
// at most timeoutMs, returning as soon as none is pending (waits for sent
// messages only, posted ones stay queued). Used where Wine delivers a nested
// reply only after the outer send returned.
void HandlePendingSentMessages(std::uint32_t timeoutMs);

// ---- User Interface Privilege Isolation -----------------------------------

// ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW when allow, else
// MSGFLT_DISALLOW), looked up at run time: lets (or no longer lets) processes
// of a lower integrity level send and post message to window. false on
// failure, and where the system has no such filter.
bool AllowFromLowerIntegrity(WindowHandle window, std::uint32_t message, bool allow);

// ---- Hooks ------------------------------------------------------------------

// SetWindowsHookExW(type, procedure, module, threadId). A nonzero module loads
// that library into the hooked thread's process. 0 on failure, with LastError.
HookHandle InstallHook(int type, HookProc procedure, ModuleHandle module, std::uint32_t threadId);

// UnhookWindowsHookEx. false on failure, with LastError.
bool RemoveHook(HookHandle hook);

// CallNextHookEx(NULL, code, wParam, lParam).
LResult CallNextHook(int code, WParam wParam, LParam lParam);

// Keeps the module loaded in the calling process until it ends
// (GetModuleHandleExW with GET_MODULE_HANDLE_EX_FLAG_PIN). false on failure.
bool PinModule(ModuleHandle module);

// This library's own module in the calling process: what a hook on another
// process's thread passes so that the system loads the library there
// (GetModuleHandleExW of an address in it). 0 where it is not loaded.
ModuleHandle LibraryModule();

// ---- Timers ----------------------------------------------------------------

// SetTimer(window, id, periodMs, NULL): from now on window's thread takes a
// WM_TIMER with wParam id from its queue every periodMs, whenever nothing
// else waits there; the window's procedure receives it. A timer of that id
// on that window is replaced. The window must belong to the calling thread.
// false on failure.
bool StartTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs);
// KillTimer(window, id). false when there was no such timer (or the window
// is not the calling thread's).
bool StopTimer(WindowHandle window, std::uintptr_t id);

// ---- Windows: existence, ownership, the top-level list -------------------

bool IsWindowAlive(WindowHandle window);  // IsWindow
// Where a window stands among the windows.
enum class WindowRank {
  TopLevel,     // its parent is the desktop (GetAncestor(GA_PARENT)), or it is gone
  Child,        // WS_CHILD: placed inside its parent
  MessageOnly,  // under HWND_MESSAGE (or inside another window without WS_CHILD)
  Desktop,      // GetDesktopWindow()
  Shell,        // GetShellWindow(): the shell's desktop window
};
WindowRank RankOf(WindowHandle window);
bool IsWindowShown(WindowHandle window);  // IsWindowVisible
// IsHungAppWindow: the system counts the window's thread as not responding
// (it has taken no message for 5 s, and a send with SMTO_ABORTIFHUNG to it
// fails at once); false for a thread that is only busy, and for no window.
bool IsWindowHung(WindowHandle window);
// GetAncestor(GA_ROOT): the top-level window that window is or lies in (the
// end of its chain of parents); 0 when it does not exist.
WindowHandle RootWindow(WindowHandle window);
// GetWindowLongW(GWL_HWNDPARENT): the owner of a top-level window, 0 if none.
WindowHandle GetOwnerWindow(WindowHandle window);
// GetWindowThreadProcessId: the owning thread (0 if no such window); writes
// the owning process to *processId when given (left unchanged on failure).
std::uint32_t GetWindowThread(WindowHandle window, std::uint32_t* processId);
// GetWindowLongW(GWL_STYLE) has WS_THICKFRAME: the window has a sizing
// border. True when the style cannot be read (a window that is gone).
bool HasSizingBorder(WindowHandle window);
// The top-level windows in z-order from the top, as one snapshot (EnumWindows).
std::vector<WindowHandle> TopLevelWindows();

// ---- Window rectangle and placement ----------------------------------------

// Queries: false when the window does not exist; rect / placement untouched.
bool GetWindowRectangle(WindowHandle window, Rect& rect);         // GetWindowRect
bool GetPlacement(WindowHandle window, WindowPlacement& placement);  // GetWindowPlacement
// The same read for its show command alone. Under Wine the normal position
// of another process's window has to be converted (two monitor queries, the
// costliest reads of a follow); a show-state test needs none of that.
bool GetShowCommand(WindowHandle window, std::uint32_t& showCmd);  // GetWindowPlacement
// Commands.
bool MoveWindowTo(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height, bool repaint);  // MoveWindow
bool SetPlacement(WindowHandle window, const WindowPlacement& placement);  // SetWindowPlacement

// ---- Visible frame ------------------------------------------------------------

// DwmGetWindowAttribute(DWMWA_EXTENDED_FRAME_BOUNDS): an HRESULT, negative when
// rect does not hold the visible frame.
std::int32_t GetExtendedFrameBounds(WindowHandle window, Rect& rect);

// ---- Monitors -----------------------------------------------------------------

MonitorHandle MonitorFromRectangle(const Rect& rect, std::uint32_t flags);  // MonitorFromRect
MonitorHandle MonitorFromPosition(Point point, std::uint32_t flags);       // MonitorFromPoint
// GetMonitorInfoW, in the calling thread's view (scaled for a DPI-unaware
// process). false on failure; info untouched but for cbSize.
bool GetMonitorInformation(MonitorHandle monitor, MonitorInfo& info);
// GetDpiForMonitor(MDT_EFFECTIVE_DPI), from shcore (Windows 8.1, looked up
// at run time), as the calling thread's awareness sees it: the monitor's own
// DPI for a per-monitor-aware thread. 0 where it cannot be read.
std::uint32_t MonitorDpi(MonitorHandle monitor);

// ---- Z-order ------------------------------------------------------------------

// GetForegroundWindow: the window the user works in, 0 if none.
WindowHandle ForegroundWindow();
// GetWindow(GW_HWNDPREV): the window directly above in the z-order, 0 if none.
WindowHandle WindowAbove(WindowHandle window);
// GetWindowLongW(GWL_EXSTYLE) has WS_EX_TOPMOST.
bool IsTopmost(WindowHandle window);

// SetWindowPos(window, insertAfter, x, y, cx, cy, flags).
bool SetWindowPosition(WindowHandle window, WindowHandle insertAfter, std::int32_t x,
                       std::int32_t y, std::int32_t cx, std::int32_t cy, std::uint32_t flags);

// ---- Input state ----------------------------------------------------------------

std::int16_t GetAsyncKey(int virtualKey);  // GetAsyncKeyState: the physical buttons
bool MouseButtonsSwapped();                // GetSystemMetrics(SM_SWAPBUTTON)
bool GetCursorPosition(Point& point);      // GetCursorPos; false on failure
WindowHandle WindowAtPoint(Point point);   // WindowFromPoint

// ---- Process and thread identity, time ----------------------------------------

std::uint32_t CurrentProcessId();
std::uint32_t CurrentThreadId();
// Milliseconds from an arbitrary start (GetTickCount64); the simulated
// desktop's virtual clock.
std::uint64_t MonotonicMilliseconds();
// Sleep: the calling thread waits ms, handling nothing meanwhile (not even
// the messages sent to it).
void Pause(std::uint32_t ms);

// ---- DPI awareness -------------------------------------------------------------

bool IsProcessDpiAware();  // IsProcessDPIAware

// What a window's coordinates are virtualized for.
enum class DpiAwareness { Unknown, Unaware, SystemAware, PerMonitorAware };
// GetWindowDpiAwarenessContext and GetAwarenessFromDpiAwarenessContext
// (Windows 10 1607, looked up at run time). Unknown where the system cannot
// say, and for a window that does not exist.
DpiAwareness WindowDpiAwareness(WindowHandle window);

// SetThreadDpiAwarenessContext(PER_MONITOR_AWARE_V2, or PER_MONITOR_AWARE
// where the system has no second version, Windows 10 1607): from now on the
// calling thread sees and takes physical coordinates, whatever the process
// declared. Returns what RestoreThreadDpiAwareness needs to undo it; 0 where
// the system cannot switch a thread's awareness (before Windows 10 1607:
// nothing changed then). While it lasts, the waits that handle other
// threads' messages (Send, SendNotify to this thread,
// HandlePendingSentMessages, WaitForAnyHandlingSentMessages) give the thread
// back the awareness it had before, so that the code they run (the host's
// window procedures and hooks) sees its own coordinates; the library's code
// among it opens a scope of its own. The window commands on another
// thread's windows (MoveWindowTo, SetWindowPosition, SetPlacement) keep it:
// their coordinates are read in it.
std::uintptr_t UsePhysicalCoordinates();
void RestoreThreadDpiAwareness(std::uintptr_t previous);  // 0: does nothing

// Physical coordinates for the library's own reads and moves on this thread
// for the life of the scope (see UsePhysicalCoordinates).
class PhysicalCoordinatesScope {
 public:
  PhysicalCoordinatesScope() : previous(UsePhysicalCoordinates()) {}
  ~PhysicalCoordinatesScope() { RestoreThreadDpiAwareness(previous); }
  PhysicalCoordinatesScope(const PhysicalCoordinatesScope&) = delete;
  PhysicalCoordinatesScope& operator=(const PhysicalCoordinatesScope&) = delete;
  // The thread is per-monitor aware now; false where the system could not
  // switch it (it then sees what its process declared).
  bool Switched() const { return previous != 0; }

 private:
  std::uintptr_t previous;
};

// ---- Errors ----------------------------------------------------------------------

std::uint32_t LastError();  // GetLastError
// SetLastError: the error a host reads on its thread after a refused call.
void SetLastErrorCode(std::uint32_t code);
// FormatMessageW(ALLOCATE_BUFFER | FROM_SYSTEM, code, LANG_NEUTRAL/SUBLANG_DEFAULT)
// exactly as returned (with its line end), or empty when the system has none.
std::u16string SystemMessageText(std::uint32_t code);

}  // namespace qnt::platform
