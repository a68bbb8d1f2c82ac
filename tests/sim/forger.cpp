/*
 * Acts as an ordinary process on the simulated desktop and sends registered messages from there.
 * Construction adds the process and keeps its main thread, and the calls into platform.h then run
 * on that thread through RunOnThread, so the desktop sees the forger as the caller. Send, Post and
 * Queue first turn the message into its registered number with Id; System, Report and Reply pack
 * their arguments and go through those three.
 */
#include "sim/forger.h"

#include "protocol/codes.h"
#include "protocol/packing.h"

namespace qnt::sim {

namespace {

// A client's own bound (kClientSendTimeoutMs): long enough for any receiver
// that pumps, and no forgery waits on a hung one for good.
constexpr std::uint32_t kForgerSendTimeoutMs = 100;

}  // namespace

Forger::Forger(Desktop& desktop, const ProcessOptions& options) : desk(desktop) {
  process = desk.AddProcess(options);
  thread = desk.MainThread(process);
}

std::uint32_t Forger::Id(RegisteredMessage message) {
  return desk.RunOnThread(thread, [&] { return platform::RegisterMessageName(RegisteredMessageName(message)); });
}

platform::SendOutcome Forger::Send(WindowHandle window, RegisteredMessage message, WParam wParam, LParam lParam) {
  // Registered in a RunOnThread call of its own, before the send begins, so the two calls are not
  // nested.
  const std::uint32_t id = Id(message);
  return desk.RunOnThread(thread,
                          [&] { return platform::Send(window, id, wParam, lParam, kForgerSendTimeoutMs).outcome; });
}

bool Forger::Post(WindowHandle window, RegisteredMessage message, WParam wParam, LParam lParam) {
  const std::uint32_t id = Id(message);
  return desk.RunOnThread(thread, [&] { return platform::Post(window, id, wParam, lParam); });
}

bool Forger::Queue(WindowHandle window, RegisteredMessage message, WParam wParam, LParam lParam) {
  const std::uint32_t id = Id(message);
  return desk.RunOnThread(thread, [&] { return platform::SendNotify(window, id, wParam, lParam); });
}

platform::SendOutcome Forger::System(WindowHandle window, std::int32_t code, LParam lParam) {
  // The code passes through an unsigned 32-bit value so that a negative one is not sign-extended:
  // -1 becomes 0xFFFFFFFF, with zeros above it where WParam is wider.
  return Send(window, RegisteredMessage::SystemMessage, static_cast<WParam>(static_cast<std::uint32_t>(code)), lParam);
}

bool Forger::Report(WindowHandle host, std::int32_t code, WindowHandle about, std::int32_t extra) {
  return Post(host, RegisteredMessage::FunctionMessage, MakeFunctionParam(code, extra), static_cast<LParam>(about));
}

void Forger::Reply(WindowHandle host, MonitorInfoKind kind, MonitorKey key, std::int32_t a, std::int32_t b,
                   bool queued) {
  const RegisteredMessage message = kind == MonitorInfoKind::ReplyPos ? RegisteredMessage::MonitorInfoReplyPosMessage
                                                                      : RegisteredMessage::MonitorInfoReplySizeMessage;
  // The outcome is dropped on both paths, so a test learns of a refused reply from the desktop's
  // events or the receiver's state.
  if (queued) {
    (void)Queue(host, message, key, PackShortPair(a, b));
  } else {
    (void)Send(host, message, key, PackShortPair(a, b));
  }
}

}  // namespace qnt::sim
