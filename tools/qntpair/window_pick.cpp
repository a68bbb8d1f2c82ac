#include "window_pick.h"

#include <string>

#include "console_text.h"
#include "window_search.h"

namespace qntpair {
namespace {

constexpr UINT kClicked = WM_APP + 10;   // lParam: the point, packed
constexpr UINT kCancelled = WM_APP + 11;

DWORD pickThread = 0;
bool swallowButtonUp = false;
bool controlDown = false;

// Low-level hooks run on the thread that installed them, inside its
// GetMessageW: they only post to it.
LRESULT CALLBACK OnMouse(int code, WPARAM message, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* mouse = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    if (message == WM_LBUTTONDOWN) {
      PostThreadMessageW(pickThread, kClicked, 0, MAKELPARAM(mouse->pt.x, mouse->pt.y));
      swallowButtonUp = true;
      return 1;  // the click picks; the window under it never sees it
    }
    if (message == WM_LBUTTONUP && swallowButtonUp) {
      swallowButtonUp = false;
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, message, lParam);
}

LRESULT CALLBACK OnKey(int code, WPARAM message, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (key->vkCode == VK_CONTROL || key->vkCode == VK_LCONTROL || key->vkCode == VK_RCONTROL) controlDown = down;
    if (down && (key->vkCode == VK_ESCAPE || (key->vkCode == 'C' && controlDown))) {
      PostThreadMessageW(pickThread, kCancelled, 0, 0);
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, message, lParam);
}

// Runs on a thread of its own: a Ctrl+C in the console.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    PostThreadMessageW(pickThread, kCancelled, 0, 0);
    return TRUE;
  }
  return FALSE;
}

// Why the window under a click cannot be taken, or "" when it can.
std::wstring Unpickable(HWND window, HWND first) {
  if (window == nullptr || window == GetDesktopWindow() || window == GetShellWindow()) {
    return L"that is the desktop, not a window";
  }
  if (window == first) return L"that is the first window again";
  if (!IsPairable(window)) return L"that is a hidden, tool or IME window, which qntpair leaves alone";
  return {};
}

std::wstring Named(HWND window) {
  const WindowFacts facts = DescribeWindow(window);
  return Hex(window) + L" " + Quoted(facts.title) + L" (" + facts.image + L")";
}

}  // namespace

PickOutcome PickWindows(HWND& first, HWND& second) {
  pickThread = GetCurrentThreadId();
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue, for PostThreadMessageW
  HINSTANCE self = GetModuleHandleW(nullptr);
  HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, OnMouse, self, 0);
  HHOOK keys = SetWindowsHookExW(WH_KEYBOARD_LL, OnKey, self, 0);
  if (mouse == nullptr || keys == nullptr) {
    Complain(L"cannot watch the mouse and the keyboard (error " + std::to_wstring(GetLastError()) + L")");
    if (mouse != nullptr) UnhookWindowsHookEx(mouse);
    if (keys != nullptr) UnhookWindowsHookEx(keys);
    return PickOutcome::Failed;
  }
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);

  first = second = nullptr;
  PickOutcome outcome = PickOutcome::Cancelled;
  Say(L"qntpair: click the first window (Esc or Ctrl+C cancels).");
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kCancelled) break;
    if (msg.message != kClicked) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    const POINT point{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    HWND under = WindowFromPoint(point);
    HWND window = under == nullptr ? nullptr : GetAncestor(under, GA_ROOT);
    const std::wstring refusal = Unpickable(window, first);
    if (!refusal.empty()) {
      Say(L"qntpair: " + refusal + L"; click the " + (first == nullptr ? L"first" : L"second") + L" window.");
      continue;
    }
    if (first == nullptr) {
      first = window;
      Say(L"qntpair: first window: " + Named(first) + L". Now click the second window.");
      continue;
    }
    second = window;
    Say(L"qntpair: second window: " + Named(second) + L".");
    outcome = PickOutcome::Picked;
    break;
  }
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  UnhookWindowsHookEx(mouse);
  UnhookWindowsHookEx(keys);
  return outcome;
}

}  // namespace qntpair
