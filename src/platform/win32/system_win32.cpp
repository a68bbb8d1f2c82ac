// Input state, process and thread identity, time, DPI awareness, errors.
#include <cstdint>

#include "platform/platform.h"
#include "platform/win32/win32_api.h"

namespace qnt::platform {

std::int16_t GetAsyncKey(int virtualKey) { return ::GetAsyncKeyState(virtualKey); }

bool GetCursorPosition(Point& point) {
  POINT p;
  if (!::GetCursorPos(&p)) return false;
  point = win32::FromPOINT(p);
  return true;
}

WindowHandle WindowAtPoint(Point point) {
  return win32::FromHwnd(::WindowFromPoint(win32::ToPOINT(point)));
}

std::uint32_t CurrentProcessId() { return ::GetCurrentProcessId(); }

std::uint32_t CurrentThreadId() { return ::GetCurrentThreadId(); }

std::uint64_t MonotonicMilliseconds() { return ::GetTickCount64(); }

// Under Wine the answer follows the calling thread's awareness context, so a
// UI thread set to DPI_AWARENESS_CONTEXT_UNAWARE reads as an unaware process.
bool IsProcessDpiAware() { return ::IsProcessDPIAware() != FALSE; }

namespace {

// DPI_AWARENESS_CONTEXT is a pseudo-handle; the headers pinned to Windows 7
// do not declare it, nor the function (Windows 10, 1607).
using SetThreadDpiAwarenessContextFn = void*(WINAPI*)(void*);
void* const kPerMonitorAwareV2 = reinterpret_cast<void*>(static_cast<std::intptr_t>(-4));

SetThreadDpiAwarenessContextFn LoadSetThreadDpiAwarenessContext() {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<SetThreadDpiAwarenessContextFn>(
      reinterpret_cast<void*>(::GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
}

SetThreadDpiAwarenessContextFn SetThreadContext() {
  static const SetThreadDpiAwarenessContextFn set = LoadSetThreadDpiAwarenessContext();
  return set;
}

}  // namespace

std::uintptr_t UsePhysicalCoordinates() {
  const SetThreadDpiAwarenessContextFn set = SetThreadContext();
  if (set == nullptr) return 0;  // before Windows 10 1607: the process's awareness stands
  return reinterpret_cast<std::uintptr_t>(set(kPerMonitorAwareV2));  // 0 when refused
}

void RestoreThreadDpiAwareness(std::uintptr_t previous) {
  const SetThreadDpiAwarenessContextFn set = SetThreadContext();
  if (previous == 0 || set == nullptr) return;
  (void)set(reinterpret_cast<void*>(previous));  // gives back the context being left
}

bool MouseButtonsSwapped() { return ::GetSystemMetrics(SM_SWAPBUTTON) != 0; }

std::uint32_t LastError() { return ::GetLastError(); }

std::u16string SystemMessageText(std::uint32_t code) {
  LPWSTR buffer = nullptr;
  // No FORMAT_MESSAGE_IGNORE_INSERTS and no arguments, as the error text
  // format asks; the codes the library reports have no inserts.
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM,
                                        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                        reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::u16string text;
  if (length != 0 && buffer != nullptr) {
    try {
      text.assign(win32::FromWide(buffer), length);
    } catch (...) {
      text.clear();
    }
  }
  if (buffer != nullptr) (void)::LocalFree(buffer);
  return text;
}

}  // namespace qnt::platform
