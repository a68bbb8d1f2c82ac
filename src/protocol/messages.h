// The six registered messages and their per-process identifiers.
#pragma once

#include <cstdint>

namespace qnt {

enum class RegisteredMessage : int {
  SystemMessage,
  FunctionMessage,
  MonitorInfoRequestPosMessage,
  MonitorInfoRequestSizeMessage,
  MonitorInfoReplyPosMessage,
  MonitorInfoReplySizeMessage,
};
inline constexpr int kRegisteredMessageCount = 6;

// The name the message is registered under, the same in every process.
const char16_t* RegisteredMessageName(RegisteredMessage message);

// This process's identifier for the message, registered on first use.
std::uint32_t RegisteredMessageId(RegisteredMessage message);

// Which of the four monitor-info messages an identifier is.
enum class MonitorInfoKind { None, RequestPos, RequestSize, ReplyPos, ReplySize };
MonitorInfoKind MonitorInfoKindOf(std::uint32_t id);
// True for the four monitor-info messages.
bool IsMonitorInfoMessage(std::uint32_t id);

// The identifiers stored in this process (0 = not registered yet).
struct MessageIds {
  std::uint32_t ids[kRegisteredMessageCount] = {};
};

// This process's identifiers.
MessageIds& RegisteredMessageIds();

}  // namespace qnt
