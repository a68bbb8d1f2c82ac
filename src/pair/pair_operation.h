// One operation of the pair engine, possibly of several steps.
#pragma once

#include <cstdint>

#include "pair/window_pair.h"

namespace qnt {

// Every step may wait in a send, and while it waits the pairing may end (a
// destruction notice is handled inside the send) or a window may refuse its
// host-move bracket. The operation stops after the first step during which
// either happened: it must not go on with a reset pair, nor arrange one
// window against a partner that stayed behind.
class PairOperation {
 public:
  enum class Refusals {
    Stop,    // a refused bracket stops the operation
    Ignore,  // only the end of the pairing does (an operation that puts back
             // whichever window still can)
  };

  explicit PairOperation(const WindowPair& engine, Refusals refusals = Refusals::Stop)
      : pair(engine),
        generation(engine.pairingGeneration),
        refused(engine.refusedBrackets),
        stopOnRefusal(refusals == Refusals::Stop) {}

  // The pairing ended since the operation began.
  bool Ended() const { return pair.pairingGeneration != generation; }
  // The operation must not go on.
  bool Stopped() const { return Ended() || (stopOnRefusal && pair.refusedBrackets != refused); }

  // Runs the steps in order, each only while the operation may go on; true
  // when it still may after the last.
  template <class... Steps>
  bool Run(Steps&&... steps) {
    return (... && (!Stopped() && (steps(), !Stopped())));
  }

 private:
  const WindowPair& pair;
  std::uint64_t generation;
  std::uint64_t refused;
  bool stopOnRefusal;
};

}  // namespace qnt
