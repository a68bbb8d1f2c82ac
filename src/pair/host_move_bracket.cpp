#include "pair/host_move_bracket.h"

#include "protocol/codes.h"
#include "protocol/transport.h"

namespace qnt {

HostMoveBracket::HostMoveBracket(WindowHandle target, std::uint64_t* refusals)
    : window(target), opened(false) {
  const Delivery opening = SendSystem(window, SysBeginHostMove, 0);
  if (opening == Delivery::TimedOut) (void)SendSystem(window, SysEndHostMove, 0);
  opened = opening == Delivery::Delivered;
  if (!opened && refusals != nullptr) ++*refusals;
}

HostMoveBracket::~HostMoveBracket() {
  if (!opened) return;
  try {
    (void)SendSystem(window, SysEndHostMove, 0);
  } catch (...) {
    // Possibly unwinding already: a second exception would end the process.
  }
}

}  // namespace qnt
