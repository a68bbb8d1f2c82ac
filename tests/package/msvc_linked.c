/* A program linked the way the MSVC linker links one: an MSVC-target object
 * (compiled with /Gz, among others, so that __stdcall is its default),
 * lld-link, QNTLib.lib or QNTLib32.lib and no C runtime. It calls each export
 * through the import library and each table function through its pointer,
 * many times: a call whose stack cleanup the caller and the DLL disagreed
 * on would move the stack a few bytes each time until it overflowed. Exit
 * status 0 when every answer is what qntlib.h says, else a bit per wrong
 * answer. */
#include "qntlib.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void __stdcall SetLastError(unsigned long code);
__declspec(dllimport) unsigned long __stdcall GetLastError(void);

/* Where the stack is at a call: the frame of a function of its own. */
__declspec(noinline) static uintptr_t StackMark(void) { return (uintptr_t)__builtin_frame_address(0); }

/* The entry point, named by lld-link: __cdecl whatever the default. */
void __cdecl start(void) {
  unsigned int status = 0;
  int32_t running = -1;
  int i;
  uintptr_t before, after;
  QNT_Cause cause = {sizeof(QNT_Cause), -1, 1, 1};
  QNT_Pairing pairing = {sizeof(QNT_Pairing), -1, 1, 1, 1, 1};
  const ModuleTableV1 *table = GetModuleQNT_V1();
  if (GetVersionQNT() != QNT_VERSION || GetProductVersionQNT() != QNT_PRODUCT_VERSION) status |= 1;
  if (table == 0 || table->IsRunning(&running) != QNT_ISRUNNING_OK || running != 0) status |= 2;
  /* Nothing is paired: the stop fails, says why, and leaves the thread's
     last error alone. */
  SetLastError(12345);
  if (table == 0 || table->StopPairing() != QNT_STOP_NOT_RUNNING || GetLastErrorTextQNT(0, 0) <= 0) status |= 4;
  if (GetLastError() != 12345) status |= 8;
  if (GetLastCauseQNT(&cause) != QNT_GETCAUSE_OK || cause.cause != QNT_CAUSE_NOTHING_PAIRED || cause.systemError != 0)
    status |= 16;
  if (GetPairingQNT(&pairing) != QNT_GETPAIRING_OK || pairing.running != 0 || pairing.first != 0) status |= 64;
  if (table != 0) {
    before = StackMark();
    for (i = 0; i < 100000; ++i) {
      (void)table->IsRunning(&running);
      (void)table->StartPairing(0u, 0u, 0u);
    }
    after = StackMark();
    if (before != after) status |= 32;
  }
  ExitProcess(status);
}
