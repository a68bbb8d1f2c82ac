// Why a start or a stop of a pairing was refused: the cause, the system
// error behind it and the window it concerns. The layers that refuse (the
// server, its hook sets' owner, the attach helper, the module) record one;
// the module hands it to the host (GetLastCauseQNT) with a line of text.
//
// The values are the public ones of qntlib.h (the module checks that they
// agree); they never change meaning, and new ones go at the end.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace qnt {

enum class CauseCode : std::int32_t {
  None = 0,
  FirstWindowZero = 1,
  SecondWindowZero = 2,
  NoHostWindow = 3,
  HostWindowGone = 4,
  FirstWindowGone = 5,
  SecondWindowGone = 6,
  SameWindow = 7,
  HostOfOtherProcess = 8,
  HostOfOtherThread = 9,
  NotDpiAware = 10,
  PairingNotEnded = 11,
  HostHooksFailed = 12,
  FirstHooksFailed = 13,
  SecondHooksFailed = 14,
  HelperMissing = 15,
  HelperNotStarted = 16,
  HelperFailed = 17,
  HelperNoAnswer = 18,
  HelperChannelFailed = 19,
  LibraryFolderUnknown = 20,
  FirstNoClient = 21,
  SecondNoClient = 22,
  FirstNotResponding = 23,
  SecondNotResponding = 24,
  FirstWindowDestroyed = 25,
  SecondWindowDestroyed = 26,
  EndedDuringStart = 27,
  NothingPaired = 28,
  AlreadyEnding = 29,
  UnhookFailed = 30,
  InternalFailure = 31,
  PairedByOtherHost = 32,  // reserved: no code gives it yet
  UnsupportedArchitecture = 33,
  NotTopLevel = 34,
  BitnessUnknown = 35,
  WrongThread = 36,
  ReentrantCall = 37,
  TargetEnded = 38,
  PairingReplaced = 39,
  LibraryUnloaded = 40,
  FirstHung = 41,
  SecondHung = 42,
  ClientLeft = 43,
};

// Cause::detail of WrongThread: which call the owner thread did not take over.
inline constexpr std::uint32_t kWrongThreadStop = 0;
inline constexpr std::uint32_t kWrongThreadStart = 1;

struct Cause {
  CauseCode code = CauseCode::None;
  std::uint32_t systemError = 0;  // the Win32 error that caused it; 0 when none did
  WindowHandle window = 0;        // the window it concerns; 0 for none
  // What the text names besides: the machine of the window's process
  // (UnsupportedArchitecture), the helper's exit code (HelperFailed), the
  // window's platform::WindowRank (NotTopLevel), the table function
  // (WrongThread: WrongThreadStop or WrongThreadStart).
  std::uint32_t detail = 0;

  bool Refused() const { return code != CauseCode::None; }
};

}  // namespace qnt
