#include "protocol/helper_command.h"

#include <gtest/gtest.h>

#include <string>

namespace qnt {
namespace {

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(HelperCommand, FormatsAndParsesBackEveryField) {
  HelperCommand command;
  command.release = 10203;
  command.hostProcess = 4294967295u;
  command.readyEvent = 0x1A4;
  command.stopEvent = 8;
  command.threads = {44, 44, 7};  // both windows of one thread: two sets there
  const std::u16string text = FormatHelperCommand(command);
  EXPECT_EQ(Narrow(text), "--release 10203 --host 4294967295 --ready 420 --stop 8 --thread 44 --thread 44 --thread 7");
  HelperCommand back;
  ASSERT_TRUE(ParseHelperCommand(text, back));
  EXPECT_EQ(back.release, command.release);
  EXPECT_EQ(back.hostProcess, command.hostProcess);
  EXPECT_EQ(back.readyEvent, command.readyEvent);
  EXPECT_EQ(back.stopEvent, command.stopEvent);
  EXPECT_EQ(back.threads, command.threads);
  // Extra spaces between words, and any order, change nothing.
  ASSERT_TRUE(ParseHelperCommand(u"  --thread 5   --stop 3 --ready 2 --host 9 --release 1 ", back));
  EXPECT_EQ(back.hostProcess, 9u);
  EXPECT_EQ(back.threads, std::vector<std::uint32_t>{5});
}

TEST(HelperCommand, RefusesEveryLineThatIsNotACommandAndLeavesTheOutputAlone) {
  const char16_t* bad[] = {
      u"",
      u"--thread 5",                                                 // what a stranger may try: no channel at all
      u"--release 1 --host 9 --ready 2 --stop 3",                    // no thread
      u"--release 1 --ready 2 --stop 3 --thread 5",                  // no host
      u"--release 1 --host 9 --stop 3 --thread 5",                   // no ready event
      u"--release 1 --host 9 --ready 2 --thread 5",                  // no stop event
      u"--host 9 --ready 2 --stop 3 --thread 5",                     // no release
      u"--release 1 --host 0 --ready 2 --stop 3 --thread 5",         // handle 0
      u"--release 1 --host 9 --ready 2 --stop 3 --thread 0",         // thread 0
      u"--release 1 --host 9 --host 8 --ready 2 --stop 3 --thread 5",  // two hosts
      u"--release 1 --host 9 --ready 2 --ready 4 --stop 3 --thread 5", // two ready events
      u"--release 1 --host 4294967296 --ready 2 --stop 3 --thread 5",  // past 32 bits
      u"--release 1 --host 12a --ready 2 --stop 3 --thread 5",
      u"--release 1 --host -1 --ready 2 --stop 3 --thread 5",
      u"--release 1 --host 9 --ready 2 --stop 3 --thread",           // a word without its value
      u"--release 1 --host 9 --ready 2 --stop 3 --thread 5 --extra 1",
      u"--release 1 --host 9 --channel Local\\QNTLib --thread 5",    // a named channel is none
      u"qnthook32.exe --release 1 --host 9 --ready 2 --stop 3 --thread 5",  // the program name is not part of it
  };
  for (const char16_t* line : bad) {
    SCOPED_TRACE(Narrow(line));
    HelperCommand command;
    command.hostProcess = 77;
    EXPECT_FALSE(ParseHelperCommand(line, command));
    EXPECT_EQ(command.hostProcess, 77u);
  }
}

TEST(HelperCommand, NamesTheOtherBitnessHelperAndItsLibrary) {
  EXPECT_EQ(Narrow(HelperProgramName(64)), "qnthook32.exe");
  EXPECT_EQ(Narrow(HelperProgramName(32)), "qnthook64.exe");
  EXPECT_EQ(Narrow(HelperLibraryName(64)), "QNTLib32.dll");
  EXPECT_EQ(Narrow(HelperLibraryName(32)), "QNTLib.dll");
}

TEST(HelperCommand, AnExitCodeCarriesTheFailureAndItsSystemError) {
  struct Case {
    HelperExit failure;
    std::uint32_t error;
    std::uint32_t code;
    std::uint32_t errorBack;  // what the code gives back
  } const cases[] = {
      {HelperOk, 0, 0, 0},
      {HelperBadCommand, 0, 2, 0},
      {HelperInstallFailed, 5, 0x505, 5},          // access denied
      {HelperNoLibrary, 193, 0xC106, 193},         // not a valid image
      {HelperInstallFailed, 0xFFFF, 0xFFFF05, 0xFFFF},
      {HelperInstallFailed, 0x80070005, 5, 0},     // past 16 bits: not kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(HelperExitCode(c.failure, c.error), c.code);
    EXPECT_LT(c.code, kHelperOwnExitCodes);
    EXPECT_EQ(HelperExitFailure(c.code), c.failure);
    EXPECT_EQ(HelperExitError(c.code), c.errorBack);
  }
}

}  // namespace
}  // namespace qnt
