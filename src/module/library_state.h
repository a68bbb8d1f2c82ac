// Everything the library keeps per process. Each process that loads the
// library has its own copy; nothing else in the logic is mutable and static.
#pragma once

#include <cstdint>

#include "client/layout_clients.h"
#include "module/host_thread.h"
#include "module/host_thread_events.h"
#include "module/last_refusal.h"
#include "pair/window_pair.h"
#include "platform/types.h"
#include "protocol/messages.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

struct LibraryState {
  MessageIds messageIds;
  PeerWatch peers;  // windows of other threads that did not answer a send
  LastRefusals lastRefusals;  // why each thread's last table call failed
  HostThread hostThread;      // the thread that owns the pairing
  // Declared before the pair so that the pair is destroyed first: its Unpair
  // must never reach a destroyed server.
  LayoutServer server;
  WindowPair pair;
  HostThreadEvents hostEvents{pair, hostThread};  // the host hooks' events, on the owner thread
  LayoutClients clients;  // one per thread that owns a paired window
};

// The current process's state. The DLL keeps one static object; the simulated
// desktop switches to the state of whichever simulated process runs code.
LibraryState& GetLibraryState();

}  // namespace qnt
