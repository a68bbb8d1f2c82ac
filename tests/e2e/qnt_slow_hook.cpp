// The end-to-end tier's slow attach helper: qnthook's own code after a pause,
// as a loaded machine or a virus scan of a new process gives it. Shipped
// under the helper's name beside a copy of the library, it says when its
// pause is over by creating the event "QNT.e2e.SlowHelperAwake.<its pid>",
// then runs as the helper does.
#define wWinMain QntHookMain
#include "qnthook.cpp"
#undef wWinMain

#include "e2e_protocol.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR arguments, int show) {
  Sleep(qnt_e2e::kSlowHelperPauseMs);
  const std::wstring name = qnt_e2e::kSlowHelperAwakeEvent + std::to_wstring(GetCurrentProcessId());
  HANDLE awake = CreateEventW(nullptr, TRUE, TRUE, name.c_str());
  const int code = QntHookMain(instance, previous, arguments, show);
  if (awake != nullptr) CloseHandle(awake);
  return code;
}
