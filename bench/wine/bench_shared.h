// What the Wine bench host and its target windows share: one named block of
// memory per target, written by the target, read by the host. Times are
// QueryPerformanceCounter ticks, which every process of a Wine prefix reads
// from the same monotonic clock. Windows programs only: windows.h first.
#pragma once

#include <cstdint>

namespace qnt_bench {

constexpr int kMaxMoves = 4096;
constexpr int kMaxWmMoves = 16384;

struct TargetLog {
  // The target's own moves (SetWindowPos on itself), in its own view.
  volatile LONG moves;
  LONGLONG moveTime[kMaxMoves];  // just before the SetWindowPos
  // Every WM_MOVE the target's window procedure saw, with its window
  // rectangle's origin in its own view.
  volatile LONG wmMoves;
  LONGLONG wmMoveTime[kMaxWmMoves];
  int wmMoveX[kMaxWmMoves];
  int wmMoveY[kMaxWmMoves];
  // The library's attach message arrived; the first message after it (the
  // attach procedure runs in between, in the hook after the window procedure).
  LONGLONG attachMessageTime;
  LONGLONG attachedTime;
  volatile LONG dragDone;  // the scripted drag ended
};

// Commands posted (not sent: the host must go on pumping) to a target.
constexpr unsigned kCmdMoveBy = 0x8000 + 0x40;  // lParam: dx, dy (16 bits each), own view
// A scripted drag: lParam: count (low 16 bits), dx per move (high 16 bits,
// signed; the direction turns every 100 moves); wParam: microseconds between moves.
constexpr unsigned kCmdDrag = 0x8000 + 0x41;
constexpr unsigned kCmdReportRect = 0x8000 + 0x42;  // sent: returns left, top (own view)
constexpr unsigned kProbe = 0x8000 + 0x43;          // the target's own: after the attach

constexpr std::intptr_t Pack(int a, int b) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(a) & 0xFFFF) |
                                    ((static_cast<std::uint32_t>(b) & 0xFFFF) << 16));
}
constexpr int UnpackA(std::intptr_t v) { return static_cast<std::int16_t>(v & 0xFFFF); }
constexpr int UnpackB(std::intptr_t v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFF); }

constexpr const wchar_t* kSystemMessageName = L"VORANTH_LayoutManagerSystemMessage";
constexpr const wchar_t* kFunctionMessageName = L"VORANTH_LayoutManagerFunctionMessage";
constexpr WPARAM kSysAttachClient = 1;
constexpr WPARAM kSysBeginHostMove = 4;
constexpr WPARAM kSysEndHostMove = 5;
constexpr WPARAM kFnMoved = 1;

}  // namespace qnt_bench
