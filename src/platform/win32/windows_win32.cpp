// Windows: existence, ownership, the top-level list, rectangles, placement,
// the visible frame, monitors and z-order.
#include <new>

#include "platform/platform.h"
#include "platform/win32/binding_rules.h"
#include "platform/win32/unload_bound.h"
#include "platform/win32/win32_api.h"
#include "platform/workspace.h"

namespace qnt::platform {

using win32::FromRECT;
using win32::ToHwnd;
using win32::ToRECT;

namespace {

// During the library's unload a command on another thread's window must not
// wait for that thread: it is queued instead (see unload_bound.h).
bool MustNotWaitFor(HWND hwnd) {
  return win32::InLibraryUnload() && ::GetWindowThreadProcessId(hwnd, nullptr) != ::GetCurrentThreadId();
}

}  // namespace

bool IsWindowAlive(WindowHandle window) { return ::IsWindow(ToHwnd(window)) != FALSE; }

WindowRank RankOf(WindowHandle window) {
  const HWND hwnd = ToHwnd(window);
  const HWND desktop = ::GetDesktopWindow();
  if (hwnd == desktop) return WindowRank::Desktop;
  const HWND shell = ::GetShellWindow();
  if (shell != nullptr && hwnd == shell) return WindowRank::Shell;
  if (::IsWindow(hwnd) == FALSE) return WindowRank::TopLevel;
  if ((static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_STYLE)) & WS_CHILD) != 0) return WindowRank::Child;
  // A message-only window's parent is the hidden root of HWND_MESSAGE, not
  // the desktop.
  const HWND parent = ::GetAncestor(hwnd, GA_PARENT);
  if (parent != nullptr && parent != desktop) return WindowRank::MessageOnly;
  return WindowRank::TopLevel;
}

bool StartTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) {
  // No timer procedure: a WM_TIMER that outlives the library (taken after an
  // unload) then calls nothing of ours, and reaches only the window's
  // procedure, which ignores a timer it does not know.
  return ::SetTimer(ToHwnd(window), static_cast<UINT_PTR>(id), periodMs, nullptr) != 0;
}

bool StopTimer(WindowHandle window, std::uintptr_t id) {
  return ::KillTimer(ToHwnd(window), static_cast<UINT_PTR>(id)) != FALSE;
}

bool IsWindowShown(WindowHandle window) { return ::IsWindowVisible(ToHwnd(window)) != FALSE; }

bool IsWindowHung(WindowHandle window) { return ::IsHungAppWindow(ToHwnd(window)) != FALSE; }

WindowHandle RootWindow(WindowHandle window) { return win32::FromHwnd(::GetAncestor(ToHwnd(window), GA_ROOT)); }

WindowHandle GetOwnerWindow(WindowHandle window) {
  // The pointer-sized form of GetWindowLongW(GWL_HWNDPARENT): the same test
  // for "no owner", and a whole handle otherwise.
  return static_cast<WindowHandle>(::GetWindowLongPtrW(ToHwnd(window), GWLP_HWNDPARENT));
}

bool HasSizingBorder(WindowHandle window) {
  ::SetLastError(0);
  const LONG style = ::GetWindowLongW(ToHwnd(window), GWL_STYLE);
  if (style == 0 && ::GetLastError() != 0) return true;
  return (static_cast<DWORD>(style) & WS_THICKFRAME) != 0;
}

std::uint32_t GetWindowThread(WindowHandle window, std::uint32_t* processId) {
  DWORD process = 0;
  const DWORD thread = ::GetWindowThreadProcessId(ToHwnd(window), &process);
  if (thread != 0 && processId != nullptr) *processId = process;
  return thread;
}

namespace {

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM list) noexcept {
  try {
    reinterpret_cast<std::vector<WindowHandle>*>(list)->push_back(win32::FromHwnd(window));
    return TRUE;
  } catch (...) {
    return FALSE;  // out of memory: the snapshot ends here
  }
}

}  // namespace

std::vector<WindowHandle> TopLevelWindows() {
  std::vector<WindowHandle> windows;
  try {
    windows.reserve(256);
  } catch (const std::bad_alloc&) {
    return windows;
  }
  (void)::EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

bool GetWindowRectangle(WindowHandle window, Rect& rect) {
  RECT r;
  if (!::GetWindowRect(ToHwnd(window), &r)) return false;
  rect = FromRECT(r);
  return true;
}

namespace {

WINDOWPLACEMENT ToWINDOWPLACEMENT(const WindowPlacement& placement) {
  WINDOWPLACEMENT wp{};
  wp.length = placement.length;
  wp.flags = placement.flags;
  wp.showCmd = placement.showCmd;
  wp.ptMinPosition = win32::ToPOINT(placement.ptMinPosition);
  wp.ptMaxPosition = win32::ToPOINT(placement.ptMaxPosition);
  wp.rcNormalPosition = ToRECT(placement.rcNormalPosition);
  return wp;
}

// The placement's normal position is in workspace coordinates, which are
// offset from screen coordinates by the work area's origin on its monitor.
RECT NormalPositionOnScreen(const RECT& normal) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!::GetMonitorInfoW(::MonitorFromRect(&normal, MONITOR_DEFAULTTONEAREST), &info)) return normal;
  return ToRECT(platform::WorkspaceToScreen(FromRECT(normal), FromRECT(info.rcMonitor), FromRECT(info.rcWork)));
}

// Wine 8: SetWindowPlacement on a window of another process returns FALSE
// and does nothing. The show command still works through ShowWindow. A
// minimized or maximized window restored that way returns to the normal
// position Wine keeps for it; the normal position in the placement cannot be
// trusted then, because Wine's GetWindowPlacement of another process's window
// reports its current rectangle as the normal position. A window that was
// already normal is moved to the placement's normal position, as
// SetWindowPlacement would.
bool ApplyPlacementByShowWindow(HWND hwnd, const WINDOWPLACEMENT& wp) {
  if (!::IsWindow(hwnd)) return false;
  const bool wasNormal = !::IsIconic(hwnd) && !::IsZoomed(hwnd);
  (void)::ShowWindow(hwnd, static_cast<int>(wp.showCmd));  // returns the previous visibility
  if (win32::FallbackMovesToNormalPosition(wasNormal, wp.showCmd)) {
    const RECT target = NormalPositionOnScreen(wp.rcNormalPosition);
    RECT now;
    if (::GetWindowRect(hwnd, &now) && !::EqualRect(&now, &target)) {
      (void)::MoveWindow(hwnd, target.left, target.top, target.right - target.left,
                         target.bottom - target.top, TRUE);
    }
  }
  return true;
}

}  // namespace

namespace {

bool OfAnotherProcess(HWND hwnd) {
  DWORD process = 0;
  (void)::GetWindowThreadProcessId(hwnd, &process);
  return process != 0 && process != ::GetCurrentProcessId();
}

bool UnderWine() {
  static const bool wine =
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

// Wine 8 reports another process's window's current rectangle, in screen
// coordinates, as its normal position, where Windows gives workspace
// coordinates: shift it by the work area's offset as Windows would.
RECT WorkspaceFromScreen(HWND hwnd, const RECT& normal) {
  if ((::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0) return normal;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!::GetMonitorInfoW(::MonitorFromRect(&normal, MONITOR_DEFAULTTONEAREST), &info)) return normal;
  const Point d = WorkspaceOffset(FromRECT(info.rcMonitor), FromRECT(info.rcWork));
  return RECT{normal.left - d.x, normal.top - d.y, normal.right - d.x, normal.bottom - d.y};
}

}  // namespace

bool GetPlacement(WindowHandle window, WindowPlacement& placement) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  if (!::GetWindowPlacement(ToHwnd(window), &wp)) return false;
  if (UnderWine() && OfAnotherProcess(ToHwnd(window))) {
    wp.rcNormalPosition = WorkspaceFromScreen(ToHwnd(window), wp.rcNormalPosition);
  }
  placement.length = wp.length;
  placement.flags = wp.flags;
  placement.showCmd = wp.showCmd;
  placement.ptMinPosition = win32::FromPOINT(wp.ptMinPosition);
  placement.ptMaxPosition = win32::FromPOINT(wp.ptMaxPosition);
  placement.rcNormalPosition = FromRECT(wp.rcNormalPosition);
  return true;
}

bool GetShowCommand(WindowHandle window, std::uint32_t& showCmd) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  if (!::GetWindowPlacement(ToHwnd(window), &wp)) return false;
  showCmd = wp.showCmd;
  return true;
}

bool MoveWindowTo(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height, bool repaint) {
  const HWND hwnd = ToHwnd(window);
  if (MustNotWaitFor(hwnd)) {
    return ::SetWindowPos(hwnd, nullptr, x, y, width, height,
                          SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS) != FALSE;
  }
  return ::MoveWindow(hwnd, x, y, width, height, repaint ? TRUE : FALSE) != FALSE;
}

bool SetPlacement(WindowHandle window, const WindowPlacement& placement) {
  const HWND hwnd = ToHwnd(window);
  const WINDOWPLACEMENT wp = ToWINDOWPLACEMENT(placement);
  if (MustNotWaitFor(hwnd)) return ::ShowWindowAsync(hwnd, static_cast<int>(wp.showCmd)) != FALSE;
  if (::SetWindowPlacement(hwnd, &wp)) return true;
  const DWORD error = ::GetLastError();
  if (OfAnotherProcess(hwnd)) return ApplyPlacementByShowWindow(hwnd, wp);
  ::SetLastError(error);
  return false;
}

namespace {

using DwmGetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, PVOID, DWORD);

// dwmapi is looked up, not linked: only the host reads frames, and a linked
// import would load dwmapi into every process the library is hooked into.
DwmGetWindowAttributeFn LoadDwmGetWindowAttribute() {
  HMODULE dwm = ::LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (dwm == nullptr) return nullptr;
  return reinterpret_cast<DwmGetWindowAttributeFn>(
      reinterpret_cast<void*>(::GetProcAddress(dwm, "DwmGetWindowAttribute")));
}

}  // namespace

std::int32_t GetExtendedFrameBounds(WindowHandle window, Rect& rect) {
  // Kept for the life of the process; the thread-safe local static makes the
  // first lookup once even if two threads ask together.
  static const DwmGetWindowAttributeFn get = LoadDwmGetWindowAttribute();
  if (get == nullptr) return static_cast<std::int32_t>(E_NOTIMPL);
  RECT r;
  // Wine 8 answers E_NOTIMPL here; the caller then falls back to the window
  // rectangle.
  const HRESULT hr = get(ToHwnd(window), kDwmwaExtendedFrameBounds, &r, sizeof(r));
  if (SUCCEEDED(hr)) rect = FromRECT(r);
  return static_cast<std::int32_t>(hr);
}

MonitorHandle MonitorFromRectangle(const Rect& rect, std::uint32_t flags) {
  const RECT r = ToRECT(rect);
  return win32::FromHmonitor(::MonitorFromRect(&r, flags));
}

MonitorHandle MonitorFromPosition(Point point, std::uint32_t flags) {
  return win32::FromHmonitor(::MonitorFromPoint(win32::ToPOINT(point), flags));
}

bool GetMonitorInformation(MonitorHandle monitor, MonitorInfo& info) {
  MONITORINFOEXW ex{};
  // The caller's size says which form it asks for; a size the system does
  // not know fails there, as it would for the caller.
  ex.cbSize = info.cbSize;
  if (info.cbSize > sizeof(ex)) return false;
  if (!::GetMonitorInfoW(win32::ToHmonitor(monitor), reinterpret_cast<MONITORINFO*>(&ex))) return false;
  info.rcMonitor = FromRECT(ex.rcMonitor);
  info.rcWork = FromRECT(ex.rcWork);
  info.dwFlags = ex.dwFlags;
  if (info.cbSize == sizeof(ex)) {
    for (std::size_t i = 0; i < sizeof(info.szDevice) / sizeof(info.szDevice[0]); ++i) {
      info.szDevice[i] = static_cast<char16_t>(ex.szDevice[i]);
    }
  }
  return true;
}

namespace {

using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kMdtEffectiveDpi = 0;  // MONITOR_DPI_TYPE's MDT_EFFECTIVE_DPI

// shcore is looked up, as dwmapi is; the host thread asks first at a start,
// so the lookup never runs under the loader lock of an unload.
GetDpiForMonitorFn LoadGetDpiForMonitor() {
  HMODULE shcore = ::GetModuleHandleW(L"shcore.dll");
  if (shcore == nullptr) shcore = ::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (shcore == nullptr) return nullptr;
  return reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")));
}

}  // namespace

std::uint32_t MonitorDpi(MonitorHandle monitor) {
  static const GetDpiForMonitorFn get = LoadGetDpiForMonitor();
  if (get == nullptr) return 0;
  UINT x = 0;
  UINT y = 0;
  if (FAILED(get(win32::ToHmonitor(monitor), kMdtEffectiveDpi, &x, &y))) return 0;
  return x;
}

WindowHandle ForegroundWindow() { return win32::FromHwnd(::GetForegroundWindow()); }

WindowHandle WindowAbove(WindowHandle window) { return win32::FromHwnd(::GetWindow(ToHwnd(window), GW_HWNDPREV)); }

bool IsTopmost(WindowHandle window) {
  return (::GetWindowLongW(ToHwnd(window), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool SetWindowPosition(WindowHandle window, WindowHandle insertAfter, std::int32_t x, std::int32_t y,
                       std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  const HWND hwnd = ToHwnd(window);
  if (MustNotWaitFor(hwnd)) flags |= SWP_ASYNCWINDOWPOS;
  return ::SetWindowPos(hwnd, ToHwnd(insertAfter), x, y, cx, cy, flags) != FALSE;
}

}  // namespace qnt::platform
