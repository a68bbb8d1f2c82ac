// A target window for the e2e tests and the demo, driven by messages.
//
//   qnt_target --title T --rect x,y,w,h [--unaware] [--second-thread] [--fixed-size]
//              [--resize-when-maximized] [--extra-windows]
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
bool resizeWhenMaximized = false;
int resizingInside = 0;  // how deep inside its own WM_SIZE the window sizes itself

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH brush = CreateSolidBrush(RGB(0x2E, 0x5E, 0x8E));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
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

LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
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
  if (arguments.unaware && !MakeThreadUnaware()) {
    std::fwprintf(stderr, L"qnt_target: cannot make the UI thread DPI-unaware\n");
    return 3;
  }
  functionMessage = RegisterWindowMessageW(kFunctionMessageName);

  const DWORD style = arguments.fixedSize ? WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME : WS_OVERLAPPEDWINDOW;
  const HWND window = CreateTargetWindow(TargetProc, L"QNTLib.e2e.Target", arguments.title.c_str(), arguments.x,
                                        arguments.y, arguments.width, arguments.height, nullptr, style);
  if (window == nullptr) return 4;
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
