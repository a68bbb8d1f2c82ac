// One thread owns the pairing: the thread of its host window, whose hooks
// run the engine. Only that thread touches the server and the pair. Other
// threads read what it publishes, and hand it the stop they want: it takes
// the stop from its own message loop, where nothing of ours is on its stack.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "cause/cause.h"
#include "platform/types.h"

namespace qnt {

// What any thread may read of the pairing (GetPairingQNT, IsRunning): the
// owner publishes it when its outermost work ends.
struct PairingView {
  bool running = false;
  WindowHandle host = 0;
  WindowHandle first = 0;
  WindowHandle second = 0;
  bool jointlyMaximized = false;
};

// One writer (the owner), any number of readers; a read never sees half of
// one publication and half of another.
class PublishedPairing {
 public:
  void Publish(const PairingView& view);
  PairingView Read() const;

 private:
  std::atomic<std::uint32_t> sequence{0};  // odd while a publication is being written
  std::atomic<bool> running{false};
  std::atomic<WindowHandle> host{0};
  std::atomic<WindowHandle> first{0};
  std::atomic<WindowHandle> second{0};
  std::atomic<bool> jointlyMaximized{false};
};

// The result of a stop, for the thread that asked for it.
struct StopOutcome {
  std::int32_t code = 0;  // QNT_STOP_*
  Cause cause;            // None after a success
};

// What became of a stop handed over to the owner thread.
struct HandOver {
  enum class Result {
    Done,      // the owner did it (or the pairing had ended meanwhile): outcome says how
    NotTaken,  // the owner's loop did not take it in time: nothing was done
    TookOver,  // the owner thread is gone: the calling thread owns what is left
  };
  Result result = Result::NotTaken;
  StopOutcome outcome;
};

class HostThread {
 public:
  // The owner; 0 while none is (nothing paired, and no call of ours runs).
  std::uint32_t Owner() const { return owner.load(std::memory_order_acquire); }
  // Makes thread the owner when none is; true when it is the owner now.
  bool Claim(std::uint32_t thread);
  // The owner's host window, where another thread's stop is posted.
  void SetHostWindow(WindowHandle window) { hostWindow.store(window, std::memory_order_release); }
  // Some of the library's own work is on the owner's stack (a table call,
  // or a host event it is handling).
  bool Working() const { return depth.load(std::memory_order_acquire) > 0; }

  // The library's own work on the owner thread, counted. The outermost one
  // publishes the pairing as it ends, and gives ownership up when no
  // pairing runs.
  class Work {
   public:
    explicit Work(HostThread& of);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    // No other work of ours is below this one on the owner's stack.
    bool Outermost() const { return host.depth.load(std::memory_order_acquire) == 1; }

   private:
    HostThread& host;
  };

  // On a thread that is not the owner: has the owner end its pairing, with
  // why as the announced cause (None for a StopPairing), and waits until it
  // has given ownership up. Every wait is bounded: the owner's loop takes
  // the stop within kTakeMs (kBusyTakeMs while our own work keeps it busy),
  // and does it within kStopMs.
  HandOver HandOverStop(const Cause& why);
  // On the owner thread, from its message loop: does a stop another thread
  // handed over, if one waits.
  void TakeHandedStop();
  // Makes the calling thread the owner of what an owner that did not answer
  // left (the library is being unloaded on this thread); true when it is now.
  bool Seize(std::uint32_t from);

  PublishedPairing published;

  // How long another thread waits for the owner's loop to take its stop, and
  // at most while the owner is busy in our own work (whose longest, a start
  // with a helper that must be ended, takes about 7.5 s).
  static constexpr std::uint32_t kTakeMs = 1000;
  static constexpr std::uint32_t kBusyTakeMs = 8000;
  // How long it waits for the owner to finish a stop it took (at most about
  // 0.5 s for windows that do not answer, and 2 s for a helper), and then to
  // give ownership up.
  static constexpr std::uint32_t kStopMs = 5000;

 private:
  enum class Request : std::uint32_t { None, Asked, Taken, Done, Abandoned };
  // Waits until done() or ms have passed, pausing so that the owner runs;
  // true when done.
  template <class Done>
  static bool WaitUntil(Done&& done, std::uint32_t ms);
  // The owner thread cannot take a hand-over: it has no host window (the
  // window went with the thread, or there never was one), and none of our
  // work is on its stack.
  bool OwnerGone(std::uint32_t was) const;

  std::atomic<std::uint32_t> owner{0};
  std::atomic<WindowHandle> hostWindow{0};
  std::atomic<int> depth{0};  // written by the owner only
  // One handed stop at a time: its asker, its state, what it asks and what it gave.
  std::atomic<std::uint32_t> asker{0};
  std::atomic<Request> request{Request::None};
  Cause why;
  StopOutcome outcome;
};

// This process's host thread.
HostThread& GetHostThread();

// The stop itself, on the owner thread: ends the pairing (announcing why,
// unless it is None) and says how it went.
StopOutcome StopOnOwnerThread(const Cause& why);

}  // namespace qnt
