// Per monitor, the monitor rectangle as a target process sees it, in halves.
#pragma once

#include <cstdint>
#include <map>

#include "platform/types.h"

namespace qnt {

using MonitorKey = std::uint32_t;  // the low 32 bits of a monitor handle

constexpr MonitorKey MonitorKeyOf(std::uintptr_t value) { return static_cast<MonitorKey>(value); }

class MonitorToRectMap {
 public:
  struct Position {
    std::int32_t x = 0;
    std::int32_t y = 0;
  };
  struct Size {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
  };

  // True only when both halves are stored; rect is untouched otherwise.
  bool Lookup(MonitorKey key, Rect& rect) const;
  void Invalidate(MonitorKey key);
  void Clear();
  void StorePosition(MonitorKey key, std::int32_t x, std::int32_t y);
  void StoreSize(MonitorKey key, std::int32_t cx, std::int32_t cy);

  std::map<MonitorKey, Position> positions;
  std::map<MonitorKey, Size> sizes;
};

}  // namespace qnt
