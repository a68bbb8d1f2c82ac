// libFuzzer target: sequences of user actions and messages on a paired
// system.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_main.h"
#include "fuzz/user_session_input.h"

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
  qnt::fuzz::CheckOutcome("user_session", qnt::fuzz::RunUserSessionInput(data, size, g_trace, g_hangs));
  return 0;
}
