/*
 * qntlib.h - pair two top-level windows so that they behave as one layout.
 *
 * QNTLib.dll (64-bit hosts) or QNTLib32.dll (32-bit hosts) places two windows
 * side by side in the first window's work area; from then on moving or sizing
 * one makes the other follow, activating one brings the other directly behind
 * it, they minimize and restore together, and maximizing one maximizes both,
 * sharing the work area in the ratio of their sizes. The windows may belong to
 * other processes, 32-bit or 64-bit, DPI-aware or not; a window of the other
 * bitness needs the helper qnthook32.exe (beside QNTLib.dll) or qnthook64.exe
 * (beside QNTLib32.dll) and the other library beside it.
 *
 * Usage (on the thread that owns the host window, which keeps pumping
 * messages while paired):
 *
 *     HMODULE dll = LoadLibraryW(L"QNTLib.dll");
 *     QNT_GetModuleFn get = (QNT_GetModuleFn)GetProcAddress(dll, QNT_GET_MODULE_EXPORT);
 *     const ModuleTableV1 *qnt = get();
 *     int32_t rc = qnt->StartPairing((uint32_t)(uintptr_t)host,
 *                                    (uint32_t)(uintptr_t)first,
 *                                    (uint32_t)(uintptr_t)second);
 *     if (rc != QNT_START_OK) { ... }
 *     ... pump messages; poll qnt->IsRunning(&running) to see the end ...
 *     qnt->StopPairing();
 *
 * Window handles cross the table as 32-bit values: only their low 32 bits
 * are significant on 64-bit Windows, and 32-bit processes use the same values.
 *
 * Why a StartPairing or StopPairing failed (ordinal 3; optional, a host that
 * never calls it sees no difference):
 *
 *     wchar_t reason[512];
 *     GetLastErrorTextQNT(reason, 512);   (or through GetProcAddress)
 *
 * C++17 and later: qntlib.hpp wraps all of this.
 */
#ifndef QNTLIB_H
#define QNTLIB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QNT_NOEXCEPT noexcept
extern "C" {
#else
#define QNT_NOEXCEPT
#endif

/* The table that GetModuleQNT_V1 returns; valid until the library unloads. */
typedef struct ModuleTableV1 {
  /* Writes 1 to *running while a pairing is active, else 0. */
  int32_t (*IsRunning)(int32_t *running);
  /* Pairs first and second under host (0: the calling process's topmost
     visible, unowned top-level window). Call on the host window's thread. */
  int32_t (*StartPairing)(uint32_t host, uint32_t first, uint32_t second);
  /* Ends the pairing. */
  int32_t (*StopPairing)(void);
} ModuleTableV1;

/* IsRunning */
#define QNT_ISRUNNING_OK 0           /* the answer was written */
#define QNT_ISRUNNING_NULL_POINTER 1 /* the pointer was null; nothing written */

/* StartPairing */
#define QNT_START_OK 0            /* the windows are paired */
#define QNT_START_ZERO_WINDOW 1   /* first or second is 0 */
#define QNT_START_NO_HOST 2       /* host 0 and no visible, unowned top-level window here */
#define QNT_START_REFUSED 3       /* a window does not exist, first == second, the host is
                                     another process's or another thread's window, this
                                     process is not DPI-aware, the hooks could not be
                                     installed, or a window's client did not answer in time
                                     (it cannot be reached, or the window is paired by another
                                     running host); GetLastErrorTextQNT says which */

/* StopPairing */
#define QNT_STOP_OK 0          /* the pairing was ended */
#define QNT_STOP_NOT_RUNNING 1 /* nothing was paired, or removing the hooks failed */

/* The interface version GetVersionQNT returns. */
#define QNT_VERSION 1

/* Exports, by name (ordinals 1, 2 and 3). */
#define QNT_GET_MODULE_EXPORT "GetModuleQNT_V1"
#define QNT_GET_VERSION_EXPORT "GetVersionQNT"
#define QNT_GET_LAST_ERROR_TEXT_EXPORT "GetLastErrorTextQNT"
typedef const ModuleTableV1 *(*QNT_GetModuleFn)(void);
typedef int32_t (*QNT_GetVersionFn)(void);
typedef int32_t (*QNT_GetLastErrorTextFn)(wchar_t *buffer, int32_t capacity);

/* Nothing the library does throws into the caller. */
const ModuleTableV1 *GetModuleQNT_V1(void) QNT_NOEXCEPT;
int32_t GetVersionQNT(void) QNT_NOEXCEPT;

/* Why the calling thread's last StartPairing or StopPairing failed: which
   window does not exist or belongs to whom, or what the layout server
   reported, in lines that end with a line feed; empty after a success.
   Copies at most capacity - 1 characters and
   a terminating 0 into buffer (nothing when buffer is NULL or capacity is not
   positive) and returns the text's whole length, without the 0: a result of
   capacity or more means the copy was cut short. Any thread, any time. */
int32_t GetLastErrorTextQNT(wchar_t *buffer, int32_t capacity) QNT_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* QNTLIB_H */
