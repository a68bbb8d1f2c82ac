// The table functions behind the exports.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "qntlib.h"

namespace qnt {

std::int32_t QNT_CALL IsRunning(std::int32_t* result) noexcept;
std::int32_t QNT_CALL StartPairing(std::uint32_t host, std::uint32_t first, std::uint32_t second) noexcept;
std::int32_t QNT_CALL StopPairing() noexcept;
// The topmost visible, unowned top-level window of the calling thread; when
// it has none, that of the calling process; else 0.
WindowHandle FindHostWindow();

}  // namespace qnt
