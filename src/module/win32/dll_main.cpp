// The DLL's per-process state and its entry point.
//
// The state lives in raw storage that the entry point constructs at
// DLL_PROCESS_ATTACH and destroys at DLL_PROCESS_DETACH right after
// ExitInstance, instead of a static object whose destructor the C runtime
// would run from its own exit table. That keeps the order (ExitInstance
// first, then the state) in our hands, and lets a terminating process skip
// the destructors altogether. The mingw-w64 runtime does call DllMain before
// it runs the module's exit table at DLL_PROCESS_DETACH; tests/e2e's
// crt_order_probe checks that on every run, because the table functions'
// static table and the binding's local statics rely on outliving DllMain.
#include <new>

#include "module/app.h"
#include "module/library_state.h"
#include "platform/win32/unload_bound.h"
#include "platform/win32/win32_api.h"

namespace qnt {
namespace {

alignas(LibraryState) unsigned char stateStorage[sizeof(LibraryState)];
LibraryState* state = nullptr;
CQNTLibApp theApp;  // no data member: its construction and destruction do nothing

void ConstructState() {
  if (state != nullptr) return;
  state = new (stateStorage) LibraryState();
}

}  // namespace

LibraryState& GetLibraryState() {
  // Constructed at attach; the check only covers a call from a static
  // initializer that runs before the entry point.
  ConstructState();
  return *state;
}

}  // namespace qnt

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) noexcept {
  try {
    switch (reason) {
      case DLL_PROCESS_ATTACH:
        qnt::ConstructState();  // nothing but member initialisers: safe under the loader lock
        return qnt::theApp.InitInstance() ? TRUE : FALSE;
      case DLL_PROCESS_DETACH:
        if (reserved != nullptr) {
          // The whole process is ending: every other thread is already gone,
          // so a send to a window of this process would never be answered,
          // and the system removes this process's hooks by itself. Leave the
          // state as it is; its destructors would only send and unhook.
          return TRUE;
        }
        // FreeLibrary: end an active pairing while the code is still here,
        // with every wait on another thread bounded (we hold the loader lock).
        qnt::platform::win32::BeginLibraryUnload();
        (void)qnt::theApp.ExitInstance();  // always 1
        if (qnt::state != nullptr) {
          qnt::state->~LibraryState();
          qnt::state = nullptr;
        }
        qnt::platform::win32::EndLibraryUnload();
        return TRUE;
      default:
        return TRUE;
    }
  } catch (...) {
    return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
  }
}
