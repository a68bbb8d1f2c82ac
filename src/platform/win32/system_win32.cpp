// Input state, process and thread identity, time, DPI awareness, errors.
#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "platform/win32/physical_coordinates.h"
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

void Pause(std::uint32_t ms) { ::Sleep(ms); }

// Under Wine the answer follows the calling thread's awareness context, so a
// UI thread set to DPI_AWARENESS_CONTEXT_UNAWARE reads as an unaware process.
bool IsProcessDpiAware() { return ::IsProcessDPIAware() != FALSE; }

namespace {

// DPI_AWARENESS as GetAwarenessFromDpiAwarenessContext answers it.
constexpr int kDpiAwarenessUnaware = 0;
constexpr int kDpiAwarenessSystemAware = 1;
constexpr int kDpiAwarenessPerMonitorAware = 2;

using GetWindowDpiAwarenessContextFn = void*(WINAPI*)(HWND);
using GetAwarenessFromDpiAwarenessContextFn = int(WINAPI*)(void*);

template <class Function>
Function User32Function(const char* name) {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

}  // namespace

DpiAwareness WindowDpiAwareness(WindowHandle window) {
  static const auto contextOf = User32Function<GetWindowDpiAwarenessContextFn>("GetWindowDpiAwarenessContext");
  static const auto awarenessOf =
      User32Function<GetAwarenessFromDpiAwarenessContextFn>("GetAwarenessFromDpiAwarenessContext");
  if (contextOf == nullptr || awarenessOf == nullptr) return DpiAwareness::Unknown;
  void* const context = contextOf(win32::ToHwnd(window));
  if (context == nullptr) return DpiAwareness::Unknown;
  switch (awarenessOf(context)) {
    case kDpiAwarenessUnaware:
      return DpiAwareness::Unaware;
    case kDpiAwarenessSystemAware:
      return DpiAwareness::SystemAware;
    case kDpiAwarenessPerMonitorAware:
      return DpiAwareness::PerMonitorAware;
    default:
      return DpiAwareness::Unknown;
  }
}

namespace {

// DPI_AWARENESS_CONTEXT is a pseudo-handle; the headers pinned to Windows 7
// do not declare it, nor the function (Windows 10 1607).
using SetThreadDpiAwarenessContextFn = void*(WINAPI*)(void*);
void* const kPerMonitorAware = reinterpret_cast<void*>(static_cast<std::intptr_t>(-3));
void* const kPerMonitorAwareV2 = reinterpret_cast<void*>(static_cast<std::intptr_t>(-4));

SetThreadDpiAwarenessContextFn SetThreadContext() {
  static const auto set = User32Function<SetThreadDpiAwarenessContextFn>("SetThreadDpiAwarenessContext");
  return set;
}

// The thread the library has switched, the awareness it had before the
// outermost scope, and how many scopes are open on it. One thread at a
// time: the engine runs on the host thread only. A scope on another thread
// meanwhile (a FreeLibrary's clean-up) switches that thread all the same;
// only its waits keep the switch.
struct LibrarySwitch {
  std::atomic<DWORD> thread{0};
  void* before = nullptr;
  int depth = 0;
};
constinit LibrarySwitch librarySwitch;

}  // namespace

std::uintptr_t UsePhysicalCoordinates() {
  const SetThreadDpiAwarenessContextFn set = SetThreadContext();
  if (set == nullptr) return 0;  // before Windows 10 1607: the process's awareness stands
  void* previous = set(kPerMonitorAwareV2);
  // Windows 10 1607 has per-monitor awareness but not its second version
  // (1703), and refuses it: the first gives the same physical coordinates.
  if (previous == nullptr) previous = set(kPerMonitorAware);
  if (previous == nullptr) return 0;
  const DWORD self = ::GetCurrentThreadId();
  DWORD none = 0;
  if (librarySwitch.thread.load(std::memory_order_relaxed) == self) {
    ++librarySwitch.depth;
  } else if (librarySwitch.thread.compare_exchange_strong(none, self)) {
    librarySwitch.before = previous;
    librarySwitch.depth = 1;
  }
  return reinterpret_cast<std::uintptr_t>(previous);
}

void RestoreThreadDpiAwareness(std::uintptr_t previous) {
  const SetThreadDpiAwarenessContextFn set = SetThreadContext();
  if (previous == 0 || set == nullptr) return;
  (void)set(reinterpret_cast<void*>(previous));  // gives back the context being left
  if (librarySwitch.thread.load(std::memory_order_relaxed) == ::GetCurrentThreadId() && --librarySwitch.depth == 0) {
    librarySwitch.thread.store(0);
  }
}

win32::OwnCoordinatesWhileWaiting::OwnCoordinatesWhileWaiting() {
  if (librarySwitch.thread.load(std::memory_order_relaxed) != ::GetCurrentThreadId()) return;
  if (const SetThreadDpiAwarenessContextFn set = SetThreadContext()) switched = set(librarySwitch.before);
}

win32::OwnCoordinatesWhileWaiting::~OwnCoordinatesWhileWaiting() {
  if (switched != nullptr) (void)SetThreadContext()(switched);
}

bool MouseButtonsSwapped() { return ::GetSystemMetrics(SM_SWAPBUTTON) != 0; }

std::uint32_t LastError() { return ::GetLastError(); }

void SetLastErrorCode(std::uint32_t code) { ::SetLastError(code); }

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
