// The library on a thread that owns a paired window: the watched window, the
// host to report to, the current drag, the open brackets and the client's
// own hooks on that thread.
#pragma once

#include <cstdint>
#include <optional>

#include "hooks/hook_set.h"
#include "platform/types.h"

namespace qnt {

// A host-move bracket open longer than this is over. The host's own change
// inside one is a few sends bounded at 200 ms and a move or two; a bracket
// that never closes (a stranger's SysBeginHostMove, a host stuck half-way)
// would otherwise silence the client for good.
inline constexpr std::uint64_t kHostMoveBoundMs = 1000;

class LayoutClient {
 public:
  WindowHandle hostWindow = 0;    // every report and reply goes here; 0 when detached
  std::uint32_t hostThread = 0;   // hostWindow's thread at the attach; 0 when detached
  WindowHandle targetWindow = 0;  // the paired window watched and moved; 0 when detached
  // The pairing's other window when this thread owns it too: moved on the
  // host's command and its destruction reported, not watched; 0 otherwise.
  WindowHandle partnerWindow = 0;
  bool jointMaximizeOn = false;   // the pair is jointly maximized
  bool leftWorkArea = false;      // this joint-maximize drag stopped filling its share
  bool leaveReported = false;     // the host was already asked to end the joint maximize
  bool holding = false;           // a primary-button hold of targetWindow is on (a press on it or its children, or the loop)
  bool moving = false;            // the current hold moves the window
  std::int32_t sizingEdge = 0;    // WMSZ_ edge the current hold sizes, 0 when none
  bool inSizeMoveLoop = false;    // the system's move or size loop runs on targetWindow
  bool buttonSeenDown = false;    // the primary button was down during the current hold
  // In a hold outside the system's loop that began with the window shown
  // normal: its rectangle before its program's latest change of it.
  std::optional<Rect> ownDragFrom;
  std::int32_t hostMoveCount = 0;  // open host-move brackets; reports are silenced above 0
  std::uint64_t hostMoveSince = 0;  // when hostMoveCount last rose from 0
  // The destruction notice is out to the host: a detach now is its answer.
  bool reportingDestruction = false;
  LocalHookSet hooks;      // slot 0 ClientCallWndRetProc, slot 1 ClientMouseProc
};

// The calling thread's client (only that thread touches it).
LayoutClient& GetLayoutClient();
// Host-driven changes in progress on the calling thread's client.
std::int32_t& GetHostMoveCount();

// Post FnActivated / FnJointMaximizeOff with lParam target to host.
void PostActivated(WindowHandle host, WindowHandle target);
void PostJointMaximizeOff(WindowHandle host, WindowHandle target);

// Clears the joint-maximize flags and the drag state.
void ClearFlags(LayoutClient& client);
// Removes the client hooks and clears windows, flags, edge and HostMoveCount;
// does nothing (false) while no client hook is installed.
bool DetachClient();
// The client's pairing lives: its host window still exists and is still the
// window of the thread that attached it (not a stranger's that got its handle).
bool HostLives(const LayoutClient& client);
// True when the pairing lives. Otherwise the client detaches (it never
// serves a host that is gone) and the caller must report nothing.
bool KeepServing();
// window is one of the pairing's windows this client serves.
bool Serves(const LayoutClient& client, WindowHandle window);
// A host-move bracket is open: reports are silenced. One open longer than
// kHostMoveBoundMs is closed here.
bool InHostMove(LayoutClient& client);
// SysBeginHostMove and SysEndHostMove (an unmatched end is ignored).
void OpenHostMove(LayoutClient& client);
void CloseHostMove(LayoutClient& client);
// Posts FunctionMessage (code, extra) to hostWindow with lParam targetWindow
// after KeepServing; false when the client detached instead.
bool ReportFunction(std::int32_t code, std::int32_t extra = 0);

// Hook procedures of the client (WH_CALLWNDPROCRET, WH_MOUSE) and the attach
// procedure that the host's remote hooks run on the target threads. Each
// returns CallNextHook's result, whatever happened inside.
LResult QNT_CALLBACK ClientCallWndRetProc(int code, WParam wParam, LParam lParam) noexcept;
LResult QNT_CALLBACK ClientMouseProc(int code, WParam wParam, LParam lParam) noexcept;
LResult QNT_CALLBACK AttachHookProc(int code, WParam wParam, LParam lParam) noexcept;

// The logic behind the procedures.
// Carries out one host command (a SystemMessage that reached a window of
// this thread), when it is addressed to a window this client serves while
// its pairing lives; SysMoveTo and SysResizeTo move that window.
void OnHostCommand(const CwpRetStruct& record);
// Turns one message of targetWindow into reports to hostWindow, and the
// destruction of either served window into a notice.
void OnTargetMessage(const CwpRetStruct& record);
// Polls the primary button for a hold over window (anywhere on it, its
// children included); reports at the release.
void TrackPrimaryButton(WindowHandle window);
// The system's move or size loop begins (WM_ENTERSIZEMOVE) or ends
// (WM_EXITSIZEMOVE) on targetWindow: a hold begins with it, and ends with it
// when the button did not end it first.
void OnSizeMoveLoop(bool entered);
// A message of window during a hold outside the system's loop, where its
// program may move or size it with its own code: WM_WINDOWPOSCHANGING notes
// where it is, WM_MOVE and WM_SIZE report the change as the loop's
// WM_MOVING or WM_SIZING would.
void TrackOwnDrag(WindowHandle window, std::uint32_t message);
// One step of a move or of a sizing by edge in the current hold (the loop's
// WM_MOVING and WM_SIZING, or the program's own change): the fill test, the
// reports and the hold's state. SizingStep reports reportedEdge and takes
// edge for the hold when it is a WMSZ_ edge; false when the client detached.
bool MovingStep(LayoutClient& client);
bool SizingStep(LayoutClient& client, std::int32_t reportedEdge, std::int32_t edge);
// Sets LeftWorkArea when a joint-maximize drag leaves fewer than 3 sides at
// the work area's edges (a side 2 pixels inside still counts, 3 does not).
void CheckWorkAreaFill(WindowHandle window);

}  // namespace qnt
