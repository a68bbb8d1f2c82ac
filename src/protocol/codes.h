// The codes carried in wParam of the system and function messages.
#pragma once

#include <cstdint>

namespace qnt {

// wParam of SystemMessage (low 32 bits, signed).
enum SystemCode : std::int32_t {
  SysAttachClient = 1,
  SysDetachClient = 2,
  SysPlacedByHost = 3,
  SysBeginHostMove = 4,
  SysEndHostMove = 5,
  SysJointMaximizeOn = 6,
  SysJointMaximizeOff = 7,
  SysMoveTo = 8,
  SysResizeTo = 9,
  SysTargetDestroyed = 10,
  // Client -> host, lParam the client's window: it was told to detach. The
  // host ignores the echo of its own detaches; any other ends the pairing,
  // which would otherwise go on with a side nobody serves. A host that does
  // not know the code ignores it, as every receiver does an unknown one.
  SysClientDetached = 11,
};

// Low 16 bits of FunctionMessage's wParam (signed); bits 16-31 carry the extra word.
enum FunctionCode : std::int16_t {
  FnMoved = 1,
  FnSizing = 2,
  FnActivated = 3,
  FnRestored = 4,
  FnMinimized = 5,
  FnMaximized = 6,
  FnJointMaximizeOff = 7,
  FnJointDragged = 8,
  FnMoveStarted = 9,
  FnMoveEnded = 10,
};

// How the pair is laid out.
enum PairOrientation : std::int32_t { NotArranged = 0, SideBySide = 1, Stacked = 2 };

}  // namespace qnt
