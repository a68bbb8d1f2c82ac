// A target window for the e2e tests and the demo, driven by messages.
//
//   qnt_target --title T --rect x,y,w,h [--unaware] [--second-thread] [--fixed-size]
//              [--resize-when-maximized] [--extra-windows] [--sleep-at-attach MS]
//              [--child-over-caption]
//
// --second-thread opens a second window, titled "T 2", of the same size to
// the right of the first, on a thread of its own (a program whose windows
// each run their own thread); the program ends with its first window.
//
// --unaware makes the UI thread DPI-unaware (SetThreadDpiAwarenessContext):
// under Wine that is the only way to get an unaware view, and Wine's
// IsProcessDPIAware answers for the calling thread, so the library treats
// this program as an unaware process. --fixed-size leaves out the sizing
// border (as winemine has none); --resize-when-maximized makes the window
// size itself twice inside its WM_SIZE SIZE_MAXIMIZED, a little smaller each
// time, as the console does when it snaps to its character cells.
// --extra-windows adds a child window inside the first window and an
// unpaired top-level window, titled "T sibling", below it, on the same thread.
// --sleep-at-attach MS makes the UI thread sleep that long in the window
// procedure of the library's first attach message, before the library's hook
// runs on it (creating kSleepingAtAttachEvent first). --child-over-caption
// extends the client area over the caption (WM_NCCALCSIZE) and puts a child
// window there, a hosted title bar that hands a press on to the system's
// move loop on the window (WM_SYSCOMMAND SC_MOVE | HTCAPTION).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "e2e_protocol.h"
#include "qntlib.h"
#include "win_test_support.h"

namespace {

using namespace qnt_e2e;
using namespace qnt_win_test;

UINT functionMessage = 0;
UINT systemMessage = 0;
bool resizeWhenMaximized = false;
int resizingInside = 0;  // how deep inside its own WM_SIZE the window sizes itself
unsigned sleepAtAttachMs = 0;
int attachSleeps = 0;  // attach messages slept in
bool childOverCaption = false;
constexpr int kTitleBarHeight = 30;

// Fills the client area of a window being painted; its rectangle.
RECT FillClient(HWND window, HDC dc, COLORREF colour) {
  RECT client;
  GetClientRect(window, &client);
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  return client;
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client = FillClient(window, dc, RGB(0x2E, 0x5E, 0x8E));
  wchar_t title[256];
  GetWindowTextW(window, title, 256);
  RECT frame;
  GetWindowRect(window, &frame);
  wchar_t text[512];
  std::swprintf(text, 512, L"%ls\n%ld,%ld  %ld x %ld\n%ls", title, frame.left, frame.top,
                frame.right - frame.left, frame.bottom - frame.top,
                IsProcessDPIAware() ? L"DPI-aware" : L"not DPI-aware");
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  InflateRect(&client, -12, -12);
  DrawTextW(dc, text, -1, &client, DT_LEFT | DT_TOP | DT_WORDBREAK);
  EndPaint(window, &paint);
}

// The hosted title bar: a press on it moves its top-level window by the
// system's loop, as the title bars that programs draw themselves do.
LRESULT CALLBACK TitleBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      ReleaseCapture();
      SendMessageW(GetAncestor(window, GA_ROOT), WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      (void)FillClient(window, BeginPaint(window, &paint), RGB(0x6E, 0x2E, 0x5E));
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void LayOutTitleBar(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  HWND bar = FindWindowExW(window, nullptr, kTitleBarClass, nullptr);
  if (bar != nullptr) MoveWindow(bar, 0, 0, client.right, kTitleBarHeight, TRUE);
}

HWND CreateTitleBar(HWND window) {
  const HINSTANCE instance = RegisterArrowClass(TitleBarProc, kTitleBarClass);
  RECT client;
  GetClientRect(window, &client);
  return CreateWindowExW(0, kTitleBarClass, L"title bar", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                         kTitleBarHeight, window, nullptr, instance, nullptr);
}

LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == systemMessage && systemMessage != 0 && wParam == 1 /* SysAttachClient */ &&
      sleepAtAttachMs > 0 && attachSleeps == 0) {
    ++attachSleeps;
    HANDLE sleeping = CreateEventW(nullptr, TRUE, TRUE,
                                   (kSleepingAtAttachEvent + std::to_wstring(GetCurrentProcessId())).c_str());
    Sleep(sleepAtAttachMs);
    if (sleeping != nullptr) CloseHandle(sleeping);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  switch (message) {
    case WM_NCCALCSIZE:
      if (childOverCaption && wParam != 0) {
        // The client area takes the caption's place: only the side and
        // bottom borders stay the frame's.
        auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
        const LONG top = sizes->rgrc[0].top;
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        sizes->rgrc[0].top = top + GetSystemMetrics(SM_CYSIZEFRAME);
        return result;
      }
      break;
    case kCmdAttachSleeps:
      return attachSleeps;
    case kCmdMoveSelf:
      return SetWindowPos(window, nullptr, UnpackA(lParam), UnpackB(lParam), 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    case kCmdSizeSelf:
      return SetWindowPos(window, nullptr, 0, 0, UnpackA(lParam), UnpackB(lParam),
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    case kCmdDestroySelf:
      DestroyWindow(window);
      return 0;
    case kCmdHang:
      Sleep(static_cast<DWORD>(lParam));
      return 0;
    case kCmdReportPos: {
      RECT r;
      GetWindowRect(window, &r);
      return Pack(r.left, r.top);
    }
    case kCmdReportSize: {
      RECT r;
      GetWindowRect(window, &r);
      return Pack(r.right - r.left, r.bottom - r.top);
    }
    case kCmdIsDpiAware:
      return IsProcessDPIAware() ? 1 : 0;
    case kCmdPostReport:
      PostMessageW(reinterpret_cast<HWND>(wParam), functionMessage, static_cast<WPARAM>(lParam),
                   reinterpret_cast<LPARAM>(window));
      return 0;
    case WM_SIZE:
      if (childOverCaption) LayOutTitleBar(window);
      if (resizeWhenMaximized && wParam == SIZE_MAXIMIZED && resizingInside < 2) {
        ++resizingInside;
        RECT r;
        GetWindowRect(window, &r);
        SetWindowPos(window, nullptr, 0, 0, r.right - r.left - 6, r.bottom - r.top - 4,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        --resizingInside;
      }
      InvalidateRect(window, nullptr, FALSE);
      break;
    case WM_MOVE:
      InvalidateRect(window, nullptr, FALSE);
      break;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TargetArguments secondWindow;

DWORD WINAPI SecondWindowThread(void*) {
  if (secondWindow.unaware) (void)MakeThreadUnaware();
  if (CreateTargetWindow(TargetProc, L"QNTLib.e2e.Target", secondWindow.title.c_str(), secondWindow.x,
                         secondWindow.y, secondWindow.width, secondWindow.height) == nullptr) {
    return 1;
  }
  RunMessageLoop();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  TargetArguments arguments;
  arguments.title = L"QNT target";
  if (!ParseTargetArguments(argc, argv, L"qnt_target", false, arguments, true)) return 2;
  resizeWhenMaximized = arguments.resizeWhenMaximized;
  sleepAtAttachMs = arguments.sleepAtAttachMs;
  childOverCaption = arguments.childOverCaption;
  systemMessage = RegisterWindowMessageW(kSystemMessageName);
  if (arguments.unaware && !MakeThreadUnaware()) {
    std::fwprintf(stderr, L"qnt_target: cannot make the UI thread DPI-unaware\n");
    return 3;
  }
  functionMessage = RegisterWindowMessageW(kFunctionMessageName);

  const DWORD style = arguments.fixedSize ? WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME : WS_OVERLAPPEDWINDOW;
  HWND window = CreateTargetWindow(TargetProc, L"QNTLib.e2e.Target", arguments.title.c_str(), arguments.x,
                                   arguments.y, arguments.width, arguments.height, nullptr, style);
  if (window == nullptr) return 4;
  if (childOverCaption) {
    // The frame changes once the client area takes the caption's place.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    if (CreateTitleBar(window) == nullptr) return 6;
  }
  if (arguments.extraWindows) {
    if (CreateWindowExW(0, L"STATIC", L"child", WS_CHILD | WS_VISIBLE, 20, 20, 160, 60, window, nullptr,
                        GetModuleHandleW(nullptr), nullptr) == nullptr) {
      return 6;
    }
    // Its own procedure: its end must not end the program, as the first window's does.
    if (CreateTargetWindow(DefWindowProcW, L"QNTLib.e2e.Sibling", SiblingWindowTitle(arguments.title).c_str(),
                           arguments.x, arguments.y + arguments.height + 40, 300, 200) == nullptr) {
      return 7;
    }
  }

  if (arguments.secondThread) {
    secondWindow = arguments;
    secondWindow.title = SecondWindowTitle(arguments.title);
    secondWindow.x = arguments.x + arguments.width + 100;
    HANDLE thread = CreateThread(nullptr, 0, SecondWindowThread, nullptr, 0, nullptr);
    if (thread == nullptr) return 5;
    CloseHandle(thread);
  }

  RunMessageLoop();
  return 0;
}
