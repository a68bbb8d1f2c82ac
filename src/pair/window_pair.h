// The host-side record of the two paired windows and the engine's operations.
#pragma once

#include <cstdint>
#include <optional>

#include "pair/host_move_bracket.h"
#include "platform/types.h"
#include "protocol/codes.h"
#include "server/host_events.h"

namespace qnt {

struct FrameReading;

// The two windows of the pair: the first (left or top) and the second (right
// or bottom). A window handle from a report becomes a side in SideOfReport,
// the only place where "no side" can come in.
enum class Side : std::int32_t { First = 1, Second = 2 };

class WindowPair final : public HostEvents {
 public:
  WindowPair() = default;
  WindowPair(const WindowPair&) = delete;
  WindowPair& operator=(const WindowPair&) = delete;
  ~WindowPair();  // Unpair, when the layout server still runs; never throws

  // --- state and queries
  WindowHandle WindowOf(Side side) const { return side == Side::First ? first : second; }
  static constexpr Side PartnerOf(Side side) { return side == Side::First ? Side::Second : Side::First; }
  // The side reporting through lParam, none for any other window (matched on
  // the low 32 bits, as every window from a message is).
  std::optional<Side> SideOfReport(LParam window) const;
  // Arranged, two different windows, both alive.
  bool IsUsable() const;
  // Usable, and both windows shown normal (snapped counts as normal).
  bool BothNormal() const;
  // The side's window is shown normal at its normal position.
  bool IsNormalUnsnapped(Side side) const;
  // The side's window is minimized.
  bool IsMinimized(Side side) const;
  // Writes the side's placement back as shown normal, inside its bracket.
  void RestoreNormal(Side side);

  // --- moving and sizing
  // Puts the side's visible frame on frame (host coordinates): directly when
  // its client is ready, otherwise through the client in its own view.
  void ApplyFrame(Side side, const Rect& frame);
  // The window rectangle rect (host coordinates) in the target process's view
  // of its monitor; rect unchanged when no sound mapping is available.
  Rect MapToTargetView(Side side, const Rect& rect);
  // The same through the given monitor's transform in the target's view;
  // *monitorRect (when given) is that monitor's rectangle in host coordinates,
  // all zero when the mapping did not get that far.
  Rect MapToTargetView(Side side, const Rect& rect, MonitorHandle monitor, Rect* monitorRect = nullptr);
  // The rectangle for NotifyMoveSize that takes the window from now (on
  // monitor moveOn) to wanted, both host-view window rectangles.
  Rect MapMoveSize(Side side, const Rect& wanted, const Rect& now, MonitorHandle moveOn);
  // Places the follower against the mover; the mover is not touched.
  void Follow(Side mover, Side follower);
  // Carries a sizing of the mover's edge over to the follower's near edge.
  void FollowSizing(Side mover, std::int32_t edge, Side follower);
  // Puts the partner non-topmost, directly behind the front window.
  void OrderBehind(Side front, Side partner);

  // --- joint maximize
  // Enters (true) or leaves (false) the joint maximize; side caused it.
  void SetJointMaximized(Side side, bool on);
  // Shares the side's work area (true) or jointRect (false) at the size ratio.
  void SplitJoint(Side side, bool fromWorkArea);
  // Moves jointRect onto the windows' current block, then leaves the joint maximize.
  void RecentreJoint(Side side);

  // --- dispatch of the clients' reports and notices
  // Acts on one FunctionMessage report from one of the paired windows.
  void OnFunctionMessage(const Msg& message) override;
  // Sets the ready flag of the side whose window that is.
  void OnClientReady(WindowHandle window) override;
  // Ends the pairing when window is one of ours; a late notice about an
  // earlier pairing matches neither.
  void OnTargetDestroyed(WindowHandle window) override;
  // Nothing can report to a destroyed host window, and the attach hooks left
  // on the targets' threads would take an attach from anyone: the pairing
  // ends with its window.
  void OnHostWindowDestroyed() override;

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
  std::optional<Side> movingSide;  // the side the user is dragging

 private:
  friend class PairOperation;

  bool IsClientReady(Side side) const { return side == Side::First ? firstClientReady : secondClientReady; }
  // Opens the host-move bracket on window, counting a refusal.
  HostMoveBracket OpenHostMove(WindowHandle window) { return HostMoveBracket(window, &refusedBrackets); }
  // ApplyFrame, given the side's visible frame as its caller has just read
  // it (nothing ran since), so that the client path does not read it again.
  void ApplyFrame(Side side, const Rect& frame, const FrameReading* current);
  void MinimizePartnerAlong(Side mover, Side partner);
  void OnRestored(Side mover, Side partner);
  void OnMinimized(Side mover, Side partner);
  void ResetFields();
  // Reads the side's placement and writes it back with showCommand, inside
  // the window's host-move bracket.
  void WritePlacement(Side side, std::uint32_t showCommand);
  // The union of the visible frames of the windows not minimized.
  Rect ShownBlock() const;

  // Every Unpair counts one up; an operation that sees a different value after
  // a send knows that the pairing ended while it waited.
  std::uint64_t pairingGeneration = 0;
  // Every bracket that could not be opened counts one up.
  std::uint64_t refusedBrackets = 0;
  bool unpairing = false;  // an Unpair is on the stack
};

// This process's pair.
WindowPair& GetWindowPair();

// The smallest rectangle holding both; an empty rectangle adds nothing, and
// two empty ones give the all-zero rectangle (as UnionRect does).
Rect UnionOfRects(const Rect& a, const Rect& b);

}  // namespace qnt
