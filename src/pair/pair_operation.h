// One operation of the pair engine, possibly of several steps.
#pragma once

#include <cstdint>

#include "pair/window_pair.h"
#include "platform/types.h"

namespace qnt {

// Every step may wait in a send, and while it waits the pairing may end (a
// destruction notice is handled inside the send) or a window may refuse its
// host-move bracket. The operation stops after the first step during which
// either happened: it must not go on with a reset pair, nor arrange one
// window against a partner that stayed behind.
//
// An operation that must not leave the pair half changed (entering the joint
// maximize, the arrangement at the start) reads both windows when it begins,
// and a stop puts every window that answers back where it was; a window that
// no longer answers gets that place when it answers again.
class PairOperation {
 public:
  enum class Refusals {
    Stop,    // a refused bracket stops the operation
    Ignore,  // only the end of the pairing does (an operation that puts
             // back whichever window still can)
  };
  enum class OnStop {
    Leave,    // what was done stays done
    PutBack,  // both windows go back to where they were when it began
  };

  explicit PairOperation(WindowPair& engine, Refusals refusals = Refusals::Stop, OnStop onStop = OnStop::Leave);

  // The pairing ended since the operation began.
  bool Ended() const { return pair.pairingGeneration != generation; }
  // The operation must not go on.
  bool Stopped() const { return Ended() || (stopOnRefusal && pair.refusedBrackets != refused); }

  // The visible frame the side had when an operation that puts back began.
  const Rect& FrameAtStart(Side side) const { return before[WindowPair::Index(side)].frame; }

  // Runs the steps in order, each only while the operation may go on; true
  // when it still may after the last. A stop of an operation that puts back
  // does so before it returns.
  template <class... Steps>
  bool Run(Steps&&... steps) {
    const bool done = (... && (!Stopped() && (steps(), !Stopped())));
    if (!done && putBack && !Ended()) PutBack();
    return done;
  }

 private:
  struct Before {
    bool read = false;
    std::uint32_t showCmd = 0;
    Rect frame;
  };
  void PutBack();

  WindowPair& pair;
  std::uint64_t generation;
  std::uint64_t refused;
  bool stopOnRefusal;
  bool putBack;
  Before before[2];
};

}  // namespace qnt
