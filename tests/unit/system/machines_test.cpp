// Windows of processes of every machine: the library serves x86 and x64
// processes (an x64 one on ARM64 Windows runs emulated and loads x64
// modules) and refuses any other, and one whose machine cannot be read,
// with 3 and a reason, before anything is installed anywhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/cause_text.h"
#include "platform/process.h"
#include "system_fixture.h"

namespace qnt::test {
namespace {

class SystemMachines : public SystemFixture {
 protected:
  void SetUp() override {
    SystemFixture::SetUp();
    desk.InstallHelperProgram(32);
    desk.InstallHelperProgram(64);
  }
  // A DPI-aware window of a process of that machine, right of the first.
  WindowHandle WindowOfMachine(std::uint16_t machine, bool unreadable = false) {
    sim::ProcessOptions options = ProcessWith(true, "target");
    options.machine = machine;
    options.machineUnreadable = unreadable;
    machineProcess = desk.AddProcess(options);
    return desk.AddWindow(WindowOn(desk.MainThread(machineProcess), {1700, 300, 2500, 1100}, u"target"));
  }
  void ExpectNothingInstalledAnywhere(WindowHandle window) {
    EXPECT_TRUE(desk.Hooks().empty());
    EXPECT_TRUE(desk.StartedPrograms().empty());
    EXPECT_FALSE(desk.IsLibraryLoaded(machineProcess));
    EXPECT_TRUE(HostSendsTo(window).empty());
    EXPECT_TRUE(HostSendsTo(first).empty());
    EXPECT_FALSE(Running());
  }
  sim::ProcessId machineProcess = 0;
};

// What GetLastErrorTextQNT gives for a window whose process runs code of
// machine (named so), or whose machine cannot be read (machine empty).
std::u16string Refusal(WindowHandle window, const std::u16string& machine) {
  if (machine.empty()) {
    return u"The architecture of the process of the window " + HandleText(window) +
           u" cannot be read: Access is denied. (system error 5)\n";
  }
  return u"The process of the window " + HandleText(window) + u" runs " + machine +
         u" code and cannot load this library, which serves x86 and x64 programs only\n";
}

TEST_F(SystemMachines, AWindowOfAProcessThatCannotLoadEitherLibraryIsRefusedWithItsArchitecture) {
  struct Case {
    const char* name;
    std::uint16_t machine;
    bool unreadable;
    std::u16string named;  // the machine as the reason names it; empty: unreadable
    int cause;
  } const cases[] = {
      {"ARM64 (most inbox programs of Windows 11 on ARM)", platform::kMachineArm64, false, u"ARM64",
       QNT_CAUSE_UNSUPPORTED_ARCHITECTURE},
      {"ARM64EC", platform::kMachineArm64EC, false, u"ARM64EC", QNT_CAUSE_UNSUPPORTED_ARCHITECTURE},
      {"32-bit ARM", platform::kMachineArm, false, u"32-bit ARM", QNT_CAUSE_UNSUPPORTED_ARCHITECTURE},
      {"an unknown machine", 0x5064, false, u"machine type 0x5064", QNT_CAUSE_UNSUPPORTED_ARCHITECTURE},
      {"another user's process", platform::kMachineX86, true, u"", QNT_CAUSE_BITNESS_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk.ClearEvents();
    const WindowHandle window = WindowOfMachine(c.machine, c.unreadable);
    EXPECT_EQ(Start(host, first, window), QNT_START_REFUSED);
    EXPECT_EQ(Reason(), Refusal(window, c.named));
    EXPECT_EQ(LastCause().cause, c.cause);
    EXPECT_EQ(LastCause().window, static_cast<std::uint32_t>(window));
    ExpectNothingInstalledAnywhere(window);
    desk.KillProcess(machineProcess);
  }
  // The fixture's own windows pair as before.
  EXPECT_EQ(Pair(), QNT_START_OK);
}

TEST_F(SystemMachines, TheFirstWindowIsJudgedAsTheSecondIs) {
  const WindowHandle window = WindowOfMachine(platform::kMachineArm64);
  EXPECT_EQ(Start(host, window, second), QNT_START_REFUSED);
  EXPECT_EQ(Reason(), Refusal(window, u"ARM64"));
  ExpectNothingInstalledAnywhere(window);
  EXPECT_TRUE(HostSendsTo(second).empty());
}

// A 32-bit host reaches x64 windows through qnthook64, but no helper serves
// an ARM64 one: none is started.
TEST_F(SystemMachines, A32BitHostStartsNoHelperForAnArm64Window) {
  sim::ProcessOptions options = ProcessWith(true, "32-bit host");
  options.bitness = 32;
  const sim::ProcessId host32 = desk.AddProcess(options);
  const sim::ThreadId host32Thread = desk.MainThread(host32);
  const WindowHandle host32Window = desk.AddWindow(WindowOn(host32Thread, {2600, 1500, 3200, 1900}, u"host32"));
  desk.LoadQntLibrary(host32);
  const WindowHandle window = WindowOfMachine(platform::kMachineArm64);
  EXPECT_EQ(Start(host32Window, first, window, host32Thread), QNT_START_REFUSED);
  EXPECT_EQ(Reason(host32Thread), Refusal(window, u"ARM64"));
  ExpectNothingInstalledAnywhere(window);
}

// An x64 program on ARM64 Windows is emulated as a whole and loads x64
// modules: it pairs as on x64 Windows, with no helper.
TEST_F(SystemMachines, AnX64WindowOnArm64WindowsPairsDirectly) {
  const WindowHandle window = WindowOfMachine(platform::kMachineX64);
  ASSERT_EQ(Start(host, first, window), QNT_START_OK);
  EXPECT_TRUE(desk.StartedPrograms().empty());
  EXPECT_TRUE(desk.IsLibraryLoaded(machineProcess));
  EXPECT_EQ(ClientOf(machineProcess).hostWindow, host);
}

}  // namespace
}  // namespace qnt::test
