#include "module/module_table.h"

#include <array>

#include "module/client_answers.h"
#include "module/last_error_text.h"
#include "pair/window_pair.h"
#include "platform/platform.h"
#include "qntlib.h"
#include "server/layout_server.h"

namespace qnt {
namespace {

// Handles cross the table as 32-bit values and are widened with the upper
// bits zero; that widened value is what the pair stores.
constexpr WindowHandle Widen(std::uint32_t value) { return static_cast<WindowHandle>(value); }

// Why a start that got as far as the attach did not end paired.
std::u16string StartEndedText(WindowHandle first, WindowHandle second) {
  if (!platform::IsWindowAlive(first)) {
    return u"The first window " + HandleText(first) + u" was destroyed while the pairing started\n";
  }
  if (!platform::IsWindowAlive(second)) {
    return u"The second window " + HandleText(second) + u" was destroyed while the pairing started\n";
  }
  return u"The pairing ended while it started: a paired window or the host window was destroyed\n";
}

// Why a side whose client never answered was refused.
std::u16string NoAnswerText(WindowHandle window, const char16_t* side) {
  return side + (u" window " + HandleText(window)) + u" was not served: its client did not answer\n";
}

std::int32_t StopPairingImpl() {
  const LayoutServer& server = GetLayoutServer();
  const bool wasRunning = server.IsRunning();
  if (GetWindowPair().Unpair()) return QNT_STOP_OK;
  if (!wasRunning) return Refuse(QNT_STOP_NOT_RUNNING, u"No pairing is active\n");
  // Unpair gives up at once inside another Unpair (a stop from within the
  // pairing's own end), and fails when the server's stop does.
  if (server.errorText.empty()) return Refuse(QNT_STOP_NOT_RUNNING, u"The pairing is already ending\n");
  return Refuse(QNT_STOP_NOT_RUNNING, u"The layout server could not stop: " + server.errorText);
}

std::int32_t StartPairingImpl(std::uint32_t hostValue, std::uint32_t firstValue, std::uint32_t secondValue) {
  const WindowHandle first = Widen(firstValue);
  const WindowHandle second = Widen(secondValue);
  if (first == 0) return Refuse(QNT_START_ZERO_WINDOW, u"The first window is 0\n");
  if (second == 0) return Refuse(QNT_START_ZERO_WINDOW, u"The second window is 0\n");

  WindowHandle host = Widen(hostValue);
  if (host == 0) {
    host = FindHostWindow();
    if (host == 0) {
      return Refuse(QNT_START_NO_HOST, u"No host window: this process has no visible, unowned top-level window\n");
    }
  }

  LayoutServer& server = GetLayoutServer();
  WindowPair& pair = GetWindowPair();
  if (server.IsRunning()) (void)pair.Unpair();  // a new pairing ends the old one first

  if (!platform::IsWindowAlive(host)) {
    return Refuse(QNT_START_REFUSED, u"The host window " + HandleText(host) + u" does not exist\n");
  }
  if (!platform::IsWindowAlive(first)) {
    return Refuse(QNT_START_REFUSED, u"The first window " + HandleText(first) + u" does not exist\n");
  }
  if (!platform::IsWindowAlive(second)) {
    return Refuse(QNT_START_REFUSED, u"The second window " + HandleText(second) + u" does not exist\n");
  }
  if (first == second) {
    return Refuse(QNT_START_REFUSED, u"The first and the second window are the same, " + HandleText(first) + u"\n");
  }
  // The host hooks watch the calling thread only: a host window of another
  // thread, even of this process, would never see an acknowledgement, a
  // reply or a report, so such a pairing could not work.
  std::uint32_t hostProcess = 0;
  const std::uint32_t hostThread = platform::GetWindowThread(host, &hostProcess);
  if (hostProcess != platform::CurrentProcessId()) {
    return Refuse(QNT_START_REFUSED, u"The host window " + HandleText(host) + u" belongs to another process\n");
  }
  if (hostThread != platform::CurrentThreadId()) {
    return Refuse(QNT_START_REFUSED, u"The host window " + HandleText(host) +
                                         u" belongs to another thread: call StartPairing on the thread that owns it\n");
  }
  if (!platform::IsProcessDpiAware()) return Refuse(QNT_START_REFUSED, u"This process is not DPI-aware\n");

  if (!server.Start(host, first, second)) {
    return Refuse(QNT_START_REFUSED, u"The hooks could not be installed: " + server.errorText);
  }
  pair.first = first;
  pair.second = second;
  (void)server.NotifyAttach(first);
  (void)server.NotifyAttach(second);
  // "Paired" only once both windows are served: a client that never
  // attached, or whose messages never reach us, would leave half a pairing.
  const std::array<bool, 2> answered = AwaitClientAnswers(server, pair);
  if (!server.IsRunning()) return Refuse(QNT_START_REFUSED, StartEndedText(first, second));
  if (!answered[0] || !answered[1]) {
    // A side that never answered gets no detach: it is not ours, and its
    // thread's client may be serving another host's pairing. Removing our
    // attach hook is all it takes there (a queued attach finds none).
    if (!answered[0]) pair.first = 0;
    if (!answered[1]) pair.second = 0;
    (void)pair.Unpair();
    if (!platform::IsWindowAlive(first) || !platform::IsWindowAlive(second)) {
      return Refuse(QNT_START_REFUSED, StartEndedText(first, second));
    }
    return Refuse(QNT_START_REFUSED, NoAnswerText(answered[0] ? second : first, answered[0] ? u"The second" : u"The first"));
  }
  pair.SetLinked(true, SideBySide);
  // A paired window destroyed during the attach or the arrangement has
  // ended the pairing, or (destroyed before its client could report it) left
  // it with one window: either way "paired" would be false.
  if (server.IsRunning() && (!platform::IsWindowAlive(first) || !platform::IsWindowAlive(second))) {
    (void)pair.Unpair();
  }
  if (!server.IsRunning()) return Refuse(QNT_START_REFUSED, StartEndedText(first, second));
  return QNT_START_OK;
}

}  // namespace

WindowHandle FindHostWindow() {
  const std::uint32_t self = platform::CurrentProcessId();
  const std::uint32_t thread = platform::CurrentThreadId();
  // The calling thread's own window first: only such a host can work (the
  // host hooks watch this thread). Another thread's window of this process
  // is still returned when there is none, and then refused as any host
  // window of another thread is.
  WindowHandle ofProcess = 0;
  // One snapshot in z-order from the top: a walk window by window could loop
  // forever while windows are created, destroyed or reordered.
  for (WindowHandle window : platform::TopLevelWindows()) {
    if (platform::GetOwnerWindow(window) != 0 || !platform::IsWindowShown(window)) continue;
    std::uint32_t process = 0;
    const std::uint32_t owner = platform::GetWindowThread(window, &process);
    if (process != self) continue;
    if (owner == thread) return window;
    if (ofProcess == 0) ofProcess = window;
  }
  return ofProcess;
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
  ClearLastErrorText();
  try {
    return Finish(StartPairingImpl(host, first, second));
  } catch (...) {
    return Refuse(QNT_START_REFUSED, u"The start failed inside the library\n");
  }
}

std::int32_t StopPairing() noexcept {
  ClearLastErrorText();
  try {
    return Finish(StopPairingImpl());
  } catch (...) {
    return Refuse(QNT_STOP_NOT_RUNNING, u"The stop failed inside the library\n");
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
