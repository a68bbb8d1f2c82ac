// The six registered messages and their per-process identifiers.
#pragma once

#include <atomic>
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

// The host interface's own message, apart from the six of the clients'
// protocol (no client sends or takes it): posted to the host window when a
// pairing ends by itself, with the cause (QNT_CAUSE_*) in wParam and the
// window it concerns, as a 32-bit value, in lParam. qntlib.h names it
// QNT_PAIRING_ENDED_MESSAGE.
inline constexpr const char16_t* kPairingEndedMessageName = u"VORANTH_LayoutManagerPairingEndedMessage";
// This process's identifier for it, registered on first use; 0 on failure.
std::uint32_t PairingEndedMessageId();

// lParam of a monitor request the host queued instead of sending (a probe of
// a window that stopped answering): the host does not wait for the answer, so
// it says nothing of whether the host itself runs. Requests sent in earnest
// carry 0.
inline constexpr std::intptr_t kQueuedMonitorRequest = 1;

// wParam of the monitor-info messages: the low 32 bits of a monitor handle.
using MonitorKey = std::uint32_t;
constexpr MonitorKey MonitorKeyOf(std::uintptr_t value) { return static_cast<MonitorKey>(value); }

// Which of the four monitor-info messages an identifier is.
enum class MonitorInfoKind { None, RequestPos, RequestSize, ReplyPos, ReplySize };

// One monitor-info reply as it arrived: a position or a size of the monitor
// named by key, in the replying process's view.
struct MonitorReply {
  MonitorInfoKind kind = MonitorInfoKind::None;
  MonitorKey key = 0;
  std::int32_t a = 0;  // x, or the width
  std::int32_t b = 0;  // y, or the height
};
MonitorInfoKind MonitorInfoKindOf(std::uint32_t id);
// True for the four monitor-info messages.
bool IsMonitorInfoMessage(std::uint32_t id);

// The identifiers stored in this process (0 = not registered yet). A host
// process that owns a paired window runs client code on that window's thread
// too: both threads may register at once, and both get the same identifier.
struct MessageIds {
  std::atomic<std::uint32_t> ids[kRegisteredMessageCount] = {};
  std::atomic<std::uint32_t> pairingEnded{0};
};

// This process's identifiers.
MessageIds& GetMessageIds();

}  // namespace qnt
