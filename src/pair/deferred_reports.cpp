#include "pair/deferred_reports.h"

namespace qnt {

void DeferredReports::Push(const Msg& message) {
  if (count == kCapacity) {
    head = (head + 1) % kCapacity;
    --count;
  }
  kept[(head + count) % kCapacity] = message;
  ++count;
}

bool DeferredReports::Pop(Msg& message) {
  if (count == 0) return false;
  message = kept[head];
  head = (head + 1) % kCapacity;
  --count;
  return true;
}

}  // namespace qnt
