// Processes: the bitness of a process, against that of the library's own code.
//
// Contract: every call returns at once. Failures answer 0, with LastError
// where Win32 sets it. Nothing here throws.
#pragma once

#include <cstdint>

namespace qnt::platform {

// The bitness of the library's own code: 64 for QNTLib.dll, 32 for
// QNTLib32.dll (the simulated desktop: that of the current process).
int CurrentBitness();

// 32 or 64 for the process (IsWow64Process2 or IsWow64Process, looked up at
// run time); 0 when it cannot be told (no such process, no access).
int ProcessBitness(std::uint32_t processId);

}  // namespace qnt::platform
