#include "client/layout_clients.h"

namespace qnt {

LayoutClient& LayoutClients::ForThread(std::uint32_t thread) {
  const Guard guard(busy_);
  std::unique_ptr<LayoutClient>& slot = byThread_[thread];
  if (!slot) slot = std::make_unique<LayoutClient>();
  return *slot;
}

const LayoutClient& LayoutClients::Of(std::uint32_t thread) const {
  static const LayoutClient detached;
  const Guard guard(busy_);
  const auto found = byThread_.find(thread);
  return found == byThread_.end() ? detached : *found->second;
}

std::map<std::uint32_t, const LayoutClient*> LayoutClients::Snapshot() const {
  const Guard guard(busy_);
  std::map<std::uint32_t, const LayoutClient*> all;
  for (const auto& [thread, client] : byThread_) all.emplace(thread, client.get());
  return all;
}

}  // namespace qnt
