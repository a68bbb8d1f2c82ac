// The host-move bracket around one change the host makes to a paired window.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace qnt {

// Opening sends SysBeginHostMove; while the bracket is open the window's
// client reports nothing, so the change does not come back as a report.
// Opened() is true only when the window's thread took the opening, and only
// then may the engine change the window. The change that follows
// (MoveWindow, SetWindowPos, SetWindowPlacement on a window of another
// thread) waits for that thread without a bound; the opening was answered by
// it just before, which is what keeps that wait short.
//
// An opening that timed out may still be taken late: its end is queued at
// once (the window is written off for a while, so it goes straight into its
// queue, behind the opening) and the bracket counts as not opened. An opened
// bracket sends SysEndHostMove when it goes out of scope, on every path
// (an exception included); the end always arrives, queued when the window
// does not answer in time.
class HostMoveBracket {
 public:
  // refusals, when given, is counted up when the opening is not taken.
  explicit HostMoveBracket(WindowHandle target, std::uint64_t* refusals = nullptr);
  HostMoveBracket(const HostMoveBracket&) = delete;
  HostMoveBracket& operator=(const HostMoveBracket&) = delete;
  ~HostMoveBracket();  // never throws

  bool Opened() const { return opened; }

 private:
  WindowHandle window;
  bool opened;
};

}  // namespace qnt
