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
 * (beside QNTLib32.dll) and the other library beside it. Windows 7 or
 * later (anything newer is looked up first); a host that is system-aware
 * rather than per-monitor aware is placed in physical pixels on Windows 10
 * 1607 and later only.
 *
 * Usage (on the thread that owns the host window, which keeps pumping
 * messages while paired):
 *
 *     HMODULE dll = LoadLibraryExW(QNT_LIBRARY_FILE, NULL,
 *                                  LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
 *     QNT_GetModuleFn get = (QNT_GetModuleFn)(void (*)(void))GetProcAddress(dll, QNT_GET_MODULE_EXPORT);
 *     const ModuleTableV1 *qnt = get();
 *     int32_t rc = qnt->StartPairing((uint32_t)(uintptr_t)host,
 *                                    (uint32_t)(uintptr_t)first,
 *                                    (uint32_t)(uintptr_t)second);
 *     if (rc != QNT_START_OK) { ... GetLastCauseQNT, GetLastErrorTextQNT ... }
 *     ... pump messages; the host window receives QNT_PAIRING_ENDED_MESSAGE
 *         when the pairing ends by itself ...
 *     qnt->StopPairing();
 *
 * The search flags load the library from the program's own folder (then
 * System32), never from the current directory or PATH. They need Windows 8,
 * or Windows 7 with update KB2533623; without them LoadLibraryExW fails with
 * ERROR_INVALID_PARAMETER, and such a host builds the full path itself
 * (GetModuleFileNameW(NULL, ...), its folder, then QNT_LIBRARY_FILE) and
 * passes it to LoadLibraryW: a full path is not searched for.
 *
 * The cast through void (*)(void) keeps -Wcast-function-type quiet: that
 * type stands for any function.
 *
 * Window handles cross the table as 32-bit values: only their low 32 bits
 * are significant on 64-bit Windows, and 32-bit processes use the same values.
 *
 * C++17 and later: qntlib.hpp wraps all of this.
 */
#ifndef QNTLIB_H
#define QNTLIB_H

/* ---- The product version ------------------------------------------------
 * Semantic versioning (CHANGELOG.md): the major version changes when an
 * export, the table or a documented behaviour changes incompatibly, the
 * minor version when something is added (an export, a cause), the patch
 * for fixes. The interface version (QNT_VERSION, GetVersionQNT) is another
 * number: it changes only with ModuleTableV1. This section is also what the
 * binaries' version resources and the build read: keep it free of anything
 * a resource compiler cannot take. */
#define QNT_PRODUCT_VERSION_MAJOR 1
#define QNT_PRODUCT_VERSION_MINOR 2
#define QNT_PRODUCT_VERSION_PATCH 0
/* One number that grows with every release: 1.2.0 is 1002000. */
#define QNT_MAKE_PRODUCT_VERSION(major, minor, patch) ((major) * 1000000 + (minor) * 1000 + (patch))
#define QNT_PRODUCT_VERSION \
  QNT_MAKE_PRODUCT_VERSION(QNT_PRODUCT_VERSION_MAJOR, QNT_PRODUCT_VERSION_MINOR, QNT_PRODUCT_VERSION_PATCH)
#define QNT_STRINGIFY_(x) #x
#define QNT_STRINGIFY(x) QNT_STRINGIFY_(x)
/* "1.2.0" */
#define QNT_PRODUCT_VERSION_TEXT \
  QNT_STRINGIFY(QNT_PRODUCT_VERSION_MAJOR) "." QNT_STRINGIFY(QNT_PRODUCT_VERSION_MINOR) "." QNT_STRINGIFY(QNT_PRODUCT_VERSION_PATCH)

#ifndef RC_INVOKED

#include <stddef.h>
#include <stdint.h>

/* ---- The calling convention and the import decoration --------------------
 * QNT_CALL is the convention of every export, every typedef and every
 * function of the table: __cdecl, what the DLL has always used, named so
 * that a host compiled with another default (/Gz, /Gr, /Gv) still calls it
 * right. On x64 it is the platform's one convention.
 * QNT_API declares the exports as imported from the DLL (for hosts linked
 * with an import library; harmless for hosts that use GetProcAddress);
 * the library builds itself with QNT_BUILDING_LIBRARY. Define QNT_API
 * yourself (empty, say) to declare them another way. */
#if defined(_WIN32)
#define QNT_CALL __cdecl
#else
#define QNT_CALL
#endif

#ifndef QNT_API
#if defined(_WIN32) && defined(QNT_BUILDING_LIBRARY)
#define QNT_API __declspec(dllexport)
#elif defined(_WIN32)
#define QNT_API __declspec(dllimport)
#else
#define QNT_API
#endif
#endif

#ifdef __cplusplus
#define QNT_NOEXCEPT noexcept
extern "C" {
#else
#define QNT_NOEXCEPT
#endif

/* The library file of the calling code's bitness. */
#if defined(_WIN64)
#define QNT_LIBRARY_FILE L"QNTLib.dll"
#else
#define QNT_LIBRARY_FILE L"QNTLib32.dll"
#endif

/* ---- The rules every function keeps ---------------------------------------
 * Threads. A pairing belongs to the thread that owns its host window: call
 * StartPairing there, and keep that thread pumping messages (GetMessageW,
 * or PeekMessageW with PM_REMOVE) for as long as the pairing lasts: the
 * library's hooks on that thread act on the clients' reports as the loop
 * takes them, so the partner follows only while the host pumps. StartPairing
 * refuses a host window of another thread (3). On another thread,
 * StopPairing hands the stop to the host thread: it posts that thread a
 * WM_NULL, and the host thread's loop ends the pairing (at most 1 s for the
 * loop to take it, 8 s while the host thread is itself inside a call of
 * ours, then the stop's own time); StartPairing there has the host thread
 * end its pairing the same way first. IsRunning and GetPairingQNT on another
 * thread read what the host thread last published. FreeLibrary on another
 * thread hands the end over the same way. The exports (GetModuleQNT_V1,
 * GetVersionQNT, GetProductVersionQNT, GetLastErrorTextQNT, GetLastCauseQNT,
 * GetPairingQNT) may be called on any thread.
 *
 * Calls from inside the library's own work. A window procedure of the host
 * thread that the library's sends reach (while StartPairing waits for the
 * clients, say, or while the library moves a window) may call StopPairing:
 * the pairing ends, and the interrupted work stops cleanly. A StartPairing
 * there ends the active pairing and is refused with 3
 * (QNT_CAUSE_REENTRANT_CALL): it cannot start one in the middle of another.
 *
 * One pairing per process. A StartPairing that gets past its first checks
 * (result 0 or 3) ends the active pairing first; results 1 and 2 leave it
 * running, and so does a 3 with QNT_CAUSE_WRONG_THREAD (the pairing's own
 * thread did not take the call over). A pairing also ends by itself: see
 * "The end of a pairing". The windows stay where the library last put them
 * when a pairing ends.
 *
 * Which windows. Both windows must be top-level windows: a child window, a
 * message-only window, the desktop window and the shell's desktop window are
 * refused with 3 (QNT_CAUSE_NOT_TOP_LEVEL). Hidden windows and owned windows
 * (a dialog beside its owner) may be paired: a hidden window takes part once
 * its program shows it. The host window may be hidden, and may be a
 * message-only window.
 *
 * Sent back to the host window. While StartPairing and StopPairing wait in
 * their sends, and whenever the host thread pumps during a pairing, the host
 * window procedure receives four of the library's registered messages,
 * "VORANTH_LayoutManagerSystemMessage", "VORANTH_LayoutManagerFunctionMessage",
 * "VORANTH_LayoutManagerMonitorInfoReplyPosMessage" and
 * "VORANTH_LayoutManagerMonitorInfoReplySizeMessage": the library reads them
 * in its hooks; pass them to DefWindowProcW (or return 0). While paired it
 * also receives a WM_TIMER every 250 ms whose identifier is none of yours
 * (an address inside the library; pass it to DefWindowProcW), WM_NULL, and,
 * when the pairing ends by itself, QNT_PAIRING_ENDED_MESSAGE.
 *
 * Time limits. Every wait on another thread is bounded: a target whose
 * thread is busy is waited for up to 4 s after its attach, one that is hung
 * or gone not at all, one whose thread runs but whose client does not answer
 * 0.5 s; the helper for a window of the other bitness 5 s after its start,
 * any other message to a paired window 0.2 s. */

/* ---- The end of a pairing ---------------------------------------------------
 * A pairing that StartPairing made (result 0) ends by itself when a paired
 * window is destroyed or its process ends (killed, too: noticed within
 * half a second while the host thread pumps), when a window's handle comes
 * to name another program's window, when the host window is destroyed,
 * when a new StartPairing replaces it, when the library is unloaded, and
 * when a paired window's client was told to detach by another program.
 * Every end but the host's own StopPairing is announced: the library posts
 * (never sends) the registered message QNT_PAIRING_ENDED_MESSAGE
 * (RegisterWindowMessageW(QNT_PAIRING_ENDED_MESSAGE)) to the host window,
 * with the cause in wParam and the window it concerns in lParam, as the
 * table takes it (0 for none). It arrives after the pairing is over:
 * IsRunning says 0 by then. The causes it carries:
 *   QNT_CAUSE_FIRST_WINDOW_DESTROYED, QNT_CAUSE_SECOND_WINDOW_DESTROYED
 *                                  that window was destroyed
 *   QNT_CAUSE_TARGET_ENDED         that window's process ended
 *   QNT_CAUSE_HOST_WINDOW_GONE     the host window was destroyed (it then
 *                                  keeps no message: nothing arrives)
 *   QNT_CAUSE_PAIRING_REPLACED     a new StartPairing ended it
 *   QNT_CAUSE_LIBRARY_UNLOADED     the library was unloaded (FreeLibrary)
 *   QNT_CAUSE_CLIENT_LEFT          that window's client left, or was told to
 *                                  detach by another program
 * A later version may add causes: treat an unknown one as "ended". */
#define QNT_PAIRING_ENDED_MESSAGE L"VORANTH_LayoutManagerPairingEndedMessage"

/* The table that GetModuleQNT_V1 returns; valid until the library unloads. */
typedef struct ModuleTableV1 {
  /* Writes 1 to *running while a pairing is active, else 0. Changes neither
     the cause nor the text of this thread's last call. On the host thread it
     first checks that both windows are still the ones paired, and ends (and
     announces) a pairing whose window is gone: that sends the partner its
     detach (at most 0.2 s); otherwise it returns at once and sends nothing.
     On another thread it returns at once with what the host thread last
     published. */
  int32_t (QNT_CALL *IsRunning)(int32_t *running);
  /* Pairs first and second under host (0: the calling thread's topmost
     visible, unowned top-level window, else the calling process's). Host
     thread only (a host window of another thread gives 3). Returns 0 once
     both windows' clients have answered and the windows are arranged side by
     side; blocks for that, handling the messages sent to this thread (see
     "Sent back to the host window"): about 25 ms, at most about 1.5 s for a
     target that does not answer, plus up to 5 s (6 s when it must be ended)
     for a helper of the other bitness. 1 and 2 leave an active pairing
     running; 0 and 3 have ended it first (but a 3 with
     QNT_CAUSE_WRONG_THREAD: an active pairing of another thread that did not
     take the call over goes on). */
  int32_t (QNT_CALL *StartPairing)(uint32_t host, uint32_t first, uint32_t second);
  /* Ends the pairing: detaches both clients, removes every hook, ends the
     helper. Blocks at most about 0.5 s for windows that do not answer, plus
     1 s (2 s when it must be ended) for a helper. On another thread the host
     thread does it (see "Threads"). 0 when a pairing was ended; 1 when there
     was none, when it is already ending (a call from inside its own end),
     when a hook could not be removed (the pairing is over all the same), or
     when the host thread did not take the stop in time
     (QNT_CAUSE_WRONG_THREAD: the pairing goes on): GetLastCauseQNT tells
     which. Not announced. It first checks the windows as IsRunning does on
     the host thread: a pairing whose window is gone ends with that window's
     cause, announced, and the stop gives 1 (QNT_CAUSE_NOTHING_PAIRED). */
  int32_t (QNT_CALL *StopPairing)(void);
} ModuleTableV1;

/* IsRunning */
#define QNT_ISRUNNING_OK 0           /* the answer was written */
#define QNT_ISRUNNING_NULL_POINTER 1 /* the pointer was null; nothing written */

/* StartPairing */
#define QNT_START_OK 0          /* the windows are paired */
#define QNT_START_ZERO_WINDOW 1 /* first or second is 0; an active pairing goes on */
#define QNT_START_NO_HOST 2     /* host 0 and no visible, unowned top-level window here;
                                   an active pairing goes on */
#define QNT_START_REFUSED 3     /* refused for one of the causes below; an active
                                   pairing has been ended */

/* StopPairing */
#define QNT_STOP_OK 0          /* the pairing was ended */
#define QNT_STOP_NOT_RUNNING 1 /* nothing was paired, the pairing is already ending, or
                                  a hook could not be removed (the pairing is over) */

/* The interface version GetVersionQNT returns: that of ModuleTableV1. */
#define QNT_VERSION 1

/* ---- Why a call failed: the causes -----------------------------------------
 * After a StartPairing or StopPairing that did not return 0, GetLastCauseQNT
 * gives the cause, the Win32 error that caused it (where there is one) and
 * the window it concerns; GetLastErrorTextQNT gives the same as one line of
 * text. On a refusal that a Win32 error caused, the call also leaves that
 * error as the thread's last error (GetLastError); otherwise it leaves the
 * thread's last error as it found it. These values never change meaning:
 * a later version only adds causes at the end. "Reserved" causes are not
 * given by this version. */
#define QNT_CAUSE_NONE 0                /* the last call succeeded, or there was none */
/* StartPairing, result 1 */
#define QNT_CAUSE_FIRST_WINDOW_ZERO 1   /* the first window is 0 */
#define QNT_CAUSE_SECOND_WINDOW_ZERO 2  /* the second window is 0 */
/* StartPairing, result 2 */
#define QNT_CAUSE_NO_HOST_WINDOW 3      /* host 0, and this process has no visible, unowned
                                           top-level window */
/* StartPairing, result 3: the arguments and the calling process */
#define QNT_CAUSE_HOST_WINDOW_GONE 4    /* the host window does not exist */
#define QNT_CAUSE_FIRST_WINDOW_GONE 5   /* the first window does not exist */
#define QNT_CAUSE_SECOND_WINDOW_GONE 6  /* the second window does not exist */
#define QNT_CAUSE_SAME_WINDOW 7         /* first and second are the same window */
#define QNT_CAUSE_HOST_OF_OTHER_PROCESS 8 /* the host window belongs to another process */
#define QNT_CAUSE_HOST_OF_OTHER_THREAD 9  /* the host window belongs to another thread */
#define QNT_CAUSE_NOT_DPI_AWARE 10      /* this process is not DPI-aware */
#define QNT_CAUSE_PAIRING_NOT_ENDED 11  /* the active pairing could not be ended */
/* StartPairing, result 3: the hooks (Win32 error) */
#define QNT_CAUSE_HOST_HOOKS_FAILED 12  /* the hooks on this thread could not be installed */
#define QNT_CAUSE_FIRST_HOOKS_FAILED 13 /* the first window's thread could not be hooked
                                           (ERROR_ACCESS_DENIED: its process is elevated) */
#define QNT_CAUSE_SECOND_HOOKS_FAILED 14 /* the same for the second window */
/* StartPairing, result 3: the helper for a window of the other bitness */
#define QNT_CAUSE_HELPER_MISSING 15     /* the helper is not beside the library (Win32 error) */
#define QNT_CAUSE_HELPER_NOT_STARTED 16 /* the helper could not be started (Win32 error) */
#define QNT_CAUSE_HELPER_FAILED 17      /* the helper ended before it had hooked the window
                                           (the other library missing beside it, say) */
#define QNT_CAUSE_HELPER_NO_ANSWER 18   /* the helper did not answer within 5 s */
#define QNT_CAUSE_HELPER_CHANNEL_FAILED 19 /* the helper's events could not be made (Win32 error) */
#define QNT_CAUSE_LIBRARY_FOLDER_UNKNOWN 20 /* the library's own folder cannot be read
                                               (Win32 error) */
/* StartPairing, result 3: the wait for the windows' clients */
#define QNT_CAUSE_FIRST_NO_CLIENT 21    /* the first window's thread runs, but no client answered
                                           from it within 0.5 s */
#define QNT_CAUSE_SECOND_NO_CLIENT 22   /* the same for the second window */
#define QNT_CAUSE_FIRST_NOT_RESPONDING 23 /* the first window's thread took nothing sent to it
                                             within 4 s (busy) */
#define QNT_CAUSE_SECOND_NOT_RESPONDING 24 /* the same for the second window */
#define QNT_CAUSE_FIRST_WINDOW_DESTROYED 25 /* the first window was destroyed during the start (and,
                                               as the end message's cause, during the pairing) */
#define QNT_CAUSE_SECOND_WINDOW_DESTROYED 26 /* the same for the second window */
#define QNT_CAUSE_ENDED_DURING_START 27 /* the pairing ended during the start (the host window
                                           was destroyed) */
/* StopPairing, result 1 */
#define QNT_CAUSE_NOTHING_PAIRED 28     /* no pairing was active */
#define QNT_CAUSE_ALREADY_ENDING 29     /* called from inside the pairing's own end */
#define QNT_CAUSE_UNHOOK_FAILED 30      /* the pairing ended, but a hook could not be removed */
/* Either */
#define QNT_CAUSE_INTERNAL_FAILURE 31   /* the call failed inside the library (out of memory) */
/* StartPairing, result 3 */
#define QNT_CAUSE_UNSUPPORTED_ARCHITECTURE 33 /* a window's process runs code of another
                                                 architecture than x86 and x64 (ARM64) */
#define QNT_CAUSE_BITNESS_UNKNOWN 35    /* the architecture of a window's process cannot be read
                                           (Win32 error) */
#define QNT_CAUSE_REENTRANT_CALL 37     /* called from inside the library's own work on a
                                           pairing (a message handled while a start waits) */
#define QNT_CAUSE_NOT_TOP_LEVEL 34      /* a window is not a top-level window: a child window,
                                           a message-only window, the desktop or the shell's */
#define QNT_CAUSE_TARGET_ENDED 38       /* a window's process ended during the start (and,
                                           as the end message's cause, during the pairing) */
#define QNT_CAUSE_FIRST_HUNG 41         /* the system counts the first window's thread as hung */
#define QNT_CAUSE_SECOND_HUNG 42        /* the same for the second window */
/* StartPairing or StopPairing, result 3 or 1 */
#define QNT_CAUSE_WRONG_THREAD 36       /* called on a thread other than the host window's,
                                           whose loop did not take the call over in time (it is
                                           busy or blocked): the pairing goes on */
/* The end message only (see "The end of a pairing") */
#define QNT_CAUSE_PAIRING_REPLACED 39   /* a new StartPairing ended the pairing */
#define QNT_CAUSE_LIBRARY_UNLOADED 40   /* the library was unloaded while paired */
#define QNT_CAUSE_CLIENT_LEFT 43        /* a paired window's client was told to detach by someone
                                           other than the host, or left: that window is no
                                           longer served */
/* Reserved */
#define QNT_CAUSE_PAIRED_BY_OTHER_HOST 32 /* the window is already paired by another program */

/* What GetLastCauseQNT writes. Set size to sizeof(QNT_Cause) before the call:
   the library fills the fields that fit in size (a later library with more
   fields still fills an older host's record) and sets size to what it filled. */
typedef struct QNT_Cause {
  uint32_t size;        /* in: sizeof(QNT_Cause); out: the bytes filled */
  int32_t cause;        /* QNT_CAUSE_* */
  uint32_t systemError; /* the Win32 error that caused it; 0 when none did */
  uint32_t window;      /* the window it concerns, as the table takes it; 0 for none */
} QNT_Cause;

/* GetLastCauseQNT */
#define QNT_GETCAUSE_OK 0         /* written */
#define QNT_GETCAUSE_BAD_RECORD 1 /* the pointer was null or size was less than 16; nothing written */

/* What GetPairingQNT writes: what is paired. Set size to sizeof(QNT_Pairing)
   before the call, as for QNT_Cause. */
typedef struct QNT_Pairing {
  uint32_t size;            /* in: sizeof(QNT_Pairing); out: the bytes filled */
  int32_t running;          /* 1 while paired (as IsRunning), else 0 and the windows 0 */
  uint32_t host;            /* the host window, as the table takes it */
  uint32_t first;           /* the first window */
  uint32_t second;          /* the second window */
  int32_t jointlyMaximized; /* 1 while the pair is jointly maximized */
} QNT_Pairing;

/* GetPairingQNT */
#define QNT_GETPAIRING_OK 0         /* written */
#define QNT_GETPAIRING_BAD_RECORD 1 /* the pointer was null or size was less than 24; nothing written */

/* ---- The exports, by name ---------------------------------------------------
 * Ordinals: GetModuleQNT_V1 1, GetVersionQNT 2, GetLastErrorTextQNT 3,
 * GetLastCauseQNT 4, GetPairingQNT 5, GetProductVersionQNT 6. Ordinals 3 to
 * 6 are later additions: look them up with GetProcAddress if your program
 * may meet an older library (1.0.0 has 1 to 3, 1.1.0 has 1 to 4 and 6).
 * Every one lets nothing be thrown into the caller, and all but
 * GetPairingQNT on the host thread (which checks the windows as IsRunning
 * does) return at once and send nothing. */
#define QNT_GET_MODULE_EXPORT "GetModuleQNT_V1"
#define QNT_GET_VERSION_EXPORT "GetVersionQNT"
#define QNT_GET_LAST_ERROR_TEXT_EXPORT "GetLastErrorTextQNT"
#define QNT_GET_LAST_CAUSE_EXPORT "GetLastCauseQNT"
#define QNT_GET_PRODUCT_VERSION_EXPORT "GetProductVersionQNT"
#define QNT_GET_PAIRING_EXPORT "GetPairingQNT"
typedef const ModuleTableV1 *(QNT_CALL *QNT_GetModuleFn)(void);
typedef int32_t (QNT_CALL *QNT_GetVersionFn)(void);
typedef int32_t (QNT_CALL *QNT_GetLastErrorTextFn)(wchar_t *buffer, int32_t capacity);
typedef int32_t (QNT_CALL *QNT_GetLastCauseFn)(QNT_Cause *cause);
typedef uint32_t (QNT_CALL *QNT_GetProductVersionFn)(void);
typedef int32_t (QNT_CALL *QNT_GetPairingFn)(QNT_Pairing *pairing);

/* The table; the same address on every call. */
QNT_API const ModuleTableV1 *QNT_CALL GetModuleQNT_V1(void) QNT_NOEXCEPT;
/* QNT_VERSION: the interface version. */
QNT_API int32_t QNT_CALL GetVersionQNT(void) QNT_NOEXCEPT;

/* Why the calling thread's last StartPairing or StopPairing failed, as one
   line that ends with a line feed (no carriage return); empty after a
   success. Copies at most capacity - 1 characters and a terminating 0 into
   buffer (nothing when buffer is NULL or capacity is not positive) and
   returns the text's whole length, without the 0: a result of capacity or
   more means the copy was cut short. Any thread; each reads its own. */
QNT_API int32_t QNT_CALL GetLastErrorTextQNT(wchar_t *buffer, int32_t capacity) QNT_NOEXCEPT;

/* The cause of the calling thread's last StartPairing or StopPairing
   (QNT_CAUSE_NONE after a success): see QNT_Cause. Any thread; each reads
   its own. Returns QNT_GETCAUSE_OK or QNT_GETCAUSE_BAD_RECORD. */
QNT_API int32_t QNT_CALL GetLastCauseQNT(QNT_Cause *cause) QNT_NOEXCEPT;

/* The product version of the loaded library, as QNT_PRODUCT_VERSION. */
QNT_API uint32_t QNT_CALL GetProductVersionQNT(void) QNT_NOEXCEPT;

/* What is paired: see QNT_Pairing. Any thread: on the host thread it first
   checks the windows as IsRunning does (and may end the pairing); on another
   it reads what the host thread last published. Returns QNT_GETPAIRING_OK
   or QNT_GETPAIRING_BAD_RECORD. */
QNT_API int32_t QNT_CALL GetPairingQNT(QNT_Pairing *pairing) QNT_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* RC_INVOKED */

#endif /* QNTLIB_H */
