// The pairing's state: its queries, its beginning, and the snapshot an
// undoable operation restores.
#include "pair/window_pair.h"

#include "platform/platform.h"
#include "protocol/packing.h"
#include "protocol/transport.h"
#include "server/layout_server.h"

namespace qnt {

namespace {

// showCmd of the window, or 0 when its placement cannot be read.
std::uint32_t ShowCommandOf(WindowHandle window) {
  std::uint32_t showCmd = 0;
  if (!platform::GetShowCommand(window, showCmd)) return 0;
  return showCmd;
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

void WindowPair::Begin(const PairingRequest& request) {
  state = Pairing{};
  state.request = request;
  for (const Side side : kBothSides) {
    SideState& s = state.sides[side];
    s.window = side == Side::First ? request.first : request.second;
    s.sizable = platform::HasSizingBorder(s.window);
  }
  view.Reset();
}

void WindowPair::Disown(Side side) { state.sides[side].window = 0; }

std::optional<Side> WindowPair::SideOfReport(LParam window) const {
  const auto handle = static_cast<WindowHandle>(window);
  for (const Side side : kBothSides) {
    if (SameWindow(handle, WindowOf(side))) return side;
  }
  return std::nullopt;
}

bool WindowPair::IsUsable() const {
  const WindowHandle first = WindowOf(Side::First);
  const WindowHandle second = WindowOf(Side::Second);
  return state.orientation != NotArranged && first != second && platform::IsWindowAlive(first) &&
         platform::IsWindowAlive(second);
}

bool WindowPair::BothNormal() const {
  const WindowHandle first = WindowOf(Side::First);
  const WindowHandle second = WindowOf(Side::Second);
  return state.orientation != NotArranged && first != second && ShowCommandOf(first) == kSwShowNormal &&
         ShowCommandOf(second) == kSwShowNormal;
}

bool WindowPair::IsNormalUnsnapped(Side side) const {
  const WindowHandle window = WindowOf(side);
  return ShowCommandOf(window) == kSwShowNormal && !IsMovedFromNormalPosition(window);
}

bool WindowPair::IsMinimized(Side side) const { return ShowCommandOf(WindowOf(side)) == kSwShowMinimized; }

bool WindowPair::IsMaximized(Side side) const { return ShowCommandOf(WindowOf(side)) == kSwShowMaximized; }

bool WindowPair::IsShownNormal(Side side) const { return ShowCommandOf(WindowOf(side)) == kSwShowNormal; }

bool WindowPair::IsHidden(Side side) const { return !platform::IsWindowShown(WindowOf(side)); }

bool WindowPair::Answers(WindowHandle window) {
  if (SendProbe(window) == Delivery::Delivered) return true;
  ++refusals;
  return false;
}

void WindowPair::WritePlacement(Side side, std::uint32_t showCommand) {
  const PairingEpoch since = Epoch();
  const WindowHandle window = WindowOf(side);
  // Any show command but SW_HIDE shows the window: one that its own program
  // hid stays hidden until that program shows it again.
  if (IsHidden(side)) return;
  WindowPlacement placement;
  (void)platform::GetPlacement(window, placement);  // not tested: written back as read
  placement.length = 44;
  placement.showCmd = showCommand;
  const HostMoveBracket bracket = OpenHostMove(window);
  if (bracket.Opened() && !Ended(since)) (void)platform::SetPlacement(window, placement);
}

void WindowPair::RestoreNormal(Side side) {
  if (!IsUsable()) return;
  // Shown normal without activation: the window the user acted on is the one
  // that stays active, and the engine never takes the activation itself.
  WritePlacement(side, kSwShowNoActivate);
}

PairSnapshot WindowPair::TakeSnapshot() const {
  PairSnapshot snapshot;
  for (const Side side : kBothSides) {
    PairSnapshot::Of& of = snapshot.sides[side];
    const WindowHandle window = WindowOf(side);
    of.read = platform::GetShowCommand(window, of.showCmd);
    of.frame = GetVisibleFrame(window);
  }
  return snapshot;
}

void WindowPair::Restore(const PairSnapshot& snapshot) {
  const PairingEpoch since = Epoch();
  for (const Side side : kBothSides) {
    const PairSnapshot::Of& was = snapshot.sides[side];
    if (!was.read || Ended(since)) continue;
    std::uint32_t now = 0;
    if (!platform::GetShowCommand(WindowOf(side), now)) continue;
    const std::uint64_t refusalsBefore = refusals;
    if (now != was.showCmd) WritePlacement(side, was.showCmd == kSwShowNormal ? kSwShowNoActivate : was.showCmd);
    if (was.showCmd == kSwShowNormal && !Ended(since) && GetVisibleFrame(WindowOf(side)) != was.frame) {
      (void)Place(side, was.frame);
    }
    // A window that did not take it gets it when it answers again.
    if (refusals != refusalsBefore && was.showCmd == kSwShowNormal && !Ended(since)) {
      state.sides[side].missedFrame = was.frame;
    }
  }
}

}  // namespace qnt
