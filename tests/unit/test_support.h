// Option builders the native tests and the fuzz targets share: designated
// initializers would have to name every field under -Wmissing-field-initializers.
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

// A top-level window of thread.
inline sim::WindowOptions WindowOn(sim::ThreadId thread, const Rect& rect, const char16_t* title = u"") {
  sim::WindowOptions options;
  options.thread = thread;
  options.rect = rect;
  options.title = title;
  return options;
}

// A child window of parent, without borders; rect in screen coordinates.
inline sim::WindowOptions ChildOn(sim::ThreadId thread, const Rect& rect, WindowHandle parent,
                                  const char16_t* title = u"") {
  sim::WindowOptions options = WindowOn(thread, rect, title);
  options.parent = parent;
  options.borders = sim::Borders{0, 0, 0, 0};
  return options;
}

}  // namespace qnt::test
