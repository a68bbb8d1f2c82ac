// The clients of one process, one per thread that owns a paired window.
// Each thread's hooks see only that thread's windows, so a client is a
// thread's: two paired windows on one thread share it, two on two threads
// have one each.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "client/layout_client.h"

namespace qnt {

class LayoutClients {
 public:
  LayoutClients() = default;
  LayoutClients(const LayoutClients&) = delete;
  LayoutClients& operator=(const LayoutClients&) = delete;

  // The client of thread, made detached on first use. A client is never
  // removed, so the reference stays valid for as long as the process's state.
  LayoutClient& ForThread(std::uint32_t thread);
  // The client of thread, or a detached one when that thread never had one.
  const LayoutClient& Of(std::uint32_t thread) const;
  // Calls f(thread, client) for every client, in thread order.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& [thread, client] : Snapshot()) f(thread, *client);
  }

  // The module was pinned in this process (done once, at the first attach
  // of a process that is not its host's).
  std::atomic<bool> modulePinned{false};

 private:
  // Two threads of a process can attach at once (under Wine the attach sends
  // return before the hooks run); the table is guarded for the moments it
  // takes to find or add an entry, and nothing else runs while it is held.
  class Guard {
   public:
    explicit Guard(std::atomic_flag& flag) : flag_(flag) {
      while (flag_.test_and_set(std::memory_order_acquire)) {
      }
    }
    ~Guard() { flag_.clear(std::memory_order_release); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    std::atomic_flag& flag_;
  };

  std::map<std::uint32_t, const LayoutClient*> Snapshot() const;

  mutable std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  std::map<std::uint32_t, std::unique_ptr<LayoutClient>> byThread_;
};

}  // namespace qnt

namespace qnt {

// This process's clients.
LayoutClients& Clients();

}  // namespace qnt
