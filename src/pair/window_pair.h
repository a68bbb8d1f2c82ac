// The pair engine: the host-side state of one pairing and the operations
// that keep its two windows one layout. Its files each hold one part:
//   window_pair.cpp   the state, its queries and the pairing's lifetime
//   placement.cpp     putting one side's visible frame on a rectangle
//   follow.cpp        where a partner goes when the user moved or sized one window
//   z_order.cpp       the partner directly behind the window in front
//   joint_maximize.cpp  entering and leaving the joint maximize
//   dispatch.cpp      the clients' reports and notices
//   liveness.cpp      windows that stop answering and answer again; deferred work
//   linking.cpp       the arrangement at the start and the end of a pairing
#pragma once

#include <cstdint>
#include <optional>

#include "cause/cause.h"
#include "pair/axis.h"
#include "pair/deferred_reports.h"
#include "pair/frame_geometry.h"
#include "pair/host_move_bracket.h"
#include "pair/pair_operation.h"
#include "pair/pairing.h"
#include "pair/side.h"
#include "pair/target_view.h"
#include "platform/types.h"
#include "protocol/codes.h"
#include "server/host_events.h"

namespace qnt {

// What one placement of a side did: whether its first try landed within the
// frame tolerance (one the host placed itself, with its left and top edges
// exact), and the frame read after its last try (when it was read).
struct Landing {
  bool landed = false;
  std::optional<Rect> seen;
};

class WindowPair final : public HostEvents {
 public:
  WindowPair() = default;
  WindowPair(const WindowPair&) = delete;
  WindowPair& operator=(const WindowPair&) = delete;
  ~WindowPair();  // Unpair, when the layout server still runs; never throws

  // --- the pairing's lifetime
  // Takes the request's windows as this pairing's (the layout server runs),
  // with the thread and process each belongs to now.
  void Begin(const PairingRequest& request);
  // The start counts the pairing as made: from now on its end is announced
  // to the host window, and a timer there has the windows checked (every
  // kWatchPeriodMs, as the host thread takes the timer's message).
  void Made();
  // The side's window is not ours after all (its client never answered: it
  // may serve another host): the end of the pairing sends it nothing.
  void Disown(Side side);
  // Arranges the block in the request's orientation and starts following.
  void Link();
  // Stops following (leaving a joint maximize); the windows stay where they are.
  void Unlink();
  // Ends the pairing and stops the layout server; true when the server
  // stopped. Inside another Unpair's send it does nothing and returns false.
  // why: the cause of an end the host did not ask for, posted to the host
  // window once the pairing is over (when the start had made it); None for
  // the host's own StopPairing, which is not announced.
  bool Unpair(const Cause& why = Cause{});

  // --- the paired windows are the ones paired
  // How often the host window's timer has the windows checked.
  static constexpr std::uint32_t kWatchPeriodMs = 250;
  // The timer's identifier: no host's own (an address in this library).
  static std::uintptr_t WatchTimerId();
  // Why the pairing must end when a side's window is not the one paired any
  // more: its handle is gone, or names a window of another thread or process
  // (a handle handed out again); none while both are the paired ones.
  // thorough: also ask whether the window's process has ended while its
  // windows still stand (the system takes them down a moment later); a
  // report's check leaves that wait to the next thorough one.
  std::optional<Cause> LostWindow(bool thorough = true) const;
  // Ends the pairing, announced, when LostWindow says so; true when the
  // pairing goes on (or none runs).
  bool CheckWindows(bool thorough = true);

  // --- the pairing's state
  WindowHandle WindowOf(Side side) const { return state.sides[side].window; }
  WindowHandle HostWindow() const { return state.request.host; }
  bool IsMade() const { return state.made; }
  Placement PlacementOf(Side side) const { return state.sides[side].placement; }
  std::int32_t Orientation() const { return state.orientation; }
  bool Linked() const { return state.linked; }
  bool JointMaximized() const { return state.joint.on; }
  const Rect& JointRect() const { return state.joint.rect; }
  std::optional<Side> MovingSide() const { return state.movingSide; }
  // The side reporting through lParam, none for any other window (matched on
  // the low 32 bits, as every window from a message is).
  std::optional<Side> SideOfReport(LParam window) const;
  // Arranged, two different windows, both alive.
  bool IsUsable() const;
  // Arranged, two different windows, both shown normal (snapped counts as
  // normal): a window that is gone has no placement to read.
  bool BothNormal() const;
  // The side's window is shown normal at its normal position.
  bool IsNormalUnsnapped(Side side) const;
  // The side's window is minimized; maximized; shown normal (snapped or not).
  bool IsMinimized(Side side) const;
  bool IsMaximized(Side side) const;
  bool IsShownNormal(Side side) const;
  // The side's program hid its window (it is not visible; minimized is not hidden).
  bool IsHidden(Side side) const;
  // The monitors as the targets see them.
  TargetView& View() { return view; }

  // --- placing (placement.cpp)
  // Puts the side's visible frame on frame (host coordinates): the host moves
  // the window itself, or its client does in its own view. current: the
  // side's visible frame as its caller has just read it (nothing ran since).
  Landing Place(Side side, const Rect& frame, const FrameReading* current = nullptr);
  // Writes the side's placement back as shown normal, inside its bracket.
  void RestoreNormal(Side side);

  // --- following (follow.cpp)
  // Places the follower against the mover (the mover's extent across the
  // pair, its own along it); the mover is not touched.
  void Follow(Side mover, Side follower);
  // The follow of a move: the follower takes the mover's extent across the
  // pair only when the mover can take the follower's; otherwise it keeps its size.
  void FollowMove(Side mover, Side follower);
  // Carries a sizing of the mover's edge over to the follower's near edge.
  void FollowSizing(Side mover, std::int32_t edge, Side follower);
  // Puts the partner non-topmost, directly behind the front window (z_order.cpp).
  void OrderBehind(Side front, Side partner);
  // The same for a front window just read to be the foreground window.
  void OrderBehindForeground(Side front, Side partner);

  // --- the joint maximize (joint_maximize.cpp); side caused it
  void EnterJointMaximize(Side side);
  // Leaves it with the block where it was: both windows back exactly, or
  // the block shared out at their new ratio when the user resized one.
  void LeaveJointMaximize(Side side);
  // Leaves it with the block moved onto the windows as they are now (a drag out).
  void LeaveJointMaximizeRecentred(Side side);
  // Shares the side's work area out at the windows' ratio.
  void ShareWorkArea(Side side);

  // --- windows that answer again, and deferred work (liveness.cpp)
  // Puts a window that did not answer back into the current layout: onto the
  // frame it missed, then against its partner (or into the joint layout).
  // Never activates it.
  void Relayout(Side woken);
  // Work held back while a report ran (a nested report, a window that woke):
  // done once nothing of the engine is on the stack.
  bool HasDeferredWork() const;
  void RunDeferredWork();

  // --- the clients' reports and notices (dispatch.cpp, liveness.cpp)
  void OnFunctionMessage(const Msg& message) override;
  void OnPlacedByHost(WindowHandle window) override;
  void OnTargetDestroyed(WindowHandle window) override;
  void OnClientDetached(WindowHandle window) override;
  void OnHostWindowDestroyed() override;
  void OnMonitorReply(const MonitorReply& reply) override;
  void OnHostMessage() override;

  // --- what operations check and undo (pair_operation.h)
  PairingEpoch Epoch() const { return PairingEpoch{epoch}; }
  bool Ended(PairingEpoch since) const { return epoch != since.value; }
  // Every bracket that could not be opened, and every probe not answered,
  // counts one up.
  std::uint64_t RefusalCount() const { return refusals; }
  PairSnapshot TakeSnapshot() const;
  // Puts every window that answers back as the snapshot found it; one that
  // does not gets that frame when it answers again.
  void Restore(const PairSnapshot& snapshot);

 private:
  Axis Along() const { return Axis(state.orientation); }
  // Opens the host-move bracket on window, counting a refusal.
  HostMoveBracket OpenHostMove(WindowHandle window) { return HostMoveBracket(window, &refusals); }
  // Probes window before a change that needs no bracket, counting a window
  // that does not answer as a refusal; true when it answered.
  bool Answers(WindowHandle window);
  // Reads the side's placement and writes it back with showCommand, inside
  // the window's host-move bracket.
  void WritePlacement(Side side, std::uint32_t showCommand);
  // OrderBehind, both windows shown normal, foreground as just read.
  void PutBehind(Side front, Side partner, WindowHandle foreground);

  // placement.cpp
  // The frame the side can take of frame: a window without a sizing border
  // keeps its size, with its edge that faces the partner on frame's.
  Rect FrameItCanTake(Side side, const Rect& frame, const FrameReading* current) const;
  Landing PlaceByHost(Side side, const Rect& frame, const FrameReading* current);
  Landing PlaceThroughClient(Side side, const Rect& frame, const FrameReading* current);
  // A side that refused its bracket, or stopped answering half-way, keeps
  // frame as missed; one that took it has none.
  void RecordLanding(Side side, const Rect& frame, std::uint64_t refusalsBefore);
  // Records how the side's extent across the pair landed against the frame
  // it was given.
  void NoteAcrossLanding(Side side, const Rect& given, const Rect& landed);
  // The side's window has a sizing border: without one it keeps its size and
  // is only moved.
  bool CanSize(Side side) const;
  // The side cannot take extent across the pair: it has no sizing border, or
  // it was seen held short of (or past) such an extent.
  bool CannotTakeAcross(Side side, std::int32_t extent) const;

  // follow.cpp
  // The follower's frame to follow from: the frame it was last given while
  // it lies within the frame tolerance of it, else read, as read.
  Rect FollowerFrame(Side follower, const Rect& read) const;
  // The follower's frame against the mover's frame mv: its own extent along
  // the pair (from fl), the mover's across it.
  Rect FrameAgainst(Side follower, const Rect& mv, const Rect& fl) const;
  // The follower's frame beside mv at its own size (fl), aligned with the
  // mover's low edge across the pair (top side by side, left stacked).
  Rect FrameBeside(Side follower, const Rect& mv, const Rect& fl) const;
  // After a follow of the shared edge: a partner that could not take the size
  // asked keeps its far edge, and the mover's shared edge stops against it.
  // landedAt: the follower's frame as just read, when the caller has it.
  void HoldFarEdge(Side mover, Side follower, const Rect& mv, const Rect& fl, const std::optional<Rect>& landedAt);

  // joint_maximize.cpp
  // The two frames that share area out at the ratio of a and b; a window
  // that cannot be sized keeps its extent at its end of the area.
  void ShareOut(const Rect& area, const Rect& a, const Rect& b, Rect& r1, Rect& r2) const;
  // Leaving with no resize by the user since entering: the frames the
  // windows had then, moved with the block; false otherwise.
  bool ExactReturn(Rect& r1, Rect& r2) const;
  // Both windows onto r1 and r2, the second against where the first landed
  // (secondFor), the side in front.
  template <class SecondFor>
  void PlaceBoth(Side side, const Rect& r1, const Rect& r2, PairOperation& operation, SecondFor&& secondFor);
  // Puts both windows back onto the joint rectangle; the flags go off.
  void ReturnFromJoint(Side side);
  // The block the windows now show, minimized ones left out.
  Rect ShownBlock() const;
  // In the joint layout a window sized itself: the partner's near edge goes
  // against it, its far edge stays at the block's.
  void KeepJointBlock(Side mover, Side partner);
  // Tells both clients whether the pair is jointly maximized.
  void NotifyJoint(bool on);

  // dispatch.cpp
  void OnReport(const Msg& message);
  // Does what one report's code asks.
  void Handle(std::int32_t code, std::int32_t extra, const Msg& message, Side mover);
  void OnRestored(Side mover, Side partner);
  void OnMinimized(Side mover, Side partner);
  void OnMaximized(Side mover);
  void MinimizePartnerAlong(Side mover, Side partner);

  // liveness.cpp
  // A side that had stopped answering answers again: its layout is due.
  void MarkAnswering(Side side);
  // Marks a side that did not answer during an operation, and queues it a
  // probe that its client answers once it runs again; a marked side that a
  // send reached again is due its layout.
  void NoteSilence();
  // A report of the woken side that puts its partner against it does its
  // layout: nothing more is due (a drag of it even forbids one).
  void SettleDueLayout(Side mover, std::int32_t code);

  // linking.cpp
  // The first's frame pulled into its monitor's work area, with room for the
  // second along the pair.
  Rect ArrangedFirstFrame() const;

  Pairing state;
  // Every Unpair counts one up; an operation that sees a different value
  // after a send knows that the pairing ended while it waited.
  std::uint64_t epoch = 0;
  std::uint64_t refusals = 0;
  bool unpairing = false;  // an Unpair is on the stack
  int reportDepth = 0;     // reports of ours on the stack (a modal loop in the host nests them)
  DeferredReports deferred;
  TargetView view{epoch};
};

// This process's pair.
WindowPair& GetWindowPair();

// The smallest rectangle holding both; an empty rectangle adds nothing, and
// two empty ones give the all-zero rectangle (as UnionRect does).
Rect UnionOfRects(const Rect& a, const Rect& b);

}  // namespace qnt
