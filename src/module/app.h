// The library's load and unload in each process.
#pragma once

#include "platform/types.h"

namespace qnt {

class CQNTLibApp {
 public:
  // At load: nothing to do (the platform names the library's module when
  // asked); never fails the load.
  bool InitInstance() noexcept;
  // At unload, before the per-process state is destroyed: ends an active
  // pairing. Returns 1.
  int ExitInstance() noexcept;
};

}  // namespace qnt
