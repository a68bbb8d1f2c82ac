// The partner directly behind the window that came to the front.
#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/packing.h"

namespace qnt {

namespace {

// window, the active one (foreground), is not yet at the top of its band
// (no window above it, or only topmost ones, as HWND_TOP leaves it).
bool RisesLater(WindowHandle window, WindowHandle foreground) {
  if (!SameWindow(foreground, window)) return false;
  const WindowHandle above = platform::WindowAbove(window);
  return above != 0 && !platform::IsTopmost(above);
}

}  // namespace

void WindowPair::OrderBehind(Side front, Side partner) {
  if (!BothNormal()) return;
  PutBehind(front, partner, platform::ForegroundWindow());
}

void WindowPair::OrderBehindForeground(Side front, Side partner) {
  if (!BothNormal()) return;
  PutBehind(front, partner, WindowOf(front));
}

void WindowPair::PutBehind(Side front, Side partner, WindowHandle foreground) {
  const PairingEpoch since = Epoch();
  // Both read before the first send: an Unpair during it clears the state,
  // and a null insert-after would mean HWND_TOP.
  const WindowHandle p = WindowOf(partner);
  const WindowHandle frontWindow = WindowOf(front);
  // A z-order change sends no WM_MOVE, WM_SIZE or WM_ACTIVATE, so it has no
  // report to silence and takes no bracket: the front window is usually the
  // one the user just clicked, and a click on a caption button of an
  // inactive window activates it and then minimizes or maximizes it, which
  // a bracket open at that moment would hide from the host. The change waits
  // for the window's thread without a bound, like MoveWindow in Place; the
  // probe's answer just before keeps that short.
  if (RisesLater(frontWindow, foreground)) {
    // The system puts the active window at the top of its band: Windows
    // before WM_ACTIVATE, Wine some time after it (with no message), which
    // would leave the partner behind every window the front then rises
    // above. So it goes up now, and the partner lands where it will stay.
    if (!Answers(frontWindow)) return;
    if (!Ended(since)) (void)platform::SetWindowPosition(frontWindow, kHwndTop, 0, 0, 0, 0, kSwpZOrderOnly);
  }
  if (Ended(since) || !Answers(p) || Ended(since)) return;
  (void)platform::SetWindowPosition(p, kHwndNoTopMost, 0, 0, 0, 0, kSwpZOrderOnly);
  if (!Ended(since)) (void)platform::SetWindowPosition(p, frontWindow, 0, 0, 0, 0, kSwpZOrderOnly);
}

}  // namespace qnt
