// Processes of the other bitness, and the kernel objects of the attach
// helper's channel, on the simulated desktop.
#include <string>

#include "platform/process.h"
#include "sim_fixture.h"

namespace qnt::sim::test {
namespace {

constexpr std::uint32_t kProbe = 0x8201;

LResult LogWhereItRuns(int code, WParam wParam, LParam lParam) {
  const auto& record = *reinterpret_cast<const CwpRetStruct*>(lParam);
  if (code >= 0 && record.message == kProbe) {
    Log("process " + std::to_string(platform::CurrentProcessId()) + " thread " +
        std::to_string(platform::CurrentThreadId()));
  }
  return platform::CallNextHook(code, wParam, lParam);
}

LResult LogTestHook(int code, WParam wParam, LParam lParam) {
  const auto& record = *reinterpret_cast<const CwpRetStruct*>(lParam);
  if (code >= 0 && record.message == kProbe) Log("test hook in " + std::to_string(platform::CurrentProcessId()));
  return platform::CallNextHook(code, wParam, lParam);
}

class Bitness : public TwoProcesses {
 protected:
  Bitness() {
    wow = desktop.AddProcess({.name = "wow64", .bitness = 32});
    tw = desktop.MainThread(wow);
    ww = desktop.AddWindow({.thread = tw, .title = u"32-bit", .rect = {100, 600, 600, 900}});
  }
  std::string Where(ProcessId process, ThreadId thread) {
    return "process " + std::to_string(process) + " thread " + std::to_string(thread);
  }
  ProcessId wow = 0;
  ThreadId tw = 0;
  WindowHandle ww = 0;
};

TEST_F(Bitness, ARemoteHookIntoAProcessOfTheOtherBitnessRunsOnTheInstallingThread) {
  const ModuleHandle module = desktop.LoadQntLibrary(a);
  // a is 64-bit and b is too; wow is 32-bit.
  EXPECT_EQ(desktop.RunOnThread(ta, [] { return platform::CurrentBitness(); }), 64);
  EXPECT_EQ(desktop.RunOnThread(tw, [] { return platform::CurrentBitness(); }), 32);
  EXPECT_EQ(desktop.RunOnThread(ta, [&] { return platform::ProcessBitness(wow); }), 32);
  EXPECT_EQ(desktop.RunOnThread(ta, [&] { return platform::ProcessBitness(b); }), 64);
  (void)desktop.InstallTestHook(tw, kWhCallWndProcRet, LogTestHook);
  HookHandle across = 0, same = 0;
  desktop.RunOn(ta, [&] {
    across = platform::InstallHook(kWhCallWndProcRet, LogWhereItRuns, module, tw);
    same = platform::InstallHook(kWhCallWndProcRet, LogWhereItRuns, module, tb);
  });
  ASSERT_NE(across, 0u);  // the install itself succeeds
  ASSERT_NE(same, 0u);
  desktop.RunOn(ta, [&] {
    (void)platform::Send(ww, kProbe, 0, 0);
    (void)platform::Send(wb, kProbe, 0, 0);
  });
  EXPECT_FALSE(desktop.IsLibraryLoaded(wow));
  EXPECT_TRUE(desktop.IsLibraryLoaded(b));
  // The procedure ran in the installer, on its thread; the rest of the
  // 32-bit thread's chain (the older test hook) still ran there.
  EXPECT_EQ(log.lines, (std::vector<std::string>{Where(a, ta), "test hook in " + std::to_string(wow),
                                                 Where(b, tb)}));
}

TEST_F(Bitness, NamedEventsLiveWhileAHandleIsOpenAndWaitsReturnTheFirstSignalled) {
  desktop.RunOn(ta, [&] {
    const platform::KernelHandle created = platform::CreateNamedEvent(u"e");
    ASSERT_NE(created, 0u);
    EXPECT_EQ(platform::CreateNamedEvent(u"e"), 0u);
    EXPECT_EQ(platform::LastError(), 183u);  // ERROR_ALREADY_EXISTS
    EXPECT_EQ(platform::OpenNamedEvent(u"f"), 0u);
    const platform::KernelHandle opened = platform::OpenNamedEvent(u"e");
    const platform::KernelHandle process = platform::OpenProcessToWaitFor(b);
    ASSERT_NE(opened, 0u);
    ASSERT_NE(process, 0u);
    const std::uint64_t before = desktop.Now();
    EXPECT_EQ(platform::WaitForAny({opened, process}, 250), platform::kWaitTimedOut);
    EXPECT_EQ(desktop.Now(), before + 250);  // the whole bound passed
    EXPECT_TRUE(platform::SignalEvent(created));
    EXPECT_EQ(platform::WaitForAny({process, opened}, 250), 1);
    EXPECT_EQ(desktop.Now(), before + 250);  // at once
    desktop.KillProcess(b);
    EXPECT_EQ(platform::WaitForAny({process, opened}, 250), 0);
    platform::CloseKernelHandle(created);
    EXPECT_TRUE(desktop.EventExists(u"e"));
    platform::CloseKernelHandle(opened);
    EXPECT_FALSE(desktop.EventExists(u"e"));
    EXPECT_EQ(platform::WaitForAny({opened}, 10), platform::kWaitFailed);
    platform::CloseKernelHandle(process);
  });
  EXPECT_EQ(desktop.OpenKernelHandles(a), 0u);
}

TEST_F(Bitness, AKilledProcesssHandlesAreClosedAndAMissingProgramStartsNothing) {
  desktop.RunOn(tb, [&] { (void)platform::CreateNamedEvent(u"held by b"); });
  EXPECT_EQ(desktop.OpenKernelHandles(b), 1u);
  desktop.KillProcess(b);
  EXPECT_EQ(desktop.OpenKernelHandles(b), 0u);
  EXPECT_FALSE(desktop.EventExists(u"held by b"));

  const std::u16string helper = std::u16string(Desktop::kLibraryDirectory) + u"qnthook32.exe";
  desktop.RunOn(ta, [&] {
    EXPECT_EQ(platform::StartProgram(helper, u"--host 1"), 0u);
    EXPECT_EQ(platform::LastError(), 2u);  // ERROR_FILE_NOT_FOUND
  });
  EXPECT_TRUE(desktop.StartedPrograms().empty());
  desktop.InstallHelperProgram(32, HelperBehaviour::NeverAnswers);
  desktop.RunOn(ta, [&] {
    EXPECT_EQ(platform::StartProgram(std::u16string(Desktop::kLibraryDirectory) + u"qnthook64.exe", u""), 0u);
    const platform::KernelHandle started = platform::StartProgram(helper, u"--host 1");
    ASSERT_NE(started, 0u);
    ASSERT_EQ(desktop.LivePrograms().size(), 1u);
    const ProcessId program = desktop.LivePrograms().front();
    EXPECT_EQ(desktop.Bitness(program), 32);
    EXPECT_EQ(desktop.CommandLineOf(program), u"--host 1");
    EXPECT_EQ(platform::WaitForAny({started}, 100), platform::kWaitTimedOut);
    EXPECT_TRUE(platform::EndProgram(started, 9));
    EXPECT_FALSE(platform::EndProgram(started, 9));
    EXPECT_EQ(platform::WaitForAny({started}, 100), 0);
    EXPECT_EQ(desktop.ExitCode(program), std::optional<std::uint32_t>(9));
    platform::CloseKernelHandle(started);
  });
  EXPECT_TRUE(desktop.LivePrograms().empty());
}

}  // namespace
}  // namespace qnt::sim::test
