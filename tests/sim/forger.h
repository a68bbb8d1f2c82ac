// A third process on the simulated desktop that forges the library's
// messages. The names of the registered messages are fixed strings, so any
// process can register them, and Windows tells a receiver nothing about who
// sent a message: the forger sends, posts or queues whatever it likes to
// any window, from a process of its own (at the integrity level it is
// given), with no library loaded.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "protocol/messages.h"
#include "sim/desktop.h"

namespace qnt::sim {

class Forger {
 public:
  explicit Forger(Desktop& desktop, const ProcessOptions& options = Named("forger"));

  ProcessId Process() const { return process; }
  ThreadId Thread() const { return thread; }

  // The identifier of message, registered by name as any process can.
  std::uint32_t Id(RegisteredMessage message);

  // SendMessage (bounded like a client's send), PostMessage, and
  // SendNotifyMessage (queued as a sent message: it runs ahead of whatever
  // the receiver's thread is sent after it).
  platform::SendOutcome Send(WindowHandle window, RegisteredMessage message, WParam wParam, LParam lParam);
  bool Post(WindowHandle window, RegisteredMessage message, WParam wParam, LParam lParam);
  bool Queue(WindowHandle window, RegisteredMessage message, WParam wParam, LParam lParam);

  // A SystemMessage code, sent.
  platform::SendOutcome System(WindowHandle window, std::int32_t code, LParam lParam);
  // A FunctionMessage report about window, posted to host.
  bool Report(WindowHandle host, std::int32_t code, WindowHandle about, std::int32_t extra = 0);
  // A monitor-info reply of that kind for key, sent (queued when queued).
  void Reply(WindowHandle host, MonitorInfoKind kind, MonitorKey key, std::int32_t a, std::int32_t b,
             bool queued = false);

 private:
  static ProcessOptions Named(const char* name) {
    ProcessOptions options;
    options.name = name;
    return options;
  }

  Desktop& desk;
  ProcessId process = 0;
  ThreadId thread = 0;
};

}  // namespace qnt::sim
