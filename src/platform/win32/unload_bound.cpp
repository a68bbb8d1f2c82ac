#include "platform/win32/unload_bound.h"

#include <atomic>

namespace qnt::platform::win32 {
namespace {

std::atomic<bool> unloading{false};

}  // namespace

bool InLibraryUnload() { return unloading.load(std::memory_order_relaxed); }
void BeginLibraryUnload() { unloading.store(true, std::memory_order_relaxed); }
void EndLibraryUnload() { unloading.store(false, std::memory_order_relaxed); }

}  // namespace qnt::platform::win32
