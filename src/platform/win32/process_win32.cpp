// Processes, their machines and kernel objects for the attach helper.
#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win32/binding_rules.h"
#include "platform/win32/physical_coordinates.h"
#include "platform/win32/unload_bound.h"
#include "platform/win32/win32_api.h"

namespace qnt::platform {
namespace {

HANDLE ToHandle(KernelHandle handle) { return reinterpret_cast<HANDLE>(handle); }
KernelHandle FromHandle(HANDLE handle) { return reinterpret_cast<KernelHandle>(handle); }

// Looked up at run time: GetProcessInformation's machine query exists from
// Windows 11 on, IsWow64Process2 from Windows 10 1511, and _WIN32_WINNT is
// pinned below both.
template <class Function>
Function Kernel32Function(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

using GetProcessInformationFn = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);

// PROCESS_INFORMATION_CLASS's ProcessMachineTypeInfo and its
// PROCESS_MACHINE_INFORMATION, which the pinned headers do not declare.
constexpr int kProcessMachineTypeInfo = 9;
struct ProcessMachineInformation {
  USHORT processMachine;
  USHORT reserved;
  DWORD machineAttributes;
};

// The system's own machine, as GetNativeSystemInfo names it.
std::uint16_t SystemMachine() {
  SYSTEM_INFO info{};
  ::GetNativeSystemInfo(&info);
  return win32::MachineOfProcessorArchitecture(info.wProcessorArchitecture);
}

std::uint16_t MachineOf(HANDLE process) {
  bool x64MayBeEmulated = false;
  if (auto query = Kernel32Function<GetProcessInformationFn>("GetProcessInformation")) {
    ProcessMachineInformation info{};
    if (query(process, kProcessMachineTypeInfo, &info, sizeof info)) return info.processMachine;
    // A system that does not know the query (before Windows 11) has no x64
    // emulation either.
    x64MayBeEmulated = ::GetLastError() != ERROR_INVALID_PARAMETER;
  }
  if (auto isWow64Process2 = Kernel32Function<IsWow64Process2Fn>("IsWow64Process2")) {
    USHORT processMachine = kMachineUnknown, nativeMachine = kMachineUnknown;
    if (!isWow64Process2(process, &processMachine, &nativeMachine)) return kMachineUnknown;
    return win32::MachineFromWow64Process2(processMachine, nativeMachine, x64MayBeEmulated);
  }
  auto isWow64Process = Kernel32Function<IsWow64ProcessFn>("IsWow64Process");
  BOOL wow64 = FALSE;
  if (isWow64Process != nullptr && !isWow64Process(process, &wow64)) return kMachineUnknown;
  return win32::MachineFromWow64Process(wow64 != FALSE, SystemMachine());
}

}  // namespace

int CurrentBitness() { return sizeof(void*) == 8 ? 64 : 32; }

std::uint16_t CurrentMachine() { return sizeof(void*) == 8 ? kMachineX64 : kMachineX86; }

std::uint16_t ProcessMachine(std::uint32_t processId) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return kMachineUnknown;
  const std::uint16_t machine = MachineOf(process);
  const DWORD error = ::GetLastError();
  ::CloseHandle(process);
  ::SetLastError(error);
  return machine;
}

namespace {

using OpenProcessTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using GetTokenInformationFn = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);

// advapi32 is looked up, not linked: only the host reads tokens, and an
// import would be one more library in every process the library is hooked
// into. It is loaded in nearly every process already (user32 needs it).
HMODULE Advapi32() {
  HMODULE module = ::GetModuleHandleW(L"advapi32.dll");
  return module != nullptr ? module : ::LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

template <class Function>
Function Advapi32Function(const char* name) {
  HMODULE module = Advapi32();
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// The last sub-authority of the label's SID, the level itself; the SID is
// read as bytes (revision, count, six bytes of authority, then the
// sub-authorities), within what the call wrote.
std::uint32_t LevelOfLabel(const unsigned char* buffer, DWORD written) {
  if (written < sizeof(TOKEN_MANDATORY_LABEL)) return 0;
  TOKEN_MANDATORY_LABEL label;
  std::memcpy(&label, buffer, sizeof label);
  const auto* sid = static_cast<const unsigned char*>(label.Label.Sid);
  if (sid < buffer || sid + 8 > buffer + written) return 0;
  const unsigned count = sid[1];
  if (count == 0 || sid + 8 + 4 * count > buffer + written) return 0;
  std::uint32_t level = 0;
  std::memcpy(&level, sid + 8 + 4 * (count - 1), sizeof level);
  return level;
}

}  // namespace

std::uint32_t ProcessIntegrity(std::uint32_t processId) {
  static const OpenProcessTokenFn openToken = Advapi32Function<OpenProcessTokenFn>("OpenProcessToken");
  static const GetTokenInformationFn tokenInformation =
      Advapi32Function<GetTokenInformationFn>("GetTokenInformation");
  if (openToken == nullptr || tokenInformation == nullptr) {
    ::SetLastError(ERROR_PROC_NOT_FOUND);
    return 0;
  }
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return 0;
  HANDLE token = nullptr;
  const bool opened = openToken(process, TOKEN_QUERY, &token) != FALSE;
  DWORD error = ::GetLastError();
  ::CloseHandle(process);
  if (!opened) {
    ::SetLastError(error);
    return 0;
  }
  // The label and its SID (at most SECURITY_MAX_SID_SIZE bytes).
  alignas(TOKEN_MANDATORY_LABEL) unsigned char buffer[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
  DWORD written = 0;
  const bool read = tokenInformation(token, TokenIntegrityLevel, buffer, sizeof buffer, &written) != FALSE;
  error = ::GetLastError();
  ::CloseHandle(token);
  ::SetLastError(error);
  return read ? LevelOfLabel(buffer, written) : 0;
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

KernelHandle StartProgram(const std::u16string& path, const std::u16string& arguments,
                          const std::vector<KernelHandle>& inherited) {
  std::u16string commandLine;
  std::vector<HANDLE> handles;
  std::vector<unsigned char> attributes;
  SIZE_T size = 0;
  (void)::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  try {
    commandLine = u"\"" + path + u"\" " + arguments;
    for (KernelHandle handle : inherited) handles.push_back(ToHandle(handle));
    attributes.resize(size);
  } catch (...) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return 0;
  // Exactly these handles: the helper must not keep open a pipe or a file
  // of the host application's. The list takes inheritable handles only, and
  // they stay so for this start alone.
  bool ok = handles.empty() ||
            ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                        handles.size() * sizeof(HANDLE), nullptr, nullptr) != FALSE;
  for (HANDLE handle : handles) ok = ok && ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  // The helper never takes a message: without this the system shows the
  // busy cursor until its feedback times out, seconds after every start.
  startup.StartupInfo.dwFlags = STARTF_FORCEOFFFEEDBACK;
  startup.lpAttributeList = list;
  PROCESS_INFORMATION process{};
  ok = ok && ::CreateProcessW(win32::ToWide(path.c_str()), reinterpret_cast<wchar_t*>(commandLine.data()), nullptr,
                              nullptr, handles.empty() ? FALSE : TRUE, CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                              nullptr, nullptr, &startup.StartupInfo, &process);
  const DWORD error = ::GetLastError();
  for (HANDLE handle : handles) (void)::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  ::DeleteProcThreadAttributeList(list);
  ::SetLastError(error);
  if (!ok) return 0;
  ::CloseHandle(process.hThread);
  return FromHandle(process.hProcess);
}

KernelHandle HandleToThisProcess() {
  HANDLE self = nullptr;
  // SYNCHRONIZE to wait on it, and the query right that GetProcessId needs.
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(), &self,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0)) {
    return 0;
  }
  return FromHandle(self);
}

KernelHandle OpenProcessToWatch(std::uint32_t processId) {
  return FromHandle(::OpenProcess(SYNCHRONIZE, FALSE, processId));
}

KernelHandle CreateUnnamedEvent() { return FromHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

bool EndProgram(KernelHandle process, std::uint32_t exitCode) {
  return ::TerminateProcess(ToHandle(process), exitCode) != FALSE;
}

bool ProgramExitCode(KernelHandle process, std::uint32_t& exitCode) {
  // STILL_ACTIVE is also a code a program may exit with: the wait tells.
  if (::WaitForSingleObject(ToHandle(process), 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  if (!::GetExitCodeProcess(ToHandle(process), &code)) return false;
  exitCode = code;
  return true;
}

bool SignalEvent(KernelHandle event) { return ::SetEvent(ToHandle(event)) != FALSE; }

bool IsUnsetEvent(KernelHandle handle) {
  // ResetEvent works on events only, and changes nothing on one not set.
  return ::WaitForSingleObject(ToHandle(handle), 0) == WAIT_TIMEOUT && ::ResetEvent(ToHandle(handle)) != FALSE;
}

std::uint32_t ProcessIdOf(KernelHandle process) { return ::GetProcessId(ToHandle(process)); }

namespace {

// The handles as WaitForMultipleObjects takes them; false when there are
// none or too many.
bool NativeHandles(const std::vector<KernelHandle>& handles, HANDLE (&native)[MAXIMUM_WAIT_OBJECTS]) {
  if (handles.empty() || handles.size() >= MAXIMUM_WAIT_OBJECTS) return false;
  for (std::size_t i = 0; i < handles.size(); ++i) native[i] = ToHandle(handles[i]);
  return true;
}

int WaitResult(DWORD result, DWORD count) {
  if (result < WAIT_OBJECT_0 + count) return static_cast<int>(result - WAIT_OBJECT_0);
  if (result == WAIT_TIMEOUT) return kWaitTimedOut;
  return kWaitFailed;
}

}  // namespace

int WaitForAny(const std::vector<KernelHandle>& handles, std::uint32_t timeoutMs) {
  HANDLE native[MAXIMUM_WAIT_OBJECTS];
  if (!NativeHandles(handles, native)) return kWaitFailed;
  const DWORD count = static_cast<DWORD>(handles.size());
  return WaitResult(::WaitForMultipleObjects(count, native, FALSE, timeoutMs), count);
}

int WaitForAnyHandlingSentMessages(const std::vector<KernelHandle>& handles, std::uint32_t timeoutMs) {
  HANDLE native[MAXIMUM_WAIT_OBJECTS];
  if (!NativeHandles(handles, native)) return kWaitFailed;
  const DWORD count = static_cast<DWORD>(handles.size());
  // In slices, each ending in a peek: a thread that retrieves no message
  // for 5 s counts as hung (IsHungAppWindow), and its windows are ghosted,
  // even when nothing was sent to it.
  constexpr ULONGLONG kSliceMs = 250;
  // Under the loader lock (the library's unload) nobody's code may run here.
  if (win32::InLibraryUnload()) return WaitResult(::WaitForMultipleObjects(count, native, FALSE, timeoutMs), count);
  const win32::OwnCoordinatesWhileWaiting own;
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    const ULONGLONG left = deadline > now ? deadline - now : 0;
    const DWORD slice = static_cast<DWORD>(left < kSliceMs ? left : kSliceMs);
    const DWORD result = ::MsgWaitForMultipleObjectsEx(count, native, slice, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
    if (result != WAIT_OBJECT_0 + count && result != WAIT_TIMEOUT) return WaitResult(result, count);
    // A peek runs every pending sent message (it handles them before it
    // looks at the queue) and, with PM_QS_SENDMESSAGE, takes no posted one.
    MSG msg;
    (void)::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    if (result == WAIT_TIMEOUT && left <= kSliceMs) {
      return WaitResult(::WaitForMultipleObjects(count, native, FALSE, 0), count);
    }
  }
}

void CloseKernelHandle(KernelHandle handle) {
  if (handle != 0) (void)::CloseHandle(ToHandle(handle));
}

bool ProcessEnded(std::uint32_t processId) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, processId);
  if (process == nullptr) return win32::EndedWhenNotOpened(::GetLastError());
  const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  (void)::CloseHandle(process);
  return ended;
}

}  // namespace qnt::platform
