#include "pair/pair_operation.h"

#include "pair/window_pair.h"

namespace qnt {

PairOperation::PairOperation(WindowPair& engine, bool stopsOnRefusal, bool undoes)
    : pair(engine),
      epoch(engine.Epoch()),
      refused(engine.RefusalCount()),
      stopOnRefusal(stopsOnRefusal),
      undoable(undoes) {
  if (undoable) snapshot = engine.TakeSnapshot();
}

PairOperation PairOperation::Undoable(WindowPair& engine) { return PairOperation(engine, true, true); }

bool PairOperation::Ended() const { return pair.Ended(epoch); }

bool PairOperation::Stopped() const { return Ended() || (stopOnRefusal && pair.RefusalCount() != refused); }

void PairOperation::Undo() {
  undoable = false;  // once: the restore's steps are operations of their own
  pair.Restore(snapshot);
}

}  // namespace qnt
