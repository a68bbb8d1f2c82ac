// Processes, their machines and the kernel objects the attach helper needs:
// the library starts a helper program of the other bitness and the two meet
// through two unnamed events and the host's process handle, which the helper
// inherits.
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

// Machines (IMAGE_FILE_MACHINE_*): the instruction set a process's code is
// built for. A process loads modules of its own machine only; an x64 process
// on ARM64 Windows is emulated, and an ARM64EC one runs x64 code beside its own.
inline constexpr std::uint16_t kMachineUnknown = 0;
inline constexpr std::uint16_t kMachineX86 = 0x014C;
inline constexpr std::uint16_t kMachineArm = 0x01C4;  // 32-bit ARM (Thumb-2)
inline constexpr std::uint16_t kMachineIa64 = 0x0200;
inline constexpr std::uint16_t kMachineArm64EC = 0xA641;
inline constexpr std::uint16_t kMachineX64 = 0x8664;
inline constexpr std::uint16_t kMachineArm64 = 0xAA64;

// The bitness of the library's own code: 64 for QNTLib.dll, 32 for
// QNTLib32.dll (the simulated desktop: that of the current process).
int CurrentBitness();
// The machine of the library's own code: x64 for QNTLib.dll, x86 for
// QNTLib32.dll.
std::uint16_t CurrentMachine();

// The machine of the process's code: GetProcessInformation(ProcessMachineTypeInfo)
// where it exists (Windows 11, the first with x64 emulation on ARM64), else
// IsWow64Process2 (Windows 10 1511), else IsWow64Process, each looked up at
// run time. kMachineUnknown when it cannot be read (no such process, no
// access), with LastError.
std::uint16_t ProcessMachine(std::uint32_t processId);

// Mandatory integrity levels: the RID of a token's integrity SID
// (TokenIntegrityLevel), which UIPI compares before a message may pass.
inline constexpr std::uint32_t kIntegrityLow = 0x1000;
inline constexpr std::uint32_t kIntegrityMedium = 0x2000;
inline constexpr std::uint32_t kIntegrityHigh = 0x3000;
// The integrity level of the process's token, read with
// OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION) and OpenProcessToken
// (advapi32, looked up at run time); 0 when it cannot be read (no such
// process, no access), with LastError.
std::uint32_t ProcessIntegrity(std::uint32_t processId);

// The directory of the module's file, with its trailing separator; empty on
// failure.
std::u16string ModuleDirectory(ModuleHandle module);

// CreateProcessW(path, commandLine) with no window of its own and the busy
// cursor off (STARTF_FORCEOFFFEEDBACK), inheriting exactly the handles given
// and no other (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), at their values here.
// They are inheritable for that start only, so that no other program this
// process starts gets them. The process handle (SYNCHRONIZE and terminate
// rights), 0 on failure.
KernelHandle StartProgram(const std::u16string& path, const std::u16string& commandLine,
                          const std::vector<KernelHandle>& inherited);

// A handle to the calling process with SYNCHRONIZE (signalled when it
// ends) and the right to query it (ProcessIdOf): what a program it starts
// inherits to wait on it. 0 on failure.
KernelHandle HandleToThisProcess();
// OpenProcess(SYNCHRONIZE, processId): a handle that is signalled once that
// process has ended (WaitForAny on it answers 0 from then on), also when its
// identifier is handed to another process later. 0 on failure (no such
// process, or no access: another user's process), with LastError.
KernelHandle OpenProcessToWatch(std::uint32_t processId);
// An unnamed, manual-reset, unsignalled event (CreateEventW). 0 on failure,
// with LastError.
KernelHandle CreateUnnamedEvent();

// TerminateProcess; false on failure (the process has already ended, too).
bool EndProgram(KernelHandle process, std::uint32_t exitCode);
// GetExitCodeProcess of an ended process; false while it runs or on failure.
bool ProgramExitCode(KernelHandle process, std::uint32_t& exitCode);

bool SignalEvent(KernelHandle event);  // SetEvent
// Whether handle is, in this process, an event that is not set: a wait on it
// times out and ResetEvent takes it. What an inherited channel event must be.
bool IsUnsetEvent(KernelHandle handle);
// GetProcessId: the process a process handle of this process names; 0 for
// any other value.
std::uint32_t ProcessIdOf(KernelHandle process);

inline constexpr int kWaitTimedOut = -1;
inline constexpr int kWaitFailed = -2;
// WaitForMultipleObjects(any): the index of the first signalled handle,
// kWaitTimedOut, or kWaitFailed (a handle this process does not hold, too).
// Handles no messages meanwhile.
int WaitForAny(const std::vector<KernelHandle>& handles, std::uint32_t timeoutMs);
// The same wait, which handles the messages other threads send to the
// calling thread meanwhile (MsgWaitForMultipleObjectsEx with QS_SENDMESSAGE),
// never a posted one, so that a long wait neither blocks their senders nor
// leaves the thread's windows unanswered.
int WaitForAnyHandlingSentMessages(const std::vector<KernelHandle>& handles, std::uint32_t timeoutMs);

void CloseKernelHandle(KernelHandle handle);  // CloseHandle; 0 is ignored

// The process has ended: OpenProcess(SYNCHRONIZE) finds no process of that
// identifier, or its handle is signalled. False while it runs, and when it
// cannot be opened for any other reason (no access: it exists).
bool ProcessEnded(std::uint32_t processId);

}  // namespace qnt::platform
