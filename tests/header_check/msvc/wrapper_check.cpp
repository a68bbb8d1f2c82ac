// qntlib.hpp in MSVC mode, whatever the default calling convention (/Gz, /Gv),
// over stand-ins of windows.h and the C++ library (this folder):
// the wrapper's casts, calls and table use type-check as __cdecl. Compiled
// by msvc_check.sh, with and without exceptions.
#include "qntlib.hpp"

namespace {

template <typename A, typename B>
struct Same {
  static constexpr bool value = false;
};
template <typename A>
struct Same<A, A> {
  static constexpr bool value = true;
};

static_assert(Same<decltype(&GetModuleQNT_V1), const ModuleTableV1*(__cdecl*)(void) noexcept>::value);
static_assert(Same<decltype(&GetVersionQNT), std::int32_t(__cdecl*)(void) noexcept>::value);
static_assert(Same<decltype(&GetLastCauseQNT), std::int32_t(__cdecl*)(QNT_Cause*) noexcept>::value);
static_assert(Same<decltype(ModuleTableV1::StartPairing), std::int32_t(__cdecl*)(std::uint32_t, std::uint32_t,
                                                                                  std::uint32_t)>::value);
static_assert(Same<QNT_GetLastErrorTextFn, std::int32_t(__cdecl*)(wchar_t*, std::int32_t)>::value);

}  // namespace

// Every part of the wrapper, so that each is compiled.
int QntWrapperCheckMsvc(HWND host, HWND first, HWND second) {
  qntlib::Library loaded = qntlib::Library::Load();
  qntlib::Library linked = qntlib::Library::Linked();
  qntlib::Pairing pairing = loaded.Start(host, first, second);
  pairing = linked.Start(host, nullptr, second);
  qntlib::Pairing moved = static_cast<qntlib::Pairing&&>(pairing);
  const QNT_Cause cause = loaded.LastCause();
  const qntlib::PairingInfo info = loaded.Query();
  const qntlib::PairingEnd end = qntlib::PairingEndedBy(qntlib::PairingEndedMessage(), 0, 0);
  const int texts = static_cast<int>(loaded.LastErrorText().size() + loaded.StatusText().size() +
                                     loaded.fileName().size());
  return texts + cause.cause + static_cast<int>(info.running) + static_cast<int>(static_cast<bool>(end)) + end.cause +
         static_cast<int>(moved.IsRunning()) + static_cast<int>(moved.Stop()) +
         static_cast<int>(loaded.Stop()) + static_cast<int>(loaded.IsRunning()) +
         static_cast<int>(loaded.productVersion()) + static_cast<int>(qntlib::HandleValue(host)) +
         static_cast<int>(*qntlib::Text(qntlib::StartResult::Refused) + *qntlib::Text(qntlib::StopResult::Stopped) +
                          *qntlib::Text(qntlib::LoadStatus::Loaded));
}
