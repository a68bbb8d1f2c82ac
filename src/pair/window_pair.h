// The host-side record of the two paired windows and the engine's operations.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "protocol/codes.h"

namespace qnt {

struct FrameReading;

class WindowPair {
 public:
  WindowPair() = default;
  WindowPair(const WindowPair&) = delete;
  WindowPair& operator=(const WindowPair&) = delete;
  ~WindowPair();  // Unpair, when the layout server still runs; never throws

  // --- state and queries
  // first for 1, second for 2, the null handle for any other side.
  WindowHandle WindowOf(std::int32_t side) const;
  // 2 for 1, 1 for 2, 0 for any other side.
  static std::int32_t PartnerOf(std::int32_t side);
  // Arranged, two different windows, both alive.
  bool IsUsable() const;
  // Usable, and both windows shown normal (snapped counts as normal).
  bool BothNormal() const;
  // The side's window is shown normal at its normal position.
  bool IsNormalUnsnapped(std::int32_t side) const;
  // The side's window is minimized.
  bool IsMinimized(std::int32_t side) const;
  // Writes the side's placement back as shown normal, inside its bracket.
  void RestoreNormal(std::int32_t side);

  // --- moving and sizing
  // Puts the side's visible frame on frame (host coordinates): directly when
  // its client is ready, otherwise through the client in its own view.
  void ApplyFrame(std::int32_t side, const Rect& frame);
  // The window rectangle rect (host coordinates) in the target process's view
  // of its monitor; rect unchanged when no sound mapping is available.
  Rect MapToTargetView(std::int32_t side, const Rect& rect);
  // The same through the given monitor's transform in the target's view.
  Rect MapToTargetView(std::int32_t side, const Rect& rect, MonitorHandle monitor);
  // The rectangle for NotifyMoveSize that takes the window from now (on
  // monitor moveOn) to wanted, both host-view window rectangles.
  Rect MapMoveSize(std::int32_t side, const Rect& wanted, const Rect& now, MonitorHandle moveOn);
  // Places the follower against the mover; the mover is not touched.
  void Follow(std::int32_t mover, std::int32_t follower);
  // Carries a sizing of the mover's edge over to the follower's near edge.
  void FollowSizing(std::int32_t mover, std::int32_t edge, std::int32_t follower);
  // Puts the partner non-topmost, directly behind the front window.
  void OrderBehind(std::int32_t front, std::int32_t partner);

  // --- joint maximize
  // Enters (true) or leaves (false) the joint maximize; side caused it.
  void SetJointMaximized(std::int32_t side, bool on);
  // Shares the side's work area (true) or jointRect (false) at the size ratio.
  void SplitJoint(std::int32_t side, bool fromWorkArea);
  // Moves jointRect onto the windows' current block, then leaves the joint maximize.
  void RecentreJoint(std::int32_t side);

  // --- dispatch of the clients' reports
  // Acts on one FunctionMessage report from one of the paired windows.
  void OnFunctionMessage(const Msg& message);

  // --- linking and unpairing
  // link: starts the linked state and arranges the block; !link: ends it.
  void SetLinked(bool link, std::int32_t orientation);
  // Ends the pairing and stops the layout server; true when the server stopped.
  // Inside another Unpair's send it does nothing and returns false.
  bool Unpair();

  WindowHandle first = 0;
  WindowHandle second = 0;
  bool firstClientReady = false;
  bool secondClientReady = false;
  std::int32_t orientation = NotArranged;
  bool linked = false;
  bool jointMaximized = false;
  Rect jointRect;
  std::int32_t movingSide = SideNone;

 private:
  // Every Unpair counts one up; an operation that sees a different value after
  // a send knows that the pairing ended while it waited.
  using Generation = std::uint64_t;
  Generation CurrentGeneration() const { return pairingGeneration; }
  bool Ended(Generation since) const { return pairingGeneration != since; }
  // Opens the bracket on window; false (and counted) when it could not be
  // opened, and the engine must then leave that window alone. The change
  // that follows (MoveWindow, SetWindowPos, SetWindowPlacement on a window of
  // another thread) waits for that thread without a bound; the opening was
  // answered by it just before, which is what keeps that wait short.
  bool OpenHostMove(WindowHandle window);
  // A bracket could not be opened since refusedBrackets was since: an
  // operation of several steps stops there rather than arrange one window
  // against a partner that stayed behind.
  bool Refused(std::uint64_t since) const { return refusedBrackets != since; }
  // The side's ready flag (false for any other side).
  bool IsClientReady(std::int32_t side) const;
  // ApplyFrame, given the side's visible frame as its caller has just read
  // it (nothing ran since), so that the client path does not read it again.
  void ApplyFrame(std::int32_t side, const Rect& frame, const FrameReading* current);
  // The side reporting through lParam: 1, 2, or 0 for any other window.
  std::int32_t SideOfReport(LParam window) const;
  void MinimizePartnerAlong(std::int32_t mover, std::int32_t partner);
  void OnRestored(std::int32_t mover, std::int32_t partner);
  void OnMinimized(std::int32_t mover, std::int32_t partner);
  void ResetFields();
  // Reads the side's placement and writes it back with showCommand, inside
  // the window's host-move bracket.
  void WritePlacement(std::int32_t side, std::uint32_t showCommand);
  // The union of the visible frames of the windows not minimized.
  Rect ShownBlock() const;

  Generation pairingGeneration = 0;
  std::uint64_t refusedBrackets = 0;
  bool unpairing = false;  // an Unpair is on the stack
};

// This process's pair.
WindowPair& GetWindowPair();

// The host-move bracket around one change to a paired window. The opening
// is true when the window's thread took it; only then may the engine change
// the window. An opening that timed out may still be taken late, so its
// closing is queued at once. The closing always arrives (queued when the
// window does not answer in time).
bool SendBeginHostMove(WindowHandle window);
void SendEndHostMove(WindowHandle window);

// Closes an open host-move bracket when an exception leaves the guarded steps.
class HostMoveGuard {
 public:
  explicit HostMoveGuard(WindowHandle window) : guarded(window) {}
  HostMoveGuard(const HostMoveGuard&) = delete;
  HostMoveGuard& operator=(const HostMoveGuard&) = delete;
  ~HostMoveGuard();  // sends SysEndHostMove unless released; never throws
  // Disarms the guard; the caller sends SysEndHostMove itself.
  void release() { armed = false; }

 private:
  WindowHandle guarded;
  bool armed = true;
};

// The smallest rectangle holding both; an empty rectangle adds nothing, and
// two empty ones give the all-zero rectangle (as UnionRect does).
Rect UnionOfRects(const Rect& a, const Rect& b);

}  // namespace qnt
