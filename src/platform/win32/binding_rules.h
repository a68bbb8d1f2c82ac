// The Win32 binding's own decisions, kept free of windows.h so that the
// native tests can check them: how an unanswered send is told apart, what
// the placement fallback does with a show command, how a process's
// machine is read from the WOW64 answers, and when a process counts as ended.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/process.h"
#include "platform/types.h"

namespace qnt::platform::win32 {

// SendMessageW has no failure result of its own: 0 may be the answer, so
// only the last error tells a lost send from a delivered one.
inline SendOutcome ClassifySend(LResult result, std::uint32_t lastError) {
  return result == 0 && lastError == kErrorInvalidWindowHandle ? SendOutcome::Failed : SendOutcome::Delivered;
}

// SendMessageTimeoutW returned 0. SMTO_ABORTIFHUNG refuses at once with the
// same result as a time-out, so the receiver's hung state tells the two apart.
inline SendOutcome ClassifyUnansweredSend(bool windowExists, bool receiverHung, std::uint32_t lastError) {
  if (!windowExists) return SendOutcome::Failed;
  if (receiverHung) return SendOutcome::Hung;
  if (lastError == kErrorTimeout || lastError == kErrorSuccess) return SendOutcome::TimedOut;
  return SendOutcome::Failed;
}

// The flags of a bounded send. While it waits, SMTO_NORMAL lets the sending
// thread run the messages other threads send to it; during the library's
// own unload it holds the loader lock, and must run nobody's code:
// SMTO_BLOCK. SMTO_ABORTIFHUNG either way (a hung receiver refuses at once).
inline constexpr std::uint32_t kSmtoNormal = 0x0000;
inline constexpr std::uint32_t kSmtoBlock = 0x0001;
inline constexpr std::uint32_t kSmtoAbortIfHung = 0x0002;
inline std::uint32_t SendTimeoutFlags(bool inLibraryUnload) {
  return (inLibraryUnload ? kSmtoBlock : kSmtoNormal) | kSmtoAbortIfHung;
}

// The show commands after which ShowWindow leaves a window shown normal.
inline bool ShowsNormal(std::uint32_t showCmd) {
  return showCmd == 1 /* SW_SHOWNORMAL */ || showCmd == 9 /* SW_RESTORE */ || showCmd == 4 /* SW_SHOWNOACTIVATE */ ||
         showCmd == 5 /* SW_SHOW */ || showCmd == 8 /* SW_SHOWNA */;
}

// The placement fallback (SetWindowPlacement refused on another process's
// window, as under Wine) moves the window to the placement's normal position
// only when it was shown normal and stays so: a minimized or maximized one
// returns to the normal position the system keeps for it.
inline bool FallbackMovesToNormalPosition(bool wasNormal, std::uint32_t showCmd) {
  return wasNormal && ShowsNormal(showCmd);
}

// IsWow64Process2 names a process's machine only under WOW64; a process
// that is not there runs the system's own machine (nativeMachine). Where x64
// code is emulated (Windows 11 on ARM64: the systems whose
// GetProcessInformation knows machines) an x64 process is not under WOW64
// either, so a native answer there is no answer.
inline std::uint16_t MachineFromWow64Process2(std::uint16_t processMachine, std::uint16_t nativeMachine,
                                              bool x64MayBeEmulated) {
  if (processMachine != kMachineUnknown) return processMachine;
  if (nativeMachine == kMachineArm64 && x64MayBeEmulated) return kMachineUnknown;
  return nativeMachine;
}

// GetNativeSystemInfo's wProcessorArchitecture as a machine.
inline std::uint16_t MachineOfProcessorArchitecture(std::uint16_t architecture) {
  switch (architecture) {
    case 0: return kMachineX86;     // PROCESSOR_ARCHITECTURE_INTEL
    case 5: return kMachineArm;     // PROCESSOR_ARCHITECTURE_ARM
    case 6: return kMachineIa64;    // PROCESSOR_ARCHITECTURE_IA64
    case 9: return kMachineX64;     // PROCESSOR_ARCHITECTURE_AMD64
    case 12: return kMachineArm64;  // PROCESSOR_ARCHITECTURE_ARM64
    default: return kMachineUnknown;
  }
}

// IsWow64Process, where IsWow64Process2 is missing (before Windows 10 1511,
// when WOW64 ran x86 code only): a WOW64 process is x86, any other runs the
// system's machine.
inline std::uint16_t MachineFromWow64Process(bool wow64, std::uint16_t systemMachine) {
  return wow64 ? kMachineX86 : systemMachine;
}

// OpenProcess failed: only ERROR_INVALID_PARAMETER says that no process has
// the identifier; any other failure (access denied: an elevated or another
// user's process) is about a process that exists.
inline bool EndedWhenNotOpened(std::uint32_t lastError) { return lastError == 87 /* ERROR_INVALID_PARAMETER */; }

}  // namespace qnt::platform::win32
