// libFuzzer target: the host's and the clients' hook procedures in a paired
// system, fed with arbitrary records and messages.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_main.h"
#include "fuzz/hook_procs_input.h"

namespace {
bool g_trace = false;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qnt::fuzz::InstallFailureListener();
  g_trace = qnt::fuzz::TraceRequested();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qnt::fuzz::CheckOutcome("hook_procs", qnt::fuzz::RunHookProcsInput(data, size, g_trace));
  return 0;
}
