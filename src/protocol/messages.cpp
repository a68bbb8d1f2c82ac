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

constexpr RegisteredMessage kMonitorInfoMessages[] = {
    RegisteredMessage::MonitorInfoRequestPosMessage,
    RegisteredMessage::MonitorInfoRequestSizeMessage,
    RegisteredMessage::MonitorInfoReplyPosMessage,
    RegisteredMessage::MonitorInfoReplySizeMessage,
};

}  // namespace

const char16_t* RegisteredMessageName(RegisteredMessage message) { return kNames[static_cast<int>(message)]; }

std::uint32_t RegisteredMessageId(RegisteredMessage message) {
  std::uint32_t& id = RegisteredMessageIds().ids[static_cast<int>(message)];
  // A failed registration leaves 0 and is tried again at the next use. No
  // message carries identifier 0 that we could confuse it with: WM_NULL is
  // never one of ours, and senders skip a message they could not name.
  if (id == 0) id = platform::RegisterMessageName(RegisteredMessageName(message));
  return id;
}

int MonitorInfoKind(std::uint32_t id) {
  int kind = 1;
  for (RegisteredMessage message : kMonitorInfoMessages) {
    const std::uint32_t known = RegisteredMessageId(message);
    if (known != 0 && known == id) return kind;
    ++kind;
  }
  return 0;
}

bool IsMonitorInfoMessage(std::uint32_t id) { return MonitorInfoKind(id) != 0; }

}  // namespace qnt
