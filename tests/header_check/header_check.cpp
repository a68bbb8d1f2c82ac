// The public header compiles as C++ and declares exports callable through its pointer types.
#include "qntlib.h"

#include <type_traits>

static_assert(std::is_convertible_v<decltype(&GetModuleQNT_V1), QNT_GetModuleFn>);
static_assert(std::is_convertible_v<decltype(&GetVersionQNT), QNT_GetVersionFn>);
static_assert(std::is_convertible_v<decltype(&GetLastErrorTextQNT), QNT_GetLastErrorTextFn>);
static_assert(std::is_convertible_v<decltype(&GetLastCauseQNT), QNT_GetLastCauseFn>);
static_assert(std::is_convertible_v<decltype(&GetProductVersionQNT), QNT_GetProductVersionFn>);
static_assert(std::is_convertible_v<decltype(&GetPairingQNT), QNT_GetPairingFn>);
static_assert(std::is_standard_layout_v<QNT_Pairing> && sizeof(QNT_Pairing) == 24);
static_assert(std::is_standard_layout_v<QNT_Cause> && sizeof(QNT_Cause) == 16);
static_assert(std::is_standard_layout_v<ModuleTableV1>);
static_assert(sizeof(ModuleTableV1) == 3 * sizeof(void*));
