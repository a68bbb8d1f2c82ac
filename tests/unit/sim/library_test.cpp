// The library's lifetime per simulated process, and hooks that outlive it.
#include <string>

#include "hooks/hook_set.h"
#include "module/library_state.h"
#include "sim_fixture.h"

namespace qnt::sim::test {
namespace {

// Drives a simulated desktop through hook installs, sends and removals, and checks when a process
// gains, keeps or loses its own copy of the library. The hook procedures are plain functions, so
// they report through the log the fixture points HookLog::Current at, or by sending to a host
// window whose procedure is a lambda of the test. Sends nest: the receiver's procedure and hooks
// run inside the sender's call, which lets local flags prove what happened during it. Order
// matters: the installer's copy is loaded first, the install alone loads nothing in the target,
// and the first send to the hooked thread does.
constexpr std::uint32_t kAttach = 0x8101;
constexpr std::uint32_t kAck = 0x8102;

// A stand-in for an attach procedure: in the target's copy of the library,
// acknowledge to the host window given in lParam.
LResult AckOnAttach(int code, WParam wParam, LParam lParam) {
  // For this hook type lParam points to a record of the message that has just been handled. The
  // record has its own lParam, the value the sender passed, which here carries the host window.
  const auto& record = *reinterpret_cast<const CwpRetStruct*>(lParam);
  // By the hook contract a negative code goes straight on to the next hook. The message test keeps
  // other traffic on the hooked thread from logging or acknowledging.
  if (code >= 0 && record.message == kAttach) {
    Log("attach in " + std::to_string(platform::CurrentProcessId()) + " instance " +
        std::to_string(platform::LibraryModule()));
    (void)platform::Send(static_cast<WindowHandle>(record.lParam), kAck, platform::CurrentProcessId(), 0);
  }
  // Reached on both paths, so older hooks on the thread still get the message.
  return platform::CallNextHook(code, wParam, lParam);
}

// Only keeps the chain going. Being called is what loads the library in a target, so this is
// enough for tests that need no report from the hook.
LResult PassOn(int code, WParam wParam, LParam lParam) {
  return platform::CallNextHook(code, wParam, lParam);
}

// A host and two targets, with one window each on their main threads. None of the three has the
// library at the start, so a test loads it where it needs it.
class ThreeProcesses : public ::testing::Test {
 protected:
  ThreeProcesses() {
    HookLog::Current() = &log;
    hostProcess = desk.AddProcess({.name = "host"});
    firstProcess = desk.AddProcess({.name = "first"});
    secondProcess = desk.AddProcess({.dpiAware = false, .name = "second"});
    host = desk.AddWindow({.thread = desk.MainThread(hostProcess), .title = u"host"});
    first = desk.AddWindow({.thread = desk.MainThread(firstProcess), .title = u"one"});
    second = desk.AddWindow({.thread = desk.MainThread(secondProcess), .title = u"two"});
  }
  // The log is a member and dies with the fixture. With the pointer cleared, Log drops a late line
  // instead of writing to a destroyed object.
  ~ThreeProcesses() override { HookLog::Current() = nullptr; }

  // Runs f on the host's main thread, so platform calls inside it take the host as the current
  // process.
  template <class F>
  void AsHost(F&& f) { desk.RunOn(desk.MainThread(hostProcess), f); }

  HookLog log;
  Desktop desk;
  ProcessId hostProcess = 0, firstProcess = 0, secondProcess = 0;
  WindowHandle host = 0, first = 0, second = 0;
};

TEST_F(ThreeProcesses, RemoteHookLoadsTheLibraryAtFirstCallAndItsRemovalUnloadsIt) {
  const ModuleHandle hostModule = desk.LoadQntLibrary(hostProcess);
  std::vector<ProcessId> acks;
  // True just while the host is inside its send. The host's procedure reads it to tell an
  // acknowledgement nested in that send from one that comes later.
  bool inAttachSend = false;
  desk.SetProcedure(host, [&](WindowHandle, std::uint32_t message, WParam wParam, LParam) -> LResult {
    if (message == kAck) {
      EXPECT_TRUE(inAttachSend) << "the acknowledgement arrives during the host's send";
      acks.push_back(static_cast<ProcessId>(wParam));
    }
    return 0;
  });

  HookHandle hook1 = 0, hook2 = 0;
  AsHost([&] {
    EXPECT_EQ(platform::LibraryModule(), hostModule);
    hook1 = platform::InstallHook(kWhCallWndProcRet, AckOnAttach, platform::LibraryModule(), desk.MainThread(firstProcess));
    hook2 = platform::InstallHook(kWhCallWndProcRet, AckOnAttach, platform::LibraryModule(), desk.MainThread(secondProcess));
  });
  ASSERT_NE(hook1, 0u);
  ASSERT_NE(hook2, 0u);
  EXPECT_FALSE(desk.IsLibraryLoaded(firstProcess)) << "not at install";
  EXPECT_FALSE(desk.IsLibraryLoaded(secondProcess));

  AsHost([&] {
    inAttachSend = true;
    // The whole round trip happens inside this call: the target's window procedure runs, then the
    // hook, whose first call loads the library there, then the hook's send back to the host
    // window, and at last the return.
    EXPECT_TRUE(platform::Send(first, kAttach, 0, static_cast<LParam>(host)).Delivered());
    inAttachSend = false;
  });
  ASSERT_TRUE(desk.IsLibraryLoaded(firstProcess));
  EXPECT_FALSE(desk.IsLibraryLoaded(secondProcess)) << "no hook of it has run yet";
  const ModuleHandle firstModule = desk.LibraryModule(firstProcess);
  EXPECT_NE(firstModule, hostModule);
  EXPECT_EQ(desk.RunOnThread(desk.MainThread(firstProcess), [] { return platform::LibraryModule(); }), firstModule)
      << "the library is loaded in the target";
  EXPECT_EQ(acks, std::vector<ProcessId>{firstProcess});
  // The logged instance is the target's, although the hook was installed with the host's handle:
  // LibraryModule answers for the process whose code is running.
  EXPECT_EQ(log.lines, std::vector<std::string>{"attach in " + std::to_string(firstProcess) + " instance " +
                                                std::to_string(firstModule)});

  AsHost([&] {
    inAttachSend = true;
    (void)platform::Send(second, kAttach, 0, static_cast<LParam>(host));
    inAttachSend = false;
  });
  EXPECT_TRUE(desk.IsLibraryLoaded(secondProcess));
  EXPECT_EQ(acks, (std::vector<ProcessId>{firstProcess, secondProcess}));

  // The hook was all that held the library in the first process, so its removal unloads that copy.
  // The second process has its own hook and keeps its copy.
  AsHost([&] { EXPECT_TRUE(platform::RemoveHook(hook1)); });
  EXPECT_FALSE(desk.IsLibraryLoaded(firstProcess));
  EXPECT_TRUE(desk.IsLibraryLoaded(secondProcess));
  AsHost([&] { EXPECT_TRUE(platform::RemoveHook(hook2)); });
  EXPECT_FALSE(desk.IsLibraryLoaded(secondProcess));
  // The host's copy came from an explicit load, so removing hooks takes no reference from it.
  EXPECT_TRUE(desk.IsLibraryLoaded(hostProcess));
  EXPECT_TRUE(desk.Hooks().empty());

  // The loads are the host's explicit one and one for each target. The unloads follow in the order
  // of the removals, which the check of the first unload's process below confirms.
  QNT_EXPECT_SUBSEQUENCE(desk.Events(EventFilter{.kinds = {EventKind::Load, EventKind::Unload}}),
                         (std::vector<Expected>{{.kind = EventKind::Load}, {.kind = EventKind::Load},
                                                {.kind = EventKind::Load}, {.kind = EventKind::Unload},
                                                {.kind = EventKind::Unload}}),
                         "three loads, two unloads");
  EXPECT_EQ(desk.Events(EventFilter{.kind = EventKind::Unload})[0].processId, firstProcess);
}

TEST_F(ThreeProcesses, UnloadWaitsUntilNoCodeOfTheProcessRuns) {
  desk.LoadQntLibrary(hostProcess);
  HookHandle hook = 0;
  AsHost([&] { hook = platform::InstallHook(kWhCallWndProcRet, PassOn, platform::LibraryModule(), desk.MainThread(firstProcess)); });
  // This first send just gets the library into the target; no procedure that calls back to the
  // host is set yet.
  AsHost([&] { (void)platform::Send(first, kAttach, 0, 0); });
  ASSERT_TRUE(desk.IsLibraryLoaded(firstProcess));
  // The host removes the hook while it handles a message from the target.
  desk.SetProcedure(host, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kAck) {
      // The stack now holds the host's send, the target's procedure and that procedure's send back
      // to the host. The removal succeeds at once, and the unload is put off until the target's
      // frames are gone.
      EXPECT_TRUE(platform::RemoveHook(hook));
      EXPECT_TRUE(desk.IsLibraryLoaded(firstProcess)) << "the target's code is still on the stack";
    }
    return 0;
  });
  desk.SetProcedure(first, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kAttach) (void)platform::Send(host, kAck, 0, 0);
    return 0;
  });
  // kAttach goes to the target, whose procedure sends kAck to the host, which removes the hook.
  // When this outer send has returned, the target runs no code and its copy is gone.
  AsHost([&] { (void)platform::Send(first, kAttach, 0, 0); });
  EXPECT_FALSE(desk.IsLibraryLoaded(firstProcess));
}

TEST(LibraryLifetime, PinnedOrWineLibrariesStayLoadedAndKeepTheirState) {
  // staysLoaded is the expected result: a pin or the desktop option is each enough by itself to
  // keep the library after its hook is removed.
  struct Case {
    const char* name;
    bool pin;
    bool neverUnload;
    bool staysLoaded;
  };
  for (const Case& c : {Case{"plain", false, false, false}, Case{"pinned", true, false, true},
                        Case{"wine", false, true, true}}) {
    SCOPED_TRACE(c.name);
    // A fresh desktop for each case, so neither the option nor a load count carries over.
    Desktop local;
    local.Options().neverUnloadHookLibraries = c.neverUnload;
    const ProcessId h = local.AddProcess();
    const ProcessId t = local.AddProcess();
    const WindowHandle w = local.AddWindow({.thread = local.MainThread(t)});
    local.LoadQntLibrary(h);
    HookHandle hook = 0;
    local.RunOn(local.MainThread(h), [&] {
      hook = platform::InstallHook(kWhCallWndProcRet, PassOn, platform::LibraryModule(), local.MainThread(t));
      (void)platform::Send(w, kAttach, 0, 0);
    });
    ASSERT_TRUE(local.IsLibraryLoaded(t));
    if (c.pin) {
      // The pin has to run on the target's thread, because LibraryModule gives the copy of the
      // running process; on the host's thread it would pin the host's copy.
      local.RunOn(local.MainThread(t), [&] { EXPECT_TRUE(platform::PinModule(platform::LibraryModule())); });
    }
    // The 3 is a marker. Finding it again after the removal shows that the same copy lived on, not
    // that a new one was loaded with new state.
    local.StateOf(t).clients.ForThread(local.MainThread(t)).hostMoveCount = 3;  // left behind by a pairing
    local.RunOn(local.MainThread(h), [&] { EXPECT_TRUE(platform::RemoveHook(hook)); });
    EXPECT_EQ(local.IsLibraryLoaded(t), c.staysLoaded);
    // Counts loads, not references held: it is 1 in the plain case too, where the copy is already
    // unloaded.
    EXPECT_EQ(local.LoadCount(t), 1);
    if (c.staysLoaded) {
      EXPECT_EQ(local.StateOf(t).clients.ForThread(local.MainThread(t)).hostMoveCount, 3);
    }
  }
}

TEST_F(ThreeProcesses, ExplicitLoadAndFreeInTheHost) {
  const ModuleHandle m = desk.LoadQntLibrary(hostProcess);
  // Loading again in the same process gives the same handle and adds a reference, so two frees are
  // needed to unload.
  EXPECT_EQ(desk.LoadQntLibrary(hostProcess), m);
  desk.FreeQntLibrary(hostProcess);
  EXPECT_TRUE(desk.IsLibraryLoaded(hostProcess)) << "one reference left";
  desk.FreeQntLibrary(hostProcess);
  EXPECT_FALSE(desk.IsLibraryLoaded(hostProcess));
  // Two load calls made one real load, and the frees do not lower the count.
  EXPECT_EQ(desk.LoadCount(hostProcess), 1);
}

using LibraryDeathTest = ThreeProcesses;

// googletest runs suites whose names end in DeathTest before the others, hence the alias of the
// fixture under that name.
TEST_F(LibraryDeathTest, LocalHookOfTheLibraryCalledAfterItsUnloadFailsLoudly) {
  desk.LoadQntLibrary(firstProcess);
  // Installed by the library's code in the process, then left behind.
  desk.RunOn(desk.MainThread(firstProcess), [&] {
    // A module of 0 with the caller's own thread makes a local hook. It holds no reference to the
    // library, so the free below unloads the copy while the hook stays on the thread.
    ASSERT_NE(platform::InstallHook(kWhCallWndProcRet, PassOn, 0, platform::CurrentThreadId()), 0u);
  });
  desk.FreeQntLibrary(firstProcess);
  ASSERT_FALSE(desk.IsLibraryLoaded(firstProcess));
  // The send reaches the hook left on the target's thread. EXPECT_DEATH runs the statement in a
  // child process, so the abort does not end the test run.
  EXPECT_DEATH(desk.RunOn(desk.MainThread(hostProcess), [&] { (void)platform::Send(first, kAttach, 0, 0); }),
               "after its library was unloaded");
}

TEST_F(LibraryDeathTest, StateOfAProcessWithoutTheLibraryFailsLoudly) {
  // The state is looked up for the process that is running, and this one has never loaded the
  // library.
  EXPECT_DEATH(desk.RunOn(desk.MainThread(secondProcess), [] { (void)GetLibraryState(); }),
               "not loaded");
}

TEST_F(ThreeProcesses, TestHooksDoNotBelongToTheLibrary) {
  desk.LoadQntLibrary(firstProcess);
  // The same procedure on the same thread as in the death test above, but installed by the test
  // and not by code running in the process. The free therefore leaves it callable and the send is
  // delivered.
  ASSERT_NE(desk.InstallTestHook(desk.MainThread(firstProcess), kWhCallWndProcRet, PassOn), 0u);
  desk.FreeQntLibrary(firstProcess);
  desk.RunOn(desk.MainThread(hostProcess), [&] { EXPECT_TRUE(platform::Send(first, kAttach, 0, 0).Delivered()); });
}

TEST_F(ThreeProcesses, KilledProcessLosesWindowsAndHooksWithoutMessages) {
  desk.LoadQntLibrary(hostProcess);
  HookHandle remote = 0;
  AsHost([&] {
    remote = platform::InstallHook(kWhCallWndProcRet, PassOn, platform::LibraryModule(), desk.MainThread(firstProcess));
    (void)platform::Send(first, kAttach, 0, 0);
  });
  ASSERT_TRUE(desk.IsLibraryLoaded(firstProcess));
  // Drops the events of the load and the send, so the check below sees just what the kill causes.
  desk.ClearEvents();
  desk.KillProcess(firstProcess);
  EXPECT_FALSE(desk.Exists(first));
  EXPECT_TRUE(desk.HooksOn(desk.MainThread(firstProcess)).empty());
  // A killed process gets no destroy messages and no unload: its windows, hooks and library copy
  // vanish without any of its code running.
  EXPECT_TRUE(desk.Events(EventFilter{.kinds = {EventKind::WindowProc, EventKind::Unload}}).empty());
  AsHost([&] {
    EXPECT_FALSE(platform::IsWindowAlive(first));
    // The host still holds the handle value, but the hook went with the thread it was on, so the
    // removal fails with the invalid handle error.
    EXPECT_FALSE(platform::RemoveHook(remote));
    EXPECT_EQ(platform::LastError(), kErrorInvalidHookHandle);
  });
}

}  // namespace
}  // namespace qnt::sim::test
