// The clock of the Wine bench programs: QueryPerformanceCounter ticks, which
// every process of a Wine prefix reads from the same monotonic clock, and
// milliseconds from them. Windows programs only: windows.h first.
#pragma once

namespace qnt_bench_clock {

inline LONGLONG Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

inline LONGLONG Frequency() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return f.QuadPart;
}

// Ticks per second, for Ms: a program's main sets it once from Frequency().
inline LONGLONG frequency = 1;

inline double Ms(LONGLONG ticks) { return static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency); }

}  // namespace qnt_bench_clock
