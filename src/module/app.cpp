#include "module/app.h"

#include "cause/cause.h"
#include "hooks/hook_set.h"
#include "module/host_thread.h"
#include "pair/window_pair.h"
#include "platform/platform.h"
#include "server/layout_server.h"

namespace qnt {

bool CQNTLibApp::InitInstance() noexcept { return true; }

int CQNTLibApp::ExitInstance() noexcept {
  try {
    const Cause unloaded{CauseCode::LibraryUnloaded};
    HostThread& host = GetHostThread();
    const std::uint32_t owner = host.Owner();
    if (owner != 0 && owner != platform::CurrentThreadId()) {
      // FreeLibrary on another thread: the pairing's own thread ends it,
      // from its loop. One that does not take it in time is not in our code
      // (it would have been waited for): what it left is ended from here.
      const HandOver handOver = host.HandOverStop(unloaded);
      if (handOver.result == HandOver::Result::Done) return 1;
      if (handOver.result == HandOver::Result::NotTaken && !host.Seize(owner)) return 1;
    }
    const HostThread::Work work(host);
    if (GetLayoutServer().IsRunning()) {
      (void)GetWindowPair().Unpair(unloaded);  // announced to the host window, which outlives us
    }
  } catch (...) {
    // The unload goes on whatever the pairing did.
  }
  return 1;
}

}  // namespace qnt
