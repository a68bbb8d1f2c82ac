#include "client/layout_clients.h"

namespace qnt {

LayoutClients::~LayoutClients() {
  Entry* entry = head.exchange(nullptr, std::memory_order_acq_rel);
  while (entry != nullptr) {
    Entry* next = entry->next;
    delete entry;  // its hooks' destructor removes whatever is still installed
    entry = next;
  }
}

const LayoutClients::Entry* LayoutClients::Find(std::uint32_t thread) const {
  for (const Entry* entry = head.load(std::memory_order_acquire); entry != nullptr; entry = entry->next) {
    if (entry->thread == thread) return entry;
  }
  return nullptr;
}

LayoutClient& LayoutClients::ForThread(std::uint32_t thread) {
  if (const Entry* found = Find(thread)) return const_cast<Entry*>(found)->client;
  Entry* added = new Entry;
  added->thread = thread;
  added->next = head.load(std::memory_order_acquire);
  while (!head.compare_exchange_weak(added->next, added, std::memory_order_acq_rel, std::memory_order_acquire)) {
  }
  return added->client;
}

const LayoutClient& LayoutClients::Of(std::uint32_t thread) const {
  const Entry* found = Find(thread);
  return found != nullptr ? found->client : detached;
}

}  // namespace qnt
