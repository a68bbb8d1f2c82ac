#include "server/monitor_map.h"

namespace qnt {

bool MonitorToRectMap::Lookup(MonitorKey key, Rect& rect) const {
  const auto position = positions.find(key);
  const auto size = sizes.find(key);
  if (position == positions.end() || size == sizes.end()) return false;
  // The halves come from 16-bit words, so the sums cannot overflow.
  rect = {position->second.x, position->second.y, position->second.x + size->second.cx,
          position->second.y + size->second.cy};
  return true;
}

void MonitorToRectMap::Invalidate(MonitorKey key) {
  positions.erase(key);
  sizes.erase(key);
}

void MonitorToRectMap::Clear() {
  positions.clear();
  sizes.clear();
}

void MonitorToRectMap::StorePosition(MonitorKey key, std::int32_t x, std::int32_t y) {
  positions.insert_or_assign(key, Position{x, y});
}

void MonitorToRectMap::StoreSize(MonitorKey key, std::int32_t cx, std::int32_t cy) {
  sizes.insert_or_assign(key, Size{cx, cy});
}

}  // namespace qnt
