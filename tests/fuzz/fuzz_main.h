// What the fuzz targets share: a failure of the simulated desktop or of an
// invariant is a crash, so that libFuzzer stops and keeps the input.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qnt::fuzz {

// The simulated desktop reports through GoogleTest; outside a test nobody
// would look, so every failure it adds ends the run here.
class AbortOnFailure : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    std::fprintf(stderr, "%s:%d: %s\n", result.file_name() != nullptr ? result.file_name() : "?",
                 result.line_number(), result.message());
    std::abort();
  }
};

inline bool TraceRequested() {
  const char* value = std::getenv("QNT_FUZZ_TRACE");
  return value != nullptr && *value != '\0' && *value != '0';
}

// QNT_FUZZ_NO_HANGS=1: no thread stops answering (to look past a known hang).
inline bool HangsAllowed() {
  const char* value = std::getenv("QNT_FUZZ_NO_HANGS");
  return value == nullptr || *value == '\0' || *value == '0';
}

inline void InstallFailureListener() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new AbortOnFailure);
}

inline void CheckOutcome(const char* fuzzTarget, const std::string& found) {
  if (found.empty()) return;
  std::fprintf(stderr, "%s: invariant broken\n%s", fuzzTarget, found.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace qnt::fuzz
