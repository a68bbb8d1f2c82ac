#include "protocol/transport.h"

#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/packing.h"

namespace qnt {

namespace {

// The post time of a message, compared on the 32-bit tick count that
// messages carry (it wraps after 49 days; the difference does not).
bool NotBefore(std::uint32_t postTime, std::uint64_t since) {
  return static_cast<std::int32_t>(postTime - static_cast<std::uint32_t>(since)) >= 0;
}

Delivery Deliver(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam,
                 std::uint32_t timeoutMs, bool mustArrive) {
  PeerWatch& peers = GetPeers();
  auto queue = [&] {
    return platform::SendNotify(window, id, wParam, lParam) ? Delivery::Queued : Delivery::Lost;
  };
  if (!peers.WorthTrying(window, platform::MonotonicMilliseconds())) {
    return mustArrive ? queue() : Delivery::Lost;  // costs no waiting
  }
  const platform::SendResult sent = platform::Send(window, id, wParam, lParam, timeoutMs);
  peers.Record(window, sent.outcome, platform::MonotonicMilliseconds());
  switch (sent.outcome) {
    case platform::SendOutcome::Delivered:
      return Delivery::Delivered;
    case platform::SendOutcome::TimedOut:
      // Possibly taken after all and handled late; a message that must
      // arrive may then arrive twice, which each of them tolerates.
      return mustArrive ? queue() : Delivery::TimedOut;
    case platform::SendOutcome::Hung:
      return mustArrive ? queue() : Delivery::Lost;
    case platform::SendOutcome::Failed:
      break;  // no such window, or refused: a queued copy would fare no better
  }
  return Delivery::Lost;
}

}  // namespace

bool PeerWatch::WorthTrying(WindowHandle window, std::uint64_t now) const {
  const Hold hold(busy);
  for (const Entry& entry : entries) {
    if (entry.window != 0 && entry.window == window) return now >= entry.retryAt;
  }
  return true;
}

bool PeerWatch::Unanswered(WindowHandle window) const {
  if (window == 0) return false;
  const Hold hold(busy);
  for (const Entry& entry : entries) {
    if (entry.window == window) return true;
  }
  return false;
}

void PeerWatch::Record(WindowHandle window, platform::SendOutcome outcome, std::uint64_t now) {
  if (window == 0) return;
  if (outcome == platform::SendOutcome::Delivered) {
    Forget(window);
    return;
  }
  if (outcome == platform::SendOutcome::Failed) return;  // nothing was waited for
  const Hold hold(busy);
  Entry* slot = nullptr;
  for (Entry& entry : entries) {
    if (entry.window == window) slot = &entry;
  }
  if (slot == nullptr) {
    for (Entry& entry : entries) {
      if (entry.window == 0) {
        slot = &entry;
        break;
      }
    }
  }
  if (slot == nullptr) {
    slot = &entries[0];
    for (Entry& entry : entries) {
      if (entry.last < slot->last) slot = &entry;
    }
  }
  if (slot->window != window) *slot = Entry{window, now, now, now};
  slot->last = now;
  // A refusal at once (hung) cost nothing, so the next send may try again.
  slot->retryAt = outcome == platform::SendOutcome::TimedOut ? now + kRetryAfterMs : now;
}

bool PeerWatch::Heard(WindowHandle window, std::uint32_t postTime) {
  const Hold hold(busy);
  bool cleared = false;
  for (Entry& entry : entries) {
    // A report queued before the window stopped answering says nothing of now.
    if (entry.window != 0 && entry.window == window && NotBefore(postTime, entry.since)) {
      entry = Entry{};
      cleared = true;
    }
  }
  return cleared;
}

void PeerWatch::Forget(WindowHandle window) {
  const Hold hold(busy);
  for (Entry& entry : entries) {
    if (entry.window != 0 && entry.window == window) entry = Entry{};
  }
}

bool MustArrive(std::int32_t code) {
  switch (code) {
    case SysAttachClient:
    case SysDetachClient:
    case SysPlacedByHost:
    case SysEndHostMove:
    case SysJointMaximizeOn:
    case SysJointMaximizeOff:
    case SysTargetDestroyed:
    case SysClientDetached:
      return true;
    default:
      // The opening of a bracket (the change then does not happen), the
      // positional commands (the next report carries a newer position) and
      // codes outside the table.
      return false;
  }
}

Delivery SendRegistered(WindowHandle window, RegisteredMessage message, WParam wParam, LParam lParam,
                        std::uint32_t timeoutMs) {
  const std::uint32_t id = RegisteredMessageId(message);
  if (id == 0) return Delivery::Lost;  // unregistered: nobody could recognise it
  const bool mustArrive =
      message == RegisteredMessage::SystemMessage && MustArrive(SystemCodeOf(wParam));
  return Deliver(window, id, wParam, lParam, timeoutMs, mustArrive);
}

Delivery SendSystem(WindowHandle window, std::int32_t code, LParam lParam, std::uint32_t timeoutMs) {
  return SendRegistered(window, RegisteredMessage::SystemMessage,
                        static_cast<WParam>(static_cast<std::uint32_t>(code)), lParam, timeoutMs);
}

Delivery QueueSystem(WindowHandle window, std::int32_t code, LParam lParam) {
  const std::uint32_t id = RegisteredMessageId(RegisteredMessage::SystemMessage);
  if (id == 0) return Delivery::Lost;
  const auto wParam = static_cast<WParam>(static_cast<std::uint32_t>(code));
  return platform::SendNotify(window, id, wParam, lParam) ? Delivery::Queued : Delivery::Lost;
}

Delivery SendProbe(WindowHandle window, std::uint32_t timeoutMs) {
  return Deliver(window, kWmNull, 0, 0, timeoutMs, false);
}

bool PostFunction(WindowHandle host, std::int32_t code, std::int32_t extra, WindowHandle target) {
  const std::uint32_t id = RegisteredMessageId(RegisteredMessage::FunctionMessage);
  if (id == 0) return false;
  return platform::Post(host, id, MakeFunctionParam(code, extra), static_cast<LParam>(target));
}

}  // namespace qnt
