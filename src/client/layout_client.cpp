#include "client/layout_client.h"

#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/transport.h"

namespace qnt {

void PostActivated(WindowHandle host, WindowHandle target) {
  (void)PostFunction(host, FnActivated, 0, target);  // a lost report is not retried
}

void PostJointMaximizeOff(WindowHandle host, WindowHandle target) {
  (void)PostFunction(host, FnJointMaximizeOff, 0, target);
}

void ClearFlags(LayoutClient& client) {
  client.JointMaximizeOn = false;
  client.LeftWorkArea = false;
  client.LeaveReported = false;
  client.ButtonDown = false;
  client.Moving = false;
  client.SizingEdge = 0;
}

bool DetachClient() {
  LayoutClient& client = GetLayoutClient();
  if (!client.LocalHookClient.IsRunning()) return false;
  client.LocalHookClient.hookProcs[kSlotCallWndProcRet] = nullptr;
  client.LocalHookClient.hookProcs[kSlotMouse] = nullptr;
  (void)client.LocalHookClient.Stop();  // handles are null afterwards, whatever the unhooks said
  client.HostWindow = 0;
  client.TargetWindow = 0;
  ClearFlags(client);
  // A bracket still open here can never be closed: its end would reach no
  // hook of ours. Left above 0 it would silence the next client of this
  // process until that one's attach.
  client.hostMoveCount = 0;
  return true;
}

bool KeepServing() {
  LayoutClient& client = GetLayoutClient();
  if (platform::IsWindowAlive(client.HostWindow)) return true;
  // The host process died without detaching us: our local hooks would keep
  // reporting into the void, and under Wine the library is never unloaded.
  (void)DetachClient();
  return false;
}

bool ReportFunction(std::int32_t code, std::int32_t extra) {
  if (!KeepServing()) return false;
  const LayoutClient& client = GetLayoutClient();
  (void)PostFunction(client.HostWindow, code, extra, client.TargetWindow);  // lost posts are not retried
  return true;
}

}  // namespace qnt
