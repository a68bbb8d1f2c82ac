// libFuzzer target: a user's actions on a paired system, mixed with what a
// third process forges to the host window.
#include <cstddef>
#include <cstdint>

#include "fuzz/forgery_input.h"
#include "fuzz/fuzz_main.h"

namespace {
bool g_trace = false;
bool g_hangs = true;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qnt::fuzz::InstallFailureListener();
  g_trace = qnt::fuzz::TraceRequested();
  g_hangs = qnt::fuzz::HangsAllowed();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qnt::fuzz::CheckOutcome("forgery", qnt::fuzz::RunForgeryInput(data, size, g_trace, g_hangs));
  return 0;
}
