#include "module/module_table.h"

#include <array>

#include "cause/cause.h"
#include "module/client_answers.h"
#include "module/last_refusal.h"
#include "pair/window_pair.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/scope_guard.h"
#include "protocol/codes.h"
#include "protocol/transport.h"
#include "qntlib.h"
#include "server/layout_server.h"

namespace qnt {
namespace {

// Handles cross the table as 32-bit values and are widened with the upper
// bits zero; that widened value is what the pair stores.
constexpr WindowHandle Widen(std::uint32_t value) { return static_cast<WindowHandle>(value); }

// A paired window and the process that owned it when the start began.
struct Target {
  WindowHandle window = 0;
  std::uint32_t process = 0;
};

Target TargetOf(WindowHandle window) {
  Target target{window, 0};
  (void)platform::GetWindowThread(window, &target.process);
  return target;
}

// Why a start that got as far as the attach did not end paired: a window
// that is gone went with its process, or by itself.
Cause StartEndedCause(const Target& first, const Target& second, WindowHandle host) {
  for (const Target* target : {&first, &second}) {
    if (platform::IsWindowAlive(target->window)) continue;
    if (target->process != 0 && platform::ProcessEnded(target->process)) {
      return {CauseCode::TargetEnded, 0, target->window};
    }
    return {target == &first ? CauseCode::FirstWindowDestroyed : CauseCode::SecondWindowDestroyed, 0,
            target->window};
  }
  return {CauseCode::EndedDuringStart, 0, host};
}

// Why a side whose client never answered was refused.
Cause NoAnswerCause(ClientAnswer answer, WindowHandle window, bool first) {
  switch (answer) {
    case ClientAnswer::NotResponding:
      return {first ? CauseCode::FirstNotResponding : CauseCode::SecondNotResponding, 0, window};
    case ClientAnswer::Hung:
      return {first ? CauseCode::FirstHung : CauseCode::SecondHung, 0, window};
    default:
      return {first ? CauseCode::FirstNoClient : CauseCode::SecondNoClient, 0, window};
  }
}

// A side that did not answer, and whose thread took none of the requests
// sent after the attach, may still be handling the attach: on Windows its
// hook loads this library inside the target's thread, and a message taken
// there runs to its end after the sender gave up. Queued behind it, a detach
// that names this host's window undoes such a late attach; a client of
// another host ignores it. A side whose thread took the requests has
// handled the attach already (a thread takes what is sent to it in order)
// and may serve another host, whose client of an earlier release would take
// any detach: it gets none.
bool MayStillAttach(ClientAnswer answer) {
  return answer == ClientAnswer::NotResponding || answer == ClientAnswer::Hung ||
         answer == ClientAnswer::Undecided;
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

  const Target firstTarget = TargetOf(first);
  const Target secondTarget = TargetOf(second);
  if (!server.Start(host, first, second)) return Refuse(QNT_START_REFUSED, server.cause);
  pair.Begin(PairingRequest{host, first, second, SideBySide});
  const std::uint64_t attachedAt = platform::MonotonicMilliseconds();
  (void)server.NotifyAttach(first);
  (void)server.NotifyAttach(second);
  // "Paired" only once both windows are served: a client that never
  // attached, or whose messages never reach us, would leave half a pairing.
  // The wait handles what is sent to this thread for seconds: a start from
  // there is refused (after it ended this one) rather than run inside it.
  std::array<ClientAnswer, 2> answers{};
  {
    server.starting = true;
    const ScopeGuard started{[&server] { server.starting = false; }};
    answers = AwaitClientAnswers(server, pair, attachedAt);
  }
  if (!server.IsRunning()) return Refuse(QNT_START_REFUSED, StartEndedCause(firstTarget, secondTarget, host));
  const bool firstAnswered = answers[0] == ClientAnswer::Answered;
  const bool secondAnswered = answers[1] == ClientAnswer::Answered;
  if (!firstAnswered || !secondAnswered) {
    // A side that never answered gets no plain detach: it is not ours, and
    // its thread's client may be serving another host's pairing. Removing
    // our attach hook is all it takes there (a queued attach finds none),
    // unless the attach is under way (MayStillAttach).
    if (!firstAnswered) pair.Disown(Side::First);
    if (!secondAnswered) pair.Disown(Side::Second);
    (void)pair.Unpair();
    for (std::size_t side = 0; side < answers.size(); ++side) {
      const WindowHandle window = side == 0 ? first : second;
      if (MayStillAttach(answers[side])) (void)QueueSystem(window, SysDetachClient, static_cast<LParam>(host));
    }
    if (!platform::IsWindowAlive(first) || !platform::IsWindowAlive(second)) {
      return Refuse(QNT_START_REFUSED, StartEndedCause(firstTarget, secondTarget, host));
    }
    // The side that failed names the cause; the other may only have been
    // left undecided by it.
    const bool firstFailed = !firstAnswered && answers[0] != ClientAnswer::Undecided;
    return Refuse(QNT_START_REFUSED, firstFailed || secondAnswered ? NoAnswerCause(answers[0], first, true)
                                                                   : NoAnswerCause(answers[1], second, false));
  }
  pair.Link();
  // A paired window destroyed during the attach or the arrangement has
  // ended the pairing, or (destroyed before its client could report it) left
  // it with one window: either way "paired" would be false.
  if (server.IsRunning() && (!platform::IsWindowAlive(first) || !platform::IsWindowAlive(second))) {
    (void)pair.Unpair();
  }
  if (!server.IsRunning()) return Refuse(QNT_START_REFUSED, StartEndedCause(firstTarget, secondTarget, host));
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
