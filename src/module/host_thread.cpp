#include "module/host_thread.h"

#include "pair/window_pair.h"
#include "platform/platform.h"
#include "qntlib.h"
#include "server/layout_server.h"

namespace qnt {

namespace {

// A thread that waits for the owner pauses this long between two looks.
constexpr std::uint32_t kPauseMs = 5;

}  // namespace

void PublishedPairing::Publish(const PairingView& view) {
  const std::uint32_t start = sequence.load(std::memory_order_relaxed);
  sequence.store(start + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  running.store(view.running, std::memory_order_relaxed);
  host.store(view.host, std::memory_order_relaxed);
  first.store(view.first, std::memory_order_relaxed);
  second.store(view.second, std::memory_order_relaxed);
  jointlyMaximized.store(view.jointlyMaximized, std::memory_order_relaxed);
  sequence.store(start + 2, std::memory_order_release);
}

PairingView PublishedPairing::Read() const {
  // A writer that never finishes (its thread ended in the middle) must not
  // hold a reader: after enough tries the last read stands.
  constexpr int kTries = 1000;
  PairingView view;
  for (int tries = 0; tries < kTries; ++tries) {
    const std::uint32_t before = sequence.load(std::memory_order_acquire);
    view.running = running.load(std::memory_order_relaxed);
    view.host = host.load(std::memory_order_relaxed);
    view.first = first.load(std::memory_order_relaxed);
    view.second = second.load(std::memory_order_relaxed);
    view.jointlyMaximized = jointlyMaximized.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1u) == 0 && sequence.load(std::memory_order_relaxed) == before) break;
  }
  return view;
}

bool HostThread::Claim(std::uint32_t thread) {
  std::uint32_t none = 0;
  return owner.compare_exchange_strong(none, thread, std::memory_order_acq_rel) || none == thread;
}

bool HostThread::Seize(std::uint32_t from) {
  if (Working()) return false;  // the owner is inside our code: never two threads in it
  const std::uint32_t self = platform::CurrentThreadId();
  return owner.compare_exchange_strong(from, self, std::memory_order_acq_rel) || from == self;
}

HostThread::Work::Work(HostThread& of) : host(of) { host.depth.fetch_add(1, std::memory_order_acq_rel); }

HostThread::Work::~Work() {
  bool idle = false;
  if (host.depth.load(std::memory_order_acquire) == 1) {
    try {
      const LayoutServer& server = GetLayoutServer();
      const WindowPair& pair = GetWindowPair();
      PairingView view;
      view.running = server.IsRunning();
      if (view.running) {
        view.host = pair.HostWindow();
        view.first = pair.WindowOf(Side::First);
        view.second = pair.WindowOf(Side::Second);
        view.jointlyMaximized = pair.JointMaximized();
      }
      host.published.Publish(view);
      idle = !view.running;
    } catch (...) {
      // Nothing here allocates; the ownership stays as it is.
    }
  }
  host.depth.fetch_sub(1, std::memory_order_acq_rel);
  if (idle) {
    std::uint32_t self = platform::CurrentThreadId();
    (void)host.owner.compare_exchange_strong(self, 0, std::memory_order_acq_rel);
  }
}

template <class Done>
bool HostThread::WaitUntil(Done&& done, std::uint32_t ms) {
  const std::uint64_t deadline = platform::MonotonicMilliseconds() + ms;
  for (;;) {
    if (done()) return true;
    if (platform::MonotonicMilliseconds() >= deadline) return false;
    platform::Pause(kPauseMs);
  }
}

bool HostThread::OwnerGone(std::uint32_t was) const {
  if (Working()) return false;
  const WindowHandle window = hostWindow.load(std::memory_order_acquire);
  return window == 0 || platform::GetWindowThread(window, nullptr) != was;
}

HandOver HostThread::HandOverStop(const Cause& cause) {
  const std::uint32_t self = platform::CurrentThreadId();
  HandOver handOver;
  // One asker at a time; a second waits for the first's stop to be over.
  const bool mine = WaitUntil(
      [&] {
        std::uint32_t none = 0;
        return asker.compare_exchange_strong(none, self, std::memory_order_acq_rel);
      },
      kTakeMs + kStopMs);
  if (!mine) return handOver;
  const auto freeSlot = [&] {
    request.store(Request::None, std::memory_order_release);
    asker.store(0, std::memory_order_release);
  };
  const std::uint32_t was = Owner();
  if (was == 0 || was == self) {
    freeSlot();
    handOver.result = was == 0 ? HandOver::Result::Done : HandOver::Result::TookOver;
    handOver.outcome = {QNT_STOP_NOT_RUNNING, {CauseCode::NothingPaired}};
    return handOver;
  }
  if (OwnerGone(was) && Seize(was)) {
    freeSlot();
    handOver.result = HandOver::Result::TookOver;
    return handOver;
  }
  why = cause;
  outcome = StopOutcome{};
  request.store(Request::Asked, std::memory_order_release);
  // Posted: the owner takes it from its own loop, never in the middle of our
  // work; WM_NULL means nothing to the host's window procedure.
  (void)platform::Post(hostWindow.load(std::memory_order_acquire), kWmNull, 0, 0);
  const auto notAsked = [&] { return request.load(std::memory_order_acquire) != Request::Asked || Owner() != was; };
  const std::uint64_t start = platform::MonotonicMilliseconds();
  bool taken = WaitUntil(notAsked, kTakeMs);
  while (!taken && Working() && platform::MonotonicMilliseconds() - start < kBusyTakeMs) {
    taken = WaitUntil(notAsked, kPauseMs * 20);
  }
  Request asked = Request::Asked;
  if (request.compare_exchange_strong(asked, Request::None, std::memory_order_acq_rel)) {
    // Not taken. An owner that gave ownership up meanwhile has no pairing left.
    freeSlot();
    if (Owner() != was) {
      handOver.result = HandOver::Result::Done;
      handOver.outcome = {QNT_STOP_NOT_RUNNING, {CauseCode::NothingPaired}};
    }
    return handOver;
  }
  if (!WaitUntil([&] { return request.load(std::memory_order_acquire) == Request::Done; }, kStopMs)) {
    Request working = Request::Taken;
    // The owner frees the slot once it is done.
    if (request.compare_exchange_strong(working, Request::Abandoned, std::memory_order_acq_rel)) return handOver;
  }
  handOver.result = HandOver::Result::Done;
  handOver.outcome = outcome;
  freeSlot();
  // Done once the owner has left our code: it gives ownership up at the end
  // of its work once no pairing runs, and then only returns
  // through its hook (an unload must not take the code from under it).
  if (WaitUntil([&] { return Owner() != was; }, kStopMs)) platform::Pause(kPauseMs);
  return handOver;
}

void HostThread::TakeHandedStop() {
  Request asked = Request::Asked;
  if (!request.compare_exchange_strong(asked, Request::Taken, std::memory_order_acq_rel)) return;
  StopOutcome done = StopOnOwnerThread(why);
  outcome = done;
  Request taken = Request::Taken;
  if (!request.compare_exchange_strong(taken, Request::Done, std::memory_order_acq_rel)) {
    // Its asker gave up waiting: nobody reads the outcome, the slot is free again.
    request.store(Request::None, std::memory_order_release);
    asker.store(0, std::memory_order_release);
  }
}

StopOutcome StopOnOwnerThread(const Cause& why) {
  LayoutServer& server = GetLayoutServer();
  WindowPair& pair = GetWindowPair();
  // The stop looks at the windows first, as IsRunning does on this thread: a
  // pairing whose window went unnoticed (a killed target says nothing, and
  // the host thread took no timer message since) has ended already. It ends
  // with its own cause, announced, and the stop finds nothing paired,
  // whichever of the two calls the host made first.
  (void)pair.CheckWindows();
  const bool wasRunning = server.IsRunning();
  if (pair.Unpair(why)) return {QNT_STOP_OK, {}};
  if (!wasRunning) {
    (void)server.Stop();  // nothing runs, but what an unfinished end left goes
    return {QNT_STOP_NOT_RUNNING, {CauseCode::NothingPaired}};
  }
  // Unpair gives up at once inside another Unpair (a stop from within the
  // pairing's own end), and fails when the server's stop does.
  if (!server.cause.Refused()) return {QNT_STOP_NOT_RUNNING, {CauseCode::AlreadyEnding}};
  return {QNT_STOP_NOT_RUNNING, server.cause};
}

}  // namespace qnt
