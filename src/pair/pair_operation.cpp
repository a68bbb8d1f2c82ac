#include "pair/pair_operation.h"

#include "pair/frame_geometry.h"
#include "platform/platform.h"

namespace qnt {

PairOperation::PairOperation(WindowPair& engine, Refusals refusals, OnStop onStop)
    : pair(engine),
      generation(engine.pairingGeneration),
      refused(engine.refusedBrackets),
      stopOnRefusal(refusals == Refusals::Stop),
      putBack(onStop == OnStop::PutBack) {
  if (!putBack) return;
  for (const Side side : {Side::First, Side::Second}) {
    Before& b = before[WindowPair::Index(side)];
    const WindowHandle window = pair.WindowOf(side);
    b.read = platform::GetShowCommand(window, b.showCmd);
    b.frame = GetVisibleFrame(window);
  }
}

void PairOperation::PutBack() {
  putBack = false;  // once: the steps below are operations of their own
  for (const Side side : {Side::First, Side::Second}) {
    const Before& b = before[WindowPair::Index(side)];
    if (!b.read || Ended()) continue;
    const WindowHandle window = pair.WindowOf(side);
    std::uint32_t now = 0;
    if (!platform::GetShowCommand(window, now)) continue;
    const std::uint64_t refusedBefore = pair.refusedBrackets;
    if (now != b.showCmd) {
      pair.WritePlacement(side, b.showCmd == kSwShowNormal ? kSwShowNoActivate : b.showCmd);
    }
    if (b.showCmd == kSwShowNormal && !Ended() && GetVisibleFrame(pair.WindowOf(side)) != b.frame) {
      pair.ApplyFrame(side, b.frame);
    }
    // A window that did not take it gets it when it answers again.
    if (pair.refusedBrackets != refusedBefore && b.showCmd == kSwShowNormal) {
      pair.missedFrame[WindowPair::Index(side)] = b.frame;
    }
  }
}

}  // namespace qnt
