// The one way the library's code sees windows.h.
//
// WIN32_LEAN_AND_MEAN and NOMINMAX keep out the rarely used headers and the
// min/max macros that would break <algorithm>; STRICT gives every handle its
// own type so that an HWND cannot be passed as an HMONITOR. _WIN32_WINNT is
// pinned to Windows 7 so that the declarations do not change with the
// mingw-w64 default (which moved between releases) and so that nothing newer
// than the oldest system we load on can be called by accident; the few newer
// functions (dwmapi) are looked up at run time.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef STRICT
#define STRICT
#endif
#ifdef _WIN32_WINNT
#undef _WIN32_WINNT
#endif
#define _WIN32_WINNT 0x0601

// Lower case: the cross build runs on a case-sensitive file system.
#include <windows.h>

#include "platform/types.h"

namespace qnt::platform::win32 {

inline HWND ToHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
inline WindowHandle FromHwnd(HWND window) { return reinterpret_cast<WindowHandle>(window); }
inline HMONITOR ToHmonitor(MonitorHandle monitor) { return reinterpret_cast<HMONITOR>(monitor); }
inline MonitorHandle FromHmonitor(HMONITOR monitor) { return reinterpret_cast<MonitorHandle>(monitor); }
inline ModuleHandle FromModule(HINSTANCE module) { return reinterpret_cast<ModuleHandle>(module); }

inline RECT ToRECT(const Rect& rect) { return RECT{rect.left, rect.top, rect.right, rect.bottom}; }
inline Rect FromRECT(const RECT& rect) { return Rect{rect.left, rect.top, rect.right, rect.bottom}; }
inline POINT ToPOINT(Point point) { return POINT{point.x, point.y}; }
inline Point FromPOINT(POINT point) { return Point{point.x, point.y}; }

// wchar_t is 16 bits on Windows, so the project's char16_t text is the same
// code units; these casts are the only place the two types meet.
inline const wchar_t* ToWide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline const char16_t* FromWide(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace qnt::platform::win32
