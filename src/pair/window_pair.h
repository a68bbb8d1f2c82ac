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
  // The side's window is minimized; maximized; shown normal (snapped or not).
  bool IsMinimized(Side side) const;
  bool IsMaximized(Side side) const;
  bool IsShownNormal(Side side) const;
  // The side's program hid its window (it is not visible; minimized is not hidden).
  bool IsHidden(Side side) const;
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
  // monitor moveOn) to wanted, both host-view window rectangles; *sizeOn is
  // the monitor whose transform its size went through.
  Rect MapMoveSize(Side side, const Rect& wanted, const Rect& now, MonitorHandle moveOn,
                   MonitorHandle* sizeOn = nullptr);
  // Places the follower against the mover; the mover is not touched.
  void Follow(Side mover, Side follower);
  // The follow of a move: the follower takes the mover's extent across the
  // pair only when the two can share it; otherwise it keeps its size.
  void FollowMove(Side mover, Side follower);
  // The follower's frame against the mover's frame mv: the follower's own
  // extent along the pair (from fl), the mover's across it.
  Rect FrameAgainst(Side follower, const Rect& mv, const Rect& fl) const;
  // The follower's frame beside the mover's frame mv at its own size (fl),
  // aligned with the mover's top (left, stacked).
  Rect FrameBeside(Side follower, const Rect& mv, const Rect& fl) const;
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

  // --- a window that answers again
  // Puts a window that did not answer back into the current layout: onto the
  // frame it missed, then against its partner (or into the joint layout).
  // Never activates it.
  void Relayout(Side woken);
  // Work held back while a report ran (a nested report, a window that woke):
  // done once nothing of the engine is on the stack.
  bool HasDeferredWork() const { return deferredCount > 0 || relayoutDue[0] || relayoutDue[1]; }
  void RunDeferredWork();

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
  // A monitor reply arrived: when no request of ours is waiting for it, a
  // window that had stopped answering runs again (it took a queued probe).
  void OnMonitorReply() override;
  // The host thread took a message from its queue; deferred work runs here.
  void OnHostMessage() override;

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
  // What entering the joint maximize found, so that leaving it without a
  // resize by the user in between puts both windows back exactly: the frames
  // the windows had, as offsets from jointRect's top-left corner. A program
  // that sizes itself (a console, in whole character cells) resizes nothing
  // of the user's.
  struct JointMemory {
    Rect entered[2];
    bool resizedByUser = false;  // the user sized a window by its border since
    bool valid = false;
  } jointMemory;

 private:
  bool IsClientReady(Side side) const { return side == Side::First ? firstClientReady : secondClientReady; }
  static constexpr int Index(Side side) { return side == Side::First ? 0 : 1; }
  // Opens the host-move bracket on window, counting a refusal.
  HostMoveBracket OpenHostMove(WindowHandle window) { return HostMoveBracket(window, &refusedBrackets); }
  // Probes window before a change that needs no bracket, counting a window
  // that does not answer as a refusal; true when it answered.
  bool Answers(WindowHandle window);
  friend class PairOperation;
  // ApplyFrame, given the side's visible frame as its caller has just read
  // it (nothing ran since), so that the client path does not read it again.
  // True when the first try landed within the frame tolerance; *seen (when
  // given) is then the frame it was read at.
  bool ApplyFrame(Side side, const Rect& frame, const FrameReading* current, Rect* seen = nullptr);
  void MinimizePartnerAlong(Side mover, Side partner);
  void OnRestored(Side mover, Side partner);
  // In the joint layout, a window sized itself: the partner's near edge goes
  // against it, its far edge stays at the block's.
  void KeepJointBlock(Side mover, Side partner);
  void OnMinimized(Side mover, Side partner);
  void ResetFields();
  // Reads the side's placement and writes it back with showCommand, inside
  // the window's host-move bracket.
  void WritePlacement(Side side, std::uint32_t showCommand);
  // The union of the visible frames of the windows not minimized.
  Rect ShownBlock() const;
  // The two frames that share area out at the windows' ratio; a window that
  // cannot be sized keeps its size at its end of the area.
  void ShareOut(const Rect& area, const Rect& a, const Rect& b, Rect& r1, Rect& r2) const;
  // The second's frame in a split (fromWorkArea) or a return (exact: to the
  // remembered frames) that asked r1 and r2, given where the first landed.
  Rect SecondBeside(const Rect& landed, const Rect& r1, const Rect& r2, bool fromWorkArea, bool exact) const;
  // Leaving: the frames the windows had when the joint maximize began, when
  // the user resized neither since; false otherwise.
  bool ExactReturn(Rect& r1, Rect& r2) const;
  void OnReport(const Msg& message);
  // The follower's frame to follow from: the frame it was last given while
  // it lies within the frame tolerance of it, else read, as read.
  Rect FollowerFrame(Side follower, const Rect& read) const;
  // After a follow of the shared edge: a partner that could not take the size
  // asked keeps its far edge, and the mover's shared edge stops against it.
  // landedAt: the follower's frame as just read, when the caller has it.
  void HoldFarEdge(Side mover, Side follower, const Rect& moverFrame, const Rect& followerFrame,
                   const Rect* landedAt = nullptr);
  // Marks a side that did not answer during an operation, and queues it a
  // probe that its client answers once it runs again; a marked side that a
  // send reached again is due its layout.
  void NoteSilence();
  // The side's window has a sizing border: without one it keeps its size and
  // is only moved.
  bool CanSize(Side side) const;

  // Every Unpair counts one up; an operation that sees a different value after
  // a send knows that the pairing ended while it waited.
  std::uint64_t pairingGeneration = 0;
  // Every bracket that could not be opened, and every probe not answered,
  // counts one up.
  std::uint64_t refusedBrackets = 0;
  bool unpairing = false;  // an Unpair is on the stack
  int reportDepth = 0;     // reports of ours on the stack (a modal loop in the host nests them)
  // Reports that arrived while another one ran, in order; a full list drops
  // the oldest (a report is measured when it runs, so a later one does its work).
  static constexpr int kDeferredMax = 8;
  Msg deferred[kDeferredMax];
  int deferredCount = 0;
  // Per side: it did not answer at some point of an operation; a queued probe
  // went out to it; its layout is due once it answers; the frame it missed.
  bool silent[2] = {false, false};
  bool probed[2] = {false, false};
  bool relayoutDue[2] = {false, false};
  std::optional<Rect> missedFrame[2];
  // The monitor requests of a mapping are waiting for their replies.
  bool askingMonitor = false;
  // Per side: its client did not answer monitor requests; the late-reply wait
  // is skipped and the move sent once, until it answers one again.
  bool repliesMissing[2] = {false, false};
  std::optional<Side> lastAsked;
  // Per side: the frame ApplyFrame last gave it (see FollowerFrame).
  std::optional<Rect> givenFrame[2];
  // Per side: the last extent across the pair it was given and did not take,
  // and the one it took instead (its tracking limits hold it there).
  struct HeldExtent {
    std::int32_t asked = 0;
    std::int32_t took = 0;
  };
  std::optional<HeldExtent> heldAcross[2];
  // Records how the side's extent across the pair landed against the frame
  // it was given.
  void NoteAcrossLanding(Side side, const Rect& given, const Rect& landed);
  // The side cannot take extent across the pair: it has no sizing border, or
  // it was seen held short of (or past) such an extent.
  bool CannotTakeAcross(Side side, std::int32_t extent) const;
  std::int32_t Across(const Rect& r) const { return orientation == SideBySide ? r.Height() : r.Width(); }
  mutable std::optional<bool> sizable[2];  // CanSize, read once per pairing
};

// This process's pair.
WindowPair& GetWindowPair();

// The smallest rectangle holding both; an empty rectangle adds nothing, and
// two empty ones give the all-zero rectangle (as UnionRect does).
Rect UnionOfRects(const Rect& a, const Rect& b);

}  // namespace qnt
