// Option builders the native test fixtures share: designated initializers
// would have to name every field under -Wmissing-field-initializers.
#pragma once

#include <optional>

#include "platform/platform.h"
#include "sim/desktop.h"

namespace qnt::test {

inline sim::ProcessOptions ProcessWith(bool dpiAware, const char* name) {
  sim::ProcessOptions options;
  options.dpiAware = dpiAware;
  options.name = name;
  return options;
}

// work: physical; the whole monitor when absent.
inline sim::MonitorOptions MonitorAt(const Rect& rect, std::optional<Rect> work, double scale, bool primary) {
  sim::MonitorOptions options;
  options.rect = rect;
  options.work = work;
  options.scale = scale;
  options.primary = primary;
  return options;
}

}  // namespace qnt::test
