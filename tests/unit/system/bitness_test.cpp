// Pairing across bitness: a 64-bit host with a 32-bit window, whose thread
// the attach helper (qnthook32.exe) hooks with the 32-bit library, and a
// 32-bit host with two 64-bit windows (qnthook64.exe).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/helper_command.h"
#include "qntlib.h"
#include "system_fixture.h"

namespace qnt::test {
namespace {

// The fixture's first window (64-bit, DPI-aware) paired with a window of a
// 32-bit process, DPI-aware or not (the parameter).
class SystemBitness : public SystemFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SystemFixture::SetUp();
    sim::ProcessOptions options = ProcessWith(GetParam(), "32-bit");
    options.bitness = 32;
    wowProcess = desk.AddProcess(options);
    wowThread = desk.MainThread(wowProcess);
    wow = desk.AddWindow(WindowOn(wowThread, {1700, 300, 2500, 1100}, u"32-bit"));
    desk.InstallHelperProgram(32);
  }
  bool Aware() const { return GetParam(); }
  int Tolerance() const { return Aware() ? kAware : kMapped; }
  std::int32_t PairWithWow() { return Start(host, first, wow); }

  std::vector<sim::ProcessId> Helpers() { return desk.LivePrograms(); }

  // Nothing anywhere: no hook, no helper, no handle or event of the channel.
  void ExpectNothingLeftAtAll() {
    ExpectNothingLeft({hostProcess, firstProcess, wowProcess});
    EXPECT_TRUE(Helpers().empty());
    EXPECT_EQ(desk.OpenKernelHandles(hostProcess), 0u);
    EXPECT_FALSE(desk.StateOf(hostProcess).server.attachHelper.IsRunning());
  }

  sim::ProcessId wowProcess = 0;
  sim::ThreadId wowThread = 0;
  WindowHandle wow = 0;
};

TEST_P(SystemBitness, TheHelperHooksThe32BitThreadAndTheClientThereServesTheHost) {
  // Seen when the attach reaches the 32-bit window: of its channel the
  // helper keeps the host's process and the stop event (Ready is set and
  // closed), the host the helper's process and both events besides its
  // watch on each paired window's process; the attach hook there is the
  // helper's, with its library.
  const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
  std::vector<std::size_t> handlesAtAttach;  // the helper's, the host's
  std::vector<sim::ProcessId> attachHookInstallers;
  desk.SetProcedure(wow, [&](WindowHandle w, std::uint32_t message, WParam wParam, LParam lParam) {
    if (message == system && SystemCodeOf(wParam) == SysAttachClient && !Helpers().empty()) {
      handlesAtAttach = {desk.OpenKernelHandles(Helpers().front()), desk.OpenKernelHandles(hostProcess)};
      for (const sim::Desktop::HookInfo& hook : desk.HooksOn(wowThread)) {
        if (hook.module != 0) attachHookInstallers.push_back(hook.installer);
      }
    }
    return desk.DefaultProcedure(w, message, wParam, lParam);
  });
  ASSERT_EQ(PairWithWow(), QNT_START_OK);
  desk.SetProcedure(wow, {});
  // Started once, with this release and the 32-bit window's thread.
  ASSERT_EQ(desk.StartedPrograms().size(), 1u);
  const sim::ProcessId helper = desk.StartedPrograms().front();
  EXPECT_EQ(desk.Bitness(helper), 32);
  const std::u16string line = desk.CommandLineOf(helper);
  HelperCommand command;
  ASSERT_TRUE(ParseHelperCommand(line, command));
  EXPECT_EQ(command.release, kLibraryRelease);
  EXPECT_EQ(command.threads, std::vector<std::uint32_t>{wowThread});
  EXPECT_EQ(handlesAtAttach, (std::vector<std::size_t>{2u, 5u}));
  EXPECT_EQ(attachHookInstallers, std::vector<sim::ProcessId>{helper});
  // Its work was done once the client answered: it ended by itself, and no
  // attach hook is left anywhere (the host hooked the 64-bit thread itself
  // and nothing of the 32-bit one).
  EXPECT_TRUE(Helpers().empty());
  EXPECT_EQ(desk.ExitCode(helper), std::optional<std::uint32_t>(HelperOk));
  EXPECT_EQ(desk.OpenKernelHandles(hostProcess), 2u);  // the two watches
  for (const sim::Desktop::HookInfo& hook : desk.Hooks()) EXPECT_EQ(hook.module, 0u) << "an attach hook is left";
  EXPECT_EQ(desk.HooksInstalledBy(hostProcess).size(), 2u);
  for (const sim::Desktop::HookInfo& hook : desk.HooksInstalledBy(hostProcess)) EXPECT_NE(hook.thread, wowThread);
  EXPECT_TRUE(desk.IsLibraryLoaded(wowProcess));
  EXPECT_EQ(ClientOf(wowProcess).hostWindow, host);
  EXPECT_EQ(ClientOf(wowProcess).targetWindow, wow);
  EXPECT_EQ((desk.StateOf(hostProcess).pair.PlacementOf(Side::Second) == Placement::ByHost), Aware());
  // Arranged side by side.
  const Rect f = Frame(first);
  EXPECT_TRUE(FrameNear(Frame(wow), {f.right, f.top, f.right + 786, f.bottom}, Tolerance()));
}

TEST_P(SystemBitness, FollowingMinimizeRestoreAndTheJointMaximizeWorkBothWays) {
  ASSERT_EQ(PairWithWow(), QNT_START_OK);
  desk.DragByCaption(first, {{100, 0}, {100, 50}});
  desk.Settle();
  Rect f = Frame(first);
  EXPECT_TRUE(FrameNear(f, {507, 250, 1693, 1043}, kAware));
  EXPECT_TRUE(FrameNear(Frame(wow), {f.right, f.top, f.right + 786, f.bottom}, Tolerance()));
  desk.DragByCaption(wow, {{-100, 0}, {-100, 100}});
  desk.Settle();
  const Rect w = Frame(wow);
  EXPECT_TRUE(FrameNear(Frame(first), {w.left - 1186, w.top, w.left, w.bottom}, Tolerance()));

  desk.UserMinimize(wow);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Minimized);
  EXPECT_EQ(desk.Show(wow), sim::ShowState::Minimized);
  desk.UserRestore(wow);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Normal);
  EXPECT_EQ(desk.Show(wow), sim::ShowState::Normal);

  desk.UserActivate(wow);
  desk.Settle();
  EXPECT_TRUE(desk.IsDirectlyAbove(wow, first));
  desk.UserActivate(first);
  desk.Settle();
  EXPECT_TRUE(desk.IsDirectlyAbove(first, wow));

  desk.UserMaximize(first);
  desk.Settle();
  f = Frame(first);
  const Rect maximized = Frame(wow);
  EXPECT_TRUE(FrameNear(f, {0, 0, f.right, 2100}, Tolerance()));
  EXPECT_TRUE(FrameNear(maximized, {f.right, 0, 3840, 2100}, Tolerance()));
  EXPECT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
}

TEST_P(SystemBitness, StopPairingAndTheClosingOf32BitWindowEndTheHelperAndLeaveNothing) {
  ASSERT_EQ(PairWithWow(), QNT_START_OK);
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  ExpectNothingLeftAtAll();
  const sim::ProcessId firstHelper = desk.StartedPrograms().front();
  EXPECT_EQ(desk.ExitCode(firstHelper), std::optional<std::uint32_t>(HelperOk));  // ended by itself

  ASSERT_EQ(PairWithWow(), QNT_START_OK);
  EXPECT_EQ(desk.StartedPrograms().size(), 2u);  // one helper per pairing
  desk.UserClose(wow);
  desk.Settle();
  EXPECT_FALSE(Running());
  ExpectNothingLeftAtAll();
}

TEST_P(SystemBitness, AKilled32BitProcessEndsThePairingAndLeavesNoHelper) {
  ASSERT_EQ(PairWithWow(), QNT_START_OK);
  desk.KillProcess(wowProcess);
  desk.Settle();
  // As with any killed partner no notice comes; the host's timer has it
  // look. The helper ended with the start.
  EXPECT_TRUE(Helpers().empty());
  desk.AdvanceClock(WindowPair::kWatchPeriodMs);
  desk.Settle();
  EXPECT_FALSE(ServerRunning());
  EXPECT_EQ(Ends(), std::vector<End>{EndOf(QNT_CAUSE_TARGET_ENDED, wow)});
  EXPECT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  ExpectNothingLeftAtAll();
}

TEST_P(SystemBitness, AKilledHostLeavesNoHelperAndNoAttachHook) {
  ASSERT_EQ(PairWithWow(), QNT_START_OK);
  ASSERT_EQ(desk.StartedPrograms().size(), 1u);
  const sim::ProcessId helper = desk.StartedPrograms().front();
  desk.KillProcess(hostProcess);
  desk.Settle();
  EXPECT_TRUE(Helpers().empty());  // it ended once the client answered
  EXPECT_EQ(desk.ExitCode(helper), std::optional<std::uint32_t>(HelperOk));
  EXPECT_TRUE(desk.HooksInstalledBy(helper).empty());
  for (const sim::Desktop::HookInfo& hook : desk.Hooks()) EXPECT_EQ(hook.module, 0u) << "an attach hook is left";
}

// The helper only places the attach hook: once the client has answered it
// is ended, and the pairing goes on without it.
TEST_P(SystemBitness, TheHelperEndsWithTheStartAndThePairingWorksOnWithoutIt) {
  ASSERT_EQ(PairWithWow(), QNT_START_OK);
  EXPECT_TRUE(Helpers().empty());
  desk.DragByCaption(wow, {{-100, 0}});
  desk.Settle();
  const Rect w = Frame(wow);
  EXPECT_TRUE(FrameNear(Frame(first), {w.left - 1186, w.top, w.left, w.bottom}, Tolerance()));
  EXPECT_EQ(Stop(), QNT_STOP_OK);
  ExpectNothingLeftAtAll();
}

// A helper that does not end when told (once the client answered) is ended:
// its hooks go with it, the pairing is made, and its stop waits for nothing.
TEST_P(SystemBitness, AHelperThatDoesNotEndWhenToldIsEndedWithinTheBound) {
  desk.InstallHelperProgram(32, sim::HelperBehaviour::NeverEnds);
  ASSERT_EQ(PairWithWow(), QNT_START_OK);
  ASSERT_EQ(desk.StartedPrograms().size(), 1u);
  const sim::ProcessId helper = desk.StartedPrograms().front();
  EXPECT_EQ(desk.ExitCode(helper), std::optional<std::uint32_t>(HelperTerminated));
  EXPECT_TRUE(desk.HooksInstalledBy(helper).empty());
  EXPECT_TRUE(Running());
  const std::uint64_t before = desk.Now();
  EXPECT_EQ(Stop(), QNT_STOP_OK);
  EXPECT_EQ(desk.Now(), before);
  ExpectNothingLeftAtAll();
}

// kLibraryRelease as the texts show it: major.minor.patch.
std::u16string ReleaseText() {
  const std::string text = std::to_string(kLibraryRelease / 10000) + "." + std::to_string(kLibraryRelease / 100 % 100) +
                           "." + std::to_string(kLibraryRelease % 100);
  return std::u16string(text.begin(), text.end());
}

struct HelperFault {
  std::string name;
  std::function<void(sim::Desktop&, sim::ThreadId wowThread)> arrange;
  std::optional<std::uint32_t> exitCode;  // of the helper started, none when none could be
  std::u16string why;                     // the server's start text after its prefix
  int cause;                              // what GetLastCauseQNT gives
  std::uint32_t systemError;
  std::u16string text;                    // what GetLastErrorTextQNT gives, after the helper's name
};

TEST_P(SystemBitness, AHelperThatCannotServeGivesThreeAndLeavesNothingBehind) {
  const std::vector<HelperFault> faults = {
      {"not shipped", [](sim::Desktop& d, sim::ThreadId) { d.RemoveHelperProgram(32); }, std::nullopt,
       u"Cannot start C:\\Program Files\\QNTLib\\qnthook32.exe: ErrorCode(0x00000002)\n", QNT_CAUSE_HELPER_MISSING,
       2, u" is missing beside QNTLib.dll in C:\\Program Files\\QNTLib\\: it pairs the window "},
      {"never answers",
       [](sim::Desktop& d, sim::ThreadId) { d.InstallHelperProgram(32, sim::HelperBehaviour::NeverAnswers); },
       HelperTerminated, u"qnthook32.exe did not answer within 5 s\n", QNT_CAUSE_HELPER_NO_ANSWER, 0,
       u" did not answer within 5 seconds for the window "},
      {"answers after the bound",
       [](sim::Desktop& d, sim::ThreadId) {
         d.InstallHelperProgram(32, sim::HelperBehaviour::Serves, kHelperAnswerTimeoutMs + 1000);
       },
       HelperTerminated, u"qnthook32.exe did not answer within 5 s\n", QNT_CAUSE_HELPER_NO_ANSWER, 0,
       u" did not answer within 5 seconds for the window "},
      {"its hook refused",
       [](sim::Desktop& d, sim::ThreadId thread) {
         sim::InstallFault fault;
         fault.error = kErrorAccessDenied;
         fault.targetThread = thread;
         fault.once = true;
         d.FailInstall(fault);
       },
       HelperExitCode(HelperInstallFailed, kErrorAccessDenied),
       u"qnthook32.exe could not hook the window's thread: ErrorCode(0x00000005) Access is denied.\n",
       QNT_CAUSE_HELPER_FAILED, kErrorAccessDenied, u" could not hook the thread of the window "},
      {"of another release",
       [](sim::Desktop& d, sim::ThreadId) { d.InstallHelperProgram(32, sim::HelperBehaviour::OtherRelease); },
       HelperOtherRelease,
       u"qnthook32.exe and QNTLib32.dll beside it are not of this library's release (" + ReleaseText() +
           u"): ship the four files of one release together\n",
       QNT_CAUSE_HELPER_FAILED, 0, u" and QNTLib32.dll beside it are not of this library's release"},
  };
  for (const HelperFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    desk.InstallHelperProgram(32);
    fault.arrange(desk, wowThread);
    const std::size_t startedBefore = desk.StartedPrograms().size();
    EXPECT_EQ(PairWithWow(), QNT_START_REFUSED);
    const std::vector<sim::ProcessId> started = desk.StartedPrograms();
    ASSERT_EQ(started.size(), startedBefore + (fault.exitCode ? 1 : 0));
    if (fault.exitCode) {
      EXPECT_EQ(desk.ExitCode(started.back()), fault.exitCode);
    }
    EXPECT_EQ(desk.StateOf(hostProcess).server.errorText, u"Cannot start the attach helper: " + fault.why);
    const QNT_Cause cause = LastCause();
    EXPECT_EQ(cause.cause, fault.cause);
    EXPECT_EQ(cause.systemError, fault.systemError);
    EXPECT_EQ(cause.window, static_cast<std::uint32_t>(wow));
    const std::u16string text = desk.RunOnThread(hostThread, [] {
      wchar_t buffer[512];
      const std::int32_t length = GetLastErrorTextQNT(buffer, 512);
      return std::u16string(buffer, buffer + std::min<std::int32_t>(length, 511));
    });
    EXPECT_EQ(text.rfind(u"qnthook32.exe" + fault.text, 0), 0u) << std::string(text.begin(), text.end());
    EXPECT_FALSE(Running());
    ExpectNothingLeftAtAll();
    EXPECT_FALSE(desk.IsLibraryLoaded(wowProcess));
    EXPECT_EQ(desk.Bitness(wowProcess), 32);
    desk.ClearFaults();
  }
  // And the next start with a working helper pairs.
  desk.InstallHelperProgram(32);
  EXPECT_EQ(PairWithWow(), QNT_START_OK);
}

// A helper's start under load takes seconds; meanwhile the host thread
// handles what other threads send it (their senders would wait, and the
// host's windows would count as hung), and the start still pairs.
TEST_P(SystemBitness, TheHostHandlesSentMessagesWhileTheHelperStartsAndASlowHelperPairs) {
  constexpr std::uint32_t kQuestion = 0x0401;
  const sim::ProcessId other = desk.AddProcess(ProcessWith(true, "other"));
  std::vector<bool> helperHookedWhenHandled;
  desk.SetProcedure(host, [&](WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
    if (message == kQuestion) helperHookedWhenHandled.push_back(!desk.HooksOn(wowThread).empty());
    return desk.DefaultProcedure(window, message, wParam, lParam);
  });
  for (const std::uint32_t answersAfterMs : {1000u, 3000u}) {
    SCOPED_TRACE(answersAfterMs);
    helperHookedWhenHandled.clear();
    desk.InstallHelperProgram(32, sim::HelperBehaviour::Serves, answersAfterMs);
    // Sent before the start, taken by the host thread at its first wait.
    desk.RunOn(desk.MainThread(other), [&] { (void)platform::SendNotify(host, kQuestion, 0, 0); });
    ASSERT_EQ(PairWithWow(), QNT_START_OK);
    EXPECT_EQ(helperHookedWhenHandled, std::vector<bool>{false});
    EXPECT_EQ(ClientOf(wowProcess).hostWindow, host);
    ASSERT_EQ(Stop(), QNT_STOP_OK);
    ExpectNothingLeftAtAll();
  }
  desk.SetProcedure(host, {});
}

// What the host's own code does in a message handled during that wait: it
// stops the pairing, or starts another. Either way the start gives up with
// its reason, and nothing of either is left.
TEST_P(SystemBitness, AStopOrAStartFromAMessageHandledWhileTheHelperStartsEndsTheStartCleanly) {
  constexpr std::uint32_t kQuestion = 0x0401;
  const sim::ProcessId other = desk.AddProcess(ProcessWith(true, "other"));
  desk.InstallHelperProgram(32, sim::HelperBehaviour::Serves, 1000);
  struct Case {
    const char* name;
    std::function<std::int32_t()> call;
    std::int32_t nestedResult;
    std::u16string nestedReason;
  } const cases[] = {
      {"a stop", [] { return StopPairing(); }, QNT_STOP_OK, u""},
      {"another start",
       [&] {
         return StartPairing(static_cast<std::uint32_t>(host), static_cast<std::uint32_t>(first),
                             static_cast<std::uint32_t>(second));
       },
       QNT_START_REFUSED,
       u"Called from inside the library's own work on a pairing (a message handled while it waits)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::int32_t> nested;
    std::u16string nestedReason;
    desk.SetProcedure(host, [&](WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
      if (message == kQuestion) {
        nested = c.call();
        nestedReason = Reason();
      }
      return desk.DefaultProcedure(window, message, wParam, lParam);
    });
    desk.RunOn(desk.MainThread(other), [&] { (void)platform::SendNotify(host, kQuestion, 0, 0); });
    EXPECT_EQ(PairWithWow(), QNT_START_REFUSED);
    EXPECT_EQ(Reason(), u"The pairing ended while it started: a paired window or the host window was destroyed, or a "
                        u"StopPairing or a new start ended it\n");
    EXPECT_EQ(LastCause().cause, QNT_CAUSE_ENDED_DURING_START);
    EXPECT_EQ(nested, std::optional<std::int32_t>(c.nestedResult));
    EXPECT_EQ(nestedReason, c.nestedReason);
    // It gave up at once and ended the helper, which had not yet begun.
    EXPECT_EQ(desk.ExitCode(desk.StartedPrograms().back()), std::optional<std::uint32_t>(HelperTerminated));
    ExpectNothingLeftAtAll();
    EXPECT_FALSE(desk.IsLibraryLoaded(wowProcess));
    desk.SetProcedure(host, {});
  }
  // The next start pairs.
  desk.InstallHelperProgram(32);
  EXPECT_EQ(PairWithWow(), QNT_START_OK);
}

// Windows gives a started process its starter's token: an elevated host's
// helper is elevated too, and hooks an elevated 32-bit window's thread.
TEST_P(SystemBitness, AnElevatedHostPairsAnElevated32BitWindow) {
  sim::ProcessOptions hostOptions = ProcessWith(true, "elevated host");
  hostOptions.integrity = sim::Integrity::High;
  const sim::ProcessId elevatedHost = desk.AddProcess(hostOptions);
  const sim::ThreadId elevatedThread = desk.MainThread(elevatedHost);
  const WindowHandle elevatedWindow = desk.AddWindow(WindowOn(elevatedThread, {2600, 1500, 3200, 1900}, u"host"));
  desk.LoadQntLibrary(elevatedHost);
  sim::ProcessOptions wowOptions = ProcessWith(Aware(), "elevated 32-bit");
  wowOptions.bitness = 32;
  wowOptions.integrity = sim::Integrity::High;
  const sim::ProcessId elevatedWow = desk.AddProcess(wowOptions);
  const WindowHandle elevated32 =
      desk.AddWindow(WindowOn(desk.MainThread(elevatedWow), {1700, 300, 2500, 1100}, u"elevated 32-bit"));
  ASSERT_EQ(Start(elevatedWindow, first, elevated32, elevatedThread), QNT_START_OK);
  ASSERT_EQ(desk.StartedPrograms().size(), 1u);
  EXPECT_EQ(desk.ExitCode(desk.StartedPrograms().front()), std::optional<std::uint32_t>(HelperOk));
  EXPECT_EQ(desk.StateOf(elevatedWow).clients.Of(desk.MainThread(elevatedWow)).hostWindow, elevatedWindow);
  EXPECT_EQ(Stop(elevatedThread), QNT_STOP_OK);
  EXPECT_TRUE(Helpers().empty());
}

// Anyone can start the helper program; without a host's inherited channel
// it hooks nothing for anyone, whatever its command line says.
TEST_P(SystemBitness, AHelperStartedByAStrangerHooksNothing) {
  ASSERT_EQ(PairWithWow(), QNT_START_OK);
  ASSERT_EQ(desk.StartedPrograms().size(), 1u);
  const std::u16string pairedLine = desk.CommandLineOf(desk.StartedPrograms().front());
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  const sim::ProcessId stranger = desk.AddProcess(ProcessWith(true, "stranger"));
  // Handles it can give the helper: its own event and its own process.
  platform::KernelHandle event = 0, ownProcess = 0;
  desk.RunOn(desk.MainThread(stranger), [&] {
    event = platform::CreateUnnamedEvent();
    ownProcess = platform::HandleToThisProcess();
  });
  auto text = [](std::uint64_t number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
  };
  const std::u16string thread = u"--thread " + text(wowThread);
  auto line = [&](platform::KernelHandle process, platform::KernelHandle ready, platform::KernelHandle stop) {
    return u"--release " + text(kLibraryRelease) + u" --host " + text(process) + u" --ready " + text(ready) +
           u" --stop " + text(stop) + u" " + thread;
  };
  struct Case {
    const char* name;
    std::u16string line;
    bool inherits;  // the stranger's event and process
    std::uint32_t exitCode;
  } const cases[] = {
      {"only a thread", thread, false, HelperBadCommand},
      {"a host's line, copied from a pairing", pairedLine, false, HelperExitCode(HelperHostGone, 6)},
      {"guessed handle values", line(4, 8, 12), false, HelperExitCode(HelperHostGone, 6)},
      {"an event as the host's process", line(event, event, event), true, HelperExitCode(HelperHostGone, 6)},
      {"a process as the ready event", line(ownProcess, ownProcess, event), true, HelperExitCode(HelperNoChannel, 6)},
  };
  const std::u16string helper = std::u16string(sim::Desktop::kLibraryDirectory) + u"qnthook32.exe";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t startedBefore = desk.StartedPrograms().size();
    desk.RunOn(desk.MainThread(stranger), [&] {
      const platform::KernelHandle started =
          platform::StartProgram(helper, c.line, c.inherits ? std::vector<platform::KernelHandle>{event, ownProcess}
                                                            : std::vector<platform::KernelHandle>{});
      ASSERT_NE(started, 0u);
      platform::CloseKernelHandle(started);
    });
    ASSERT_EQ(desk.StartedPrograms().size(), startedBefore + 1);
    EXPECT_EQ(desk.ExitCode(desk.StartedPrograms().back()), std::optional<std::uint32_t>(c.exitCode));
    EXPECT_TRUE(desk.HooksOn(wowThread).empty());
  }
  EXPECT_TRUE(desk.Hooks().empty());
  EXPECT_TRUE(Helpers().empty());
  EXPECT_FALSE(desk.IsLibraryLoaded(wowProcess) && ClientOf(wowProcess).hooks.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(AwareOrNot, SystemBitness, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& param) {
  return param.param ? std::string("Aware32BitWindow") : std::string("Unaware32BitWindow");
});

// A 32-bit host (qntpair32 with QNTLib32.dll) and two 64-bit windows: one
// helper, qnthook64.exe, hooks both threads.
TEST_F(SystemFixture, A32BitHostPairsTwo64BitWindowsThroughOneHelper) {
  sim::ProcessOptions options = ProcessWith(true, "32-bit host");
  options.bitness = 32;
  const sim::ProcessId host32 = desk.AddProcess(options);
  const sim::ThreadId host32Thread = desk.MainThread(host32);
  const WindowHandle host32Window = desk.AddWindow(WindowOn(host32Thread, {2600, 1500, 3200, 1900}, u"host32"));
  desk.LoadQntLibrary(host32);
  desk.InstallHelperProgram(64);
  ASSERT_EQ(Start(host32Window, first, second, host32Thread), QNT_START_OK);
  ASSERT_EQ(desk.StartedPrograms().size(), 1u);
  const sim::ProcessId helper = desk.StartedPrograms().front();
  EXPECT_TRUE(desk.LivePrograms().empty());  // ended once both clients answered
  EXPECT_EQ(desk.Bitness(helper), 64);
  HelperCommand command;
  ASSERT_TRUE(ParseHelperCommand(desk.CommandLineOf(helper), command));
  EXPECT_EQ(command.threads, (std::vector<std::uint32_t>{firstThread, secondThread}));
  EXPECT_EQ(ClientOf(firstProcess).hostWindow, host32Window);
  EXPECT_EQ(ClientOf(secondProcess).hostWindow, host32Window);
  desk.DragByCaption(first, {{100, 0}});
  desk.Settle();
  const Rect f = Frame(first);
  EXPECT_TRUE(FrameNear(f, {407, 200, 1593, 993}, kAware));
  EXPECT_TRUE(FrameNear(Frame(second), {f.right, f.top, f.right + 786, f.bottom}, kMapped));
  ASSERT_EQ(Stop(host32Thread), QNT_STOP_OK);
  ExpectNothingLeft({host32, firstProcess, secondProcess});
  EXPECT_TRUE(desk.LivePrograms().empty());
  EXPECT_EQ(desk.OpenKernelHandles(host32), 0u);
}

}  // namespace
}  // namespace qnt::test
