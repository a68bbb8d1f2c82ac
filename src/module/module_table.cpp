#include "module/module_table.h"

#include <array>
#include <optional>

#include "cause/cause.h"
#include "module/client_answers.h"
#include "module/host_thread.h"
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

// Why a start that got as far as the attach did not end paired: a window
// that went (its process with it, or alone), or the pairing ended meanwhile.
Cause StartEndedCause(const WindowPair& pair, WindowHandle first, WindowHandle second, WindowHandle host) {
  if (const std::optional<Cause> lost = pair.LostWindow()) return *lost;
  if (!platform::IsWindowAlive(first)) return {CauseCode::FirstWindowDestroyed, 0, first};
  if (!platform::IsWindowAlive(second)) return {CauseCode::SecondWindowDestroyed, 0, second};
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

// A window that can be paired is a top-level window: a child lies in its
// parent's coordinates, a message-only window has none, and the desktop and
// the shell's window are the background every other window lies on.
std::optional<Cause> NotTopLevel(WindowHandle window) {
  const platform::WindowRank rank = platform::RankOf(window);
  if (rank == platform::WindowRank::TopLevel) return std::nullopt;
  Cause cause{CauseCode::NotTopLevel, 0, window};
  cause.detail = static_cast<std::uint32_t>(rank);
  return cause;
}

// The end of the active pairing that a new start makes: announced as
// replaced, once the pairing had been made.
// A pairing whose window went unnoticed (a killed target says nothing) has
// ended already: its end is announced with its own cause, not as replaced.
void EndForNewStart(WindowPair& pair) {
  if (!pair.CheckWindows()) return;
  (void)pair.Unpair({CauseCode::PairingReplaced, 0, pair.HostWindow()});
}

std::int32_t StopResult(const StopOutcome& outcome) {
  if (outcome.code == QNT_STOP_OK) return QNT_STOP_OK;
  return Refuse(outcome.code, outcome.cause);
}

std::int32_t StopPairingImpl() {
  HostThread& host = GetHostThread();
  const std::uint32_t self = platform::CurrentThreadId();
  const std::uint32_t owner = host.Owner();
  if (owner != self && !host.Claim(self)) {
    const HandOver handOver = host.HandOverStop(Cause{});
    if (handOver.result == HandOver::Result::Done) return StopResult(handOver.outcome);
    if (handOver.result == HandOver::Result::NotTaken) {
      Cause cause{CauseCode::WrongThread};
      cause.detail = kWrongThreadStop;
      return Refuse(QNT_STOP_NOT_RUNNING, cause);
    }
  }
  // A stop from inside our own work (a window procedure our sends reached)
  // ends the pairing there: whatever it interrupts stops as it resumes.
  const HostThread::Work work(host);
  return StopResult(StopOnOwnerThread(Cause{}));
}

// The calling thread as the pairing's owner: an active pairing of another
// thread is ended there first. False when that thread did not.
bool TakeOwnership(HostThread& host, std::uint32_t self) {
  if (host.Claim(self)) return true;
  const HandOver handOver = host.HandOverStop({CauseCode::PairingReplaced});
  if (handOver.result == HandOver::Result::TookOver) return true;
  return handOver.result == HandOver::Result::Done && host.Claim(self);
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

  HostThread& hostThread = GetHostThread();
  const std::uint32_t self = platform::CurrentThreadId();
  LayoutServer& server = GetLayoutServer();
  WindowPair& pair = GetWindowPair();
  if (hostThread.Owner() == self && hostThread.Working()) {
    // From inside our own work on this thread (a window procedure that our
    // sends reached): a pairing cannot start in the middle of another, whose
    // work would resume on the new one. The active one ends, as for any 3.
    const HostThread::Work work(hostThread);
    if (server.IsRunning()) EndForNewStart(pair);
    return Refuse(QNT_START_REFUSED, {CauseCode::ReentrantCall});
  }
  if (!TakeOwnership(hostThread, self)) {
    Cause cause{CauseCode::WrongThread};
    cause.detail = kWrongThreadStart;
    return Refuse(QNT_START_REFUSED, cause);
  }
  const HostThread::Work work(hostThread);
  if (server.IsRunning()) EndForNewStart(pair);  // a new pairing ends the old one first

  if (!platform::IsWindowAlive(host)) return Refuse(QNT_START_REFUSED, {CauseCode::HostWindowGone, 0, host});
  if (!platform::IsWindowAlive(first)) return Refuse(QNT_START_REFUSED, {CauseCode::FirstWindowGone, 0, first});
  if (!platform::IsWindowAlive(second)) return Refuse(QNT_START_REFUSED, {CauseCode::SecondWindowGone, 0, second});
  if (first == second) return Refuse(QNT_START_REFUSED, {CauseCode::SameWindow, 0, first});
  if (const std::optional<Cause> cause = NotTopLevel(first)) return Refuse(QNT_START_REFUSED, *cause);
  if (const std::optional<Cause> cause = NotTopLevel(second)) return Refuse(QNT_START_REFUSED, *cause);
  // The host hooks watch the calling thread only: a host window of another
  // thread, even of this process, would never see an acknowledgement, a
  // reply or a report, so such a pairing could not work.
  std::uint32_t hostProcess = 0;
  const std::uint32_t hostThreadId = platform::GetWindowThread(host, &hostProcess);
  if (hostProcess != platform::CurrentProcessId()) {
    return Refuse(QNT_START_REFUSED, {CauseCode::HostOfOtherProcess, 0, host});
  }
  if (hostThreadId != self) return Refuse(QNT_START_REFUSED, {CauseCode::HostOfOtherThread, 0, host});
  if (!platform::IsProcessDpiAware()) return Refuse(QNT_START_REFUSED, {CauseCode::NotDpiAware});

  hostThread.SetHostWindow(host);
  if (!server.Start(host, first, second)) return Refuse(QNT_START_REFUSED, server.cause);
  pair.Begin(PairingRequest{host, first, second, SideBySide});
  const std::uint64_t attachedAt = platform::MonotonicMilliseconds();
  (void)server.NotifyAttach(first);
  (void)server.NotifyAttach(second);
  // "Paired" only once both windows are served: a client that never
  // attached, or whose messages never reach us, would leave half a pairing.
  const std::array<ClientAnswer, 2> answers = AwaitClientAnswers(server, pair, attachedAt);
  if (!server.IsRunning()) return Refuse(QNT_START_REFUSED, StartEndedCause(pair, first, second, host));
  const bool firstAnswered = answers[0] == ClientAnswer::Answered;
  const bool secondAnswered = answers[1] == ClientAnswer::Answered;
  if (!firstAnswered || !secondAnswered) {
    const Cause ended = StartEndedCause(pair, first, second, host);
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
    if (ended.code != CauseCode::EndedDuringStart) return Refuse(QNT_START_REFUSED, ended);
    // The side that failed names the cause; the other may only have been
    // left undecided by it.
    const bool firstFailed = !firstAnswered && answers[0] != ClientAnswer::Undecided;
    return Refuse(QNT_START_REFUSED, firstFailed || secondAnswered ? NoAnswerCause(answers[0], first, true)
                                                                   : NoAnswerCause(answers[1], second, false));
  }
  // Nothing is moved but the windows the pairing began with: a window that
  // went during the wait may have left its handle to a stranger's.
  if (const std::optional<Cause> lost = pair.LostWindow()) {
    (void)pair.Unpair();
    return Refuse(QNT_START_REFUSED, *lost);
  }
  server.EndAttach();
  pair.Link();
  // A paired window destroyed during the attach or the arrangement has
  // ended the pairing, or (destroyed before its client could report it) left
  // it with one window: either way "paired" would be false.
  if (server.IsRunning() && (pair.LostWindow() || !platform::IsWindowAlive(first) || !platform::IsWindowAlive(second))) {
    const Cause ended = StartEndedCause(pair, first, second, host);
    (void)pair.Unpair();
    return Refuse(QNT_START_REFUSED, ended);
  }
  if (!server.IsRunning()) return Refuse(QNT_START_REFUSED, StartEndedCause(pair, first, second, host));
  pair.Made();
  return QNT_START_OK;
}

// What is paired, as the calling thread may know it: the host thread checks
// the windows first and reads the pairing itself; another thread reads what
// the host thread last published.
PairingView CurrentPairing() {
  HostThread& host = GetHostThread();
  if (host.Owner() != platform::CurrentThreadId()) return host.published.Read();
  const HostThread::Work work(host);
  WindowPair& pair = GetWindowPair();
  (void)pair.CheckWindows();
  PairingView view;
  view.running = GetLayoutServer().IsRunning();
  if (view.running) {
    view.host = pair.HostWindow();
    view.first = pair.WindowOf(Side::First);
    view.second = pair.WindowOf(Side::Second);
    view.jointlyMaximized = pair.JointMaximized();
  }
  return view;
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
  // What the call does to the thread's last error is no business of the host's.
  const std::uint32_t callerError = platform::LastError();
  try {
    *result = CurrentPairing().running ? 1 : 0;
  } catch (...) {
    *result = 0;
  }
  platform::SetLastErrorCode(callerError);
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

extern "C" int32_t QNT_CALL GetPairingQNT(QNT_Pairing* record) noexcept {
  // The fields of this version; a later one appends its own.
  constexpr auto kFilled = static_cast<std::uint32_t>(sizeof(QNT_Pairing));
  if (record == nullptr || record->size < kFilled) return QNT_GETPAIRING_BAD_RECORD;
  const std::uint32_t callerError = qnt::platform::LastError();
  qnt::PairingView view;
  try {
    view = qnt::CurrentPairing();
  } catch (...) {
    // Nothing could be read: "not paired" is what the record then says.
  }
  record->size = kFilled;
  record->running = view.running ? 1 : 0;
  record->host = static_cast<uint32_t>(view.host);
  record->first = static_cast<uint32_t>(view.first);
  record->second = static_cast<uint32_t>(view.second);
  record->jointlyMaximized = view.jointlyMaximized ? 1 : 0;
  qnt::platform::SetLastErrorCode(callerError);
  return QNT_GETPAIRING_OK;
}
