// Hook sets: up to three hooks of fixed types installed and removed as one unit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/types.h"
#include "platform/unique_handle.h"

namespace qnt {

// Slot index -> hook type.
inline constexpr int kSlotCallWndProcRet = 0;  // WH_CALLWNDPROCRET
inline constexpr int kSlotMouse = 1;           // WH_MOUSE
inline constexpr int kSlotGetMessage = 2;      // WH_GETMESSAGE
inline constexpr std::array<int, 3> kSlotHookTypes = {kWhCallWndProcRet, kWhMouse, kWhGetMessage};

class HookSet {
 public:
  HookSet() = default;
  HookSet(const HookSet&) = delete;
  HookSet& operator=(const HookSet&) = delete;
  // Stops a running set; reports nothing and never throws.
  virtual ~HookSet();

  // Installs every slot that has a procedure; rolls back on any failure.
  // True when at least one hook was installed and none failed.
  bool Start();
  // Removes every installed hook. False only when nothing was running.
  bool Stop();
  // At least one handle is non-null.
  bool IsRunning() const;

  // The hook of each slot; 0 = not installed.
  HookHandle HandleOf(std::size_t slot) const { return hooks[slot].Get(); }
  std::array<HookHandle, 3> Handles() const { return {HandleOf(0), HandleOf(1), HandleOf(2)}; }

  std::u16string errorText;             // lines of the last Start or Stop
  std::array<HookProc, 3> hookProcs{};  // per slot; null = slot unused
  std::uint32_t systemError = 0;        // the first failure's system error in errorText; 0 if none

 protected:
  // Installs one hook; 0 on failure with the reason in LastError.
  virtual HookHandle Install(int hookType, HookProc procedure) = 0;

 private:
  std::array<UniqueHook, 3> hooks{};
};

// Hooks the thread that calls Start, with no module.
class LocalHookSet : public HookSet {
 protected:
  HookHandle Install(int hookType, HookProc procedure) override;
};

// Hooks threadId with the library's module, which loads the library into
// that thread's process; a thread of this process is hooked without it.
class RemoteHookSet : public HookSet {
 public:
  std::uint32_t threadId = 0;
  bool inThisProcess = false;  // threadId belongs to the calling process

 protected:
  HookHandle Install(int hookType, HookProc procedure) override;
};


}  // namespace qnt
