// Hooks and the library's module.
#include "platform/platform.h"
#include "platform/win32/win32_api.h"

namespace qnt::platform {

HookHandle InstallHook(int type, HookProc procedure, ModuleHandle module, std::uint32_t threadId) {
  return reinterpret_cast<HookHandle>(
      ::SetWindowsHookExW(type, procedure, reinterpret_cast<HINSTANCE>(module), threadId));
}

bool RemoveHook(HookHandle hook) {
  return ::UnhookWindowsHookEx(reinterpret_cast<HHOOK>(hook)) != FALSE;
}

LResult CallNextHook(int code, WParam wParam, LParam lParam) {
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

ModuleHandle LibraryModule() {
  // Any address inside this image names it; the reference count is not
  // raised, so nothing needs releasing.
  HMODULE self = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&LibraryModule), &self)) {
    return 0;
  }
  return win32::FromModule(self);
}

bool PinModule(ModuleHandle module) {
  // A module handle is its base address, which lies inside the module.
  HMODULE pinned = nullptr;
  return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(module), &pinned) != FALSE;
}

}  // namespace qnt::platform
