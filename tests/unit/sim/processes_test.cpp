// Processes of other bitnesses and machines, the programs the library
// starts, and the kernel objects of the attach helper's channel, on the
// simulated desktop.
#include <string>

#include "platform/process.h"
#include "protocol/helper_command.h"
#include "sim_fixture.h"

namespace qnt::sim::test {
namespace {

// Checks where a hook procedure runs and where the library gets loaded when processes differ in
// bitness or machine, and how kernel handles and started programs behave. The hook procedures log
// the process they run in, and the tests compare those lines with the expected place. A handle
// value has meaning in the process that holds it, so the calls that use one are made on that
// process's thread through RunOn. A helper program can be started only after InstallHelperProgram
// has placed it on the desktop.
constexpr std::uint32_t kProbe = 0x8201;

// Writes the same text that Processes::Where builds. The two formats must change together, or the
// comparisons of the log fail.
LResult LogWhereItRuns(int code, WParam wParam, LParam lParam) {
  const auto& record = *reinterpret_cast<const CwpRetStruct*>(lParam);
  if (code >= 0 && record.message == kProbe) {
    Log("process " + std::to_string(platform::CurrentProcessId()) + " thread " +
        std::to_string(platform::CurrentThreadId()));
  }
  return platform::CallNextHook(code, wParam, lParam);
}

// Its text differs from that of LogWhereItRuns, so when both sit on one thread the log shows which
// of them wrote a line.
LResult LogTestHook(int code, WParam wParam, LParam lParam) {
  const auto& record = *reinterpret_cast<const CwpRetStruct*>(lParam);
  if (code >= 0 && record.message == kProbe) Log("test hook in " + std::to_string(platform::CurrentProcessId()));
  return platform::CallNextHook(code, wParam, lParam);
}

// Adds a 32-bit process with a window to the two 64-bit processes of the base fixture, so a test
// can install across bitnesses and within one.
class Processes : public TwoProcesses {
 protected:
  Processes() {
    wow = desk.AddProcess({.name = "wow64", .bitness = 32});
    tw = desk.MainThread(wow);
    ww = desk.AddWindow({.thread = tw, .title = u"32-bit", .rect = {100, 600, 600, 900}});
  }
  std::string Where(ProcessId process, ThreadId thread) {
    return "process " + std::to_string(process) + " thread " + std::to_string(thread);
  }
  // The path given to StartProgram. It leads to a program once a test has called
  // InstallHelperProgram for 32 bits; before that, starting it fails.
  const std::u16string helper32 = std::u16string(Desktop::kLibraryDirectory) + u"qnthook32.exe";
  ProcessId wow = 0;
  ThreadId tw = 0;
  WindowHandle ww = 0;
};

TEST_F(Processes, ARemoteHookIntoAProcessOfTheOtherBitnessRunsOnTheInstallingThread) {
  const ModuleHandle module = desk.LoadQntLibrary(firstProcess);
  // a is 64-bit and b is too; wow is 32-bit.
  EXPECT_EQ(desk.RunOnThread(firstThread, [] { return platform::CurrentBitness(); }), 64);
  EXPECT_EQ(desk.RunOnThread(tw, [] { return platform::CurrentBitness(); }), 32);
  (void)desk.InstallTestHook(tw, kWhCallWndProcRet, LogTestHook);
  HookHandle across = 0, same = 0;
  desk.RunOn(firstThread, [&] {
    // Both installs pass the same 64-bit module and procedure, so the target's bitness is the one
    // difference: 32 here, 64 in the next line.
    across = platform::InstallHook(kWhCallWndProcRet, LogWhereItRuns, module, tw);
    same = platform::InstallHook(kWhCallWndProcRet, LogWhereItRuns, module, secondThread);
  });
  ASSERT_NE(across, 0u);  // the install itself succeeds
  ASSERT_NE(same, 0u);
  desk.RunOn(firstThread, [&] {
    (void)platform::Send(ww, kProbe, 0, 0);
    (void)platform::Send(second, kProbe, 0, 0);
  });
  // A 64-bit library cannot be mapped into a 32-bit process, so that target stays without it even
  // after the hook was called for its message. The 64-bit target loads its own copy.
  EXPECT_FALSE(desk.IsLibraryLoaded(wow));
  EXPECT_TRUE(desk.IsLibraryLoaded(secondProcess));
  // The procedure ran in the installer, on its thread; the rest of the
  // 32-bit thread's chain (the older test hook) still ran there.
  EXPECT_EQ(log.lines, (std::vector<std::string>{Where(firstProcess, firstThread), "test hook in " + std::to_string(wow),
                                                 Where(secondProcess, secondThread)}));
}

TEST_F(Processes, AProcessLoadsTheLibraryOfItsOwnMachineOnlyAndTellsItsMachine) {
  struct Case {
    const char* name;
    std::uint16_t machine;
    const char* seen;  // where the x64 library's hook ran, or "" when nowhere
  } const cases[] = {
      {"x64 (also emulated on ARM64)", platform::kMachineX64, "target"},
      {"ARM64EC, which runs x64 code beside its own", platform::kMachineArm64EC, "target"},
      {"ARM64, which maps no x64 image", platform::kMachineArm64, ""},
      {"x86, of the other bitness", platform::kMachineX86, "installer"},
      {"32-bit ARM, of the other bitness", platform::kMachineArm, "installer"},
  };
  const ModuleHandle module = desk.LoadQntLibrary(firstProcess);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One log serves the whole test, so the lines of the case before have to go.
    log.lines.clear();
    const ProcessId p = desk.AddProcess({.name = c.name, .machine = c.machine});
    const ThreadId t = desk.MainThread(p);
    const WindowHandle w = desk.AddWindow({.thread = t, .title = u"target"});
    EXPECT_EQ(desk.Machine(p), c.machine);
    // The bitness follows from the machine alone: x86 and 32-bit ARM give 32, the other three give
    // 64.
    EXPECT_EQ(desk.Bitness(p), c.machine == platform::kMachineX86 || c.machine == platform::kMachineArm ? 32 : 64);
    // The first process asks about another one, and must get the answer that the desktop itself
    // gives.
    EXPECT_EQ(desk.RunOnThread(firstThread, [&] { return platform::ProcessMachine(p); }), c.machine);
    desk.RunOn(firstThread, [&] {
      // The install succeeds in all five cases, also for ARM64, where the procedure then never
      // runs. A non-zero handle thus does not tell whether the hook will work. The hooks are not
      // removed, but each is tied to its own case's thread and does not see later probes.
      EXPECT_NE(platform::InstallHook(kWhCallWndProcRet, LogWhereItRuns, module, t), 0u);
      (void)platform::Send(w, kProbe, 0, 0);
    });
    const std::string seen = c.seen;
    // Running in the installer or running nowhere both leave the target without the library. For
    // x86 the log has a line and this is false; for ARM64 the log is empty and this is false.
    EXPECT_EQ(desk.IsLibraryLoaded(p), seen == "target");
    if (seen.empty()) {
      EXPECT_TRUE(log.lines.empty());
    } else {
      EXPECT_EQ(log.lines, std::vector<std::string>{seen == "target" ? Where(p, t) : Where(firstProcess, firstThread)});
    }
  }
  // No machine was given for these two processes: the default is x64, and a process added with a
  // bitness of 32 is x86.
  EXPECT_EQ(desk.RunOnThread(firstThread, [] { return platform::CurrentMachine(); }), platform::kMachineX64);
  EXPECT_EQ(desk.RunOnThread(tw, [] { return platform::CurrentMachine(); }), platform::kMachineX86);
}

TEST_F(Processes, AMachineThatCannotBeReadGivesUnknownWithTheReason) {
  const ProcessId foreign = desk.AddProcess({.name = "another user's", .machineUnreadable = true});
  desk.RunOn(firstThread, [&] {
    // A denied read and a missing process return the same value, so a caller has to ask LastError
    // to tell them apart, and to do so before another failing call replaces the reason.
    EXPECT_EQ(platform::ProcessMachine(foreign), platform::kMachineUnknown);
    EXPECT_EQ(platform::LastError(), kErrorAccessDenied);
    EXPECT_EQ(platform::ProcessMachine(0x7777), platform::kMachineUnknown);
    EXPECT_EQ(platform::LastError(), 87u);  // ERROR_INVALID_PARAMETER: no such process
  });
}

TEST_F(Processes, EventsLiveWhileAHandleIsOpenAndAHandleMeansNothingInAnotherProcess) {
  platform::KernelHandle event = 0, process = 0;
  desk.RunOn(firstThread, [&] {
    event = platform::CreateUnnamedEvent();
    // A process handle can be waited on like an event, but it cannot be signalled, and it counts
    // as an open handle until it is closed.
    process = platform::HandleToThisProcess();
  });
  ASSERT_NE(event, 0u);
  ASSERT_NE(process, 0u);
  EXPECT_EQ(desk.LiveEvents(), 1u);
  // The same values in b are no handles of b's.
  desk.RunOn(secondThread, [&] {
    EXPECT_EQ(platform::WaitForAny({event}, 0), platform::kWaitFailed);
    EXPECT_FALSE(platform::SignalEvent(event));
    EXPECT_EQ(platform::LastError(), 6u);  // ERROR_INVALID_HANDLE
  });
  desk.RunOn(firstThread, [&] {
    const std::uint64_t before = desk.Now();
    // The event is not set and the process still runs, so nothing ends the wait before its 250 ms.
    // They pass on the virtual clock, not in real time.
    EXPECT_EQ(platform::WaitForAny({event, process}, 250), platform::kWaitTimedOut);
    EXPECT_EQ(desk.Now(), before + 250);  // the whole bound passed
    EXPECT_FALSE(platform::SignalEvent(process));  // not an event
    EXPECT_TRUE(platform::SignalEvent(event));
    // The result is the place in the list of the handle that is set. The order is swapped against
    // the wait above, so 1 can mean just the event, and the process at place 0 is still not set.
    EXPECT_EQ(platform::WaitForAny({process, event}, 250), 1);
    EXPECT_EQ(desk.Now(), before + 250);  // at once
    platform::CloseKernelHandle(event);
    platform::CloseKernelHandle(process);
    // A closed value makes the wait fail; it does not count as an event that was never set, which
    // would run out the 10 ms.
    EXPECT_EQ(platform::WaitForAny({event}, 10), platform::kWaitFailed);
  });
  // Its one handle is closed, so the event itself is gone as well.
  EXPECT_EQ(desk.LiveEvents(), 0u);
  EXPECT_EQ(desk.OpenKernelHandles(firstProcess), 0u);
}

TEST_F(Processes, AStartedProgramInheritsExactlyTheHandlesGivenAndItsStartersIntegrity) {
  const ProcessId elevated = desk.AddProcess({.name = "elevated", .integrity = Integrity::High});
  desk.InstallHelperProgram(32, HelperBehaviour::NeverAnswers);
  platform::KernelHandle given = 0, kept = 0, started = 0;
  desk.RunOn(desk.MainThread(elevated), [&] {
    given = platform::CreateUnnamedEvent();
    kept = platform::CreateUnnamedEvent();
    // Handles pass to the program by being listed, not by being open in the starter: given is in
    // the list and kept is left out.
    started = platform::StartProgram(helper32, u"--x 1", {given});
  });
  ASSERT_NE(started, 0u);
  ASSERT_EQ(desk.LivePrograms().size(), 1u);
  const ProcessId program = desk.LivePrograms().front();
  EXPECT_EQ(desk.Bitness(program), 32);
  EXPECT_EQ(desk.CommandLineOf(program), u"--x 1");
  // Just the one listed handle; neither kept nor the starter's handle to the program is counted
  // here.
  EXPECT_EQ(desk.OpenKernelHandles(program), 1u);
  desk.RunOn(desk.MainThread(program), [&] {
    EXPECT_EQ(platform::WaitForAny({given}, 0), platform::kWaitTimedOut);  // held, at the same value
    EXPECT_EQ(platform::WaitForAny({kept}, 0), platform::kWaitFailed);     // not given
  });
  // A set event is set for both holders.
  desk.RunOn(desk.MainThread(elevated), [&] { EXPECT_TRUE(platform::SignalEvent(given)); });
  // The 0 is the list place of the event. Before the starter signalled it, the same wait timed
  // out.
  desk.RunOn(desk.MainThread(program), [&] { EXPECT_EQ(platform::WaitForAny({given}, 0), 0); });
  // A value the starter does not hold fails the start.
  desk.RunOn(desk.MainThread(elevated), [&] {
    // One unknown value fails the whole start: no program appears, so the count checked below is
    // still 1.
    EXPECT_EQ(platform::StartProgram(helper32, u"", {0x7770}), 0u);
    EXPECT_EQ(platform::LastError(), 87u);
  });
  EXPECT_EQ(desk.LivePrograms().size(), 1u);
  // The program runs with its starter's token: it may hook the threads of an
  // elevated process, as its starter may; one started by a normal process
  // may not.
  platform::KernelHandle normalStart = 0;
  desk.RunOn(firstThread, [&] { normalStart = platform::StartProgram(helper32, u"", {}); });
  ASSERT_NE(normalStart, 0u);
  // The list has two programs by now, and the one just started is the last.
  const ProcessId normalProgram = desk.LivePrograms().back();
  // Both programs try the same hook on the same elevated thread, so the integrity taken over from
  // the process that started them makes the difference. Within the loop, starter is the program
  // that makes the attempt.
  for (const auto& [starter, allowed] : {std::pair{program, true}, std::pair{normalProgram, false}}) {
    SCOPED_TRACE(allowed ? "started elevated" : "started normal");
    const ModuleHandle module = desk.LoadQntLibrary(starter);
    // The init-capture gives the lambda a plain variable, as compilers differ in whether a lambda
    // may capture a structured binding.
    desk.RunOn(desk.MainThread(starter), [&, allowed = allowed] {
      const HookHandle hook = platform::InstallHook(kWhCallWndProcRet, LogTestHook, module, desk.MainThread(elevated));
      EXPECT_EQ(hook != 0, allowed);
      if (!allowed) {
        EXPECT_EQ(platform::LastError(), kErrorAccessDenied);
      }
      if (hook != 0) {
        EXPECT_TRUE(platform::RemoveHook(hook));
      }
    });
  }
}

TEST_F(Processes, AKilledProcesssHandlesAreClosedAndAMissingProgramStartsNothing) {
  // The handle is dropped on purpose, so that only the end of the process can close it.
  desk.RunOn(secondThread, [&] { (void)platform::CreateUnnamedEvent(); });
  EXPECT_EQ(desk.OpenKernelHandles(secondProcess), 1u);
  desk.KillProcess(secondProcess);
  EXPECT_EQ(desk.OpenKernelHandles(secondProcess), 0u);
  EXPECT_EQ(desk.LiveEvents(), 0u);

  desk.RunOn(firstThread, [&] {
    // The path is the right one, but no helper has been installed on this desktop yet.
    EXPECT_EQ(platform::StartProgram(helper32, u"--host 1", {}), 0u);
    EXPECT_EQ(platform::LastError(), 2u);  // ERROR_FILE_NOT_FOUND
  });
  // A failed start leaves no trace in the list of started programs.
  EXPECT_TRUE(desk.StartedPrograms().empty());
  desk.InstallHelperProgram(32, HelperBehaviour::NeverAnswers);
  desk.RunOn(firstThread, [&] {
    // Only the 32-bit helper was installed, so the other file name in the same directory still
    // finds nothing.
    EXPECT_EQ(platform::StartProgram(std::u16string(Desktop::kLibraryDirectory) + u"qnthook64.exe", u"", {}), 0u);
    const platform::KernelHandle started = platform::StartProgram(helper32, u"--host 1", {});
    // A fatal assertion leaves just the lambda and not the test, so the checks after RunOn still
    // execute.
    ASSERT_NE(started, 0u);
    ASSERT_EQ(desk.LivePrograms().size(), 1u);
    const ProcessId program = desk.LivePrograms().front();
    std::uint32_t code = 0;
    // False means that there is no exit code yet, so code must not be used before this returns
    // true.
    EXPECT_FALSE(platform::ProgramExitCode(started, code));  // it runs
    EXPECT_EQ(platform::WaitForAny({started}, 100), platform::kWaitTimedOut);
    // The first call ends the program with code 9. The second finds it already ended and reports
    // false.
    EXPECT_TRUE(platform::EndProgram(started, 9));
    EXPECT_FALSE(platform::EndProgram(started, 9));
    // The handle becomes set when the program ends, so the wait that timed out above now returns
    // place 0.
    EXPECT_EQ(platform::WaitForAny({started}, 100), 0);
    EXPECT_EQ(desk.ExitCode(program), std::optional<std::uint32_t>(9));
    EXPECT_TRUE(platform::ProgramExitCode(started, code));
    EXPECT_EQ(code, 9u);
    // The handle outlives the program, which is why the exit code could still be read. Its holder
    // has to close it.
    platform::CloseKernelHandle(started);
  });
  EXPECT_TRUE(desk.LivePrograms().empty());
}

}  // namespace
}  // namespace qnt::sim::test
