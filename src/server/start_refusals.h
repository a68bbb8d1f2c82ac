// Why the server's start refused, where the cause is the paired window's
// machine or the attach helper: every such reason in one place, each one
// line ending in a line feed.
#pragma once

#include <cstdint>
#include <string>

namespace qnt {

// A paired window (the first, or the second) whose process this library
// cannot reach: its machine is neither x86 nor x64, or (kMachineUnknown)
// could not be read, for error.
std::u16string MachineRefusalText(bool first, std::uint16_t machine, std::uint32_t error);

// The helper's channel (its handles to this process and its two events)
// could not be made.
std::u16string HelperChannelText(std::uint32_t error);
// The helper program could not be started.
std::u16string HelperStartText(const std::u16string& program, std::uint32_t error);
// The helper ended with exitCode before it answered; and the system error
// that code carries (0 when none).
std::u16string HelperExitText(std::uint32_t exitCode);
std::uint32_t HelperExitSystemError(std::uint32_t exitCode);
// The helper did not answer within the bound.
std::u16string HelperTimeoutText();
// The wait for the helper failed.
std::u16string HelperWaitText(std::uint32_t error);
// The pairing was stopped, by a message handled during the wait, before the
// helper answered.
std::u16string HelperStoppedText();
// A start on a thread while another start there still waits for its helper
// (it began in a message handled during that wait).
std::u16string StartInProgressText();

// The name of a machine architecture ("ARM64", "machine type 0x01C4").
std::u16string MachineName(std::uint16_t machine);

}  // namespace qnt
