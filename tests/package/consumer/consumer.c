/* A C host linked with QNTLib through its import library.
 *
 *   consumer_c <first window title> <second window title> [--expect-helper-missing]
 *
 * Checks that pairing a window with itself is refused with its cause, a line
 * of text and the thread's last error untouched; pairs the two windows (of
 * either bitness) under a hidden host window of its own, checks that they
 * stand side by side and that the query names them, moves the first and
 * checks that the second follows, and stops the pairing. With --expect-helper-missing (run from a folder
 * that holds the library alone, the second window of the other bitness), it
 * checks instead that the start is refused because the helper is missing,
 * and that the thread's last error is the file-not-found that caused it.
 * Prints what it found; exit status 0 when all of that held. */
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

/* The calling thread's last refusal: its cause, and its text as one line. */
static QNT_Cause LastCause(wchar_t *text, int32_t capacity, int32_t *length) {
  QNT_Cause cause;
  ZeroMemory(&cause, sizeof(cause));
  cause.size = sizeof(cause);
  if (GetLastCauseQNT(&cause) != QNT_GETCAUSE_OK) cause.cause = -1;
  *length = GetLastErrorTextQNT(text, capacity);
  return cause;
}

static int OneLine(const wchar_t *text, int32_t length) {
  return length > 1 && text[length - 1] == L'\n' && wcschr(text, L'\n') == text + length - 1 &&
         wcschr(text, L'\r') == NULL;
}

/* Pairing with the helper of the other bitness missing: refused with that
   cause, and with the file-not-found as the thread's last error. */
static int ExpectHelperMissing(const ModuleTableV1 *qnt, HWND host, HWND first, HWND second) {
  wchar_t text[512];
  int32_t length, rc;
  QNT_Cause cause;
  DWORD lastError;
  SetLastError(0xC0FFEEu);
  rc = qnt->StartPairing(Value(host), Value(first), Value(second));
  lastError = GetLastError();
  cause = LastCause(text, 512, &length);
  printf("consumer_c: refused with %d, cause %d, system error %lu, window 0x%X: %ls", (int)rc, (int)cause.cause,
         (unsigned long)cause.systemError, (unsigned)cause.window, text);
  if (rc != QNT_START_REFUSED || cause.cause != QNT_CAUSE_HELPER_MISSING || cause.systemError != ERROR_FILE_NOT_FOUND ||
      cause.window != Value(second) || lastError != ERROR_FILE_NOT_FOUND || !OneLine(text, length) ||
      wcsstr(text, L" is missing beside ") == NULL) {
    fprintf(stderr, "consumer_c: not the missing helper's refusal (thread's last error %lu)\n", (unsigned long)lastError);
    return 1;
  }
  puts("consumer_c: the missing helper was the cause, and its error the thread's last error");
  return 0;
}

int wmain(int argc, wchar_t **argv) {
  const ModuleTableV1 *qnt;
  HWND host, first, second;
  WNDCLASSEXW windowClass;
  RECT before, after;
  int32_t rc, running = -1, length;
  wchar_t reason[512];
  QNT_Cause cause;
  QNT_Pairing pairing;

  if (argc != 3 && !(argc == 4 && wcscmp(argv[3], L"--expect-helper-missing") == 0)) {
    fputs("usage: consumer_c <first window title> <second window title> [--expect-helper-missing]\n", stderr);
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
  if (GetVersionQNT() != QNT_VERSION || GetProductVersionQNT() != QNT_PRODUCT_VERSION) {
    fprintf(stderr, "consumer_c: interface version %d, product version %u\n", (int)GetVersionQNT(),
            (unsigned)GetProductVersionQNT());
    return 1;
  }
  qnt = GetModuleQNT_V1();
  if (argc == 4) return ExpectHelperMissing(qnt, host, first, second);

  /* A refusal names its cause, and leaves the thread's last error alone:
     no Win32 error caused it. */
  SetLastError(0xC0FFEEu);
  rc = qnt->StartPairing(Value(host), Value(first), Value(first));
  if (GetLastError() != 0xC0FFEEu) {
    fprintf(stderr, "consumer_c: the refusal changed the thread's last error to %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  cause = LastCause(reason, 512, &length);
  if (rc != QNT_START_REFUSED || cause.cause != QNT_CAUSE_SAME_WINDOW || cause.window != Value(first) ||
      cause.systemError != 0 || !OneLine(reason, length) || wcsstr(reason, L"the same") == NULL) {
    fprintf(stderr, "consumer_c: pairing a window with itself gave %d, cause %d and a text of length %d\n", (int)rc,
            (int)cause.cause, (int)length);
    return 1;
  }
  printf("consumer_c: refused with cause %d: %ls", (int)cause.cause, reason);
  rc = qnt->StartPairing(Value(host), Value(first), Value(second));
  if (rc != QNT_START_OK) {
    cause = LastCause(reason, 512, &length);
    fprintf(stderr, "consumer_c: StartPairing returned %d, cause %d: %ls", (int)rc, (int)cause.cause, reason);
    return 1;
  }
  if (!WaitSideBySide(first, second)) {
    fputs("consumer_c: paired, but the windows are not side by side\n", stderr);
    qnt->StopPairing();
    return 1;
  }
  /* The query names the pair. */
  ZeroMemory(&pairing, sizeof(pairing));
  pairing.size = sizeof(pairing);
  if (GetPairingQNT(&pairing) != QNT_GETPAIRING_OK || pairing.size != sizeof(pairing) || pairing.running != 1 ||
      pairing.host != Value(host) || pairing.first != Value(first) || pairing.second != Value(second) ||
      pairing.jointlyMaximized != 0) {
    fprintf(stderr, "consumer_c: GetPairingQNT said running %d, host 0x%X, first 0x%X, second 0x%X\n",
            (int)pairing.running, (unsigned)pairing.host, (unsigned)pairing.first, (unsigned)pairing.second);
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
  cause = LastCause(reason, 512, &length);
  if (length != 0 || cause.cause != QNT_CAUSE_NONE) {
    fputs("consumer_c: a refusal is left after the successful stop\n", stderr);
    return 1;
  }
  rc = qnt->StopPairing();
  cause = LastCause(reason, 512, &length);
  if (rc != QNT_STOP_NOT_RUNNING || cause.cause != QNT_CAUSE_NOTHING_PAIRED) {
    fprintf(stderr, "consumer_c: a second stop gave %d with cause %d\n", (int)rc, (int)cause.cause);
    return 1;
  }
  printf("consumer_c (%d-bit): refused with its cause, then paired through the import library; the second window "
         "followed the first\n", (int)(sizeof(void *) * 8));
  return 0;
}
