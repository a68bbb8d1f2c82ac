// A stand-in for QNTLib.dll that refuses every pairing with a reason of its
// own, so that a host's refusal line can be checked against a known text.
// It is built as the library is: qntlib.h then declares the exports it defines.
#include <cstdint>

#define QNT_BUILDING_LIBRARY
#include "qntlib.h"

namespace {

std::int32_t IsRunningStandIn(std::int32_t* running) noexcept {
  if (running == nullptr) return QNT_ISRUNNING_NULL_POINTER;
  *running = 0;
  return QNT_ISRUNNING_OK;
}
std::int32_t StartPairingStandIn(std::uint32_t, std::uint32_t, std::uint32_t) noexcept { return QNT_START_REFUSED; }
std::int32_t StopPairingStandIn() noexcept { return QNT_STOP_NOT_RUNNING; }

const ModuleTableV1 table{IsRunningStandIn, StartPairingStandIn, StopPairingStandIn};
constexpr wchar_t kReason[] = L"The stand-in library refuses every pairing\n(a second line)\n";

}  // namespace

extern "C" const ModuleTableV1* QNT_CALL GetModuleQNT_V1(void) noexcept { return &table; }
extern "C" int32_t QNT_CALL GetVersionQNT(void) noexcept { return QNT_VERSION; }
extern "C" int32_t QNT_CALL GetLastErrorTextQNT(wchar_t* buffer, int32_t capacity) noexcept {
  const int32_t length = static_cast<int32_t>(sizeof(kReason) / sizeof(kReason[0])) - 1;
  if (buffer == nullptr || capacity <= 0) return length;
  int32_t i = 0;
  for (; i < length && i < capacity - 1; ++i) buffer[i] = kReason[i];
  buffer[i] = L'\0';
  return length;
}
