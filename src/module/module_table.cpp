#include "module/module_table.h"

#include "pair/window_pair.h"
#include "platform/platform.h"
#include "qntlib.h"
#include "server/layout_server.h"

namespace qnt {
namespace {

// Handles cross the table as 32-bit values and are widened with the upper
// bits zero; that widened value is what the pair stores.
constexpr WindowHandle Widen(std::uint32_t value) { return static_cast<WindowHandle>(value); }

std::int32_t StartPairingImpl(std::uint32_t hostValue, std::uint32_t firstValue, std::uint32_t secondValue) {
  const WindowHandle first = Widen(firstValue);
  const WindowHandle second = Widen(secondValue);
  if (first == 0 || second == 0) return QNT_START_ZERO_WINDOW;

  WindowHandle host = Widen(hostValue);
  if (host == 0) {
    host = FindHostWindow();
    if (host == 0) return QNT_START_NO_HOST;
  }

  LayoutServer& server = GetLayoutServer();
  WindowPair& pair = GetWindowPair();
  if (server.IsRunning()) (void)pair.Unpair();  // a new pairing ends the old one first

  if (!platform::IsWindowAlive(host) || !platform::IsWindowAlive(first) ||
      !platform::IsWindowAlive(second) || first == second) {
    return QNT_START_REFUSED;
  }
  // The host hooks watch the calling thread only: a host window of another
  // thread, even of this process, would never see an acknowledgement, a
  // reply or a report, so such a pairing could not work.
  std::uint32_t hostProcess = 0;
  const std::uint32_t hostThread = platform::GetWindowThread(host, &hostProcess);
  if (hostProcess != platform::CurrentProcessId() || hostThread != platform::CurrentThreadId()) {
    return QNT_START_REFUSED;
  }
  if (!platform::IsProcessDpiAware()) return QNT_START_REFUSED;

  if (!server.Start(host, first, second)) return QNT_START_REFUSED;
  pair.first = first;
  pair.second = second;
  (void)server.NotifyAttach(first);
  (void)server.NotifyAttach(second);
  pair.SetLinked(true, SideBySide);
  // A paired window destroyed during the attach or the arrangement has
  // ended the pairing, or (destroyed before its client could report it) left
  // it with one window: either way "paired" would be false.
  if (server.IsRunning() && (!platform::IsWindowAlive(first) || !platform::IsWindowAlive(second))) {
    (void)pair.Unpair();
  }
  if (!server.IsRunning()) return QNT_START_REFUSED;
  return QNT_START_OK;
}

}  // namespace

WindowHandle FindHostWindow() {
  const std::uint32_t self = platform::CurrentProcessId();
  // One snapshot in z-order from the top: a walk window by window could loop
  // forever while windows are created, destroyed or reordered.
  for (WindowHandle window : platform::TopLevelWindows()) {
    if (platform::GetOwnerWindow(window) != 0 || !platform::IsWindowShown(window)) continue;
    std::uint32_t process = 0;
    (void)platform::GetWindowThread(window, &process);
    if (process == self) return window;
  }
  return 0;
}

std::int32_t IsRunning(std::int32_t* result) noexcept {
  if (result == nullptr) return QNT_ISRUNNING_NULL_POINTER;
  try {
    *result = GetLayoutServer().IsRunning() ? 1 : 0;
  } catch (...) {
    *result = 0;
  }
  return QNT_ISRUNNING_OK;
}

std::int32_t StartPairing(std::uint32_t host, std::uint32_t first, std::uint32_t second) noexcept {
  try {
    return StartPairingImpl(host, first, second);
  } catch (...) {
    return QNT_START_REFUSED;
  }
}

std::int32_t StopPairing() noexcept {
  try {
    return GetWindowPair().Unpair() ? QNT_STOP_OK : QNT_STOP_NOT_RUNNING;
  } catch (...) {
    return QNT_STOP_NOT_RUNNING;
  }
}

namespace {

// Filled by the compiler: there is nothing to set up at run time, so no
// first call can race another, and the table outlives every caller.
constinit const ModuleTableV1 kTable = {&IsRunning, &StartPairing, &StopPairing};

}  // namespace

}  // namespace qnt

extern "C" const ModuleTableV1* GetModuleQNT_V1(void) noexcept { return &qnt::kTable; }

extern "C" int32_t GetVersionQNT(void) noexcept { return QNT_VERSION; }
