// The host side's owner of everything that reaches into the target
// processes: the host window, the three hook sets and the attach helper.
#pragma once

#include <string>

#include "cause/cause.h"
#include "hooks/hook_set.h"
#include "server/attach_helper.h"
#include "platform/types.h"

namespace qnt {

class LayoutServer {
 public:
  // Installs the host hooks on the calling thread and the attach hooks on the
  // threads of first and second; rolls back on failure. Refuses, with
  // nothing installed, a window whose process is of a machine this library
  // cannot reach (or cannot be told).
  bool Start(WindowHandle host, WindowHandle first, WindowHandle second);
  // Removes the three sets; true when each set's Stop returned true. A
  // server that does not run still removes an attach set that holds hooks,
  // and ends a helper that runs.
  bool Stop();
  // Removes the attach sets and ends the helper, leaving the host hooks: once
  // both clients have answered, an attach hook would only let anyone attach
  // a paired window's thread to a window of theirs.
  void EndAttach();
  // Removes the attach sets that still hold hooks and ends a helper that
  // runs: EndAttach's work, and, while the host hooks do not run, what an
  // end that could not finish left (Start does it first too).
  void RemoveAttach();
  // hostHooks holds at least one hook.
  bool IsRunning() const;

  // Sends SysAttachClient with the host window. Always true.
  bool NotifyAttach(WindowHandle window);
  // Sends SysMoveTo then SysResizeTo for rect (target-view window rectangle);
  // with keepSize, SysMoveTo alone (the window keeps its size in its own view).
  void NotifyMoveSize(WindowHandle window, const Rect& rect, bool keepSize = false);
  // Sends SysJointMaximizeOn or SysJointMaximizeOff.
  void NotifyJointMaximize(WindowHandle window, bool on);
  // Lets (or no longer lets) the four messages that clients send reach the
  // host window from processes of a lower integrity level.
  void AllowClientMessages(bool allow);

  WindowHandle hostWindow = 0;
  std::u16string errorText;
  Cause cause;  // why the last Start or Stop failed; None after a success
  LocalHookSet hostHooks;
  RemoteHookSet firstAttachHooks;
  RemoteHookSet secondAttachHooks;
  // Hooks the paired windows' threads in processes of the other bitness, in
  // place of the remote set of that side.
  AttachHelper attachHelper;
  // A start runs: it waits for the helper or for the clients, and a start
  // from a message handled during that wait is refused.
  bool starting = false;
  // EndAttach ran since Start: the attach sets and the helper are not
  // missing, they are done.
  bool attachEnded = false;
  // The host window lets the clients' messages in from lower integrity
  // levels: only while a paired window's process runs at a lower level than
  // this one (anyone at that level could send them as well).
  bool clientMessagesAllowed = false;
};

LayoutServer& GetLayoutServer();

// The procedure the attach hooks run on the targets' threads (the client's
// attach). Named by the composition root, so that the server and the client
// do not include each other.
HookProc AttachProcedure();

}  // namespace qnt
