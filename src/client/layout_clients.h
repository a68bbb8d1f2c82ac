// The clients of one process, one per thread that owns a paired window.
// Each thread's hooks see only that thread's windows, so a client is a
// thread's: two paired windows on one thread share it, two on two threads
// have one each.
#pragma once

#include <atomic>
#include <cstdint>

#include "client/layout_client.h"

namespace qnt {

class LayoutClients {
 public:
  LayoutClients() = default;
  LayoutClients(const LayoutClients&) = delete;
  LayoutClients& operator=(const LayoutClients&) = delete;
  ~LayoutClients();

  // The client of thread, made detached on first use. A client is never
  // removed, so the reference stays valid for as long as the process's state.
  LayoutClient& ForThread(std::uint32_t thread);
  // The client of thread, or a detached one when that thread never had one.
  const LayoutClient& Of(std::uint32_t thread) const;
  // Calls f(thread, client) for every client, the newest first.
  template <class F>
  void ForEach(F&& f) const {
    for (const Entry* entry = head.load(std::memory_order_acquire); entry != nullptr; entry = entry->next) {
      f(entry->thread, entry->client);
    }
  }

  // The module was pinned in this process (done once, at the first attach
  // of a process that is not its host's).
  std::atomic<bool> modulePinned{false};

 private:
  // A list that only grows, at its head: two threads of a process can attach
  // at once (under Wine the attach sends return before the hooks run), and
  // only a thread adds its own entry, so a lookup needs no lock and no
  // thread ever waits for another here.
  struct Entry {
    std::uint32_t thread = 0;
    LayoutClient client;
    Entry* next = nullptr;
  };
  const Entry* Find(std::uint32_t thread) const;

  std::atomic<Entry*> head{nullptr};
  LayoutClient detached;  // what Of answers for a thread without a client
};

// This process's clients.
LayoutClients& GetClients();

}  // namespace qnt
