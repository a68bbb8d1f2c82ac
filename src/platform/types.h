// The window system's values, in the project's own types.
//
// Structs that reach a hook procedure from the system (Msg, CwpRetStruct,
// MouseHookStruct) and those handed to the system by address (Rect, Point,
// WindowPlacement, MonitorInfo) have the Windows layout of the build's
// bitness (pointer-sized members follow it); the Win32 binding checks every
// size and offset against windows.h and the known sizes of both bitnesses.
#pragma once

#include <cstdint>

namespace qnt {

using WindowHandle = std::uintptr_t;   // HWND; 0 is "no window"
using MonitorHandle = std::uintptr_t;  // HMONITOR; 0 is "no monitor"
using HookHandle = std::uintptr_t;     // HHOOK; 0 is "not installed"
using ModuleHandle = std::uintptr_t;   // HINSTANCE of this library in a process
using WParam = std::uintptr_t;  // UINT_PTR

// 32-bit Windows: LONG_PTR is long (not int), and the system calls its
// callbacks (CALLBACK) with the stdcall convention. x64 and the native build
// have one convention.
#if defined(_WIN32) && defined(__i386__)
using LParam = long;
using LResult = long;
#define QNT_CALLBACK __attribute__((stdcall))
#else
using LParam = std::intptr_t;
using LResult = std::intptr_t;
#define QNT_CALLBACK
#endif

// The platform's hook-procedure form: HOOKPROC exactly.
using HookProc = LResult(QNT_CALLBACK*)(int code, WParam wParam, LParam lParam);

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

constexpr std::int32_t Clamp32(std::int64_t value) {
  return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(value);
}

struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  // In 64 bits, clamped to 32: two far-apart edges must not overflow.
  std::int32_t Width() const { return Clamp32(std::int64_t{right} - left); }
  std::int32_t Height() const { return Clamp32(std::int64_t{bottom} - top); }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct WindowPlacement {
  std::uint32_t length = 44;
  std::uint32_t flags = 0;
  std::uint32_t showCmd = 0;
  Point ptMinPosition;
  Point ptMaxPosition;
  Rect rcNormalPosition;
};

struct MonitorInfo {
  std::uint32_t cbSize = 104;  // the extended form, with the device name
  Rect rcMonitor;
  Rect rcWork;
  std::uint32_t dwFlags = 0;
  char16_t szDevice[32] = {};
};

struct Msg {
  WindowHandle hwnd = 0;
  std::uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  std::uint32_t time = 0;
  Point pt;
};

struct CwpRetStruct {
  LResult lResult = 0;
  LParam lParam = 0;
  WParam wParam = 0;
  std::uint32_t message = 0;
  WindowHandle hwnd = 0;
};

struct MouseHookStruct {
  Point pt;
  WindowHandle hwnd = 0;
  std::uint32_t wHitTestCode = 0;
  std::uintptr_t dwExtraInfo = 0;
};

// Hook types (idHook values).
inline constexpr int kWhGetMessage = 3;
inline constexpr int kWhMouse = 7;
inline constexpr int kWhCallWndProcRet = 12;

// Hook codes.
inline constexpr int kHcAction = 0;
inline constexpr int kHcNoRemove = 3;

// Removal flag of WH_GETMESSAGE (wParam).
inline constexpr WParam kPmNoRemove = 0;
inline constexpr WParam kPmRemove = 1;

// Window messages the library looks at.
inline constexpr std::uint32_t kWmNull = 0x0000;
inline constexpr std::uint32_t kWmDestroy = 0x0002;
inline constexpr std::uint32_t kWmMove = 0x0003;
inline constexpr std::uint32_t kWmSize = 0x0005;
inline constexpr std::uint32_t kWmActivate = 0x0006;
inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmWindowPosChanging = 0x0046;
inline constexpr std::uint32_t kWmWindowPosChanged = 0x0047;
inline constexpr std::uint32_t kWmNcLButtonDown = 0x00A1;
inline constexpr std::uint32_t kWmSysCommand = 0x0112;
inline constexpr std::uint32_t kWmTimer = 0x0113;
inline constexpr std::uint32_t kWmLButtonDown = 0x0201;
inline constexpr std::uint32_t kWmLButtonUp = 0x0202;
inline constexpr std::uint32_t kWmMouseMove = 0x0200;
inline constexpr std::uint32_t kWmSizing = 0x0214;
inline constexpr std::uint32_t kWmMoving = 0x0216;
inline constexpr std::uint32_t kWmEnterSizeMove = 0x0231;
inline constexpr std::uint32_t kWmExitSizeMove = 0x0232;

// WM_SIZE types.
inline constexpr WParam kSizeRestored = 0;
inline constexpr WParam kSizeMinimized = 1;
inline constexpr WParam kSizeMaximized = 2;
inline constexpr WParam kSizeMaxShow = 3;
inline constexpr WParam kSizeMaxHide = 4;

// WM_ACTIVATE low words.
inline constexpr std::uint32_t kWaInactive = 0;
inline constexpr std::uint32_t kWaActive = 1;
inline constexpr std::uint32_t kWaClickActive = 2;

// WM_SIZING edges.
inline constexpr int kWmszLeft = 1;
inline constexpr int kWmszRight = 2;
inline constexpr int kWmszTop = 3;
inline constexpr int kWmszTopLeft = 4;
inline constexpr int kWmszTopRight = 5;
inline constexpr int kWmszBottom = 6;
inline constexpr int kWmszBottomLeft = 7;
inline constexpr int kWmszBottomRight = 8;

// Show commands (WINDOWPLACEMENT.showCmd and ShowWindow).
inline constexpr std::uint32_t kSwShowNormal = 1;
inline constexpr std::uint32_t kSwShowMinimized = 2;
inline constexpr std::uint32_t kSwShowMaximized = 3;
inline constexpr std::uint32_t kSwShowNoActivate = 4;
inline constexpr std::uint32_t kSwMinimize = 6;
inline constexpr std::uint32_t kSwRestore = 9;

// SetWindowPos.
inline constexpr WindowHandle kHwndTop = 0;
inline constexpr WindowHandle kHwndBottom = 1;
inline constexpr WindowHandle kHwndTopMost = static_cast<WindowHandle>(-1);
inline constexpr WindowHandle kHwndNoTopMost = static_cast<WindowHandle>(-2);
inline constexpr std::uint32_t kSwpNoSize = 0x0001;
inline constexpr std::uint32_t kSwpNoMove = 0x0002;
inline constexpr std::uint32_t kSwpNoActivate = 0x0010;
inline constexpr std::uint32_t kSwpZOrderOnly = kSwpNoSize | kSwpNoMove | kSwpNoActivate;  // 0x13

// Monitor lookups.
inline constexpr std::uint32_t kMonitorDefaultToNull = 0;
inline constexpr std::uint32_t kMonitorDefaultToNearest = 2;

// DwmGetWindowAttribute.
inline constexpr std::uint32_t kDwmwaExtendedFrameBounds = 9;

// Virtual keys.
inline constexpr int kVkLButton = 1;
inline constexpr int kVkRButton = 2;

// Error codes the library and its tests name.
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;
inline constexpr std::uint32_t kErrorInvalidHookHandle = 1404;
inline constexpr std::uint32_t kErrorHookNeedsHmod = 1428;
inline constexpr std::uint32_t kErrorTimeout = 1460;

}  // namespace qnt
