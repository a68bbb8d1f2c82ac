#include "module/module_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "module/last_error_text.h"
#include "module/library_state.h"
#include "protocol/messages.h"
#include "qntlib.h"
#include "sim/desktop.h"

namespace qnt {
namespace {

std::uint32_t Value(WindowHandle window) { return static_cast<std::uint32_t>(window); }

// The calling thread's text, as a host reads it.
std::u16string ReasonText() {
  wchar_t buffer[512];
  const std::int32_t length = GetLastErrorTextQNT(buffer, 512);
  EXPECT_LT(length, 512);
  return std::u16string(buffer, buffer + std::min<std::int32_t>(length, 511));
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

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
  // Windows the refusals are about: a host window of another process, one of
  // another thread of the host's process, and one that no longer exists.
  struct WrongWindows {
    WindowHandle foreignHost, otherThreadHost, gone;
  };
  WrongWindows AddWrongWindows() {
    const sim::ProcessId other = desktop.AddProcess();
    const WindowHandle foreignHost = desktop.AddWindow({.thread = desktop.MainThread(other)});
    const WindowHandle otherThreadHost = desktop.AddWindow({.thread = desktop.AddThread(host)});
    const WindowHandle gone = desktop.AddWindow({.thread = desktop.MainThread(other)});
    desktop.UserClose(gone);
    return {foreignHost, otherThreadHost, gone};
  }
  // Registered identifiers agree across processes, so the host's will do.
  std::uint32_t SystemMessageId() {
    return desktop.RunOnThread(hostThread, [] { return RegisteredMessageId(RegisteredMessage::SystemMessage); });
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
  const auto [foreignHost, otherThreadHost, gone] = AddWrongWindows();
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
  const std::uint32_t systemMessage = SystemMessageId();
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
  EXPECT_EQ(Narrow(desktop.RunOnThread(hostThread, [] { return ReasonText(); })),
            Narrow(u"The second window " + HandleText(second) + u" was destroyed while the pairing started\n"));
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

// ---- Why a call failed: GetLastErrorTextQNT ----------------------------------------

class LastErrorTextTest : public ModuleTest {
 public:
  std::u16string ReasonOn(sim::ThreadId thread) { return desktop.RunOnThread(thread, [] { return ReasonText(); }); }
  std::u16string Reason() { return ReasonOn(hostThread); }
  static std::u16string Hex(WindowHandle window) { return HandleText(window); }
};

TEST_F(LastErrorTextTest, EachRefusalOfTheArgumentsNamesItsCause) {
  desktop.SetVisible(hostWindow, false);
  EXPECT_EQ(Start(0, Value(first), Value(second)), QNT_START_NO_HOST);
  EXPECT_EQ(Narrow(Reason()), "No host window: this process has no visible, unowned top-level window\n");
  desktop.SetVisible(hostWindow, true);

  const auto [foreignHost, otherThreadHost, gone] = AddWrongWindows();
  struct Case {
    const char* name;
    std::uint32_t host, first, second;
    std::int32_t code;
    std::u16string reason;
  };
  const Case cases[] = {
      {"first zero", Value(hostWindow), 0, Value(second), QNT_START_ZERO_WINDOW, u"The first window is 0\n"},
      {"second zero", Value(hostWindow), Value(first), 0, QNT_START_ZERO_WINDOW, u"The second window is 0\n"},
      {"same window", Value(hostWindow), Value(first), Value(first), QNT_START_REFUSED,
       u"The first and the second window are the same, " + Hex(first) + u"\n"},
      {"first gone", Value(hostWindow), Value(gone), Value(second), QNT_START_REFUSED,
       u"The first window " + Hex(gone) + u" does not exist\n"},
      {"second gone", Value(hostWindow), Value(first), Value(gone), QNT_START_REFUSED,
       u"The second window " + Hex(gone) + u" does not exist\n"},
      {"host gone", Value(gone), Value(first), Value(second), QNT_START_REFUSED,
       u"The host window " + Hex(gone) + u" does not exist\n"},
      {"host of another process", Value(foreignHost), Value(first), Value(second), QNT_START_REFUSED,
       u"The host window " + Hex(foreignHost) + u" belongs to another process\n"},
      {"host of another thread", Value(otherThreadHost), Value(first), Value(second), QNT_START_REFUSED,
       u"The host window " + Hex(otherThreadHost) +
           u" belongs to another thread: call StartPairing on the thread that owns it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Start(c.host, c.first, c.second), c.code);
    EXPECT_EQ(Narrow(Reason()), Narrow(c.reason));
  }
}

TEST_F(LastErrorTextTest, AStartThatFailsLaterNamesTheDpiCheckOrTheHooks) {
  desktop.SetDpiAware(host, false);
  EXPECT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_REFUSED);
  EXPECT_EQ(Narrow(Reason()), "This process is not DPI-aware\n");
  desktop.SetDpiAware(host, true);

  // The layout server's own text follows the library's prefix.
  desktop.FailInstall({.error = kErrorAccessDenied, .targetThread = desktop.ThreadOf(second), .once = true});
  EXPECT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_REFUSED);
  const std::string hooks = Narrow(Reason());
  EXPECT_EQ(hooks.rfind("The hooks could not be installed: Cannot start RemoteThreadHookClient2: ErrorCode(0x00000005)", 0),
            0u)
      << hooks;
}

TEST_F(LastErrorTextTest, StopNamesWhyAndASuccessLeavesTheTextEmpty) {
  EXPECT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  EXPECT_EQ(Narrow(Reason()), "No pairing is active\n");
  ASSERT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(Reason(), u"");  // the success emptied it
  EXPECT_EQ(Start(Value(hostWindow), 0, Value(second)), QNT_START_ZERO_WINDOW);
  EXPECT_EQ(Running(), 1);
  EXPECT_NE(Reason(), u"");
  EXPECT_EQ(Running(), 1);  // IsRunning leaves the text alone
  EXPECT_NE(Reason(), u"");
  // A StopPairing inside the pairing's own end (here: while the first
  // window's client is being detached, as a host window procedure could).
  const std::uint32_t systemMessage = SystemMessageId();
  std::int32_t nested = -1;
  std::u16string nestedReason;
  desktop.SetProcedure(first, [&](WindowHandle w, std::uint32_t m, WParam wp, LParam lp) -> LResult {
    if (m == systemMessage && wp == SysDetachClient && nested == -1) {
      nested = Stop();
      nestedReason = Reason();
    }
    return desktop.DefaultProcedure(w, m, wp, lp);
  });
  EXPECT_EQ(Stop(), QNT_STOP_OK);
  EXPECT_EQ(nested, QNT_STOP_NOT_RUNNING);
  EXPECT_EQ(Narrow(nestedReason), "The pairing is already ending\n");
  EXPECT_EQ(Reason(), u"");  // the outer stop succeeded
  ASSERT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(Stop(), QNT_STOP_OK);
  EXPECT_EQ(Reason(), u"");
}

TEST_F(LastErrorTextTest, EachThreadReadsItsOwnText) {
  const sim::ThreadId otherThread = desktop.AddThread(host);
  EXPECT_EQ(Start(Value(hostWindow), 0, Value(second)), QNT_START_ZERO_WINDOW);
  EXPECT_EQ(ReasonOn(otherThread), u"");  // that thread has called nothing
  EXPECT_EQ(desktop.RunOnThread(otherThread, [&] { return StartPairing(Value(hostWindow), Value(first), Value(first)); }),
            QNT_START_REFUSED);
  EXPECT_EQ(Narrow(Reason()), "The first window is 0\n");
  EXPECT_EQ(Narrow(ReasonOn(otherThread)), Narrow(u"The first and the second window are the same, " + Hex(first) + u"\n"));
  // A success on one thread empties only that thread's text.
  ASSERT_EQ(Start(Value(hostWindow), Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(Reason(), u"");
  EXPECT_NE(ReasonOn(otherThread), u"");
}

TEST_F(LastErrorTextTest, TheCopyIsCutToTheBufferAndTheLengthIsTheWholeText) {
  EXPECT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  const std::u16string whole = u"No pairing is active\n";
  const auto length = static_cast<std::int32_t>(whole.size());
  desktop.RunOnThread(hostThread, [&] {
    EXPECT_EQ(GetLastErrorTextQNT(nullptr, 0), length);
    EXPECT_EQ(GetLastErrorTextQNT(nullptr, 100), length);
    wchar_t buffer[8] = {L'#', L'#', L'#', L'#', L'#', L'#', L'#', L'#'};
    EXPECT_EQ(GetLastErrorTextQNT(buffer, 0), length);
    EXPECT_EQ(GetLastErrorTextQNT(buffer, -3), length);
    EXPECT_EQ(buffer[0], L'#');  // nothing written without room
    EXPECT_EQ(GetLastErrorTextQNT(buffer, 1), length);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(GetLastErrorTextQNT(buffer, 5), length);
    EXPECT_EQ(std::wstring(buffer), L"No p");
    EXPECT_EQ(buffer[5], L'#');
    wchar_t exact[22];
    EXPECT_EQ(GetLastErrorTextQNT(exact, 22), length);
    EXPECT_EQ(std::wstring(exact), L"No pairing is active\n");
  });
}

TEST(LastErrorTexts, AThreadBeyondTheSlotsKeepsNoTextAndAFreedSlotIsTakenAgain) {
  LastErrorTexts texts;
  std::uint32_t beyond = 1;
  for (; beyond < 1000; ++beyond) {
    texts.Set(beyond, u"reason");
    if (texts.Get(beyond).empty()) break;  // no slot was left for this thread
  }
  ASSERT_LT(beyond, 1000u);
  EXPECT_GT(beyond, 16u);  // room for a fair number of threads
  texts.Clear(1);
  texts.Set(beyond, u"now kept");
  EXPECT_EQ(texts.Get(beyond), u"now kept");
  EXPECT_EQ(texts.Get(2), u"reason");
  EXPECT_EQ(texts.Get(1), u"");
}

}  // namespace
}  // namespace qnt
