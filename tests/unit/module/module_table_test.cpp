#include "module/module_table.h"

#include <gtest/gtest.h>

#include "module/library_state.h"
#include "protocol/messages.h"
#include "qntlib.h"
#include "sim/desktop.h"

namespace qnt {
namespace {

std::uint32_t Value(WindowHandle window) { return static_cast<std::uint32_t>(window); }

TEST(ModuleTable, OneTableInEntryOrderAndVersionOne) {
  const ModuleTableV1* table = GetModuleQNT_V1();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(GetModuleQNT_V1(), table);
  EXPECT_EQ(table->IsRunning, &qnt::IsRunning);
  EXPECT_EQ(table->StartPairing, &qnt::StartPairing);
  EXPECT_EQ(table->StopPairing, &qnt::StopPairing);
  EXPECT_EQ(GetVersionQNT(), 1);
}

// A host process with a window and two DPI-aware target processes.
class ModuleTest : public testing::Test {
 public:
  ModuleTest() {
    desktop.AddMonitor({.rect = {0, 0, 1920, 1080}, .work = Rect{0, 0, 1920, 1040}});
    host = desktop.AddProcess({.name = "host"});
    hostThread = desktop.MainThread(host);
    desktop.LoadQntLibrary(host);
    hostWindow = desktop.AddWindow({.thread = hostThread, .title = u"host", .rect = {0, 0, 300, 200}});
    a = desktop.AddProcess({.name = "a"});
    b = desktop.AddProcess({.name = "b"});
    first = desktop.AddWindow({.thread = desktop.MainThread(a), .rect = {100, 100, 700, 600}});
    second = desktop.AddWindow({.thread = desktop.MainThread(b), .rect = {800, 100, 1200, 600}});
  }

  std::int32_t Start(std::uint32_t h, std::uint32_t f, std::uint32_t s) {
    return desktop.RunOnThread(hostThread, [&] { return StartPairing(h, f, s); });
  }
  std::int32_t Stop() {
    return desktop.RunOnThread(hostThread, [] { return StopPairing(); });
  }
  std::int32_t Running() {
    return desktop.RunOnThread(hostThread, [] {
      std::int32_t running = -1;
      EXPECT_EQ(IsRunning(&running), QNT_ISRUNNING_OK);
      return running;
    });
  }
  bool ClientAttached(sim::ProcessId process) {
    return desktop.IsLibraryLoaded(process) && desktop.StateOf(process).clients.ForThread(desktop.MainThread(process)).LocalHookClient.IsRunning();
  }

  sim::Desktop desktop;
  sim::ProcessId host = 0, a = 0, b = 0;
  sim::ThreadId hostThread = 0;
  WindowHandle hostWindow = 0, first = 0, second = 0;
};

TEST_F(ModuleTest, IsRunningAnswersThroughThePointer) {
  EXPECT_EQ(desktop.RunOnThread(hostThread, [] { return IsRunning(nullptr); }), QNT_ISRUNNING_NULL_POINTER);
  EXPECT_EQ(Running(), 0);
  ASSERT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(Running(), 1);
}

TEST_F(ModuleTest, PairingAttachesBothClientsAndStoresTheWidenedHandles) {
  ASSERT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_OK);
  const WindowPair& pair = desktop.StateOf(host).pair;
  EXPECT_EQ(pair.first, static_cast<WindowHandle>(Value(first)));
  EXPECT_EQ(pair.second, static_cast<WindowHandle>(Value(second)));
  EXPECT_TRUE(pair.linked);
  EXPECT_TRUE(pair.firstClientReady);
  EXPECT_TRUE(pair.secondClientReady);
  EXPECT_TRUE(ClientAttached(a));
  EXPECT_TRUE(ClientAttached(b));
}

TEST_F(ModuleTest, StopTwiceEndsThenReportsNothingToEnd) {
  EXPECT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  ASSERT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(Stop(), QNT_STOP_OK);
  EXPECT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  EXPECT_FALSE(ClientAttached(a));
  EXPECT_FALSE(ClientAttached(b));
  desktop.Settle();  // let the hook-loaded libraries unload
  EXPECT_TRUE(desktop.Hooks().empty());
}

TEST_F(ModuleTest, RefusalsLeaveNothingInstalled) {
  const sim::ProcessId other = desktop.AddProcess();
  const WindowHandle foreignHost = desktop.AddWindow({.thread = desktop.MainThread(other)});
  const WindowHandle otherThreadHost = desktop.AddWindow({.thread = desktop.AddThread(host)});
  const WindowHandle gone = desktop.AddWindow({.thread = desktop.MainThread(other)});
  desktop.UserClose(gone);
  struct Case {
    const char* name;
    std::uint32_t host, first, second;
    std::int32_t code;
  };
  const Case cases[] = {
      {"first zero", Value(hostWindow), 0, Value(second), QNT_START_ZERO_WINDOW},
      {"second zero", Value(hostWindow), Value(first), 0, QNT_START_ZERO_WINDOW},
      {"same window", Value(hostWindow), Value(first), Value(first), QNT_START_REFUSED},
      {"window gone", Value(hostWindow), Value(first), Value(gone), QNT_START_REFUSED},
      {"host gone", Value(gone), Value(first), Value(second), QNT_START_REFUSED},
      {"host of another process", Value(foreignHost), Value(first), Value(second), QNT_START_REFUSED},
      {"host of another thread", Value(otherThreadHost), Value(first), Value(second), QNT_START_REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Start(c.host, c.first, c.second), c.code);
    EXPECT_EQ(Running(), 0);
    EXPECT_TRUE(desktop.Hooks().empty());
  }
}

TEST_F(ModuleTest, AZeroWindowLeavesAnActivePairingRunning) {
  ASSERT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(Start(Value(hostWindow), 0, Value(second)), QNT_START_ZERO_WINDOW);
  EXPECT_EQ(Running(), 1);
  EXPECT_TRUE(ClientAttached(a));
}

TEST_F(ModuleTest, ANewStartEndsTheActivePairingBeforeItChecks) {
  ASSERT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_OK);
  desktop.KillProcess(b);  // the second window is gone without a word
  EXPECT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_REFUSED);
  EXPECT_EQ(Running(), 0);
  EXPECT_FALSE(ClientAttached(a));
}

TEST_F(ModuleTest, AProcessThatIsNotDpiAwareCannotHost) {
  desktop.SetDpiAware(host, false);
  EXPECT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_REFUSED);
  EXPECT_TRUE(desktop.Hooks().empty());
}

TEST_F(ModuleTest, AHookThatCannotBeInstalledRefusesThePairing) {
  desktop.FailInstall({.error = kErrorAccessDenied, .targetThread = desktop.ThreadOf(second)});
  EXPECT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_REFUSED);
  EXPECT_TRUE(desktop.Hooks().empty());
  const WindowPair& pair = desktop.StateOf(host).pair;
  EXPECT_EQ(pair.first, 0u);  // untouched
}

TEST_F(ModuleTest, HostZeroTakesTheTopmostVisibleUnownedWindowOfThisProcess) {
  // Above the host window: an owned one, a hidden one, and another process's.
  desktop.AddWindow({.thread = hostThread, .owner = hostWindow});
  desktop.AddWindow({.thread = hostThread, .visible = false});
  desktop.AddWindow({.thread = desktop.MainThread(desktop.AddProcess())});
  EXPECT_EQ(desktop.RunOnThread(hostThread, [] { return FindHostWindow(); }), hostWindow);
  EXPECT_EQ(Start(0, Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(desktop.StateOf(host).server.hostWindow, hostWindow);
}

TEST_F(ModuleTest, HostZeroWithoutAVisibleWindowLeavesAPairingRunning) {
  ASSERT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_OK);
  desktop.SetVisible(hostWindow, false);
  EXPECT_EQ(Start(0, Value(first), Value(second)), QNT_START_NO_HOST);
  EXPECT_EQ(Running(), 1);
}

TEST_F(ModuleTest, APairedWindowDestroyedDuringTheArrangementIsNoSuccess) {
  // The second window closes itself when the host first changes it.
  // Registered identifiers agree across processes, so the host's will do.
  const std::uint32_t systemMessage =
      desktop.RunOnThread(hostThread, [] { return RegisteredMessageId(RegisteredMessage::SystemMessage); });
  desktop.SetProcedure(second, [&](WindowHandle w, std::uint32_t m, WParam wp, LParam lp) -> LResult {
    if (m == systemMessage && wp == SysBeginHostMove) {
      desktop.UserClose(w);
      return 0;
    }
    return desktop.DefaultProcedure(w, m, wp, lp);
  });
  EXPECT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_REFUSED);
  EXPECT_EQ(Running(), 0);
  EXPECT_FALSE(ClientAttached(a));
}

TEST_F(ModuleTest, UnloadingTheLibraryInTheHostEndsThePairing) {
  ASSERT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_OK);
  desktop.FreeQntLibrary(host);
  EXPECT_FALSE(desktop.IsLibraryLoaded(host));
  EXPECT_FALSE(ClientAttached(a));
  EXPECT_FALSE(ClientAttached(b));
  desktop.Settle();
  EXPECT_TRUE(desktop.Hooks().empty());
}

}  // namespace
}  // namespace qnt
