// A target window for the Wine benchmarks: moves itself on command and
// timestamps every WM_MOVE it sees into a block of memory the host reads.
//
//   bench_target --title T --rect x,y,w,h --log NAME [--unaware]
//
// --unaware makes the UI thread DPI-unaware, the only unaware view Wine has.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "bench_clock.h"
#include "bench_shared.h"
#include "qntlib.h"
#include "win_test_support.h"

namespace {

using namespace qnt_bench;
using namespace qnt_win_test;
using qnt_bench_clock::Frequency;
using qnt_bench_clock::Now;

TargetLog* logBlock = nullptr;
UINT systemMessage = 0;

void MoveSelf(HWND window, int dx, int dy) {
  RECT r;
  GetWindowRect(window, &r);
  const LONG n = logBlock->moves;
  if (n < kMaxMoves) logBlock->moveTime[n] = Now();
  logBlock->moves = n + 1;
  SetWindowPos(window, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PumpOnce() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Moves at a fixed rate, pumping in between as an application's loop would.
void Drag(HWND window, int count, int dx, LONGLONG intervalMicroseconds) {
  const LONGLONG frequency = Frequency();
  const LONGLONG interval = intervalMicroseconds * frequency / 1000000;
  const LONGLONG start = Now();
  logBlock->dragDone = 0;
  for (int i = 0; i < count; ++i) {
    const LONGLONG due = start + i * interval;
    for (;;) {
      PumpOnce();
      const LONGLONG left = due - Now();
      if (left <= 0) break;
      const LONGLONG ms = left * 1000 / frequency;
      // Sleeps are coarse: wait for the last millisecond by polling.
      if (ms >= 2) MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(ms - 1), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    MoveSelf(window, (i / 100) % 2 == 0 ? dx : -dx, 0);
  }
  logBlock->dragDone = 1;
}

LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == systemMessage && systemMessage != 0 && wParam == kSysAttachClient) {
    logBlock->attachMessageTime = Now();
    // Posted to ourselves: handled only after the library's hook that runs
    // after this procedure, the attach, has returned.
    PostMessageW(window, kProbe, 0, 0);
  }
  switch (message) {
    case kProbe:
      if (logBlock->attachedTime == 0) logBlock->attachedTime = Now();
      return 0;
    case kCmdMoveBy:
      MoveSelf(window, UnpackA(lParam), UnpackB(lParam));
      return 0;
    case kCmdDrag:
      Drag(window, UnpackA(lParam) & 0xFFFF, UnpackB(lParam), static_cast<LONGLONG>(wParam));
      return 0;
    case kCmdReportRect: {
      RECT r;
      GetWindowRect(window, &r);
      return Pack(r.left, r.top);
    }
    case WM_MOVE: {
      const LONGLONG t = Now();
      RECT r;
      GetWindowRect(window, &r);
      const LONG n = logBlock->wmMoves;
      if (n < kMaxWmMoves) {
        logBlock->wmMoveTime[n] = t;
        logBlock->wmMoveX[n] = r.left;
        logBlock->wmMoveY[n] = r.top;
      }
      logBlock->wmMoves = n + 1;
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  TargetArguments arguments;
  arguments.title = L"QNT bench target";
  if (!ParseTargetArguments(argc, argv, L"bench_target", true, arguments)) return 2;
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, arguments.log.c_str());
  if (mapping == nullptr) return 5;
  logBlock = static_cast<TargetLog*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(TargetLog)));
  if (logBlock == nullptr) return 5;
  if (arguments.unaware && !MakeThreadUnaware()) return 3;
  systemMessage = RegisterWindowMessageW(kSystemMessageName);

  if (CreateTargetWindow(TargetProc, L"QNTLib.bench.Target", arguments.title.c_str(), arguments.x, arguments.y,
                         arguments.width, arguments.height, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)) == nullptr) {
    return 4;
  }

  RunMessageLoop();
  return 0;
}
