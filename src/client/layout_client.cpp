#include "client/layout_client.h"

#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/packing.h"
#include "protocol/transport.h"

namespace qnt {

void PostActivated(WindowHandle host, WindowHandle target) {
  (void)PostFunction(host, FnActivated, 0, target);  // a lost report is not retried
}

void PostJointMaximizeOff(WindowHandle host, WindowHandle target) {
  (void)PostFunction(host, FnJointMaximizeOff, 0, target);
}

void ClearFlags(LayoutClient& client) {
  client.jointMaximizeOn = false;
  client.leftWorkArea = false;
  client.leaveReported = false;
  client.holding = false;
  client.moving = false;
  client.sizingEdge = 0;
  client.inSizeMoveLoop = false;
  client.buttonSeenDown = false;
  client.ownDragFrom.reset();
}

bool DetachClient() {
  LayoutClient& client = GetLayoutClient();
  if (!client.hooks.IsRunning()) return false;
  client.hooks.hookProcs[kSlotCallWndProcRet] = nullptr;
  client.hooks.hookProcs[kSlotMouse] = nullptr;
  (void)client.hooks.Stop();  // handles are null afterwards, whatever the unhooks said
  client.hostWindow = 0;
  client.hostThread = 0;
  client.targetWindow = 0;
  client.partnerWindow = 0;
  ClearFlags(client);
  // A bracket still open here can never be closed: its end would reach no
  // hook of ours. Left above 0 it would silence the next client of this
  // process until that one's attach.
  client.hostMoveCount = 0;
  return true;
}

bool HostLives(const LayoutClient& client) {
  // A window that is gone has no thread; a handle the system gave out again
  // names a window of another thread.
  return client.hostWindow != 0 && client.hostThread != 0 &&
         platform::GetWindowThread(client.hostWindow, nullptr) == client.hostThread;
}

bool KeepServing() {
  LayoutClient& client = GetLayoutClient();
  if (HostLives(client)) return true;
  // The host process died without detaching us: our local hooks would keep
  // reporting into the void, and under Wine the library is never unloaded.
  (void)DetachClient();
  return false;
}

bool Serves(const LayoutClient& client, WindowHandle window) {
  return client.targetWindow != 0 &&
         (SameWindow(window, client.targetWindow) ||
          (client.partnerWindow != 0 && SameWindow(window, client.partnerWindow)));
}

bool InHostMove(LayoutClient& client) {
  if (client.hostMoveCount <= 0) return false;
  if (platform::MonotonicMilliseconds() - client.hostMoveSince <= kHostMoveBoundMs) return true;
  client.hostMoveCount = 0;  // its ends, should they still come, find nothing open
  return false;
}

void OpenHostMove(LayoutClient& client) {
  if (!InHostMove(client)) client.hostMoveSince = platform::MonotonicMilliseconds();
  ++client.hostMoveCount;
}

void CloseHostMove(LayoutClient& client) {
  if (client.hostMoveCount > 0) --client.hostMoveCount;  // an unmatched end never drives it negative
}

bool ReportFunction(std::int32_t code, std::int32_t extra) {
  if (!KeepServing()) return false;
  const LayoutClient& client = GetLayoutClient();
  (void)PostFunction(client.hostWindow, code, extra, client.targetWindow);  // lost posts are not retried
  return true;
}

}  // namespace qnt
