// Processes, bitness and the kernel objects the attach helper needs: the
// library starts a helper program of the other bitness and the two meet
// through two named events and each other's process handle.
//
// Contract: every call returns at once but WaitForAny, which returns within
// its time-out. Failures answer 0 / false / an empty value, with LastError
// where Win32 sets it. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace qnt::platform {

using KernelHandle = std::uintptr_t;  // a process or event HANDLE; 0 is "none"

// The bitness of the library's own code: 64 for QNTLib.dll, 32 for
// QNTLib32.dll (the simulated desktop: that of the current process).
int CurrentBitness();

// 32 or 64 for the process (IsWow64Process2 or IsWow64Process, looked up at
// run time); 0 when it cannot be told (no such process, no access).
int ProcessBitness(std::uint32_t processId);

// The directory of the module's file, with its trailing separator; empty on
// failure.
std::u16string ModuleDirectory(ModuleHandle module);

// CreateProcessW(path, commandLine), inheriting no handle, with no window of
// its own. The process handle (SYNCHRONIZE and terminate rights), 0 on failure.
KernelHandle StartProgram(const std::u16string& path, const std::u16string& commandLine);

// OpenProcess(SYNCHRONIZE) on the process: signalled when it ends. 0 on failure.
KernelHandle OpenProcessToWaitFor(std::uint32_t processId);

// TerminateProcess; false on failure (the process has already ended, too).
bool EndProgram(KernelHandle process, std::uint32_t exitCode);

// A manual-reset, unsignalled event of that name (CreateEventW): 0 on failure,
// or when an object of that name exists already.
KernelHandle CreateNamedEvent(const std::u16string& name);
// OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE) on an existing one; 0 on failure.
KernelHandle OpenNamedEvent(const std::u16string& name);
bool SignalEvent(KernelHandle event);  // SetEvent

inline constexpr int kWaitTimedOut = -1;
inline constexpr int kWaitFailed = -2;
// WaitForMultipleObjects(any): the index of the first signalled handle,
// kWaitTimedOut, or kWaitFailed. Handles no messages meanwhile.
int WaitForAny(const std::vector<KernelHandle>& handles, std::uint32_t timeoutMs);

void CloseKernelHandle(KernelHandle handle);  // CloseHandle; 0 is ignored

}  // namespace qnt::platform
