// The host hooks' events as the owner thread handles them: each counted as
// the library's own work on that thread, and each report checked first
// against the windows the pairing began with.
#pragma once

#include <cstdint>

#include "server/host_events.h"

namespace qnt {

class WindowPair;
class HostThread;

class HostThreadEvents final : public HostEvents {
 public:
  HostThreadEvents(WindowPair& engine, HostThread& owner) : pair(engine), host(owner) {}

  void OnPlacedByHost(WindowHandle window) override;
  void OnTargetDestroyed(WindowHandle window) override;
  void OnClientDetached(WindowHandle window) override;
  void OnHostWindowDestroyed() override;
  // Only while both windows are the ones paired: a window that is gone, or
  // whose handle now names a stranger's window, ends the pairing instead.
  void OnFunctionMessage(const Msg& message) override;
  void OnMonitorReply(const MonitorReply& reply) override;
  // Checks the windows (at most every kCheckIntervalMs: the host takes many
  // messages of its own), runs the engine's deferred work, then does a stop
  // another thread handed over.
  void OnHostMessage() override;

  static constexpr std::uint64_t kCheckIntervalMs = 100;

 private:
  WindowPair& pair;
  HostThread& host;
  std::uint64_t lastCheck = 0;
};

}  // namespace qnt
