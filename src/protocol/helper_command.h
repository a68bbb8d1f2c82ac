// What a library says to the attach helper of the other bitness, and how the
// helper answers.
//
// The library starts the helper with a command line that names its release,
// the threads to hook, and three handles the helper inherits (and no other):
// the host's process, and two unnamed manual-reset events, Ready (set by the
// helper once every hook set is installed) and Stop (set by the library when
// the pairing ends). Nothing of the channel has a name, so no other process
// can open, pre-create or set it. The helper ends by itself, its hooks
// removed, when the stop event is set or the host process ends; a helper
// that fails exits with one of the codes below and sets nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qnt {

// The library's release, major * 10000 + minor * 100 + patch: the helper and
// the host's library work together only when theirs are the same.
#ifndef QNT_RELEASE
#error "QNT_RELEASE is set by the build from the project's version"
#endif
inline constexpr std::uint32_t kLibraryRelease = QNT_RELEASE;

struct HelperCommand {
  std::uint32_t release = 0;
  // Handle values, inherited: the same values in the helper. Only their low
  // 32 bits are significant, so that 32- and 64-bit processes can share them.
  std::uint32_t hostProcess = 0;
  std::uint32_t readyEvent = 0;
  std::uint32_t stopEvent = 0;
  std::vector<std::uint32_t> threads;  // one attach hook set on each, in order
};

// "--release <n> --host <handle> --ready <handle> --stop <handle> --thread <tid> ..."
// (decimal numbers).
std::u16string FormatHelperCommand(const HelperCommand& command);
// False when text is not such a line: an unknown or repeated word, a number
// that does not parse, a missing or zero value, no thread. command is left
// alone then.
bool ParseHelperCommand(std::u16string_view text, HelperCommand& command);

// The helper program shipped beside the library of this bitness: the one of
// the other bitness ("qnthook32.exe" beside QNTLib.dll, "qnthook64.exe"
// beside QNTLib32.dll).
std::u16string HelperProgramName(int libraryBitness);
// The library that program loads from its own directory.
std::u16string HelperLibraryName(int libraryBitness);

// The library's entry that the helper program calls: exported by ordinal
// only, apart from the public exports' ordinals (1 and up), with no name.
inline constexpr int kHelperEntryOrdinal = 64;

// The helper's exit codes: a failure in the low byte and, for those that
// have one, the system error that caused it above (HelperExitCode). Exit
// codes from 0x01000000 up are not the helper's own (a crash's status, a
// TerminateProcess from elsewhere).
enum HelperExit : std::int32_t {
  HelperOk = 0,          // it ran and has removed its hooks
  HelperTerminated = 1,     // the library ended it: it did not answer, or did not end, in time
  HelperBadCommand = 2,     // the command line is not a helper command (one run by hand has none)
  HelperHostGone = 3,       // the host's process handle is not one it holds, or the host has ended
  HelperNoChannel = 4,      // the channel's handles are not unsignalled events it holds
  HelperInstallFailed = 5,  // an attach hook set could not be installed (error: why); none is left
  HelperNoLibrary = 6,      // the program could not load the library beside it (error: why)
  HelperOtherRelease = 7,   // the host's library is of another release than the helper's
};
inline constexpr std::uint32_t kHelperOwnExitCodes = 0x01000000;

// The exit code for failure with the system error behind it (0: none known;
// an error past 16 bits is not kept).
constexpr std::uint32_t HelperExitCode(HelperExit failure, std::uint32_t systemError = 0) {
  return static_cast<std::uint32_t>(failure) | (systemError <= 0xFFFF ? systemError : 0) << 8;
}
// The failure and the system error of an exit code below kHelperOwnExitCodes.
constexpr HelperExit HelperExitFailure(std::uint32_t exitCode) { return static_cast<HelperExit>(exitCode & 0xFF); }
constexpr std::uint32_t HelperExitError(std::uint32_t exitCode) { return (exitCode >> 8) & 0xFFFF; }

}  // namespace qnt
