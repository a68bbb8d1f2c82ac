#include "pair/window_pair.h"

#include "pair/frame_geometry.h"
#include "pair/pair_operation.h"
#include "platform/platform.h"
#include "protocol/packing.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

namespace {

// showCmd of the window, or 0 when its placement cannot be read.
std::uint32_t ShowCommandOf(WindowHandle window) {
  WindowPlacement placement;
  if (!platform::GetPlacement(window, placement)) return 0;
  return placement.showCmd;
}

bool IsEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

WindowPair::~WindowPair() {
  try {
    // The server is declared before the pair in LibraryState, so it is alive here.
    if (GetLayoutServer().IsRunning()) (void)Unpair();  // nobody is left to hear the result
  } catch (...) {
    // A destructor reports nothing; the unload goes on.
  }
}

Rect UnionOfRects(const Rect& a, const Rect& b) {
  if (IsEmpty(a)) return IsEmpty(b) ? Rect{} : b;
  if (IsEmpty(b)) return a;
  return Rect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
              a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

std::optional<Side> WindowPair::SideOfReport(LParam window) const {
  const auto handle = static_cast<WindowHandle>(window);
  if (SameWindow(handle, first)) return Side::First;
  if (SameWindow(handle, second)) return Side::Second;
  return std::nullopt;
}

bool WindowPair::IsUsable() const {
  return orientation != NotArranged && first != second && platform::IsWindowAlive(first) &&
         platform::IsWindowAlive(second);
}

bool WindowPair::BothNormal() const {
  return IsUsable() && ShowCommandOf(first) == kSwShowNormal &&
         ShowCommandOf(second) == kSwShowNormal;
}

bool WindowPair::IsNormalUnsnapped(Side side) const {
  const WindowHandle window = WindowOf(side);
  return ShowCommandOf(window) == kSwShowNormal && !IsMovedFromNormalPosition(window);
}

bool WindowPair::IsMinimized(Side side) const { return ShowCommandOf(WindowOf(side)) == kSwShowMinimized; }

void WindowPair::RestoreNormal(Side side) {
  if (!IsUsable()) return;
  WritePlacement(side, kSwShowNormal);
}

void WindowPair::WritePlacement(Side side, std::uint32_t showCommand) {
  const PairOperation operation(*this);
  const WindowHandle window = WindowOf(side);
  WindowPlacement placement;
  (void)platform::GetPlacement(window, placement);  // not tested: written back as read
  placement.length = 44;
  placement.showCmd = showCommand;
  const HostMoveBracket bracket = OpenHostMove(window);
  if (bracket.Opened() && !operation.Ended()) (void)platform::SetPlacement(window, placement);
}

void WindowPair::ResetFields() {
  first = 0;
  second = 0;
  firstClientReady = false;
  secondClientReady = false;
  orientation = NotArranged;
  linked = false;
  jointMaximized = false;
  jointRect = Rect{};
  movingSide.reset();
}

}  // namespace qnt
