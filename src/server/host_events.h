// What the host hook procedures hand on to the pair engine. The engine
// implements it, so the server knows no more of the engine than this.
#pragma once

#include "platform/types.h"
#include "protocol/messages.h"

namespace qnt {

class HostEvents {
 public:
  // SysPlacedByHost: window's process is DPI-aware, so the host places it
  // itself from now on (any process can send it).
  virtual void OnPlacedByHost(WindowHandle window) = 0;
  // SysTargetDestroyed about window; any process can send it.
  virtual void OnTargetDestroyed(WindowHandle window) = 0;
  // SysClientDetached: window's client was told to detach (by us, or by
  // anyone: any process can send the detach, and this notice too).
  virtual void OnClientDetached(WindowHandle window) = 0;
  // The host window itself is being destroyed.
  virtual void OnHostWindowDestroyed() = 0;
  // A FunctionMessage report left the host thread's queue.
  virtual void OnFunctionMessage(const Msg& message) = 0;
  // A monitor-info reply reached the host window (from anyone).
  virtual void OnMonitorReply(const MonitorReply& reply) = 0;
  // The host thread took any message from its queue.
  virtual void OnHostMessage() = 0;

 protected:
  ~HostEvents() = default;
};

// This process's receiver of the host-side events.
HostEvents& GetHostEvents();

}  // namespace qnt
