#include "hooks/hook_set.h"

#include "platform/error_text.h"
#include "platform/platform.h"

namespace qnt {

HookSet::~HookSet() {
  try {
    if (IsRunning()) (void)Stop();
  } catch (...) {
    // A destructor reports nothing.
  }
}

bool HookSet::IsRunning() const {
  for (const UniqueHook& hook : hooks) {
    if (hook) return true;
  }
  return false;
}

bool HookSet::Start() {
  errorText.clear();
  systemError = 0;
  if (IsRunning()) {
    errorText = u"Already running\n";
    return false;
  }
  bool failed = false;
  for (std::size_t slot = 0; slot < hookProcs.size(); ++slot) {
    if (hookProcs[slot] == nullptr) continue;
    hooks[slot] = UniqueHook(Install(kSlotHookTypes[slot], hookProcs[slot]));
    if (!hooks[slot]) {
      const std::uint32_t code = platform::LastError();  // read before anything else can change it
      errorText += SystemErrorText(code);
      errorText += u"\n";
      if (!failed) systemError = code;
      failed = true;
    }
  }
  if (!failed) return IsRunning();
  // Never leave the set half installed; the roll-back's own lines are not
  // what went wrong, so the install entries are kept.
  const std::u16string installErrors = errorText;
  const std::uint32_t installError = systemError;
  (void)Stop();
  errorText = installErrors;
  systemError = installError;
  return false;
}

bool HookSet::Stop() {
  errorText.clear();
  systemError = 0;
  if (!IsRunning()) {
    errorText = u"Not running\n";
    return false;
  }
  for (UniqueHook& hook : hooks) {
    if (hook.Reset()) continue;
    const std::uint32_t code = platform::LastError();
    errorText += SystemErrorText(code);
    errorText += u"\n";
    if (systemError == 0) systemError = code;
  }
  return true;
}

HookHandle LocalHookSet::Install(int hookType, HookProc procedure) {
  return platform::InstallHook(hookType, procedure, 0, platform::CurrentThreadId());
}

HookHandle RemoteHookSet::Install(int hookType, HookProc procedure) {
  return platform::InstallHook(hookType, procedure, inThisProcess ? 0 : platform::LibraryModule(), threadId);
}

}  // namespace qnt
