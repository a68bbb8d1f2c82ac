// The composition root: every subsystem declares the accessor of its own
// per-process state, and this file defines them over LibraryState, the one
// place that holds them all.
#include "client/layout_client.h"
#include "client/layout_clients.h"
#include "hooks/hook_set.h"
#include "module/host_thread.h"
#include "module/library_state.h"
#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/messages.h"
#include "protocol/transport.h"
#include "server/host_events.h"
#include "server/layout_server.h"

namespace qnt {

MessageIds& GetMessageIds() { return GetLibraryState().messageIds; }
PeerWatch& GetPeers() { return GetLibraryState().peers; }
LayoutServer& GetLayoutServer() { return GetLibraryState().server; }
WindowPair& GetWindowPair() { return GetLibraryState().pair; }
LayoutClients& GetClients() { return GetLibraryState().clients; }
LayoutClient& GetLayoutClient() { return GetClients().ForThread(platform::CurrentThreadId()); }
std::int32_t& GetHostMoveCount() { return GetLayoutClient().hostMoveCount; }

// The host's events go to the engine through the owner thread's count of
// its work; the attach hooks run the client's attach.
HostEvents& GetHostEvents() { return GetLibraryState().hostEvents; }
HostThread& GetHostThread() { return GetLibraryState().hostThread; }
HookProc AttachProcedure() { return AttachHookProc; }

}  // namespace qnt
