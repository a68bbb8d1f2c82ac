// Processes: bitness.
#include "platform/process.h"
#include "platform/win32/win32_api.h"

namespace qnt::platform {
namespace {

// Looked up at run time: IsWow64Process2 exists from Windows 10 1511 on, and
// _WIN32_WINNT is pinned below that.
template <class Function>
Function Kernel32Function(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);

constexpr USHORT kMachineUnknown = 0;
constexpr USHORT kMachineAmd64 = 0x8664;
constexpr USHORT kMachineArm64 = 0xAA64;
constexpr USHORT kMachineIa64 = 0x0200;

// Whether the system is 64-bit: always from a 64-bit process; a 32-bit one
// is on a 64-bit system exactly when it runs under WOW64.
bool SystemIs64Bit() {
  if (sizeof(void*) == 8) return true;
  auto isWow64 = Kernel32Function<IsWow64ProcessFn>("IsWow64Process");
  BOOL wow64 = FALSE;
  return isWow64 != nullptr && isWow64(::GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace

int CurrentBitness() { return sizeof(void*) == 8 ? 64 : 32; }

int ProcessBitness(std::uint32_t processId) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return 0;
  int bits = 0;
  if (auto isWow64Process2 = Kernel32Function<IsWow64Process2Fn>("IsWow64Process2")) {
    USHORT processMachine = kMachineUnknown, nativeMachine = kMachineUnknown;
    if (isWow64Process2(process, &processMachine, &nativeMachine)) {
      // A process under WOW64 names its (32-bit) machine; a native one, none.
      const bool native64 = nativeMachine == kMachineAmd64 || nativeMachine == kMachineArm64 ||
                            nativeMachine == kMachineIa64;
      bits = processMachine != kMachineUnknown ? 32 : (native64 ? 64 : 32);
    }
  }
  if (bits == 0) {
    if (auto isWow64Process = Kernel32Function<IsWow64ProcessFn>("IsWow64Process")) {
      BOOL wow64 = FALSE;
      if (isWow64Process(process, &wow64)) bits = wow64 ? 32 : (SystemIs64Bit() ? 64 : 32);
    } else {
      bits = 32;  // a system without WOW64 runs 32-bit processes only
    }
  }
  ::CloseHandle(process);
  return bits;
}

}  // namespace qnt::platform
