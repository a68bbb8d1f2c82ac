// One operation of the pair engine, possibly of several steps, and what
// stops it.
#pragma once

#include <cstdint>

#include "pair/side.h"
#include "platform/types.h"

namespace qnt {

class WindowPair;

// Every Unpair moves the epoch on: a step that waited in a send and finds
// another epoch knows that the pairing ended meanwhile.
struct PairingEpoch {
  std::uint64_t value = 0;
};

// Both windows as an undoable operation found them: their show commands
// and visible frames.
struct PairSnapshot {
  struct Of {
    bool read = false;
    std::uint32_t showCmd = 0;
    Rect frame;
  };
  PerSide<Of> sides;
};

// Every step may wait in a send, and while it waits the pairing may end (a
// destruction notice is handled inside the send) or a window may refuse its
// host-move bracket. An operation stops after the first step during which
// its policy says it must.
class PairOperation {
 public:
  // A refused bracket stops it (the default: it must not arrange one window
  // against a partner that stayed behind); what was done stays done.
  static PairOperation StopAtRefusal(WindowPair& engine) { return PairOperation(engine, true, false); }
  // Only the end of the pairing stops it: it puts back whichever window
  // still can.
  static PairOperation BestEffort(WindowPair& engine) { return PairOperation(engine, false, false); }
  // It must not leave the pair half changed (entering the joint maximize,
  // the arrangement at the start): it stops at a refusal, and then both
  // windows go back where they were when it began (WindowPair::Restore); a
  // window that does not answer then gets that place once it answers.
  static PairOperation Undoable(WindowPair& engine);

  // The pairing ended since the operation began.
  bool Ended() const;
  // The operation must not go on.
  bool Stopped() const;
  // The visible frame the side had when an undoable operation began.
  const Rect& FrameAtStart(Side side) const { return snapshot.sides[side].frame; }

  // Runs the steps in order, each only while the operation may go on; true
  // when it still may after the last. A stop of an undoable operation
  // restores both windows before it returns.
  template <class... Steps>
  bool Run(Steps&&... steps) {
    const bool done = (... && (!Stopped() && (steps(), !Stopped())));
    if (!done && undoable && !Ended()) Undo();
    return done;
  }

 private:
  PairOperation(WindowPair& engine, bool stopOnRefusal, bool undoable);
  void Undo();

  WindowPair& pair;
  PairingEpoch epoch;
  std::uint64_t refused;
  bool stopOnRefusal;
  bool undoable;
  PairSnapshot snapshot;
};

}  // namespace qnt
