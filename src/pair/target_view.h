// How a target process sees its monitors, asked of its client, and the
// mapping of host rectangles into that view: the requests outstanding, the
// replies that answer them, and the second try of a move that missed.
//
// Any process can send a reply to the host window, and nothing says who
// sent one. A reply is therefore taken only as the answer to a request that
// is outstanding for exactly its kind and key, only the first such answer,
// and only when its values are a view the replying process could have of
// that monitor (see Plausible in target_view.cpp); everything else is
// dropped unseen.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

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

  // Who asked the request a reply answered.
  enum class Asker {
    None,      // nobody: the reply was dropped
    Mapping,   // a mapping, while it asks or waits for late replies
    Probe,     // a probe of a side: the start's, or the check that its client still serves
    Wake,      // the queued probe of a side that stopped answering
    LateMapping,  // the last mapping, after it gave up on a reply
  };
  struct Answer {
    Asker by = Asker::None;
    PerSide<bool> sides;  // the sides whose request it answered
  };
  // A reply reached the host window (from anyone): the request it answers,
  // which it takes off the outstanding ones, or none.
  Answer Take(const MonitorReply& reply);

  // A probe of side (the reply kind that answers it, for key) is
  // outstanding from now until EndProbes; asking again changes nothing.
  void ExpectProbe(Side side, MonitorKey key, MonitorInfoKind reply);
  // The side's probe was answered while it was outstanding.
  bool ProbeAnswered(Side side) const;
  // The probes are answered by nothing more (the start's wait is over).
  void EndProbes();
  // Asks the client of side's window for its view of the window's monitor:
  // false only when the window took the request and no client answered it
  // (it has left); a window that did not take it says nothing, and neither
  // does one on no monitor.
  bool ClientAnswers(Side side, WindowHandle window);
  // A probe queued to side's window (a position request for monitor) is
  // outstanding until answered or cancelled.
  void ExpectWake(Side side, MonitorHandle monitor);
  // The side's queued probe is answered by nothing more (it could not be
  // sent, or the side answered otherwise).
  void CancelWake(Side side);

  // Both halves of key's monitor as a mapping's requests were answered,
  // when both are there; rect is untouched otherwise.
  bool Lookup(MonitorKey key, Rect& rect) const;
  void Forget(MonitorKey key);
  // A new pairing: nothing of the last one's is kept.
  void Reset();

 private:
  // What the host itself knows of the monitor a request names: what a
  // reply is checked against.
  struct Truth {
    bool known = false;
    Rect physical;          // the monitor, in physical pixels
    std::uint32_t dpi = 0;  // its DPI, 0 where it cannot be read
  };
  struct Request {
    std::uint64_t id = 0;
    Side side = Side::First;
    MonitorKey key = 0;
    MonitorInfoKind reply = MonitorInfoKind::None;
    Asker asker = Asker::None;
    Truth truth;
    bool answered = false;  // a mapping's until it closes, a probe's until EndProbes
  };
  struct Size {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
  };
  // Reads the monitor in physical pixels (the caller's thread switched).
  static Truth TruthOf(MonitorHandle monitor);
  // A reply whose values the replying process can see for that monitor.
  static bool Plausible(const Truth& truth, const MonitorReply& reply);
  // Opens a request; its id.
  std::uint64_t Open(Side side, MonitorKey key, MonitorInfoKind reply, Asker asker, const Truth& truth);
  // The first outstanding request that reply's kind and key answer, asked by asker.
  Request* Outstanding(const MonitorReply& reply, Asker asker);
  // Takes reply as request's answer: what it answers goes into answer, a
  // mapping's values are kept.
  void Answered(Request& request, const MonitorReply& reply, Answer& answer);
  // Ends the wait of a mapping's requests, answered or not: those unanswered
  // are kept as the late ones of the last mapping.
  void CloseMapping(std::uint64_t positionId, std::uint64_t sizeId);
  // The requests of one mapping; false when the side's window did not take them.
  bool Ask(WindowHandle window, MonitorKey key);

  const std::uint64_t& pairingEpoch;
  std::vector<Request> requests;
  std::uint64_t nextId = 1;
  std::map<MonitorKey, Point> positions;  // each monitor's top-left corner in the view
  std::map<MonitorKey, Size> sizes;
  // Per side: its client did not answer monitor requests; the late-reply wait
  // is skipped, until it answers one again.
  PerSide<bool> repliesMissing;
};

}  // namespace qnt
