// A pairing as one value: what was asked for, and the state of each side.
// The engine resets it by assignment when the pairing ends.
#pragma once

#include <cstdint>
#include <optional>

#include "pair/side.h"
#include "platform/types.h"
#include "platform/unique_handle.h"
#include "protocol/codes.h"

namespace qnt {

// What the host asked for.
struct PairingRequest {
  WindowHandle host = 0;
  WindowHandle first = 0;
  WindowHandle second = 0;
  std::int32_t orientation = SideBySide;
};

// Who moves a side's window. The host moves a window of a DPI-aware process
// itself: that process sees the physical pixels the host measures in. A
// window of an unaware process is moved by its client, in the scaled view
// its process sees (its client says which when it attaches).
enum class Placement { ThroughClient, ByHost };

// The last extent across the pair a side was given and did not take, and the
// one it took instead: its tracking limits hold it there.
struct HeldExtent {
  std::int32_t asked = 0;
  std::int32_t took = 0;
};

// Who a side's window belonged to when the pairing began. A handle names the
// paired window only while it still belongs to that thread of that process:
// the system hands a destroyed window's handle out again, and a process's
// identifier too once it has ended.
struct WindowOwner {
  std::uint32_t thread = 0;
  std::uint32_t process = 0;
  // Signalled once that process has ended; none for the host's own process
  // (it runs while we do) and where the process could not be opened.
  UniqueKernelHandle processEnd;
};

struct SideState {
  WindowHandle window = 0;
  WindowOwner owner;
  Placement placement = Placement::ThroughClient;
  // It did not answer at some point of an operation; a queued probe went out
  // to it; its place in the layout is due once it answers again.
  bool silent = false;
  bool probed = false;
  bool layoutDue = false;
  // A destruction notice named it while it is there and shown: forged, or
  // its client is leaving (a WM_DESTROY sent to the window by someone
  // else). Whether its client still serves is asked at the host's next
  // message, once the notice's sender has gone on.
  bool clientInDoubt = false;
  // The frame it did not take (its bracket refused, or it stopped answering
  // half-way), to be given again once it answers.
  std::optional<Rect> missedFrame;
  // The frame the engine last gave it: a side placed through its client lands
  // a pixel or so off it (see WindowPair::FollowerFrame).
  std::optional<Rect> givenFrame;
  std::optional<HeldExtent> heldAcross;
  // It has a sizing border; read when the pairing begins (a program rarely
  // changes its border, and the follow path reads nothing it does not need).
  bool sizable = true;
};

// What entering the joint maximize found, so that leaving it without a
// resize by the user in between puts both windows back exactly: the frames
// the windows had, as offsets from the joint rectangle's top-left corner. A
// program that sizes itself (a console, in whole character cells) resizes
// nothing of the user's.
struct JointMemory {
  PerSide<Rect> entered;
  bool resizedByUser = false;  // the user sized a window by its border since entering
  bool valid = false;
};

struct JointState {
  bool on = false;
  Rect rect;  // the block the pair had when the joint maximize began (moved with a drag out)
  JointMemory memory;
};

struct Pairing {
  PairingRequest request;
  std::int32_t orientation = NotArranged;  // the request's once arranged
  // The start returned "paired": its end is announced to the host window,
  // and a timer on the host window has the windows checked while it lasts.
  bool made = false;
  bool linked = false;
  PerSide<SideState> sides;
  JointState joint;
  std::optional<Side> movingSide;  // the side the user is dragging
};

}  // namespace qnt
