// One handle of the system, owned: closed when its owner lets go of it.
// Move-only. A close from the destructor keeps the caller's last error;
// Reset says whether the close succeeded, and leaves its error to be read.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/platform.h"
#include "platform/process.h"

namespace qnt {

template <class Handle, bool (*Close)(Handle)>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : held(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : held(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Drop();
      held = other.Release();
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Drop(); }

  Handle Get() const { return held; }
  explicit operator bool() const { return held != Handle{}; }
  // Gives the handle up without closing it.
  Handle Release() { return std::exchange(held, Handle{}); }
  // Closes the handle; true when there was none or the close succeeded.
  bool Reset() { return held == Handle{} || Close(Release()); }

 private:
  void Drop() {
    if (held == Handle{}) return;
    const std::uint32_t error = platform::LastError();
    (void)Close(Release());
    platform::SetLastErrorCode(error);
  }

  Handle held{};
};

namespace platform {
inline bool CloseKernelHandleOk(KernelHandle handle) {
  CloseKernelHandle(handle);
  return true;
}
}  // namespace platform

using UniqueHook = UniqueHandle<HookHandle, &platform::RemoveHook>;
using UniqueKernelHandle = UniqueHandle<platform::KernelHandle, &platform::CloseKernelHandleOk>;

}  // namespace qnt
