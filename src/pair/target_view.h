// How a target process sees its monitors, asked of its client, and the
// mapping of host rectangles into that view: the requests, the replies, the
// request outstanding and the second try of a move that missed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "pair/side.h"
#include "platform/types.h"
#include "protocol/messages.h"

namespace qnt {

class TargetView {
 public:
  // epoch: the engine's pairing counter; a mapping gives up as soon as it
  // changes (the pairing ended while a request waited).
  explicit TargetView(const std::uint64_t& epoch) : pairingEpoch(epoch) {}

  // The window rectangle rect (host coordinates) in the view of the process
  // of side's window, through monitor's transform there; rect unchanged when
  // no sound mapping is available. *monitorRect (when given) is that
  // monitor's rectangle in host coordinates, all zero when the mapping did
  // not get that far.
  Rect Map(Side side, WindowHandle window, const Rect& rect, MonitorHandle monitor, Rect* monitorRect = nullptr);

  // The rectangle a client's two moves need to take the window from now (on
  // monitor moveOn) to wanted, both host-view window rectangles, and the
  // monitors its position and its size went through.
  struct MoveSize {
    Rect rect;
    MonitorHandle positionOn = 0;
    MonitorHandle sizeOn = 0;
  };
  MoveSize MapMoveSize(Side side, WindowHandle window, const Rect& wanted, const Rect& now, MonitorHandle moveOn);
  // The rectangle for the second try of a move (mapped as first) that did not
  // land: mapped afresh from where the window is when that monitor is not
  // the one the position or the size went through.
  Rect SecondTry(Side side, WindowHandle window, const Rect& wanted, const MoveSize& first);
  // The side's client did not answer monitor requests: a move sent to it is
  // not carried out either, until it answers one again.
  bool RepliesMissing(Side side) const { return repliesMissing[side]; }

  // A reply reached the host window (from anyone). It is kept for its key;
  // true when a request of ours waits for replies, or none of the engine's
  // probes is out (probed: one is), and the side asked last answers again.
  bool Take(const MonitorReply& reply, bool probed);
  // Requests of a mapping wait for their replies.
  bool Asking() const { return asking; }

  // The start's probes: a reply of that kind for that key arrived since the
  // key was last forgotten.
  bool HasReply(MonitorInfoKind reply, MonitorKey key) const;
  // Both halves of key's monitor as replied, when both are there; rect is
  // untouched otherwise.
  bool Lookup(MonitorKey key, Rect& rect) const;
  void Forget(MonitorKey key);
  // A new pairing: nothing of the last one's is kept.
  void Reset();

 private:
  struct Position {
    std::int32_t x = 0;
    std::int32_t y = 0;
  };
  struct Size {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
  };
  // The requests of one mapping; false when the side's window did not take them.
  bool Ask(WindowHandle window, MonitorKey key);

  const std::uint64_t& pairingEpoch;
  std::map<MonitorKey, Position> positions;
  std::map<MonitorKey, Size> sizes;
  bool asking = false;
  std::optional<Side> lastAsked;
  // Per side: its client did not answer monitor requests; the late-reply wait
  // is skipped, until it answers one again.
  PerSide<bool> repliesMissing;
};

}  // namespace qnt
