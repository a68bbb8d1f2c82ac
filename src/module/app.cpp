#include "module/app.h"

#include "hooks/hook_set.h"
#include "pair/window_pair.h"
#include "server/layout_server.h"

namespace qnt {

bool CQNTLibApp::InitInstance() noexcept { return true; }

int CQNTLibApp::ExitInstance() noexcept {
  try {
    if (GetLayoutServer().IsRunning()) {
      (void)GetWindowPair().Unpair();  // nobody is left to hear the result
    }
  } catch (...) {
    // The unload goes on whatever the pairing did.
  }
  return 1;
}

}  // namespace qnt
