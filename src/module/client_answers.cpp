#include "module/client_answers.h"

#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/messages.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {
namespace {

// A probe that the target's thread does not take at once is not worth
// waiting for: the next round asks again.
constexpr std::uint32_t kProbeSendTimeoutMs = 50;
// Between two rounds the host thread waits for sent messages this long.
constexpr std::uint32_t kRoundWaitMs = 20;

// The first side is asked for a monitor's position, the second for its
// size: a reply then names the side it came from, even when both windows lie
// on one monitor and a late reply of one arrives during the other's probe.
struct Probe {
  Side side = Side::First;
  WindowHandle window = 0;
  MonitorKey key = 0;
  RegisteredMessage request = RegisteredMessage::MonitorInfoRequestPosMessage;
};

Probe ProbeOf(const WindowPair& pair, Side side) {
  Probe probe;
  const WindowHandle window = pair.WindowOf(side);
  const bool first = side == Side::First;
  probe.side = side;
  probe.window = window;
  Rect rect;
  (void)platform::GetWindowRectangle(window, rect);
  probe.key = MonitorKeyOf(platform::MonitorFromRectangle(rect, kMonitorDefaultToNearest));
  probe.request = first ? RegisteredMessage::MonitorInfoRequestPosMessage
                        : RegisteredMessage::MonitorInfoRequestSizeMessage;
  return probe;
}

// False when the window's thread did not take the request in time; a probe
// that could not be asked (no monitor) says nothing about the thread. From
// its first send on, the probe is outstanding: only a reply that comes
// while it is counts (one queued by anyone before the start does not).
bool Ask(WindowPair& pair, const Probe& probe) {
  if (probe.key == 0) return true;
  pair.View().ExpectProbe(probe.side, probe.key,
                          probe.request == RegisteredMessage::MonitorInfoRequestPosMessage
                              ? MonitorInfoKind::ReplyPos
                              : MonitorInfoKind::ReplySize);
  // Asked afresh in every round, whatever an earlier send found: a thread
  // that was busy a moment ago may take this one.
  GetPeers().Forget(probe.window);
  return SendRegistered(probe.window, probe.request, probe.key, 0, kProbeSendTimeoutMs) == Delivery::Delivered;
}

}  // namespace

std::array<ClientAnswer, 2> AwaitClientAnswers(LayoutServer& server, WindowPair& pair) {
  const std::array<Probe, 2> probes = {ProbeOf(pair, Side::First), ProbeOf(pair, Side::Second)};
  std::array<bool, 2> answered{};
  std::array<bool, 2> taken{};  // the window's thread took a probe
  auto update = [&] {
    // Any client replies to its probe; the notice that the host places a
    // window proves nothing, since anyone can send it.
    answered[0] = answered[0] || pair.View().ProbeAnswered(Side::First);
    answered[1] = answered[1] || pair.View().ProbeAnswered(Side::Second);
    return answered[0] && answered[1];
  };
  const std::uint64_t deadline = platform::MonotonicMilliseconds() + kClientAnswerTimeoutMs;
  while (server.IsRunning() && !update()) {
    for (std::size_t side = 0; side < probes.size(); ++side) {
      if (!answered[side] && server.IsRunning() && Ask(pair, probes[side])) taken[side] = true;
    }
    if (update() || platform::MonotonicMilliseconds() >= deadline) break;
    // Under Wine the acknowledgement and the replies come only after our
    // sends have returned; a slow target attaches when its thread runs again.
    platform::HandlePendingSentMessages(kRoundWaitMs);
  }
  (void)update();
  pair.View().EndProbes();
  std::array<ClientAnswer, 2> result{};
  for (std::size_t side = 0; side < result.size(); ++side) {
    result[side] = answered[side] ? ClientAnswer::Answered
                   : taken[side]  ? ClientAnswer::NoClient
                                  : ClientAnswer::NotResponding;
  }
  return result;
}

}  // namespace qnt
