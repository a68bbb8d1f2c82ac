/* A complete minimal host: pairs the two windows whose titles it is given,
 * and keeps them paired until the pairing ends by itself (a window closed,
 * its process ended) or Ctrl+C. Builds as C and as C++, with no import
 * library: it loads QNTLib.dll (QNTLib32.dll when built 32-bit) from its own
 * folder.
 *
 *   minimal_host "<first window title>" "<second window title>"
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>

#include "qntlib.h"

#define STOP_REQUEST (WM_APP + 1)

static HWND host, first, second;
static const ModuleTableV1 *qnt;
static UINT pairingEnded;

/* The host window's procedure: it also receives the library's registered
   messages, which DefWindowProcW answers. */
static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == pairingEnded && pairingEnded != 0) {
    /* The pairing ended by itself: wParam says why (QNT_CAUSE_*), lParam
       which window that concerns. */
    printf("minimal_host: the pairing ended (cause %d, window 0x%lX)\n", (int)wParam, (unsigned long)lParam);
    fflush(stdout);
    PostQuitMessage(0);
    return 0;
  }
  if (message == STOP_REQUEST) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

/* Runs on a thread of its own: it only asks the host thread to stop. */
static BOOL WINAPI OnConsoleControl(DWORD event) {
  (void)event;
  PostMessageW(host, STOP_REQUEST, 0, 0);
  return TRUE;
}

int wmain(int argc, wchar_t **argv) {
  HMODULE dll;
  QNT_GetModuleFn getModule;
  QNT_GetLastErrorTextFn getText;
  WNDCLASSW windowClass;
  MSG msg;
  int32_t rc;
  wchar_t reason[512];

  if (argc != 3) {
    fputs("usage: minimal_host <first window title> <second window title>\n", stderr);
    return 2;
  }
  /* The library requires a DPI-aware host (a manifest is the better way). */
  SetProcessDPIAware();
  first = FindWindowW(NULL, argv[1]);
  second = FindWindowW(NULL, argv[2]);
  if (first == NULL || second == NULL) {
    fputs("minimal_host: a window was not found\n", stderr);
    return 1;
  }

  /* From this program's folder (then System32), never the current
     directory or PATH. */
  dll = LoadLibraryExW(QNT_LIBRARY_FILE, NULL, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (dll == NULL) {
    fprintf(stderr, "minimal_host: cannot load the library (error %lu)\n", (unsigned long)GetLastError());
    return 1;
  }
  getModule = (QNT_GetModuleFn)(void (*)(void))GetProcAddress(dll, QNT_GET_MODULE_EXPORT);
  getText = (QNT_GetLastErrorTextFn)(void (*)(void))GetProcAddress(dll, QNT_GET_LAST_ERROR_TEXT_EXPORT);
  if (getModule == NULL) {
    fputs("minimal_host: the library has no GetModuleQNT_V1\n", stderr);
    return 1;
  }
  qnt = getModule();

  /* Posted to the host window when the pairing ends by itself. */
  pairingEnded = RegisterWindowMessageW(QNT_PAIRING_ENDED_MESSAGE);

  /* A hidden host window on this thread, which pumps messages from here on. */
  ZeroMemory(&windowClass, sizeof(windowClass));
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = GetModuleHandleW(NULL);
  windowClass.lpszClassName = L"minimal_host";
  RegisterClassW(&windowClass);
  host = CreateWindowW(L"minimal_host", L"minimal host", WS_OVERLAPPED, 0, 0, 0, 0, NULL, NULL,
                       windowClass.hInstance, NULL);

  rc = qnt->StartPairing((uint32_t)(uintptr_t)host, (uint32_t)(uintptr_t)first, (uint32_t)(uintptr_t)second);
  if (rc != QNT_START_OK) {
    reason[0] = L'\0';
    if (getText != NULL) getText(reason, 512);
    fprintf(stderr, "minimal_host: StartPairing returned %d: %ls", (int)rc, reason);
    return 1;
  }
  puts("minimal_host: paired");
  fflush(stdout);

  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  while (GetMessageW(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  qnt->StopPairing(); /* 1 when the pairing had already ended: nothing to do */
  DestroyWindow(host);
  FreeLibrary(dll);
  puts("minimal_host: done");
  return 0;
}
