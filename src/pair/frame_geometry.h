// Placing and measuring windows by the frame the user sees.
#pragma once

#include "platform/types.h"

namespace qnt {

inline constexpr std::int32_t kFrameTolerance = 3;  // pixels; 3 is equal, 4 differs

// "The coordinates of the virtual screen are represented by a signed 16-bit
// value" (The Virtual Screen): every rectangle the engine reads of a window
// is taken into that range, and every coordinate it computes is summed in 64
// bits and clamped to it, so that no sum overflows whatever a window
// reports, and the system gets coordinates it accepts.
inline constexpr std::int32_t kMinCoordinate = -32768;
inline constexpr std::int32_t kMaxCoordinate = 32767;
constexpr std::int32_t ClampCoordinate(std::int64_t value) {
  return value < kMinCoordinate ? kMinCoordinate : value > kMaxCoordinate ? kMaxCoordinate : static_cast<std::int32_t>(value);
}
// a + b, a coordinate in the virtual screen.
constexpr std::int32_t CoordinateSum(std::int64_t a, std::int64_t b) { return ClampCoordinate(a + b); }
constexpr Rect ClampToScreen(const Rect& r) {
  return Rect{ClampCoordinate(r.left), ClampCoordinate(r.top), ClampCoordinate(r.right), ClampCoordinate(r.bottom)};
}
// GetWindowRect, taken into the virtual screen; false (rect untouched) when
// the window does not exist.
bool ReadWindowRectangle(WindowHandle window, Rect& rect);

// The visible frame, or the window rectangle when it cannot be read.
Rect GetVisibleFrame(WindowHandle window);
// The same, and whether the window rectangle stood in for the frame.
struct FrameReading {
  Rect frame;
  bool isWindowRect = false;
};
FrameReading ReadVisibleFrame(WindowHandle window);
// The same, for a window whose rectangle the caller has just read: the
// fallback is windowRect itself, not a second read of it.
Rect GetVisibleFrame(WindowHandle window, const Rect& windowRect);
// Moves the window so its visible frame lands on wanted (one move at most).
// current: its visible frame as the caller has just read it, so that only
// the window rectangle is read again (not even that when it was the frame).
void MoveVisibleFrameTo(WindowHandle window, const Rect& wanted, const FrameReading* current = nullptr);
// Every side of a within 3 pixels of b's.
bool FramesNear(const Rect& a, const Rect& b);
// Every side of the visible frame within 3 pixels of rect; the frame read
// goes to *seen when given.
bool IsVisibleFrameNear(WindowHandle window, const Rect& rect, Rect* seen = nullptr);
// Shown normal, and the window rectangle more than 3 pixels from the normal
// position on some side. False when the placement cannot be read.
bool IsMovedFromNormalPosition(WindowHandle window);

}  // namespace qnt
