#include "server/start_refusals.h"


#include "hooks/hook_set.h"
#include "platform/error_text.h"
#include "platform/process.h"
#include "protocol/helper_command.h"
#include "server/attach_helper.h"

namespace qnt {
namespace {

// A system error on one line: "ErrorCode(0x00000005) Access is denied."
std::u16string ErrorLine(std::uint32_t code) {
  std::u16string line;
  for (char16_t c : SystemErrorText(code)) {
    if (c == u'\r') continue;
    if (c != u'\n') {
      line += c;
    } else if (!line.empty() && line.back() != u' ') {
      line += u' ';
    }
  }
  while (!line.empty() && line.back() == u' ') line.pop_back();
  return line;
}

std::u16string ReleaseText(std::uint32_t release) {
  return DecimalText(release / 10000) + u"." + DecimalText(release / 100 % 100) + u"." + DecimalText(release % 100);
}

std::u16string Helper() { return HelperProgramName(platform::CurrentBitness()); }

// "<what>: <error>", or "<what>" where no error is known.
std::u16string WithError(const std::u16string& what, std::uint32_t error) {
  return error == 0 ? what + u"\n" : what + u": " + ErrorLine(error) + u"\n";
}

}  // namespace

std::u16string MachineName(std::uint16_t machine) {
  switch (machine) {
    case platform::kMachineX86: return u"x86";
    case platform::kMachineX64: return u"x64";
    case platform::kMachineArm64: return u"ARM64";
    case platform::kMachineArm64EC: return u"ARM64EC";
    case platform::kMachineArm: return u"32-bit ARM";
    case platform::kMachineIa64: return u"Itanium";
    default: break;
  }
  return u"machine type " + HexText(machine, 4);
}


std::u16string MachineRefusalText(bool first, std::uint16_t machine, std::uint32_t error) {
  const std::u16string window = first ? u"first" : u"second";
  if (machine == platform::kMachineUnknown) {
    return WithError(u"The architecture of the " + window + u" window's process cannot be read", error);
  }
  return u"The " + window + u" window's process runs " + MachineName(machine) +
         u" code and cannot load this library, which serves x86 and x64 programs only\n";
}

std::u16string HelperChannelText(std::uint32_t error) {
  return WithError(u"Cannot make the channel to " + Helper(), error);
}

std::u16string HelperStartText(const std::u16string& program, std::uint32_t error) {
  // The existing wording: hosts and their tests know it.
  return u"Cannot start " + program + u": " + SystemErrorText(error) + u"\n";
}

std::u16string HelperExitText(std::uint32_t exitCode) {
  const std::u16string helper = Helper();
  const std::uint32_t error = exitCode < kHelperOwnExitCodes ? HelperExitError(exitCode) : 0;
  switch (exitCode < kHelperOwnExitCodes ? HelperExitFailure(exitCode) : HelperOk) {
    case HelperBadCommand:
      return helper + u" did not take this library's command line: it is of another release\n";
    case HelperOtherRelease:
      return helper + u" and " + HelperLibraryName(platform::CurrentBitness()) + u" beside it are not of this library's release (" +
             ReleaseText(kLibraryRelease) + u"): ship the four files of one release together\n";
    case HelperHostGone:
      return WithError(helper + u" could not wait on this process", error);
    case HelperNoChannel:
      return WithError(helper + u" did not receive its channel", error);
    case HelperInstallFailed:
      return WithError(helper + u" could not hook the window's thread", error);
    case HelperNoLibrary:
      return WithError(helper + u" could not load " + HelperLibraryName(platform::CurrentBitness()) + u" beside it",
                       error);
    default:
      break;
  }
  return helper + u" ended before it answered, with exit code " + HexText(exitCode, 8) + u"\n";
}

std::uint32_t HelperExitSystemError(std::uint32_t exitCode) {
  return exitCode < kHelperOwnExitCodes ? HelperExitError(exitCode) : 0;
}

std::u16string HelperTimeoutText() {
  return Helper() + u" did not answer within " + DecimalText(kHelperAnswerTimeoutMs / 1000) +
         u" s\n";
}

std::u16string HelperWaitText(std::uint32_t error) { return WithError(u"Cannot wait for " + Helper(), error); }

std::u16string HelperStoppedText() { return u"The pairing was stopped while " + Helper() + u" started\n"; }

std::u16string StartInProgressText() {
  return u"Another pairing is still starting on this thread: it waits for " + Helper() + u"\n";
}

}  // namespace qnt
