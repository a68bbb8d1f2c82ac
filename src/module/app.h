// The library's load and unload in each process.
#pragma once

#include "platform/types.h"

namespace qnt {

class CQNTLibApp {
 public:
  // At load: records the library's module handle. Never fails the load.
  bool InitInstance(ModuleHandle module) noexcept;
  // At unload, before the per-process state is destroyed: ends an active
  // pairing. Returns 1.
  int ExitInstance() noexcept;
};

}  // namespace qnt
