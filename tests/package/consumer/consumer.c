/* A C host linked with QNTLib through its import library.
 *
 *   consumer_c <first window title> <second window title>
 *
 * Checks that pairing a window with itself is refused with a reason, pairs
 * the two windows under a hidden host window of its own, checks that
 * they stand side by side, moves the first and checks that the second
 * follows, and stops the pairing. Prints what it found; exit status 0 when
 * all of that held. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "qntlib.h"

static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

/* The library's host hooks run while this thread handles its messages. */
static void PumpFor(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (GetTickCount64() < end) {
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
  }
}

static int Near(LONG a, LONG b) { return labs(a - b) <= 3; }

static int SideBySide(HWND first, HWND second) {
  RECT a, b;
  GetWindowRect(first, &a);
  GetWindowRect(second, &b);
  return Near(b.left, a.right) && Near(b.top, a.top) && Near(b.bottom - b.top, a.bottom - a.top);
}

static int WaitSideBySide(HWND first, HWND second) {
  int i;
  for (i = 0; i < 150; ++i) {
    if (SideBySide(first, second)) return 1;
    PumpFor(20);
  }
  return SideBySide(first, second);
}

static uint32_t Value(HWND window) { return (uint32_t)(uintptr_t)window; }

int wmain(int argc, wchar_t **argv) {
  const ModuleTableV1 *qnt;
  HWND host, first, second;
  WNDCLASSEXW windowClass;
  RECT before, after;
  int32_t rc, running = -1, length;
  wchar_t reason[256];

  if (argc != 3) {
    fputs("usage: consumer_c <first window title> <second window title>\n", stderr);
    return 2;
  }
  SetProcessDPIAware();
  first = FindWindowW(NULL, argv[1]);
  second = FindWindowW(NULL, argv[2]);
  if (first == NULL || second == NULL) {
    fputs("consumer_c: a window was not found\n", stderr);
    return 1;
  }

  ZeroMemory(&windowClass, sizeof(windowClass));
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = GetModuleHandleW(NULL);
  windowClass.lpszClassName = L"QNTLib.consumer.Host";
  RegisterClassExW(&windowClass);
  host = CreateWindowExW(0, windowClass.lpszClassName, L"consumer host", WS_OVERLAPPED, 0, 0, 0, 0, NULL, NULL,
                         windowClass.hInstance, NULL);

  /* Through the import library: no LoadLibraryW, no GetProcAddress. */
  if (GetVersionQNT() != QNT_VERSION) {
    fprintf(stderr, "consumer_c: interface version %d\n", (int)GetVersionQNT());
    return 1;
  }
  qnt = GetModuleQNT_V1();
  /* A refusal names its cause. */
  rc = qnt->StartPairing(Value(host), Value(first), Value(first));
  length = GetLastErrorTextQNT(reason, 256);
  if (rc != QNT_START_REFUSED || length <= 0 || length >= 256 || wcsstr(reason, L"the same") == NULL) {
    fprintf(stderr, "consumer_c: pairing a window with itself gave %d and a text of length %d\n", (int)rc,
            (int)length);
    return 1;
  }
  rc = qnt->StartPairing(Value(host), Value(first), Value(second));
  if (rc != QNT_START_OK) {
    fprintf(stderr, "consumer_c: StartPairing returned %d\n", (int)rc);
    return 1;
  }
  if (!WaitSideBySide(first, second)) {
    fputs("consumer_c: paired, but the windows are not side by side\n", stderr);
    qnt->StopPairing();
    return 1;
  }
  GetWindowRect(second, &before);
  {
    RECT a;
    GetWindowRect(first, &a);
    SetWindowPos(first, NULL, a.left + 40, a.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  PumpFor(300);
  if (!WaitSideBySide(first, second)) {
    fputs("consumer_c: the second window did not follow the first\n", stderr);
    qnt->StopPairing();
    return 1;
  }
  GetWindowRect(second, &after);
  if (after.left != before.left + 40 || after.top != before.top + 30) {
    fprintf(stderr, "consumer_c: the second window moved by %ld,%ld, not 40,30\n", after.left - before.left,
            after.top - before.top);
    qnt->StopPairing();
    return 1;
  }
  qnt->IsRunning(&running);
  rc = qnt->StopPairing();
  if (running != 1 || rc != QNT_STOP_OK) {
    fprintf(stderr, "consumer_c: IsRunning said %d, StopPairing returned %d\n", (int)running, (int)rc);
    return 1;
  }
  DestroyWindow(host);
  if (GetLastErrorTextQNT(reason, 256) != 0) {
    fputs("consumer_c: a text is left after the successful stop\n", stderr);
    return 1;
  }
  puts("consumer_c: refused with a reason, then paired through the import library; the second window followed the first");
  return 0;
}
