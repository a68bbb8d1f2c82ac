// The library's lifetime per simulated process, and hooks that outlive it.
#include <string>

#include "hooks/hook_set.h"
#include "module/library_state.h"
#include "sim_fixture.h"

namespace qnt::sim::test {
namespace {

constexpr std::uint32_t kAttach = 0x8101;
constexpr std::uint32_t kAck = 0x8102;

// A stand-in for an attach procedure: in the target's copy of the library,
// acknowledge to the host window given in lParam.
LResult AckOnAttach(int code, WParam wParam, LParam lParam) {
  const auto& record = *reinterpret_cast<const CwpRetStruct*>(lParam);
  if (code >= 0 && record.message == kAttach) {
    Log("attach in " + std::to_string(platform::CurrentProcessId()) + " instance " +
        std::to_string(platform::LibraryModule()));
    (void)platform::Send(static_cast<WindowHandle>(record.lParam), kAck, platform::CurrentProcessId(), 0);
  }
  return platform::CallNextHook(code, wParam, lParam);
}

LResult PassOn(int code, WParam wParam, LParam lParam) {
  return platform::CallNextHook(code, wParam, lParam);
}

class ThreeProcesses : public ::testing::Test {
 protected:
  ThreeProcesses() {
    HookLog::Current() = &log;
    host = desktop.AddProcess({.name = "host"});
    first = desktop.AddProcess({.name = "first"});
    second = desktop.AddProcess({.dpiAware = false, .name = "second"});
    hostWindow = desktop.AddWindow({.thread = desktop.MainThread(host), .title = u"host"});
    w1 = desktop.AddWindow({.thread = desktop.MainThread(first), .title = u"one"});
    w2 = desktop.AddWindow({.thread = desktop.MainThread(second), .title = u"two"});
  }
  ~ThreeProcesses() override { HookLog::Current() = nullptr; }

  template <class F>
  void AsHost(F&& f) { desktop.RunOn(desktop.MainThread(host), f); }

  HookLog log;
  Desktop desktop;
  ProcessId host = 0, first = 0, second = 0;
  WindowHandle hostWindow = 0, w1 = 0, w2 = 0;
};

TEST_F(ThreeProcesses, RemoteHookLoadsTheLibraryAtFirstCallAndItsRemovalUnloadsIt) {
  const ModuleHandle hostModule = desktop.LoadQntLibrary(host);
  std::vector<ProcessId> acks;
  bool inAttachSend = false;
  desktop.SetProcedure(hostWindow, [&](WindowHandle, std::uint32_t message, WParam wParam, LParam) -> LResult {
    if (message == kAck) {
      EXPECT_TRUE(inAttachSend) << "the acknowledgement arrives during the host's send";
      acks.push_back(static_cast<ProcessId>(wParam));
    }
    return 0;
  });

  HookHandle hook1 = 0, hook2 = 0;
  AsHost([&] {
    EXPECT_EQ(platform::LibraryModule(), hostModule);
    hook1 = platform::InstallHook(kWhCallWndProcRet, AckOnAttach, platform::LibraryModule(), desktop.MainThread(first));
    hook2 = platform::InstallHook(kWhCallWndProcRet, AckOnAttach, platform::LibraryModule(), desktop.MainThread(second));
  });
  ASSERT_NE(hook1, 0u);
  ASSERT_NE(hook2, 0u);
  EXPECT_FALSE(desktop.IsLibraryLoaded(first)) << "not at install";
  EXPECT_FALSE(desktop.IsLibraryLoaded(second));

  AsHost([&] {
    inAttachSend = true;
    EXPECT_TRUE(platform::Send(w1, kAttach, 0, static_cast<LParam>(hostWindow)).Delivered());
    inAttachSend = false;
  });
  ASSERT_TRUE(desktop.IsLibraryLoaded(first));
  EXPECT_FALSE(desktop.IsLibraryLoaded(second)) << "no hook of it has run yet";
  const ModuleHandle firstModule = desktop.LibraryModule(first);
  EXPECT_NE(firstModule, hostModule);
  EXPECT_EQ(desktop.RunOnThread(desktop.MainThread(first), [] { return platform::LibraryModule(); }), firstModule)
      << "the library is loaded in the target";
  EXPECT_EQ(acks, std::vector<ProcessId>{first});
  EXPECT_EQ(log.lines, std::vector<std::string>{"attach in " + std::to_string(first) + " instance " +
                                                std::to_string(firstModule)});

  AsHost([&] {
    inAttachSend = true;
    (void)platform::Send(w2, kAttach, 0, static_cast<LParam>(hostWindow));
    inAttachSend = false;
  });
  EXPECT_TRUE(desktop.IsLibraryLoaded(second));
  EXPECT_EQ(acks, (std::vector<ProcessId>{first, second}));

  AsHost([&] { EXPECT_TRUE(platform::RemoveHook(hook1)); });
  EXPECT_FALSE(desktop.IsLibraryLoaded(first));
  EXPECT_TRUE(desktop.IsLibraryLoaded(second));
  AsHost([&] { EXPECT_TRUE(platform::RemoveHook(hook2)); });
  EXPECT_FALSE(desktop.IsLibraryLoaded(second));
  EXPECT_TRUE(desktop.IsLibraryLoaded(host));
  EXPECT_TRUE(desktop.Hooks().empty());

  QNT_EXPECT_SUBSEQUENCE(desktop.Events(EventFilter{.kinds = {EventKind::Load, EventKind::Unload}}),
                         (std::vector<Expected>{{.kind = EventKind::Load}, {.kind = EventKind::Load},
                                                {.kind = EventKind::Load}, {.kind = EventKind::Unload},
                                                {.kind = EventKind::Unload}}),
                         "three loads, two unloads");
  EXPECT_EQ(desktop.Events(EventFilter{.kind = EventKind::Unload})[0].processId, first);
}

TEST_F(ThreeProcesses, UnloadWaitsUntilNoCodeOfTheProcessRuns) {
  desktop.LoadQntLibrary(host);
  HookHandle hook = 0;
  AsHost([&] { hook = platform::InstallHook(kWhCallWndProcRet, PassOn, platform::LibraryModule(), desktop.MainThread(first)); });
  AsHost([&] { (void)platform::Send(w1, kAttach, 0, 0); });
  ASSERT_TRUE(desktop.IsLibraryLoaded(first));
  // The host removes the hook while it handles a message from the target.
  desktop.SetProcedure(hostWindow, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kAck) {
      EXPECT_TRUE(platform::RemoveHook(hook));
      EXPECT_TRUE(desktop.IsLibraryLoaded(first)) << "the target's code is still on the stack";
    }
    return 0;
  });
  desktop.SetProcedure(w1, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == kAttach) (void)platform::Send(hostWindow, kAck, 0, 0);
    return 0;
  });
  AsHost([&] { (void)platform::Send(w1, kAttach, 0, 0); });
  EXPECT_FALSE(desktop.IsLibraryLoaded(first));
}

TEST(LibraryLifetime, PinnedOrWineLibrariesStayLoadedAndKeepTheirState) {
  struct Case {
    const char* name;
    bool pin;
    bool neverUnload;
    bool staysLoaded;
  };
  for (const Case& c : {Case{"plain", false, false, false}, Case{"pinned", true, false, true},
                        Case{"wine", false, true, true}}) {
    SCOPED_TRACE(c.name);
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
      local.RunOn(local.MainThread(t), [&] { EXPECT_TRUE(platform::PinModule(platform::LibraryModule())); });
    }
    local.StateOf(t).clients.ForThread(local.MainThread(t)).hostMoveCount = 3;  // left behind by a pairing
    local.RunOn(local.MainThread(h), [&] { EXPECT_TRUE(platform::RemoveHook(hook)); });
    EXPECT_EQ(local.IsLibraryLoaded(t), c.staysLoaded);
    EXPECT_EQ(local.LoadCount(t), 1);
    if (c.staysLoaded) {
      EXPECT_EQ(local.StateOf(t).clients.ForThread(local.MainThread(t)).hostMoveCount, 3);
    }
  }
}

TEST_F(ThreeProcesses, ExplicitLoadAndFreeInTheHost) {
  const ModuleHandle m = desktop.LoadQntLibrary(host);
  EXPECT_EQ(desktop.LoadQntLibrary(host), m);
  desktop.FreeQntLibrary(host);
  EXPECT_TRUE(desktop.IsLibraryLoaded(host)) << "one reference left";
  desktop.FreeQntLibrary(host);
  EXPECT_FALSE(desktop.IsLibraryLoaded(host));
  EXPECT_EQ(desktop.LoadCount(host), 1);
}

using LibraryDeathTest = ThreeProcesses;

TEST_F(LibraryDeathTest, LocalHookOfTheLibraryCalledAfterItsUnloadFailsLoudly) {
  desktop.LoadQntLibrary(first);
  // Installed by the library's code in the process, then left behind.
  desktop.RunOn(desktop.MainThread(first), [&] {
    ASSERT_NE(platform::InstallHook(kWhCallWndProcRet, PassOn, 0, platform::CurrentThreadId()), 0u);
  });
  desktop.FreeQntLibrary(first);
  ASSERT_FALSE(desktop.IsLibraryLoaded(first));
  EXPECT_DEATH(desktop.RunOn(desktop.MainThread(host), [&] { (void)platform::Send(w1, kAttach, 0, 0); }),
               "after its library was unloaded");
}

TEST_F(LibraryDeathTest, StateOfAProcessWithoutTheLibraryFailsLoudly) {
  EXPECT_DEATH(desktop.RunOn(desktop.MainThread(second), [] { (void)GetLibraryState(); }),
               "not loaded");
}

TEST_F(ThreeProcesses, TestHooksDoNotBelongToTheLibrary) {
  desktop.LoadQntLibrary(first);
  ASSERT_NE(desktop.InstallTestHook(desktop.MainThread(first), kWhCallWndProcRet, PassOn), 0u);
  desktop.FreeQntLibrary(first);
  desktop.RunOn(desktop.MainThread(host), [&] { EXPECT_TRUE(platform::Send(w1, kAttach, 0, 0).Delivered()); });
}

TEST_F(ThreeProcesses, KilledProcessLosesWindowsAndHooksWithoutMessages) {
  desktop.LoadQntLibrary(host);
  HookHandle remote = 0;
  AsHost([&] {
    remote = platform::InstallHook(kWhCallWndProcRet, PassOn, platform::LibraryModule(), desktop.MainThread(first));
    (void)platform::Send(w1, kAttach, 0, 0);
  });
  ASSERT_TRUE(desktop.IsLibraryLoaded(first));
  desktop.ClearEvents();
  desktop.KillProcess(first);
  EXPECT_FALSE(desktop.Exists(w1));
  EXPECT_TRUE(desktop.HooksOn(desktop.MainThread(first)).empty());
  EXPECT_TRUE(desktop.Events(EventFilter{.kinds = {EventKind::WindowProc, EventKind::Unload}}).empty());
  AsHost([&] {
    EXPECT_FALSE(platform::IsWindowAlive(w1));
    EXPECT_FALSE(platform::RemoveHook(remote));
    EXPECT_EQ(platform::LastError(), kErrorInvalidHookHandle);
  });
}

}  // namespace
}  // namespace qnt::sim::test
