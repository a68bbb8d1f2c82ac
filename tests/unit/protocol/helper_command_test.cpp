#include "protocol/helper_command.h"

#include <gtest/gtest.h>

#include <string>

namespace qnt {
namespace {

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(HelperCommand, FormatsAndParsesBackEveryField) {
  HelperCommand command;
  command.hostProcess = 4294967295u;
  command.channel = u"Local\\QNTLib.AttachHelper.296.931422.1";
  command.threads = {44, 44, 7};  // both windows of one thread: two sets there
  const std::u16string text = FormatHelperCommand(command);
  EXPECT_EQ(Narrow(text), "--host 4294967295 --channel Local\\QNTLib.AttachHelper.296.931422.1 --thread 44 "
                          "--thread 44 --thread 7");
  HelperCommand back;
  ASSERT_TRUE(ParseHelperCommand(text, back));
  EXPECT_EQ(back.hostProcess, command.hostProcess);
  EXPECT_EQ(back.channel, command.channel);
  EXPECT_EQ(back.threads, command.threads);
  // Extra spaces between words change nothing.
  ASSERT_TRUE(ParseHelperCommand(u"  --thread 5   --channel c --host 9 ", back));
  EXPECT_EQ(back.hostProcess, 9u);
  EXPECT_EQ(back.threads, std::vector<std::uint32_t>{5});
}

TEST(HelperCommand, RefusesEveryLineThatIsNotACommandAndLeavesTheOutputAlone) {
  const char16_t* bad[] = {
      u"",
      u"--host 9 --channel c",                        // no thread
      u"--channel c --thread 5",                      // no host
      u"--host 9 --thread 5",                         // no channel
      u"--host 0 --channel c --thread 5",             // process 0
      u"--host 9 --channel c --thread 0",             // thread 0
      u"--host 9 --host 8 --channel c --thread 5",    // two hosts
      u"--host 9 --channel c --channel d --thread 5", // two channels
      u"--host 4294967296 --channel c --thread 5",    // past 32 bits
      u"--host 12a --channel c --thread 5",
      u"--host -1 --channel c --thread 5",
      u"--host 9 --channel c --thread",               // a word without its value
      u"--host 9 --channel c --thread 5 --extra 1",
      u"qnthook32.exe --host 9 --channel c --thread 5",  // the program name is not part of it
  };
  for (const char16_t* line : bad) {
    SCOPED_TRACE(Narrow(line));
    HelperCommand command;
    command.hostProcess = 77;
    EXPECT_FALSE(ParseHelperCommand(line, command));
    EXPECT_EQ(command.hostProcess, 77u);
  }
}

TEST(HelperCommand, NamesTheOtherBitnessHelperAndDistinctChannels) {
  EXPECT_EQ(Narrow(HelperProgramName(64)), "qnthook32.exe");
  EXPECT_EQ(Narrow(HelperProgramName(32)), "qnthook64.exe");
  const std::u16string channel = HelperChannelName(296, 931422, 1);
  EXPECT_EQ(Narrow(channel), "Local\\QNTLib.AttachHelper.296.931422.1");
  EXPECT_NE(channel, HelperChannelName(296, 931422, 2));
  EXPECT_NE(channel, HelperChannelName(297, 931422, 1));
  EXPECT_EQ(Narrow(HelperReadyEventName(channel)), Narrow(channel) + ".Ready");
  EXPECT_EQ(Narrow(HelperStopEventName(channel)), Narrow(channel) + ".Stop");
}

}  // namespace
}  // namespace qnt
