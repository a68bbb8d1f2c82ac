#include "module/client_answers.h"

#include <optional>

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

struct SideWait {
  Probe probe;
  ClientAnswer answer = ClientAnswer::Undecided;
  std::optional<std::uint64_t> takenAt;  // when its thread first took a probe
};

// Decides what can be decided of a side now; true when it has failed.
bool Judge(SideWait& side, bool answered, std::uint64_t now) {
  if (side.answer != ClientAnswer::Undecided) return side.answer != ClientAnswer::Answered;
  if (answered) {
    side.answer = ClientAnswer::Answered;
  } else if (!platform::IsWindowAlive(side.probe.window)) {
    side.answer = ClientAnswer::Ended;
  } else if (platform::IsWindowHung(side.probe.window)) {
    // A thread that took no message for 5 s does not take our attach: no
    // point in waiting out the bound.
    side.answer = ClientAnswer::Hung;
  } else if (side.takenAt && now - *side.takenAt >= kClientAnswerTimeoutMs) {
    side.answer = ClientAnswer::NoClient;
  }
  return side.answer != ClientAnswer::Undecided && side.answer != ClientAnswer::Answered;
}

}  // namespace

std::array<ClientAnswer, 2> AwaitClientAnswers(LayoutServer& server, WindowPair& pair, std::uint64_t attachedAt) {
  std::array<SideWait, 2> sides = {SideWait{ProbeOf(pair, Side::First)}, SideWait{ProbeOf(pair, Side::Second)}};
  // True when the wait is over: both answered, or one failed (the start
  // fails then, whatever the other does).
  auto judge = [&] {
    const std::uint64_t now = platform::MonotonicMilliseconds();
    bool failed = false;
    bool all = true;
    for (std::size_t i = 0; i < sides.size(); ++i) {
      const Side side = i == 0 ? Side::First : Side::Second;
      // Any client replies to its probe; the notice that the host places a
      // window proves nothing, since anyone can send it.
      const bool answered = pair.View().ProbeAnswered(side);
      failed = Judge(sides[i], answered, now) || failed;
      all = all && sides[i].answer == ClientAnswer::Answered;
    }
    return failed || all;
  };
  const std::uint64_t deadline = attachedAt + kLiveTargetWaitMs;
  while (server.IsRunning() && !judge()) {
    for (SideWait& side : sides) {
      if (side.answer != ClientAnswer::Undecided || !server.IsRunning()) continue;
      if (Ask(pair, side.probe) && !side.takenAt) side.takenAt = platform::MonotonicMilliseconds();
    }
    if (judge()) break;
    if (platform::MonotonicMilliseconds() >= deadline) {
      for (SideWait& side : sides) {
        if (side.answer == ClientAnswer::Undecided) {
          side.answer = side.takenAt ? ClientAnswer::NoClient : ClientAnswer::NotResponding;
        }
      }
      break;
    }
    // Under Wine the replies come only after our
    // sends have returned; a slow target attaches when its thread runs again.
    platform::HandlePendingSentMessages(kRoundWaitMs);
  }
  (void)judge();
  pair.View().EndProbes();
  return {sides[0].answer, sides[1].answer};
}

}  // namespace qnt
