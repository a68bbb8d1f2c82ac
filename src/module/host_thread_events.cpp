#include "module/host_thread_events.h"

#include "module/host_thread.h"
#include "pair/window_pair.h"
#include "platform/platform.h"

namespace qnt {

void HostThreadEvents::OnPlacedByHost(WindowHandle window) {
  const HostThread::Work work(host);
  pair.OnPlacedByHost(window);
}

void HostThreadEvents::OnTargetDestroyed(WindowHandle window) {
  const HostThread::Work work(host);
  pair.OnTargetDestroyed(window);
}

void HostThreadEvents::OnClientDetached(WindowHandle window) {
  const HostThread::Work work(host);
  pair.OnClientDetached(window);
}

void HostThreadEvents::OnHostWindowDestroyed() {
  const HostThread::Work work(host);
  pair.OnHostWindowDestroyed();
}

void HostThreadEvents::OnFunctionMessage(const Msg& message) {
  const HostThread::Work work(host);
  // The engine is about to act on a window: it must be the one paired, never
  // a stranger's that received its handle value after it was destroyed. A
  // window of a process that has just ended goes a moment later, and the
  // next check sees that.
  lastCheck = platform::MonotonicMilliseconds();
  if (!pair.CheckWindows(false)) return;
  pair.OnFunctionMessage(message);
}

void HostThreadEvents::OnMonitorReply(const MonitorReply& reply) {
  const HostThread::Work work(host);
  pair.OnMonitorReply(reply);
}

void HostThreadEvents::OnHostMessage() {
  const HostThread::Work work(host);
  const std::uint64_t now = platform::MonotonicMilliseconds();
  // The deferred work moves windows; otherwise the watch timer's message (or
  // any other) has them checked now and then.
  const bool due = now - lastCheck >= kCheckIntervalMs;
  if (due || pair.HasDeferredWork()) {
    if (due) lastCheck = now;
    if (!pair.CheckWindows(due)) return;
  }
  pair.OnHostMessage();
  // From the loop only: a host's modal loop inside our own sends takes
  // messages too, and a stop must not run in the middle of our work.
  if (work.Outermost()) host.TakeHandedStop();
}

}  // namespace qnt
