// The pairing's state: its queries, its beginning, and the snapshot an
// undoable operation restores.
#include "pair/window_pair.h"

#include "platform/platform.h"
#include "platform/process.h"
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

// Whose window it is now; a window that is gone has no thread.
WindowOwner OwnerOf(WindowHandle window) {
  WindowOwner owner;
  owner.thread = platform::GetWindowThread(window, &owner.process);
  // The host's own process outlives every pairing it hosts.
  if (owner.thread != 0 && owner.process != platform::CurrentProcessId()) {
    owner.processEnd = UniqueKernelHandle(platform::OpenProcessToWatch(owner.process));
  }
  return owner;
}

// One address of this library: no host's timer has it as its identifier.
constexpr char kWatchTimerMark = 0;

}  // namespace

WindowPair::~WindowPair() {
  try {
    // The server is declared before the pair in LibraryState, so it is alive here.
    if (GetLayoutServer().IsRunning()) (void)Unpair({CauseCode::LibraryUnloaded});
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
    s.owner = OwnerOf(s.window);
    s.sizable = platform::HasSizingBorder(s.window);
  }
  view.Reset();
}

void WindowPair::Made() {
  if (!GetLayoutServer().IsRunning() || state.made) return;
  state.made = true;
  // A killed target's windows vanish with no message to anyone, and an idle
  // host runs none of our code: the timer's message has the host thread
  // look. Without it (the host window refused it) the windows are still
  // checked at every report and host message.
  (void)platform::StartTimer(state.request.host, WatchTimerId(), kWatchPeriodMs);
}

void WindowPair::Disown(Side side) { state.sides[side].window = 0; }

std::uintptr_t WindowPair::WatchTimerId() { return reinterpret_cast<std::uintptr_t>(&kWatchTimerMark); }

std::optional<Cause> WindowPair::LostWindow(bool thorough) const {
  for (const Side side : kBothSides) {
    const SideState& s = state.sides[side];
    if (s.window == 0) continue;  // disowned: nothing of ours acts on it
    std::uint32_t process = 0;
    const std::uint32_t thread = platform::GetWindowThread(s.window, &process);
    const bool same = thread == s.owner.thread && process == s.owner.process;
    if (same && !thorough) continue;
    const bool ended = s.owner.processEnd && platform::WaitForAny({s.owner.processEnd.Get()}, 0) == 0;
    if (same && !ended) continue;
    // Its process ended (killed, say: no window of it says goodbye), or the
    // window alone went without a notice that reached us.
    if (ended) return Cause{CauseCode::TargetEnded, 0, s.window};
    return Cause{side == Side::First ? CauseCode::FirstWindowDestroyed : CauseCode::SecondWindowDestroyed, 0,
                 s.window};
  }
  return std::nullopt;
}

bool WindowPair::CheckWindows(bool thorough) {
  if (!GetLayoutServer().IsRunning()) return true;
  const std::optional<Cause> lost = LostWindow(thorough);
  if (!lost) return true;
  (void)Unpair(*lost);
  return false;
}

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
