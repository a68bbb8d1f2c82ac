// Registered messages, sends and posts.
#include "platform/platform.h"
#include "platform/win32/binding_rules.h"
#include "platform/win32/physical_coordinates.h"
#include "platform/win32/unload_bound.h"
#include "platform/win32/win32_api.h"

namespace qnt::platform {

using win32::ToHwnd;

std::uint32_t RegisterMessageName(const char16_t* name) {
  return ::RegisterWindowMessageW(win32::ToWide(name));
}

SendResult Send(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam,
                std::uint32_t timeoutMs) {
  // The receiver on this thread, and whatever is sent here while the send
  // waits, is the host's code or runs its own scope.
  const win32::OwnCoordinatesWhileWaiting own;
  SendResult sent;
  const HWND hwnd = ToHwnd(window);
  if (timeoutMs == kNoTimeout && win32::InLibraryUnload() &&
      ::GetWindowThreadProcessId(hwnd, nullptr) != ::GetCurrentThreadId()) {
    timeoutMs = win32::kUnloadSendTimeoutMs;
  }
  if (timeoutMs == kNoTimeout) {
    ::SetLastError(ERROR_SUCCESS);
    sent.result = ::SendMessageW(hwnd, message, wParam, lParam);
    sent.outcome = win32::ClassifySend(sent.result, ::GetLastError());
    return sent;
  }
  DWORD_PTR answer = 0;
  ::SetLastError(ERROR_SUCCESS);
  static_assert(win32::kSmtoBlock == SMTO_BLOCK && win32::kSmtoAbortIfHung == SMTO_ABORTIFHUNG &&
                win32::kSmtoNormal == SMTO_NORMAL);
  if (::SendMessageTimeoutW(hwnd, message, wParam, lParam, win32::SendTimeoutFlags(win32::InLibraryUnload()),
                            timeoutMs, &answer) != 0) {
    sent.outcome = SendOutcome::Delivered;
    sent.result = static_cast<LResult>(answer);
    return sent;
  }
  const DWORD error = ::GetLastError();
  const bool exists = ::IsWindow(hwnd) != FALSE;
  sent.outcome = win32::ClassifyUnansweredSend(exists, exists && ::IsHungAppWindow(hwnd) != FALSE, error);
  ::SetLastError(error);
  return sent;
}

bool SendNotify(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
  const win32::OwnCoordinatesWhileWaiting own;  // to this thread it is a plain send
  return ::SendNotifyMessageW(ToHwnd(window), message, wParam, lParam) != FALSE;
}

bool Post(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
  return ::PostMessageW(ToHwnd(window), message, wParam, lParam) != FALSE;
}

bool PeekPosted(WindowHandle window, std::uint32_t message, Msg& waiting) {
  MSG msg;
  // Posted messages only: a peek that ran sent messages here would let a
  // nested Unpair happen in the middle of a report.
  if (!::PeekMessageW(&msg, ToHwnd(window), message, message, PM_NOREMOVE | PM_QS_POSTMESSAGE)) return false;
  waiting.hwnd = win32::FromHwnd(msg.hwnd);
  waiting.message = msg.message;
  waiting.wParam = static_cast<WParam>(msg.wParam);
  waiting.lParam = static_cast<LParam>(msg.lParam);
  waiting.time = msg.time;
  waiting.pt = Point{msg.pt.x, msg.pt.y};
  return true;
}

void HandlePendingSentMessages(std::uint32_t timeoutMs) {
  // Waits for sent messages only; the peek with PM_QS_SENDMESSAGE runs them
  // (a peek handles pending sent messages before it looks at the queue) and
  // never takes a posted message, so no WH_GETMESSAGE hook sees a report
  // early. Once something was handled, return as soon as nothing else is
  // pending.
  // Under the loader lock (the library's unload) nobody's code may run here.
  if (win32::InLibraryUnload()) return;
  const win32::OwnCoordinatesWhileWaiting own;
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  bool handled = false;
  for (int round = 0; round < 64; ++round) {
    const ULONGLONG now = ::GetTickCount64();
    DWORD wait = 0;
    if (!handled && now < deadline) wait = static_cast<DWORD>(deadline - now);
    const DWORD woken =
        ::MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    if (woken != WAIT_OBJECT_0) return;
    MSG msg;
    (void)::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // runs them
    handled = true;
  }
}

}  // namespace qnt::platform

namespace qnt::platform {

namespace {

using ChangeFilterFn = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);

ChangeFilterFn LoadChangeWindowMessageFilterEx() {
  return reinterpret_cast<ChangeFilterFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilterEx")));
}

}  // namespace

bool AllowFromLowerIntegrity(WindowHandle window, std::uint32_t message, bool allow) {
  // Windows 7 and later; looked up so that the library still loads where it
  // is missing. Once, at the first start: Wine's GetModuleHandleW and
  // GetProcAddress take the loader lock, and a stop that an unload on
  // another thread handed to the host thread runs while that thread holds it.
  static const ChangeFilterFn change = LoadChangeWindowMessageFilterEx();
  if (change == nullptr) return false;
  constexpr DWORD kMsgFltAllow = 1;
  constexpr DWORD kMsgFltDisallow = 2;
  return change(ToHwnd(window), message, allow ? kMsgFltAllow : kMsgFltDisallow, nullptr) != FALSE;
}

}  // namespace qnt::platform
