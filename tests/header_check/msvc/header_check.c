/* qntlib.h in MSVC mode, whatever the default calling convention (/Gz, /Gv):
 * every export, typedef and table entry is __cdecl, so a host built
 * with another default still links to the undecorated names and calls with
 * the stack cleanup the DLL does. Compiled by msvc_check.sh. */
#include "qntlib.h"

#define QNT_IS(expression, type) _Generic((expression), type: 1, default: 0)

_Static_assert(QNT_IS(&GetModuleQNT_V1, const ModuleTableV1 *(__cdecl *)(void)), "GetModuleQNT_V1 is not __cdecl");
_Static_assert(QNT_IS(&GetVersionQNT, int32_t(__cdecl *)(void)), "GetVersionQNT is not __cdecl");
_Static_assert(QNT_IS(&GetLastErrorTextQNT, int32_t(__cdecl *)(wchar_t *, int32_t)),
               "GetLastErrorTextQNT is not __cdecl");
_Static_assert(QNT_IS(&GetLastCauseQNT, int32_t(__cdecl *)(QNT_Cause *)), "GetLastCauseQNT is not __cdecl");
_Static_assert(QNT_IS(&GetProductVersionQNT, uint32_t(__cdecl *)(void)), "GetProductVersionQNT is not __cdecl");
_Static_assert(QNT_IS(&GetPairingQNT, int32_t(__cdecl *)(QNT_Pairing *)), "GetPairingQNT is not __cdecl");
_Static_assert(QNT_IS((QNT_GetModuleFn)0, const ModuleTableV1 *(__cdecl *)(void)), "QNT_GetModuleFn");
_Static_assert(QNT_IS((QNT_GetVersionFn)0, int32_t(__cdecl *)(void)), "QNT_GetVersionFn");
_Static_assert(QNT_IS((QNT_GetLastErrorTextFn)0, int32_t(__cdecl *)(wchar_t *, int32_t)), "QNT_GetLastErrorTextFn");
_Static_assert(QNT_IS((QNT_GetLastCauseFn)0, int32_t(__cdecl *)(QNT_Cause *)), "QNT_GetLastCauseFn");
_Static_assert(QNT_IS((QNT_GetProductVersionFn)0, uint32_t(__cdecl *)(void)), "QNT_GetProductVersionFn");
_Static_assert(QNT_IS((QNT_GetPairingFn)0, int32_t(__cdecl *)(QNT_Pairing *)), "QNT_GetPairingFn");
_Static_assert(QNT_IS(((const ModuleTableV1 *)0)->IsRunning, int32_t(__cdecl *)(int32_t *)), "IsRunning");
_Static_assert(QNT_IS(((const ModuleTableV1 *)0)->StartPairing, int32_t(__cdecl *)(uint32_t, uint32_t, uint32_t)),
               "StartPairing");
_Static_assert(QNT_IS(((const ModuleTableV1 *)0)->StopPairing, int32_t(__cdecl *)(void)), "StopPairing");
_Static_assert(sizeof(ModuleTableV1) == 3 * sizeof(void *), "ModuleTableV1");
_Static_assert(sizeof(QNT_Cause) == 16, "QNT_Cause");
_Static_assert(sizeof(QNT_Pairing) == 24, "QNT_Pairing");
_Static_assert(QNT_PRODUCT_VERSION == QNT_MAKE_PRODUCT_VERSION(QNT_PRODUCT_VERSION_MAJOR, QNT_PRODUCT_VERSION_MINOR,
                                                               QNT_PRODUCT_VERSION_PATCH),
               "QNT_PRODUCT_VERSION");

/* Calls through the import library, as a linked host does. */
int32_t QntHeaderCheckMsvc(void) {
  int32_t running = 0;
  QNT_Cause cause = {sizeof(QNT_Cause), 0, 0, 0};
  QNT_Pairing pairing = {sizeof(QNT_Pairing), 0, 0, 0, 0, 0};
  const ModuleTableV1 *table = GetModuleQNT_V1();
  return table->IsRunning(&running) + table->StartPairing(0u, 0u, 0u) + table->StopPairing() + GetVersionQNT() +
         GetLastErrorTextQNT(0, 0) + GetLastCauseQNT(&cause) + (int32_t)GetProductVersionQNT() +
         GetPairingQNT(&pairing);
}
