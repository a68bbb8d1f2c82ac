#include "module/module_table.h"

#include <array>

#include "cause/cause.h"
#include "module/client_answers.h"
#include "module/last_refusal.h"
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
Cause StartEndedCause(WindowHandle first, WindowHandle second, WindowHandle host) {
  if (!platform::IsWindowAlive(first)) return {CauseCode::FirstWindowDestroyed, 0, first};
  if (!platform::IsWindowAlive(second)) return {CauseCode::SecondWindowDestroyed, 0, second};
  return {CauseCode::EndedDuringStart, 0, host};
}

// Why a side whose client never answered was refused.
Cause NoAnswerCause(ClientAnswer answer, WindowHandle window, bool first) {
  if (answer == ClientAnswer::NotResponding) {
    return {first ? CauseCode::FirstNotResponding : CauseCode::SecondNotResponding, 0, window};
  }
  return {first ? CauseCode::FirstNoClient : CauseCode::SecondNoClient, 0, window};
}

std::int32_t StopPairingImpl() {
  const LayoutServer& server = GetLayoutServer();
  const bool wasRunning = server.IsRunning();
  if (GetWindowPair().Unpair()) return QNT_STOP_OK;
  if (!wasRunning) return Refuse(QNT_STOP_NOT_RUNNING, {CauseCode::NothingPaired});
  // Unpair gives up at once inside another Unpair (a stop from within the
  // pairing's own end), and fails when the server's stop does.
  if (!server.cause.Refused()) return Refuse(QNT_STOP_NOT_RUNNING, {CauseCode::AlreadyEnding});
  return Refuse(QNT_STOP_NOT_RUNNING, server.cause);
}

std::int32_t StartPairingImpl(std::uint32_t hostValue, std::uint32_t firstValue, std::uint32_t secondValue) {
  const WindowHandle first = Widen(firstValue);
  const WindowHandle second = Widen(secondValue);
  if (first == 0) return Refuse(QNT_START_ZERO_WINDOW, {CauseCode::FirstWindowZero});
  if (second == 0) return Refuse(QNT_START_ZERO_WINDOW, {CauseCode::SecondWindowZero});

  WindowHandle host = Widen(hostValue);
  if (host == 0) {
    host = FindHostWindow();
    if (host == 0) return Refuse(QNT_START_NO_HOST, {CauseCode::NoHostWindow});
  }

  LayoutServer& server = GetLayoutServer();
  WindowPair& pair = GetWindowPair();
  if (server.IsRunning()) (void)pair.Unpair();  // a new pairing ends the old one first

  if (!platform::IsWindowAlive(host)) return Refuse(QNT_START_REFUSED, {CauseCode::HostWindowGone, 0, host});
  if (!platform::IsWindowAlive(first)) return Refuse(QNT_START_REFUSED, {CauseCode::FirstWindowGone, 0, first});
  if (!platform::IsWindowAlive(second)) return Refuse(QNT_START_REFUSED, {CauseCode::SecondWindowGone, 0, second});
  if (first == second) return Refuse(QNT_START_REFUSED, {CauseCode::SameWindow, 0, first});
  // The host hooks watch the calling thread only: a host window of another
  // thread, even of this process, would never see an acknowledgement, a
  // reply or a report, so such a pairing could not work.
  std::uint32_t hostProcess = 0;
  const std::uint32_t hostThread = platform::GetWindowThread(host, &hostProcess);
  if (hostProcess != platform::CurrentProcessId()) {
    return Refuse(QNT_START_REFUSED, {CauseCode::HostOfOtherProcess, 0, host});
  }
  if (hostThread != platform::CurrentThreadId()) {
    return Refuse(QNT_START_REFUSED, {CauseCode::HostOfOtherThread, 0, host});
  }
  if (!platform::IsProcessDpiAware()) return Refuse(QNT_START_REFUSED, {CauseCode::NotDpiAware});

  if (!server.Start(host, first, second)) return Refuse(QNT_START_REFUSED, server.cause);
  pair.Begin(PairingRequest{host, first, second, SideBySide});
  (void)server.NotifyAttach(first);
  (void)server.NotifyAttach(second);
  // "Paired" only once both windows are served: a client that never
  // attached, or whose messages never reach us, would leave half a pairing.
  const std::array<ClientAnswer, 2> answers = AwaitClientAnswers(server, pair);
  if (!server.IsRunning()) return Refuse(QNT_START_REFUSED, StartEndedCause(first, second, host));
  const bool firstAnswered = answers[0] == ClientAnswer::Answered;
  const bool secondAnswered = answers[1] == ClientAnswer::Answered;
  if (!firstAnswered || !secondAnswered) {
    // A side that never answered gets no detach: it is not ours, and its
    // thread's client may be serving another host's pairing. Removing our
    // attach hook is all it takes there (a queued attach finds none).
    if (!firstAnswered) pair.Disown(Side::First);
    if (!secondAnswered) pair.Disown(Side::Second);
    (void)pair.Unpair();
    if (!platform::IsWindowAlive(first) || !platform::IsWindowAlive(second)) {
      return Refuse(QNT_START_REFUSED, StartEndedCause(first, second, host));
    }
    return Refuse(QNT_START_REFUSED, firstAnswered ? NoAnswerCause(answers[1], second, false)
                                                   : NoAnswerCause(answers[0], first, true));
  }
  server.EndAttach();
  pair.Link();
  // A paired window destroyed during the attach or the arrangement has
  // ended the pairing, or (destroyed before its client could report it) left
  // it with one window: either way "paired" would be false.
  if (server.IsRunning() && (!platform::IsWindowAlive(first) || !platform::IsWindowAlive(second))) {
    (void)pair.Unpair();
  }
  if (!server.IsRunning()) return Refuse(QNT_START_REFUSED, StartEndedCause(first, second, host));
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

std::int32_t QNT_CALL IsRunning(std::int32_t* result) noexcept {
  if (result == nullptr) return QNT_ISRUNNING_NULL_POINTER;
  try {
    *result = GetLayoutServer().IsRunning() ? 1 : 0;
  } catch (...) {
    *result = 0;
  }
  return QNT_ISRUNNING_OK;
}

std::int32_t QNT_CALL StartPairing(std::uint32_t host, std::uint32_t first, std::uint32_t second) noexcept {
  // Read first: what the call itself does to the thread's last error is no
  // business of the host's.
  const std::uint32_t callerError = platform::LastError();
  ClearLastRefusal();
  std::int32_t code = QNT_START_REFUSED;
  try {
    code = Finish(StartPairingImpl(host, first, second));
  } catch (...) {
    code = Refuse(QNT_START_REFUSED, {CauseCode::InternalFailure});
  }
  LeaveLastError(callerError);
  return code;
}

std::int32_t QNT_CALL StopPairing() noexcept {
  const std::uint32_t callerError = platform::LastError();
  ClearLastRefusal();
  std::int32_t code = QNT_STOP_NOT_RUNNING;
  try {
    code = Finish(StopPairingImpl());
  } catch (...) {
    code = Refuse(QNT_STOP_NOT_RUNNING, {CauseCode::InternalFailure});
  }
  LeaveLastError(callerError);
  return code;
}

namespace {

// Filled by the compiler: there is nothing to set up at run time, so no
// first call can race another, and the table outlives every caller.
constinit const ModuleTableV1 kTable = {&IsRunning, &StartPairing, &StopPairing};

}  // namespace

}  // namespace qnt

extern "C" const ModuleTableV1* QNT_CALL GetModuleQNT_V1(void) noexcept { return &qnt::kTable; }

extern "C" int32_t QNT_CALL GetVersionQNT(void) noexcept { return QNT_VERSION; }

extern "C" uint32_t QNT_CALL GetProductVersionQNT(void) noexcept { return QNT_PRODUCT_VERSION; }
