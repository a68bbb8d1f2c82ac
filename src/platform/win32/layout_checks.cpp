// Compile-time proof that the project's structs are the Windows ones: the
// system writes them through pointers (hook arguments, placement, monitor
// information), so any difference would corrupt memory in someone's process.
#include <cstddef>
#include <type_traits>

#include "platform/types.h"
#include "platform/win32/win32_api.h"

namespace qnt::platform::win32 {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));
static_assert(sizeof(WindowHandle) == sizeof(HWND));
static_assert(sizeof(MonitorHandle) == sizeof(HMONITOR));
static_assert(sizeof(HookHandle) == sizeof(HHOOK));
static_assert(sizeof(ModuleHandle) == sizeof(HINSTANCE));
static_assert(std::is_same_v<WParam, WPARAM>);
static_assert(std::is_same_v<LParam, LPARAM>);
static_assert(std::is_same_v<LResult, LRESULT>);
static_assert(std::is_same_v<HookProc, HOOKPROC>, "a hook procedure of ours is passed as HOOKPROC");

static_assert(sizeof(Point) == sizeof(POINT));
static_assert(offsetof(Point, x) == offsetof(POINT, x));
static_assert(offsetof(Point, y) == offsetof(POINT, y));

static_assert(sizeof(Rect) == sizeof(RECT));
static_assert(offsetof(Rect, left) == offsetof(RECT, left));
static_assert(offsetof(Rect, top) == offsetof(RECT, top));
static_assert(offsetof(Rect, right) == offsetof(RECT, right));
static_assert(offsetof(Rect, bottom) == offsetof(RECT, bottom));

static_assert(sizeof(WindowPlacement) == sizeof(WINDOWPLACEMENT));
static_assert(sizeof(WINDOWPLACEMENT) == 44);
static_assert(WindowPlacement{}.length == sizeof(WINDOWPLACEMENT));
static_assert(offsetof(WindowPlacement, length) == offsetof(WINDOWPLACEMENT, length));
static_assert(offsetof(WindowPlacement, flags) == offsetof(WINDOWPLACEMENT, flags));
static_assert(offsetof(WindowPlacement, showCmd) == offsetof(WINDOWPLACEMENT, showCmd));
static_assert(offsetof(WindowPlacement, ptMinPosition) == offsetof(WINDOWPLACEMENT, ptMinPosition));
static_assert(offsetof(WindowPlacement, ptMaxPosition) == offsetof(WINDOWPLACEMENT, ptMaxPosition));
static_assert(offsetof(WindowPlacement, rcNormalPosition) ==
              offsetof(WINDOWPLACEMENT, rcNormalPosition));

static_assert(sizeof(MonitorInfo) == sizeof(MONITORINFOEXW));
static_assert(sizeof(MONITORINFOEXW) == 104);
static_assert(MonitorInfo{}.cbSize == sizeof(MONITORINFOEXW));
// mingw-w64 declares MONITORINFOEXW in C++ as derived from MONITORINFO, which
// makes offsetof "conditionally supported"; GCC supports it, and the check
// matters more than the warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(MonitorInfo, cbSize) == offsetof(MONITORINFOEXW, cbSize));
static_assert(offsetof(MonitorInfo, rcMonitor) == offsetof(MONITORINFOEXW, rcMonitor));
static_assert(offsetof(MonitorInfo, rcWork) == offsetof(MONITORINFOEXW, rcWork));
static_assert(offsetof(MonitorInfo, dwFlags) == offsetof(MONITORINFOEXW, dwFlags));
static_assert(offsetof(MonitorInfo, szDevice) == offsetof(MONITORINFOEXW, szDevice));
static_assert(sizeof(MonitorInfo::szDevice) == sizeof(MONITORINFOEXW::szDevice));
#pragma GCC diagnostic pop
static_assert(offsetof(MonitorInfo, szDevice) == sizeof(MONITORINFO));

static_assert(sizeof(Msg) == sizeof(MSG));
static_assert(offsetof(Msg, hwnd) == offsetof(MSG, hwnd));
static_assert(offsetof(Msg, message) == offsetof(MSG, message));
static_assert(offsetof(Msg, wParam) == offsetof(MSG, wParam));
static_assert(offsetof(Msg, lParam) == offsetof(MSG, lParam));
static_assert(offsetof(Msg, time) == offsetof(MSG, time));
static_assert(offsetof(Msg, pt) == offsetof(MSG, pt));

static_assert(sizeof(CwpRetStruct) == sizeof(CWPRETSTRUCT));
static_assert(offsetof(CwpRetStruct, lResult) == offsetof(CWPRETSTRUCT, lResult));
static_assert(offsetof(CwpRetStruct, lParam) == offsetof(CWPRETSTRUCT, lParam));
static_assert(offsetof(CwpRetStruct, wParam) == offsetof(CWPRETSTRUCT, wParam));
static_assert(offsetof(CwpRetStruct, message) == offsetof(CWPRETSTRUCT, message));
static_assert(offsetof(CwpRetStruct, hwnd) == offsetof(CWPRETSTRUCT, hwnd));

static_assert(sizeof(MouseHookStruct) == sizeof(MOUSEHOOKSTRUCT));
static_assert(offsetof(MouseHookStruct, pt) == offsetof(MOUSEHOOKSTRUCT, pt));
static_assert(offsetof(MouseHookStruct, hwnd) == offsetof(MOUSEHOOKSTRUCT, hwnd));
static_assert(offsetof(MouseHookStruct, wHitTestCode) == offsetof(MOUSEHOOKSTRUCT, wHitTestCode));
static_assert(offsetof(MouseHookStruct, dwExtraInfo) == offsetof(MOUSEHOOKSTRUCT, dwExtraInfo));

// The same structs in both builds, QNTLib.dll (x64) and QNTLib32.dll (x86):
// the sizes and offsets each bitness must have, so that a change to types.h
// that would hold in one build only fails in both.
constexpr bool k64 = sizeof(void*) == 8;
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);
static_assert(sizeof(Point) == 8 && sizeof(Rect) == 16);
static_assert(sizeof(WindowPlacement) == 44 && offsetof(WindowPlacement, rcNormalPosition) == 28);
static_assert(sizeof(MonitorInfo) == 104 && offsetof(MonitorInfo, szDevice) == 40);
static_assert(sizeof(Msg) == (k64 ? 48 : 28));
static_assert(offsetof(Msg, message) == (k64 ? 8 : 4) && offsetof(Msg, wParam) == (k64 ? 16 : 8) &&
              offsetof(Msg, lParam) == (k64 ? 24 : 12) && offsetof(Msg, time) == (k64 ? 32 : 16) &&
              offsetof(Msg, pt) == (k64 ? 36 : 20));
static_assert(sizeof(CwpRetStruct) == (k64 ? 40 : 20));
static_assert(offsetof(CwpRetStruct, lParam) == (k64 ? 8 : 4) &&
              offsetof(CwpRetStruct, wParam) == (k64 ? 16 : 8) &&
              offsetof(CwpRetStruct, message) == (k64 ? 24 : 12) &&
              offsetof(CwpRetStruct, hwnd) == (k64 ? 32 : 16));
static_assert(sizeof(MouseHookStruct) == (k64 ? 32 : 20));
static_assert(offsetof(MouseHookStruct, hwnd) == 8 &&
              offsetof(MouseHookStruct, wHitTestCode) == (k64 ? 16 : 12) &&
              offsetof(MouseHookStruct, dwExtraInfo) == (k64 ? 24 : 16));
// What crosses between the bitnesses is 32 bits wide in both: the window
// and monitor values the messages carry, the packed pairs, the codes.
static_assert(sizeof(std::uint32_t) == 4 && sizeof(WParam) >= 4 && sizeof(LParam) >= 4);

// The constants of types.h are the windows.h values.
static_assert(kWhGetMessage == WH_GETMESSAGE && kWhMouse == WH_MOUSE &&
              kWhCallWndProcRet == WH_CALLWNDPROCRET);
static_assert(kHcAction == HC_ACTION && kHcNoRemove == HC_NOREMOVE);
static_assert(kPmNoRemove == PM_NOREMOVE && kPmRemove == PM_REMOVE);
static_assert(kWmDestroy == WM_DESTROY && kWmMove == WM_MOVE && kWmSize == WM_SIZE &&
              kWmActivate == WM_ACTIVATE && kWmClose == WM_CLOSE &&
              kWmWindowPosChanging == WM_WINDOWPOSCHANGING &&
              kWmWindowPosChanged == WM_WINDOWPOSCHANGED && kWmNcLButtonDown == WM_NCLBUTTONDOWN &&
              kWmSysCommand == WM_SYSCOMMAND && kWmLButtonDown == WM_LBUTTONDOWN &&
              kWmLButtonUp == WM_LBUTTONUP && kWmMouseMove == WM_MOUSEMOVE &&
              kWmSizing == WM_SIZING && kWmMoving == WM_MOVING &&
              kWmEnterSizeMove == WM_ENTERSIZEMOVE && kWmExitSizeMove == WM_EXITSIZEMOVE);
static_assert(kSizeRestored == SIZE_RESTORED && kSizeMinimized == SIZE_MINIMIZED &&
              kSizeMaximized == SIZE_MAXIMIZED && kSizeMaxShow == SIZE_MAXSHOW &&
              kSizeMaxHide == SIZE_MAXHIDE);
static_assert(kWaInactive == WA_INACTIVE && kWaActive == WA_ACTIVE && kWaClickActive == WA_CLICKACTIVE);
static_assert(kWmszLeft == WMSZ_LEFT && kWmszRight == WMSZ_RIGHT && kWmszTop == WMSZ_TOP &&
              kWmszTopLeft == WMSZ_TOPLEFT && kWmszTopRight == WMSZ_TOPRIGHT &&
              kWmszBottom == WMSZ_BOTTOM && kWmszBottomLeft == WMSZ_BOTTOMLEFT &&
              kWmszBottomRight == WMSZ_BOTTOMRIGHT);
static_assert(kSwShowNormal == SW_SHOWNORMAL && kSwShowMinimized == SW_SHOWMINIMIZED &&
              kSwShowMaximized == SW_SHOWMAXIMIZED && kSwMinimize == SW_MINIMIZE &&
              kSwRestore == SW_RESTORE);
static_assert(kSwpNoSize == SWP_NOSIZE && kSwpNoMove == SWP_NOMOVE && kSwpNoActivate == SWP_NOACTIVATE);
static_assert(kMonitorDefaultToNull == MONITOR_DEFAULTTONULL &&
              kMonitorDefaultToNearest == MONITOR_DEFAULTTONEAREST);
static_assert(kVkLButton == VK_LBUTTON);
static_assert(kVkRButton == VK_RBUTTON);
static_assert(kErrorTimeout == ERROR_TIMEOUT && kErrorInvalidWindowHandle == ERROR_INVALID_WINDOW_HANDLE);
static_assert(SW_SHOWNORMAL == 1 && SW_SHOWNOACTIVATE == 4 && SW_SHOW == 5 && SW_SHOWNA == 8 && SW_RESTORE == 9);
static_assert(kErrorSuccess == ERROR_SUCCESS && kErrorAccessDenied == ERROR_ACCESS_DENIED &&
              kErrorInvalidWindowHandle == ERROR_INVALID_WINDOW_HANDLE &&
              kErrorInvalidHookHandle == ERROR_INVALID_HOOK_HANDLE &&
              kErrorHookNeedsHmod == ERROR_HOOK_NEEDS_HMOD && kErrorTimeout == ERROR_TIMEOUT);

}  // namespace
}  // namespace qnt::platform::win32
