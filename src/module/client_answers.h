// Whether each paired window's client has attached and reaches the host
// window, learned at the start of a pairing before it counts as made.
#pragma once

#include <array>
#include <cstdint>

namespace qnt {

class LayoutServer;
class WindowPair;

// How long the start waits for the clients after the attach sends: a client
// that has not answered by then is taken for one that never will (its
// process cannot load the library, its messages cannot reach the host, its
// thread is stopped, or it serves another host). The same order as the
// attach send's own bound: long enough for a busy target to load the library.
inline constexpr std::uint32_t kClientAnswerTimeoutMs = 500;

// What became of one side in the wait.
enum class ClientAnswer {
  Answered,       // its client acknowledged or replied
  NoClient,       // its thread took the requests, but no client answered from it
  NotResponding,  // its thread took none of the requests sent to its window
};

// Waits, handling the messages sent to this thread, until both sides of the
// pair have answered or kClientAnswerTimeoutMs has passed, or the pairing
// ended meanwhile. A side has answered when its client replied to a
// monitor-info request sent to its window, while that request was
// outstanding: the reply is sent to the host window, so it proves the
// client attached and can reach it. Per side, what it did.
std::array<ClientAnswer, 2> AwaitClientAnswers(LayoutServer& server, WindowPair& pair);

}  // namespace qnt
