/* A program linked the way the MSVC linker links one: an MSVC-target object,
 * lld-link, QNTLib.lib and no C runtime. It calls each of the three exports
 * through the import library; exit status 0 when they answer as qntlib.h
 * says, else a bit per wrong answer. */
#include "qntlib.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

void start(void) {
  unsigned int status = 0;
  int32_t running = -1;
  const ModuleTableV1 *table = GetModuleQNT_V1();
  if (GetVersionQNT() != QNT_VERSION) status |= 1;
  if (table == 0 || table->IsRunning(&running) != QNT_ISRUNNING_OK || running != 0) status |= 2;
  /* Nothing is paired: the stop fails and says why. */
  if (table == 0 || table->StopPairing() != QNT_STOP_NOT_RUNNING || GetLastErrorTextQNT(0, 0) <= 0) status |= 4;
  ExitProcess(status);
}
