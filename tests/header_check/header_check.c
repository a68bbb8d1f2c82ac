/* The public header compiles as C (C99 and later). */
#include "qntlib.h"

static int32_t QntHeaderCheckC(const ModuleTableV1 *table) {
  int32_t running = 0;
  return table->IsRunning(&running) + table->StartPairing(0u, 0u, 0u) + table->StopPairing() +
         QNT_START_OK + QNT_STOP_OK + QNT_ISRUNNING_OK;
}

int32_t (*qnt_header_check_c)(const ModuleTableV1 *) = QntHeaderCheckC;
