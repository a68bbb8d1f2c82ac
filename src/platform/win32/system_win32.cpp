// Input state, process and thread identity, time, DPI awareness, errors.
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
