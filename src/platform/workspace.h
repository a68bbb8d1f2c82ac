// Workspace coordinates: where WINDOWPLACEMENT keeps the normal position of
// a top-level window that is not a tool window. (0, 0) is the top-left corner
// of the work area of the window's monitor, so a taskbar at the top or on the
// left shifts them from screen coordinates by its thickness.
#pragma once

#include "platform/types.h"

namespace qnt::platform {

// The offset from workspace to screen coordinates on a monitor whose
// rectangle is monitor and whose work area is work.
inline Point WorkspaceOffset(const Rect& monitor, const Rect& work) {
  return Point{work.left - monitor.left, work.top - monitor.top};
}

inline Rect WorkspaceToScreen(const Rect& normal, const Rect& monitor, const Rect& work) {
  const Point d = WorkspaceOffset(monitor, work);
  return Rect{normal.left + d.x, normal.top + d.y, normal.right + d.x, normal.bottom + d.y};
}

}  // namespace qnt::platform
