#include "server/layout_server.h"

#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "protocol/transport.h"

namespace qnt {

bool LayoutServer::IsRunning() const { return hostHooks.IsRunning(); }

void LayoutServer::RemoveAttach() {
  // An unhook the system reports as failed is not retried: nobody is there
  // to report it to, and the stop's own removals would fare no better.
  for (RemoteHookSet* set : {&firstAttachHooks, &secondAttachHooks}) {
    if (!set->IsRunning()) continue;
    set->hookProcs[kSlotCallWndProcRet] = nullptr;
    (void)set->Stop();
  }
  if (attachHelper.IsRunning()) (void)attachHelper.Stop();
}

bool LayoutServer::Stop() {
  errorText.clear();
  cause = Cause{};
  if (!IsRunning()) {
    // Nothing runs, but a set that still holds hooks goes all the same.
    RemoveAttach();
    errorText = u"Not running\n";
    cause = {CauseCode::NothingPaired};
    return false;
  }
  if (clientMessagesAllowed) AllowClientMessages(false);
  bool failed = false;
  // The first set that failed names the cause (the server knows the
  // targets' threads, not their windows, which the pair has reset by now).
  auto unhookFailed = [&](const HookSet& set, WindowHandle window) {
    if (!cause.Refused()) cause = {CauseCode::UnhookFailed, set.systemError, window};
    failed = true;
  };
  // Each set is stopped whatever happened to the one before. A side that the
  // helper serves has no set of its own running here.
  const bool helped = attachHelper.IsRunning();
  const bool attachDone = attachEnded;
  attachEnded = false;
  firstAttachHooks.hookProcs[kSlotCallWndProcRet] = nullptr;
  if (!attachDone && !(helped && !firstAttachHooks.IsRunning()) && !firstAttachHooks.Stop()) {
    errorText += u"Cannot end the first window's attach hooks: " + firstAttachHooks.errorText;
    unhookFailed(firstAttachHooks, 0);
  }
  secondAttachHooks.hookProcs[kSlotCallWndProcRet] = nullptr;
  if (!attachDone && !(helped && !secondAttachHooks.IsRunning()) && !secondAttachHooks.Stop()) {
    errorText += u"Cannot end the second window's attach hooks: " + secondAttachHooks.errorText;
    unhookFailed(secondAttachHooks, 0);
  }
  if (helped) (void)attachHelper.Stop();  // it always ends, by itself or ended
  hostHooks.hookProcs[kSlotCallWndProcRet] = nullptr;
  hostHooks.hookProcs[kSlotGetMessage] = nullptr;
  if (!hostHooks.Stop()) {
    errorText += u"Cannot end the host hooks: " + hostHooks.errorText;
    unhookFailed(hostHooks, hostWindow);
    return false;
  }
  if (failed) return false;
  hostWindow = 0;
  return true;
}

void LayoutServer::EndAttach() {
  if (!IsRunning() || attachEnded) return;
  attachEnded = true;
  RemoveAttach();  // the helper always ends, by itself or ended
}

bool LayoutServer::NotifyAttach(WindowHandle window) {
  if (hostWindow == 0) return true;
  // Queued when the window does not answer: its thread then attaches as soon
  // as it runs again, while this pairing's attach hook is still installed.
  (void)SendSystem(window, SysAttachClient, static_cast<LParam>(hostWindow), kAttachSendTimeoutMs);
  return true;
}

void LayoutServer::NotifyMoveSize(WindowHandle window, const Rect& rect, bool keepSize) {
  if (hostWindow == 0) return;
  // Both, in this order: the client keeps the size on the first and the new
  // position on the second. A pairing that ended during the first send (a
  // destruction notice handled while we waited) has cleared hostWindow, and
  // its windows get nothing more.
  // A window that did not take the move gets no resize either: it is not
  // answering, and the two only make sense together.
  if (SendSystem(window, SysMoveTo, PackShortPair(rect.left, rect.top)) != Delivery::Delivered) return;
  if (hostWindow == 0 || keepSize) return;
  (void)SendSystem(window, SysResizeTo, PackShortPair(rect.Width(), rect.Height()));
}

void LayoutServer::AllowClientMessages(bool allow) {
  // An elevated host would otherwise never hear a client of a normal
  // process: every message from a lower integrity level is dropped. A
  // system without the filter has no such levels either.
  for (RegisteredMessage message :
       {RegisteredMessage::SystemMessage, RegisteredMessage::FunctionMessage,
        RegisteredMessage::MonitorInfoReplyPosMessage, RegisteredMessage::MonitorInfoReplySizeMessage}) {
    const std::uint32_t id = RegisteredMessageId(message);
    if (id != 0) (void)platform::AllowFromLowerIntegrity(hostWindow, id, allow);
  }
  clientMessagesAllowed = allow;
}

void LayoutServer::NotifyJointMaximize(WindowHandle window, bool on) {
  if (hostWindow == 0) return;
  (void)SendSystem(window, on ? SysJointMaximizeOn : SysJointMaximizeOff, 0);
}

}  // namespace qnt
