#include "protocol/messages.h"

#include "platform/platform.h"

namespace qnt {
namespace {

constexpr const char16_t* kNames[kRegisteredMessageCount] = {
    u"VORANTH_LayoutManagerSystemMessage",
    u"VORANTH_LayoutManagerFunctionMessage",
    u"VORANTH_LayoutManagerMonitorInfoRequestPosMessage",
    u"VORANTH_LayoutManagerMonitorInfoRequestSizeMessage",
    u"VORANTH_LayoutManagerMonitorInfoReplyPosMessage",
    u"VORANTH_LayoutManagerMonitorInfoReplySizeMessage",
};

struct MonitorInfoMessage {
  RegisteredMessage message;
  MonitorInfoKind kind;
};
constexpr MonitorInfoMessage kMonitorInfoMessages[] = {
    {RegisteredMessage::MonitorInfoRequestPosMessage, MonitorInfoKind::RequestPos},
    {RegisteredMessage::MonitorInfoRequestSizeMessage, MonitorInfoKind::RequestSize},
    {RegisteredMessage::MonitorInfoReplyPosMessage, MonitorInfoKind::ReplyPos},
    {RegisteredMessage::MonitorInfoReplySizeMessage, MonitorInfoKind::ReplySize},
};

}  // namespace

const char16_t* RegisteredMessageName(RegisteredMessage message) { return kNames[static_cast<int>(message)]; }

namespace {

std::uint32_t IdOf(std::atomic<std::uint32_t>& stored, const char16_t* name) {
  std::uint32_t id = stored.load(std::memory_order_relaxed);
  // A failed registration leaves 0 and is tried again at the next use. No
  // message carries identifier 0 that we could confuse it with: WM_NULL is
  // never one of ours, and senders skip a message they could not name.
  if (id == 0) {
    id = platform::RegisterMessageName(name);
    if (id != 0) stored.store(id, std::memory_order_relaxed);
  }
  return id;
}

}  // namespace

std::uint32_t RegisteredMessageId(RegisteredMessage message) {
  return IdOf(GetMessageIds().ids[static_cast<int>(message)], RegisteredMessageName(message));
}

std::uint32_t PairingEndedMessageId() { return IdOf(GetMessageIds().pairingEnded, kPairingEndedMessageName); }

MonitorInfoKind MonitorInfoKindOf(std::uint32_t id) {
  for (const MonitorInfoMessage& entry : kMonitorInfoMessages) {
    const std::uint32_t known = RegisteredMessageId(entry.message);
    if (known != 0 && known == id) return entry.kind;
  }
  return MonitorInfoKind::None;
}

bool IsMonitorInfoMessage(std::uint32_t id) { return MonitorInfoKindOf(id) != MonitorInfoKind::None; }

}  // namespace qnt
