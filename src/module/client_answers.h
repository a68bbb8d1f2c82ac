// Whether each paired window's client has attached and reaches the host
// window, learned at the start of a pairing before it counts as made.
#pragma once

#include <array>
#include <cstdint>

namespace qnt {

class LayoutServer;
class WindowPair;

// How long the start waits for a client once its window's thread has taken
// one of the requests sent to its window: the attach went before them (a
// thread takes the messages sent to it in order), so a client that has not
// answered by then never will (its process cannot load the library, its
// messages cannot reach the host, or it serves another host).
inline constexpr std::uint32_t kClientAnswerTimeoutMs = 500;
// How long, from the attach, the start waits for a window's thread that takes
// nothing while it is alive and the system does not count it as hung: on
// Windows the attach's hook loads this library into the target inside its
// UI thread, which a virus scan of the new file or a busy thread can hold up
// for seconds. Below the 5 s after which the system counts a thread that
// took no input as hung, so the host's own windows are not ghosted.
inline constexpr std::uint32_t kLiveTargetWaitMs = 4000;

// What became of one side in the wait.
enum class ClientAnswer {
  Answered,       // its client replied
  NoClient,       // its thread took the requests, but no client answered from it
  NotResponding,  // its thread took none of the requests within kLiveTargetWaitMs
  Hung,           // the system counts its thread as hung (IsHungAppWindow)
  Ended,          // its window is gone: destroyed, or its thread or process ended
  Undecided,      // the wait ended first (the other side failed, or the pairing ended)
};

// Waits, handling the messages sent to this thread, until both sides of the
// pair have answered, or one of them has failed, or the pairing ended
// meanwhile. A side has answered when its client replied to a monitor-info
// request sent to its window, while that request was outstanding: the reply
// is sent to the host window, so it proves the client attached and can reach
// it. A side fails as soon as its window is gone or its thread is
// hung, kClientAnswerTimeoutMs after its thread took a request with no
// answer, and kLiveTargetWaitMs after attachedAt (when the first attach was
// sent) when its thread took nothing. Per side, what it did.
std::array<ClientAnswer, 2> AwaitClientAnswers(LayoutServer& server, WindowPair& pair, std::uint64_t attachedAt);

}  // namespace qnt
