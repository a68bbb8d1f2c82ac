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
    b.read = platform::GetPlacement(window, b.placement);
    b.frame = GetVisibleFrame(window);
  }
}

void PairOperation::PutBack() {
  putBack = false;  // once: the steps below are operations of their own
  for (const Side side : {Side::First, Side::Second}) {
    const Before& b = before[WindowPair::Index(side)];
    if (!b.read || Ended()) continue;
    const WindowHandle window = pair.WindowOf(side);
    WindowPlacement now;
    if (!platform::GetPlacement(window, now)) continue;
    const std::uint64_t refusedBefore = pair.refusedBrackets;
    if (now.showCmd != b.placement.showCmd) {
      pair.WritePlacement(side, b.placement.showCmd == kSwShowNormal ? kSwShowNoActivate : b.placement.showCmd);
    }
    if (b.placement.showCmd == kSwShowNormal && !Ended() && GetVisibleFrame(pair.WindowOf(side)) != b.frame) {
      pair.ApplyFrame(side, b.frame);
    }
    // A window that did not take it gets it when it answers again.
    if (pair.refusedBrackets != refusedBefore && b.placement.showCmd == kSwShowNormal) {
      pair.missedFrame[WindowPair::Index(side)] = b.frame;
    }
  }
}

}  // namespace qnt
