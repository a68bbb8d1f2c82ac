// How the protocol's messages leave this process. Every sender of the
// library goes through here, so the send policy lives in one place.
//
// No send waits without a bound: a window whose thread stopped pumping must
// not freeze the host (or a target, when the host is the one that stopped).
// A send that is not answered in time is either dropped (positional
// commands, monitor requests and replies, the opening of a bracket) or, when
// it closes or records something the receiver must not miss, queued with
// SendNotify, which is never withdrawn and runs in order once the receiver
// pumps again.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "platform/types.h"
#include "protocol/messages.h"

namespace qnt {

// A host's send to a client. A healthy target answers as soon as its thread
// is back in its loop (about 0.1 ms under Wine) and the client's own work is
// at most one MoveWindow (about 2 ms); 200 ms lets a target be busy for a
// moment without being written off, and is still a stall a user barely
// notices. Only the first unanswered send of a hang costs it (see PeerWatch).
inline constexpr std::uint32_t kHostSendTimeoutMs = 200;
// The attach: the first message a target process gets from us, and on
// Windows its hook loads this library into that process before it answers,
// which on a cold disk or under a virus scanner takes far longer than any
// other answer. Still one bound under a second for a target that hangs.
inline constexpr std::uint32_t kAttachSendTimeoutMs = 500;
// A client's send to its host. The host answers the replies while it waits
// in its own request, so this bound only matters when the host thread is
// really stuck, and then the target must not be held: 100 ms.
inline constexpr std::uint32_t kClientSendTimeoutMs = 100;
// How long a window that let a send time out is not tried again. The system
// counts a thread as hung after 5 s without pumping, and from then on a send
// with SMTO_ABORTIFHUNG is refused at once: a retry after that long costs
// nothing while the hang lasts, so a hang costs one time-out in all.
inline constexpr std::uint64_t kRetryAfterMs = 5000;

// What became of one protocol send.
enum class Delivery {
  Delivered,  // the receiver handled it
  Queued,     // not answered in time; queued with SendNotify, it runs when the receiver pumps
  TimedOut,   // not answered in time and dropped; the receiver may still have taken it
  Lost,       // not delivered and nothing pending: not tried, refused, or no such window
};

// The windows of other threads that did not answer a send, per process. A
// window that let a send time out is not tried again for kRetryAfterMs; one
// that the system already calls hung is tried every time, since that costs
// no waiting and is the quickest way to notice it is back.
class PeerWatch {
 public:
  // A send to window may be tried now.
  bool WorthTrying(WindowHandle window, std::uint64_t now) const;
  // window did not answer a send at some point and has not answered since.
  bool Unanswered(WindowHandle window) const;
  // Records how a send to window that ended at now went.
  void Record(WindowHandle window, platform::SendOutcome outcome, std::uint64_t now);
  // window's thread showed life at postTime (a posted message's 32-bit time):
  // it is tried again at once, unless that was before it stopped answering.
  // True when it had not answered until then.
  bool Heard(WindowHandle window, std::uint32_t postTime);
  // window answered, or is no longer of interest.
  void Forget(WindowHandle window);

 private:
  struct Entry {
    WindowHandle window = 0;
    std::uint64_t since = 0;    // when it first did not answer
    std::uint64_t last = 0;     // when it last did not answer
    std::uint64_t retryAt = 0;  // no send is tried before then
  };
  // A host watches two windows, a client one; the rest is room for windows
  // of earlier pairings. When full, the one silent longest ago goes.
  std::array<Entry, 4> entries{};
  // The host process may own a paired window on another thread, whose client
  // shares this watch with the host thread. Held only for a few reads and
  // writes, never across a send.
  mutable std::atomic_flag busy = ATOMIC_FLAG_INIT;
  class Hold {
   public:
    explicit Hold(std::atomic_flag& flag) : f(flag) {
      while (f.test_and_set(std::memory_order_acquire)) {
      }
    }
    ~Hold() { f.clear(std::memory_order_release); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    std::atomic_flag& f;
  };
};

// This process's watch.
PeerWatch& GetPeers();

// Sends SystemMessage with the code in wParam, bounded by timeoutMs. The
// codes that must arrive (attach, detach, ready, end of a bracket, joint
// maximize on and off, target destroyed) are queued when not answered.
Delivery SendSystem(WindowHandle window, std::int32_t code, LParam lParam,
                    std::uint32_t timeoutMs = kHostSendTimeoutMs);

// Queues SystemMessage with the code in wParam (SendNotify) and returns at
// once, whatever the receiver is doing: a notice that must come behind what
// that thread is handling now. Queued, or Lost when it could not be queued.
Delivery QueueSystem(WindowHandle window, std::int32_t code, LParam lParam);

// Sends one of the registered messages, bounded; never queued (monitor
// requests and replies are worthless late).
Delivery SendRegistered(WindowHandle window, RegisteredMessage message, WParam wParam, LParam lParam,
                        std::uint32_t timeoutMs = kHostSendTimeoutMs);

// Sends WM_NULL, bounded, to learn whether window's thread answers now; no
// client acts on it. For a change that produces no report (a z-order
// change): a bracket around it would silence the window's client while it
// is open, and with it the user's own minimize or maximize of that window
// in the same moment.
Delivery SendProbe(WindowHandle window, std::uint32_t timeoutMs = kHostSendTimeoutMs);

// True for the SystemMessage codes that are queued when not answered.
bool MustArrive(std::int32_t code);

// Posts FunctionMessage (code, extra) with lParam target to host.
bool PostFunction(WindowHandle host, std::int32_t code, std::int32_t extra, WindowHandle target);

}  // namespace qnt
