#include "protocol/transport.h"

#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/packing.h"

namespace qnt {

bool SendRegistered(WindowHandle window, RegisteredMessage message, WParam wParam, LParam lParam) {
  const std::uint32_t id = RegisteredMessageId(message);
  if (id == 0) return false;  // unregistered: nobody could recognise it
  return platform::Send(window, id, wParam, lParam).Delivered();
}

bool SendSystem(WindowHandle window, std::int32_t code, LParam lParam) {
  return SendRegistered(window, RegisteredMessage::SystemMessage,
                        static_cast<WParam>(static_cast<std::uint32_t>(code)), lParam);
}

bool PostFunction(WindowHandle host, std::int32_t code, std::int32_t extra, WindowHandle target) {
  const std::uint32_t id = RegisteredMessageId(RegisteredMessage::FunctionMessage);
  if (id == 0) return false;
  return platform::Post(host, id, MakeFunctionParam(code, extra), static_cast<LParam>(target));
}

}  // namespace qnt
