// What a library says to the attach helper of the other bitness, and how the
// helper answers.
//
// The library starts the helper with a command line that names the host
// process, a channel and the threads to hook. The channel is two named
// manual-reset events the library creates before the start: the helper sets
// "<channel>.Ready" once every hook set is installed; the library sets
// "<channel>.Stop" when the pairing ends. The helper ends by itself, its
// hooks removed, when the stop event is set or the host process ends; a
// helper that fails exits with one of the codes below and sets nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qnt {

struct HelperCommand {
  std::uint32_t hostProcess = 0;
  std::u16string channel;
  std::vector<std::uint32_t> threads;  // one attach hook set on each, in order
};

// "--host <pid> --channel <name> --thread <tid> ..." (decimal numbers).
std::u16string FormatHelperCommand(const HelperCommand& command);
// False when text is not such a line: an unknown word, a number that does not
// parse, no host, no channel, a channel with a space, or no thread.
bool ParseHelperCommand(std::u16string_view text, HelperCommand& command);

// "Local\QNTLib.AttachHelper.<process>.<time>.<count>": a name no other
// pairing uses, from the library's process, a clock reading and a count.
std::u16string HelperChannelName(std::uint32_t process, std::uint64_t time, std::uint32_t count);
std::u16string HelperReadyEventName(const std::u16string& channel);
std::u16string HelperStopEventName(const std::u16string& channel);

// The helper program shipped beside the library of this bitness: the one of
// the other bitness ("qnthook32.exe" beside QNTLib.dll, "qnthook64.exe"
// beside QNTLib32.dll).
std::u16string HelperProgramName(int libraryBitness);

// The library's entry that the helper program calls: exported by ordinal
// only, apart from the public exports' ordinals (1 and up), with no name.
inline constexpr int kHelperEntryOrdinal = 64;

// The helper's exit codes.
enum HelperExit : std::int32_t {
  HelperEnded = 0,          // it ran and has removed its hooks
  HelperTerminated = 1,     // the library ended it: it did not answer, or did not end, in time
  HelperBadCommand = 2,     // the command line is not a helper command
  HelperHostGone = 3,       // the host process could not be opened
  HelperNoChannel = 4,      // the channel's events could not be opened
  HelperInstallFailed = 5,  // an attach hook set could not be installed; none is left
  HelperNoLibrary = 6,      // the program found no usable library beside it
};

}  // namespace qnt
