// Processes, bitness and kernel objects for the attach helper.
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win32/win32_api.h"

namespace qnt::platform {
namespace {

HANDLE ToHandle(KernelHandle handle) { return reinterpret_cast<HANDLE>(handle); }
KernelHandle FromHandle(HANDLE handle) { return reinterpret_cast<KernelHandle>(handle); }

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

std::u16string ModuleDirectory(ModuleHandle module) try {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(reinterpret_cast<HMODULE>(module), path.data(),
                                              static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      std::u16string text(win32::FromWide(path.data()), length);
      const std::size_t slash = text.find_last_of(u"\\/");
      return slash == std::u16string::npos ? std::u16string() : text.substr(0, slash + 1);
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
} catch (...) {
  return {};
}

KernelHandle StartProgram(const std::u16string& path, const std::u16string& arguments) {
  std::u16string commandLine;
  try {
    commandLine = u"\"" + path + u"\" " + arguments;
  } catch (...) {
    return 0;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // No handle inherited: the helper must not keep open a pipe or a file of
  // the host application's.
  if (!::CreateProcessW(win32::ToWide(path.c_str()), reinterpret_cast<wchar_t*>(commandLine.data()), nullptr,
                        nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return 0;
  }
  ::CloseHandle(process.hThread);
  return FromHandle(process.hProcess);
}

KernelHandle OpenProcessToWaitFor(std::uint32_t processId) {
  return FromHandle(::OpenProcess(SYNCHRONIZE, FALSE, processId));
}

bool EndProgram(KernelHandle process, std::uint32_t exitCode) {
  return ::TerminateProcess(ToHandle(process), exitCode) != FALSE;
}

KernelHandle CreateNamedEvent(const std::u16string& name) {
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, win32::ToWide(name.c_str()));
  if (event != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(event);
    ::SetLastError(ERROR_ALREADY_EXISTS);
    return 0;
  }
  return FromHandle(event);
}

KernelHandle OpenNamedEvent(const std::u16string& name) {
  return FromHandle(::OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, win32::ToWide(name.c_str())));
}

bool SignalEvent(KernelHandle event) { return ::SetEvent(ToHandle(event)) != FALSE; }

int WaitForAny(const std::vector<KernelHandle>& handles, std::uint32_t timeoutMs) {
  HANDLE native[MAXIMUM_WAIT_OBJECTS];
  if (handles.empty() || handles.size() > MAXIMUM_WAIT_OBJECTS) return kWaitFailed;
  for (std::size_t i = 0; i < handles.size(); ++i) native[i] = ToHandle(handles[i]);
  const DWORD count = static_cast<DWORD>(handles.size());
  const DWORD result = ::WaitForMultipleObjects(count, native, FALSE, timeoutMs);
  if (result < WAIT_OBJECT_0 + count) return static_cast<int>(result - WAIT_OBJECT_0);
  if (result == WAIT_TIMEOUT) return kWaitTimedOut;
  return kWaitFailed;
}

void CloseKernelHandle(KernelHandle handle) {
  if (handle != 0) (void)::CloseHandle(ToHandle(handle));
}

}  // namespace qnt::platform
