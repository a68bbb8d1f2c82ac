#include "pair/window_pair.h"

#include "pair/frame_geometry.h"
#include "pair/pair_operation.h"
#include "platform/platform.h"
#include "protocol/messages.h"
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

bool WindowPair::IsMaximized(Side side) const { return ShowCommandOf(WindowOf(side)) == kSwShowMaximized; }

bool WindowPair::IsShownNormal(Side side) const { return ShowCommandOf(WindowOf(side)) == kSwShowNormal; }

void WindowPair::RestoreNormal(Side side) {
  if (!IsUsable()) return;
  // Shown normal without activation: the window the user acted on is the one
  // that stays active, and the engine never takes the activation itself.
  WritePlacement(side, kSwShowNoActivate);
}

bool WindowPair::CanSize(Side side) const {
  // Read once per pairing: a program rarely changes its border, and the
  // follow path reads nothing it does not need.
  std::optional<bool>& known = sizable[Index(side)];
  if (!known) known = platform::HasSizingBorder(WindowOf(side));
  return *known;
}

bool WindowPair::IsHidden(Side side) const { return !platform::IsWindowShown(WindowOf(side)); }

void WindowPair::WritePlacement(Side side, std::uint32_t showCommand) {
  const PairOperation operation(*this);
  const WindowHandle window = WindowOf(side);
  // Any show command but SW_HIDE shows the window: one that its own program
  // hid stays hidden until that program shows it again.
  if (IsHidden(side)) return;
  WindowPlacement placement;
  (void)platform::GetPlacement(window, placement);  // not tested: written back as read
  placement.length = 44;
  placement.showCmd = showCommand;
  const HostMoveBracket bracket = OpenHostMove(window);
  if (bracket.Opened() && !operation.Ended()) (void)platform::SetPlacement(window, placement);
}

void WindowPair::NoteSilence() {
  if (!GetLayoutServer().IsRunning()) return;
  const std::uint32_t request = RegisteredMessageId(RegisteredMessage::MonitorInfoRequestPosMessage);
  for (const Side side : {Side::First, Side::Second}) {
    const int i = Index(side);
    const WindowHandle window = WindowOf(side);
    if (!Peers().Unanswered(window)) {
      // A send to it went through again (its back-off was over, or the
      // system no longer calls it hung): it runs, and its place is due.
      if (silent[i]) {
        silent[i] = false;
        probed[i] = false;
        relayoutDue[i] = true;
      }
      continue;
    }
    silent[i] = true;
    if (probed[i] || request == 0) continue;
    // Queued, it runs when the window's thread pumps again, and its client
    // answers it with a reply to the host window: the host hears the window
    // is back without waiting for anything, and without a timer of its own.
    Rect r;
    (void)platform::GetWindowRectangle(window, r);
    const MonitorHandle monitor = platform::MonitorFromRectangle(r, kMonitorDefaultToNearest);
    if (monitor == 0) continue;
    probed[i] = platform::SendNotify(window, request, MonitorKeyOf(monitor), kQueuedMonitorRequest);
  }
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
  jointMemory = JointMemory{};
  deferredCount = 0;
  for (int i = 0; i < 2; ++i) {
    silent[i] = false;
    probed[i] = false;
    relayoutDue[i] = false;
    missedFrame[i].reset();
    repliesMissing[i] = false;
    sizable[i].reset();
    givenFrame[i].reset();
    heldAcross[i].reset();
  }
  lastAsked.reset();
}

}  // namespace qnt
