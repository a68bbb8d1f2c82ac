// Reports that arrived while another one ran (a loop of the host's own, a
// modal dialog, took them from the queue while the engine waited in a send):
// kept to run once that one ends.
#pragma once

#include <array>
#include <cstddef>

#include "platform/types.h"

namespace qnt {

class DeferredReports {
 public:
  // Keeps message behind the others. A full queue drops the oldest: a report
  // measures the windows when it runs, so a later one does its work.
  void Push(const Msg& message);
  // The oldest report kept, taken out; false when there is none.
  bool Pop(Msg& message);
  bool Empty() const { return count == 0; }
  void Clear() { count = 0; }

 private:
  static constexpr std::size_t kCapacity = 8;
  std::array<Msg, kCapacity> kept{};
  std::size_t head = 0;   // the oldest
  std::size_t count = 0;
};

}  // namespace qnt
