// A stranger on the simulated desktop: a process of its own, without the
// library, with one window, that sends any registered message with any
// wParam and lParam to any window, as every process on a desktop can.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "sim/desktop.h"
#include "unit/test_support.h"

namespace qnt::test {

class Stranger {
 public:
  explicit Stranger(sim::Desktop& desktop)
      : desk(desktop),
        process(desk.AddProcess(ProcessWith(true, "stranger"))),
        thread(desk.MainThread(process)),
        window(desk.AddWindow(WindowOn(thread, {3000, 1800, 3400, 2100}, u"stranger"))) {}

  // The identifier every process gets for the message's name.
  std::uint32_t Id(RegisteredMessage message) {
    return desk.RunOnThread(thread, [&] { return platform::RegisterMessageName(RegisteredMessageName(message)); });
  }

  // Sends message to window from the stranger's thread, with no time-out.
  platform::SendResult Send(WindowHandle to, RegisteredMessage message, WParam wParam, LParam lParam = 0) {
    const std::uint32_t id = Id(message);
    return desk.RunOnThread(thread, [&] { return platform::Send(to, id, wParam, lParam); });
  }
  // A SystemMessage with code in wParam.
  platform::SendResult System(WindowHandle to, std::int32_t code, LParam lParam = 0) {
    return Send(to, RegisteredMessage::SystemMessage, static_cast<WParam>(static_cast<std::uint32_t>(code)), lParam);
  }

  // The registered messages of the library that other processes sent or
  // posted to the stranger's window since the record was last cleared.
  std::vector<sim::Event> Received() {
    sim::EventFilter filter;
    filter.kinds = {sim::EventKind::Send, sim::EventKind::SendNotify, sim::EventKind::Post};
    filter.window = window;
    for (const RegisteredMessage message :
         {RegisteredMessage::SystemMessage, RegisteredMessage::FunctionMessage,
          RegisteredMessage::MonitorInfoReplyPosMessage, RegisteredMessage::MonitorInfoReplySizeMessage}) {
      filter.messages.push_back(Id(message));
    }
    std::vector<sim::Event> received;
    for (const sim::Event& event : desk.Events(filter)) {
      if (event.processId != process) received.push_back(event);
    }
    return received;
  }

  sim::Desktop& desk;
  sim::ProcessId process;
  sim::ThreadId thread;
  WindowHandle window;
};

}  // namespace qnt::test
