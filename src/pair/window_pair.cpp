#include "pair/window_pair.h"

#include "pair/frame_geometry.h"
#include "platform/platform.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

namespace {

bool IsPairSide(std::int32_t side) { return side == SideFirst || side == SideSecond; }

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

bool SendBeginHostMove(WindowHandle window) {
  const Delivery opened = SendSystem(window, SysBeginHostMove, 0);
  // The window is now written off for a while, so this end goes straight
  // into its queue, behind the opening should that have been taken.
  if (opened == Delivery::TimedOut) SendEndHostMove(window);
  return opened == Delivery::Delivered;
}

void SendEndHostMove(WindowHandle window) { (void)SendSystem(window, SysEndHostMove, 0); }

bool WindowPair::OpenHostMove(WindowHandle window) {
  if (SendBeginHostMove(window)) return true;
  ++refusedBrackets;
  return false;
}

HostMoveGuard::~HostMoveGuard() {
  if (!armed) return;
  try {
    SendEndHostMove(guarded);
  } catch (...) {
    // Already unwinding: a second exception would terminate the process.
  }
}

Rect UnionOfRects(const Rect& a, const Rect& b) {
  if (IsEmpty(a)) return IsEmpty(b) ? Rect{} : b;
  if (IsEmpty(b)) return a;
  return Rect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
              a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

WindowHandle WindowPair::WindowOf(std::int32_t side) const {
  if (side == SideFirst) return first;
  if (side == SideSecond) return second;
  return 0;
}

std::int32_t WindowPair::PartnerOf(std::int32_t side) {
  if (side == SideFirst) return SideSecond;
  if (side == SideSecond) return SideFirst;
  return SideNone;
}

bool WindowPair::IsClientReady(std::int32_t side) const {
  if (side == SideFirst) return firstClientReady;
  if (side == SideSecond) return secondClientReady;
  return false;
}

bool WindowPair::IsUsable() const {
  return orientation != NotArranged && first != second && platform::IsWindowAlive(first) &&
         platform::IsWindowAlive(second);
}

bool WindowPair::BothNormal() const {
  return IsUsable() && ShowCommandOf(first) == kSwShowNormal &&
         ShowCommandOf(second) == kSwShowNormal;
}

bool WindowPair::IsNormalUnsnapped(std::int32_t side) const {
  if (!IsPairSide(side)) return false;
  const WindowHandle window = WindowOf(side);
  return ShowCommandOf(window) == kSwShowNormal && !IsMovedFromNormalPosition(window);
}

bool WindowPair::IsMinimized(std::int32_t side) const {
  if (!IsPairSide(side)) return false;
  return ShowCommandOf(WindowOf(side)) == kSwShowMinimized;
}

void WindowPair::RestoreNormal(std::int32_t side) {
  if (!IsPairSide(side) || !IsUsable()) return;
  WritePlacement(side, kSwShowNormal);
}

void WindowPair::WritePlacement(std::int32_t side, std::uint32_t showCommand) {
  const Generation since = CurrentGeneration();
  const WindowHandle window = WindowOf(side);
  WindowPlacement placement;
  (void)platform::GetPlacement(window, placement);  // not tested: written back as read
  placement.length = 44;
  placement.showCmd = showCommand;
  if (!OpenHostMove(window)) return;
  if (!Ended(since)) (void)platform::SetPlacement(window, placement);
  SendEndHostMove(window);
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
  movingSide = SideNone;
}

}  // namespace qnt
