// While the library's own unload runs (under the loader lock), the binding
// bounds every wait on another thread: a send or a command aimed at a thread
// that is itself waiting for the loader lock would otherwise never return.
#pragma once

namespace qnt::platform::win32 {

// True between BeginLibraryUnload and EndLibraryUnload.
bool InLibraryUnload();
void BeginLibraryUnload();
void EndLibraryUnload();

// The bound on one send during the unload, in milliseconds.
inline constexpr unsigned kUnloadSendTimeoutMs = 500;

}  // namespace qnt::platform::win32
