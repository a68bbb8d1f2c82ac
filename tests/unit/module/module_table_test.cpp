#include "module/module_table.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <string>

#include "cause/cause.h"
#include "module/cause_text.h"
#include "module/last_refusal.h"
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
  EXPECT_EQ(GetProductVersionQNT(), static_cast<std::uint32_t>(QNT_PRODUCT_VERSION));
  EXPECT_EQ(QNT_PRODUCT_VERSION, QNT_MAKE_PRODUCT_VERSION(QNT_PRODUCT_VERSION_MAJOR, QNT_PRODUCT_VERSION_MINOR,
                                                          QNT_PRODUCT_VERSION_PATCH));
}

// A host process with a window and two DPI-aware target processes.
class ModuleTest : public testing::Test {
 public:
  ModuleTest() {
    desk.AddMonitor({.rect = {0, 0, 1920, 1080}, .work = Rect{0, 0, 1920, 1040}});
    hostProcess = desk.AddProcess({.name = "host"});
    hostThread = desk.MainThread(hostProcess);
    desk.LoadQntLibrary(hostProcess);
    host = desk.AddWindow({.thread = hostThread, .title = u"host", .rect = {0, 0, 300, 200}});
    firstProcess = desk.AddProcess({.name = "a"});
    secondProcess = desk.AddProcess({.name = "b"});
    first = desk.AddWindow({.thread = desk.MainThread(firstProcess), .rect = {100, 100, 700, 600}});
    second = desk.AddWindow({.thread = desk.MainThread(secondProcess), .rect = {800, 100, 1200, 600}});
  }

  std::int32_t Start(std::uint32_t h, std::uint32_t f, std::uint32_t s) {
    return desk.RunOnThread(hostThread, [&] { return StartPairing(h, f, s); });
  }
  std::int32_t Stop() {
    return desk.RunOnThread(hostThread, [] { return StopPairing(); });
  }
  std::int32_t Running() {
    return desk.RunOnThread(hostThread, [] {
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
    const sim::ProcessId other = desk.AddProcess();
    const WindowHandle foreignHost = desk.AddWindow({.thread = desk.MainThread(other)});
    const WindowHandle otherThreadHost = desk.AddWindow({.thread = desk.AddThread(hostProcess)});
    const WindowHandle gone = desk.AddWindow({.thread = desk.MainThread(other)});
    desk.UserClose(gone);
    return {foreignHost, otherThreadHost, gone};
  }
  // Registered identifiers agree across processes, so the host's will do.
  std::uint32_t SystemMessageId() {
    return desk.RunOnThread(hostThread, [] { return RegisteredMessageId(RegisteredMessage::SystemMessage); });
  }
  bool ClientAttached(sim::ProcessId process) {
    return desk.IsLibraryLoaded(process) && desk.StateOf(process).clients.ForThread(desk.MainThread(process)).hooks.IsRunning();
  }

  sim::Desktop desk;
  sim::ProcessId hostProcess = 0, firstProcess = 0, secondProcess = 0;
  sim::ThreadId hostThread = 0;
  WindowHandle host = 0, first = 0, second = 0;
};

TEST_F(ModuleTest, IsRunningAnswersThroughThePointer) {
  EXPECT_EQ(desk.RunOnThread(hostThread, [] { return IsRunning(nullptr); }), QNT_ISRUNNING_NULL_POINTER);
  EXPECT_EQ(Running(), 0);
  ASSERT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(Running(), 1);
}

TEST_F(ModuleTest, PairingAttachesBothClientsAndStoresTheWidenedHandles) {
  ASSERT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_OK);
  const WindowPair& pair = desk.StateOf(hostProcess).pair;
  EXPECT_EQ(pair.WindowOf(Side::First), static_cast<WindowHandle>(Value(first)));
  EXPECT_EQ(pair.WindowOf(Side::Second), static_cast<WindowHandle>(Value(second)));
  EXPECT_TRUE(pair.Linked());
  EXPECT_TRUE((pair.PlacementOf(Side::First) == Placement::ByHost));
  EXPECT_TRUE((pair.PlacementOf(Side::Second) == Placement::ByHost));
  EXPECT_TRUE(ClientAttached(firstProcess));
  EXPECT_TRUE(ClientAttached(secondProcess));
}

TEST_F(ModuleTest, StopTwiceEndsThenReportsNothingToEnd) {
  EXPECT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  ASSERT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(Stop(), QNT_STOP_OK);
  EXPECT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  EXPECT_FALSE(ClientAttached(firstProcess));
  EXPECT_FALSE(ClientAttached(secondProcess));
  desk.Settle();  // let the hook-loaded libraries unload
  EXPECT_TRUE(desk.Hooks().empty());
}

TEST_F(ModuleTest, RefusalsLeaveNothingInstalled) {
  const auto [foreignHost, otherThreadHost, gone] = AddWrongWindows();
  struct Case {
    const char* name;
    std::uint32_t host, first, second;
    std::int32_t code;
  };
  const Case cases[] = {
      {"first zero", Value(host), 0, Value(second), QNT_START_ZERO_WINDOW},
      {"second zero", Value(host), Value(first), 0, QNT_START_ZERO_WINDOW},
      {"same window", Value(host), Value(first), Value(first), QNT_START_REFUSED},
      {"window gone", Value(host), Value(first), Value(gone), QNT_START_REFUSED},
      {"host gone", Value(gone), Value(first), Value(second), QNT_START_REFUSED},
      {"host of another process", Value(foreignHost), Value(first), Value(second), QNT_START_REFUSED},
      {"host of another thread", Value(otherThreadHost), Value(first), Value(second), QNT_START_REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Start(c.host, c.first, c.second), c.code);
    EXPECT_EQ(Running(), 0);
    EXPECT_TRUE(desk.Hooks().empty());
  }
}

TEST_F(ModuleTest, AZeroWindowLeavesAnActivePairingRunning) {
  ASSERT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(Start(Value(host), 0, Value(second)), QNT_START_ZERO_WINDOW);
  EXPECT_EQ(Running(), 1);
  EXPECT_TRUE(ClientAttached(firstProcess));
}

TEST_F(ModuleTest, ANewStartEndsTheActivePairingBeforeItChecks) {
  ASSERT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_OK);
  desk.KillProcess(secondProcess);  // the second window is gone without a word
  EXPECT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_REFUSED);
  EXPECT_EQ(Running(), 0);
  EXPECT_FALSE(ClientAttached(firstProcess));
}

TEST_F(ModuleTest, AProcessThatIsNotDpiAwareCannotHost) {
  desk.SetDpiAware(hostProcess, false);
  EXPECT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_REFUSED);
  EXPECT_TRUE(desk.Hooks().empty());
}

TEST_F(ModuleTest, AHookThatCannotBeInstalledRefusesThePairing) {
  desk.FailInstall({.error = kErrorAccessDenied, .targetThread = desk.ThreadOf(second)});
  EXPECT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_REFUSED);
  EXPECT_TRUE(desk.Hooks().empty());
  const WindowPair& pair = desk.StateOf(hostProcess).pair;
  EXPECT_EQ(pair.WindowOf(Side::First), 0u);  // untouched
}

TEST_F(ModuleTest, HostZeroTakesTheTopmostVisibleUnownedWindowOfThisProcess) {
  // Above the host window: an owned one, a hidden one, and another process's.
  desk.AddWindow({.thread = hostThread, .owner = host});
  desk.AddWindow({.thread = hostThread, .visible = false});
  desk.AddWindow({.thread = desk.MainThread(desk.AddProcess())});
  EXPECT_EQ(desk.RunOnThread(hostThread, [] { return FindHostWindow(); }), host);
  EXPECT_EQ(Start(0, Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(desk.StateOf(hostProcess).server.hostWindow, host);
}

TEST_F(ModuleTest, HostZeroWithoutAVisibleWindowLeavesAPairingRunning) {
  ASSERT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_OK);
  desk.SetVisible(host, false);
  EXPECT_EQ(Start(0, Value(first), Value(second)), QNT_START_NO_HOST);
  EXPECT_EQ(Running(), 1);
}

TEST_F(ModuleTest, APairedWindowDestroyedDuringTheArrangementIsNoSuccess) {
  // The second window closes itself when the host first changes it.
  const std::uint32_t systemMessage = SystemMessageId();
  desk.SetProcedure(second, [&](WindowHandle w, std::uint32_t m, WParam wp, LParam lp) -> LResult {
    if (m == systemMessage && wp == SysBeginHostMove) {
      desk.UserClose(w);
      return 0;
    }
    return desk.DefaultProcedure(w, m, wp, lp);
  });
  EXPECT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_REFUSED);
  EXPECT_EQ(Running(), 0);
  EXPECT_FALSE(ClientAttached(firstProcess));
  EXPECT_EQ(Narrow(desk.RunOnThread(hostThread, [] { return ReasonText(); })),
            Narrow(u"The second window " + HandleText(second) + u" was destroyed while the pairing started\n"));
}

TEST_F(ModuleTest, UnloadingTheLibraryInTheHostEndsThePairing) {
  ASSERT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_OK);
  desk.FreeQntLibrary(hostProcess);
  EXPECT_FALSE(desk.IsLibraryLoaded(hostProcess));
  EXPECT_FALSE(ClientAttached(firstProcess));
  EXPECT_FALSE(ClientAttached(secondProcess));
  desk.Settle();
  EXPECT_TRUE(desk.Hooks().empty());
}

// ---- Why a call failed: GetLastCauseQNT and GetLastErrorTextQNT -------------------

class LastRefusalTest : public ModuleTest {
 public:
  std::u16string ReasonOn(sim::ThreadId thread) { return desk.RunOnThread(thread, [] { return ReasonText(); }); }
  std::u16string Reason() { return ReasonOn(hostThread); }
  // GetLastCauseQNT on the host thread.
  QNT_Cause CauseRecord() {
    return desk.RunOnThread(hostThread, [] {
      QNT_Cause record{};
      record.size = sizeof(record);
      EXPECT_EQ(GetLastCauseQNT(&record), QNT_GETCAUSE_OK);
      EXPECT_EQ(record.size, sizeof(record));
      return record;
    });
  }
  static std::u16string Hex(WindowHandle window) { return HandleText(window); }
};

// What a refusal must give a host: its code, its cause with the window and
// the system error, and one line of text.
struct Refusal {
  const char* name;
  std::int32_t code;
  int cause;
  WindowHandle window;
  std::uint32_t systemError;
  std::u16string text;
};

void ExpectRefusal(LastRefusalTest& test, std::int32_t got, const Refusal& r) {
  EXPECT_EQ(got, r.code);
  const QNT_Cause record = test.CauseRecord();
  EXPECT_EQ(record.cause, r.cause);
  EXPECT_EQ(record.window, static_cast<std::uint32_t>(r.window));
  EXPECT_EQ(record.systemError, r.systemError);
  EXPECT_EQ(Narrow(test.Reason()), Narrow(r.text));
}

TEST_F(LastRefusalTest, EachRefusalOfTheArgumentsNamesItsCause) {
  desk.SetVisible(host, false);
  ExpectRefusal(*this, Start(0, Value(first), Value(second)),
                {"no host", QNT_START_NO_HOST, QNT_CAUSE_NO_HOST_WINDOW, 0, 0,
                 u"No host window: this process has no visible, unowned top-level window\n"});
  desk.SetVisible(host, true);

  const auto [foreignHost, otherThreadHost, gone] = AddWrongWindows();
  struct Case {
    std::uint32_t host, first, second;
    Refusal refusal;
  };
  const Case cases[] = {
      {Value(host), 0, Value(second),
       {"first zero", QNT_START_ZERO_WINDOW, QNT_CAUSE_FIRST_WINDOW_ZERO, 0, 0, u"The first window is 0\n"}},
      {Value(host), Value(first), 0,
       {"second zero", QNT_START_ZERO_WINDOW, QNT_CAUSE_SECOND_WINDOW_ZERO, 0, 0, u"The second window is 0\n"}},
      {Value(host), Value(first), Value(first),
       {"same window", QNT_START_REFUSED, QNT_CAUSE_SAME_WINDOW, first, 0,
        u"The first and the second window are the same, " + Hex(first) + u"\n"}},
      {Value(host), Value(gone), Value(second),
       {"first gone", QNT_START_REFUSED, QNT_CAUSE_FIRST_WINDOW_GONE, gone, 0,
        u"The first window " + Hex(gone) + u" does not exist\n"}},
      {Value(host), Value(first), Value(gone),
       {"second gone", QNT_START_REFUSED, QNT_CAUSE_SECOND_WINDOW_GONE, gone, 0,
        u"The second window " + Hex(gone) + u" does not exist\n"}},
      {Value(gone), Value(first), Value(second),
       {"host gone", QNT_START_REFUSED, QNT_CAUSE_HOST_WINDOW_GONE, gone, 0,
        u"The host window " + Hex(gone) + u" does not exist\n"}},
      {Value(foreignHost), Value(first), Value(second),
       {"host of another process", QNT_START_REFUSED, QNT_CAUSE_HOST_OF_OTHER_PROCESS, foreignHost, 0,
        u"The host window " + Hex(foreignHost) + u" belongs to another process\n"}},
      {Value(otherThreadHost), Value(first), Value(second),
       {"host of another thread", QNT_START_REFUSED, QNT_CAUSE_HOST_OF_OTHER_THREAD, otherThreadHost, 0,
        u"The host window " + Hex(otherThreadHost) +
            u" belongs to another thread: call StartPairing on the thread that owns it\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal.name);
    ExpectRefusal(*this, Start(c.host, c.first, c.second), c.refusal);
  }
}

TEST_F(LastRefusalTest, AStartThatFailsLaterNamesTheDpiCheckTheHooksOrTheSilentWindow) {
  desk.SetDpiAware(hostProcess, false);
  ExpectRefusal(*this, Start(Value(host), Value(first), Value(second)),
                {"not DPI-aware", QNT_START_REFUSED, QNT_CAUSE_NOT_DPI_AWARE, 0, 0,
                 u"This process is not DPI-aware: declare per-monitor awareness in its manifest\n"});
  desk.SetDpiAware(hostProcess, true);

  // The system's own text follows, on the same line, with its number.
  desk.FailInstall({.error = kErrorAccessDenied, .targetThread = desk.ThreadOf(second), .once = true});
  ExpectRefusal(*this, Start(Value(host), Value(first), Value(second)),
                {"hook refused", QNT_START_REFUSED, QNT_CAUSE_SECOND_HOOKS_FAILED, second, kErrorAccessDenied,
                 u"The thread of the second window " + Hex(second) +
                     u" could not be hooked: Access is denied. (system error 5); a window of an elevated program "
                     u"needs an elevated host\n"});
  desk.FailInstall({.error = 0x12, .targetThread = hostThread, .once = true});
  ExpectRefusal(*this, Start(Value(host), Value(first), Value(second)),
                {"host hook refused", QNT_START_REFUSED, QNT_CAUSE_HOST_HOOKS_FAILED, host, 0x12,
                 u"The library could not hook the host window's thread: system error 18\n"});

  // A thread that takes nothing sent to its window, one the system counts
  // as hung, and one that takes it but where no client ever answers (its
  // process cannot load the library).
  desk.HangThread(desk.ThreadOf(first));
  ExpectRefusal(*this, Start(Value(host), Value(first), Value(second)),
                {"busy", QNT_START_REFUSED, QNT_CAUSE_FIRST_NOT_RESPONDING, first, 0,
                 u"The first window " + Hex(first) +
                     u" did not answer within 4 seconds: its thread is busy and took nothing sent to it\n"});
  desk.AdvanceClock(desk.Options().hungAfterMs);
  ExpectRefusal(*this, Start(Value(host), Value(first), Value(second)),
                {"hung", QNT_START_REFUSED, QNT_CAUSE_FIRST_HUNG, first, 0,
                 u"The first window " + Hex(first) + u" does not respond: the system counts its thread as hung\n"});
  desk.ResumeThread(desk.ThreadOf(first));
  desk.Settle();
  const sim::ProcessId noLibrary = desk.AddProcess({.name = "no library", .libraryLoadFails = true});
  const WindowHandle third = desk.AddWindow({.thread = desk.MainThread(noLibrary), .rect = {800, 600, 1200, 900}});
  ExpectRefusal(*this, Start(Value(host), Value(first), Value(third)),
                {"no client", QNT_START_REFUSED, QNT_CAUSE_SECOND_NO_CLIENT, third, 0,
                 u"The second window " + Hex(third) +
                     u" did not answer within half a second: its thread runs, but the library did not start in its "
                     u"process, cannot reach the host window from there, or the window is paired by another "
                     u"program\n"});
  EXPECT_TRUE(desk.Hooks().empty());
}

TEST_F(LastRefusalTest, StopNamesWhyAndASuccessLeavesNoCause) {
  ExpectRefusal(*this, Stop(),
                {"nothing paired", QNT_STOP_NOT_RUNNING, QNT_CAUSE_NOTHING_PAIRED, 0, 0, u"No pairing is active\n"});
  ASSERT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(Reason(), u"");  // the success emptied it
  EXPECT_EQ(CauseRecord().cause, QNT_CAUSE_NONE);
  EXPECT_EQ(Start(Value(host), 0, Value(second)), QNT_START_ZERO_WINDOW);
  EXPECT_EQ(Running(), 1);
  EXPECT_NE(Reason(), u"");
  EXPECT_EQ(Running(), 1);  // IsRunning leaves the refusal alone
  EXPECT_EQ(CauseRecord().cause, QNT_CAUSE_FIRST_WINDOW_ZERO);
  // A StopPairing inside the pairing's own end (here: while the first
  // window's client is being detached, as a host window procedure could).
  const std::uint32_t systemMessage = SystemMessageId();
  std::int32_t nested = -1;
  std::u16string nestedReason;
  int nestedCause = -1;
  desk.SetProcedure(first, [&](WindowHandle w, std::uint32_t m, WParam wp, LParam lp) -> LResult {
    if (m == systemMessage && wp == SysDetachClient && nested == -1) {
      nested = Stop();
      nestedReason = Reason();
      nestedCause = CauseRecord().cause;
    }
    return desk.DefaultProcedure(w, m, wp, lp);
  });
  EXPECT_EQ(Stop(), QNT_STOP_OK);
  EXPECT_EQ(nested, QNT_STOP_NOT_RUNNING);
  EXPECT_EQ(nestedCause, QNT_CAUSE_ALREADY_ENDING);
  EXPECT_EQ(Narrow(nestedReason), "The pairing is already ending: StopPairing was called from inside its end\n");
  EXPECT_EQ(Reason(), u"");  // the outer stop succeeded
  EXPECT_EQ(CauseRecord().cause, QNT_CAUSE_NONE);
  ASSERT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(Stop(), QNT_STOP_OK);
  EXPECT_EQ(Reason(), u"");
}

// A stop whose hooks could not all be removed (a set gone behind the
// server's back) is told from one with nothing paired. Once the pairing is
// made its attach sets are gone by design; the server is put back as it is
// while the start still waits for its clients, when they are its to remove.
TEST_F(LastRefusalTest, AStopThatCouldNotRemoveAHookSaysSo) {
  ASSERT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_OK);
  desk.RunOnThread(hostThread, [&] {
    LayoutServer& server = desk.StateOf(hostProcess).server;
    ASSERT_FALSE(server.secondAttachHooks.IsRunning());
    server.attachEnded = false;
  });
  ExpectRefusal(*this, Stop(),
                {"unhook failed", QNT_STOP_NOT_RUNNING, QNT_CAUSE_UNHOOK_FAILED, 0, 0,
                 u"The pairing ended, but one of its hooks could not be removed\n"});
  EXPECT_EQ(Running(), 0);
}

TEST_F(LastRefusalTest, EachThreadReadsItsOwnRefusal) {
  const sim::ThreadId otherThread = desk.AddThread(hostProcess);
  EXPECT_EQ(Start(Value(host), 0, Value(second)), QNT_START_ZERO_WINDOW);
  EXPECT_EQ(ReasonOn(otherThread), u"");  // that thread has called nothing
  EXPECT_EQ(desk.RunOnThread(otherThread, [&] { return StartPairing(Value(host), Value(first), Value(first)); }),
            QNT_START_REFUSED);
  EXPECT_EQ(Narrow(Reason()), "The first window is 0\n");
  EXPECT_EQ(Narrow(ReasonOn(otherThread)), Narrow(u"The first and the second window are the same, " + Hex(first) + u"\n"));
  EXPECT_EQ(desk.RunOnThread(otherThread, [] {
    QNT_Cause record{};
    record.size = sizeof(record);
    (void)GetLastCauseQNT(&record);
    return record.cause;
  }), QNT_CAUSE_SAME_WINDOW);
  // A success on one thread empties only that thread's refusal.
  ASSERT_EQ(Start(Value(host), Value(first), Value(second)), QNT_START_OK);
  EXPECT_EQ(Reason(), u"");
  EXPECT_NE(ReasonOn(otherThread), u"");
}

TEST_F(LastRefusalTest, TheCopyIsCutToTheBufferAndTheLengthIsTheWholeText) {
  EXPECT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  const std::u16string whole = u"No pairing is active\n";
  const auto length = static_cast<std::int32_t>(whole.size());
  desk.RunOnThread(hostThread, [&] {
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

// The record's size says what the host can take: too small or null is
// refused untouched; a larger one (a newer host) gets this version's fields.
TEST_F(LastRefusalTest, TheCauseRecordIsFilledAsFarAsItsSizeAllows) {
  EXPECT_EQ(Start(Value(host), Value(first), Value(first)), QNT_START_REFUSED);
  desk.RunOnThread(hostThread, [&] {
    EXPECT_EQ(GetLastCauseQNT(nullptr), QNT_GETCAUSE_BAD_RECORD);
    QNT_Cause small{15, -7, 7, 7};
    EXPECT_EQ(GetLastCauseQNT(&small), QNT_GETCAUSE_BAD_RECORD);
    EXPECT_EQ(small.size, 15u);
    EXPECT_EQ(small.cause, -7);
    struct Larger {
      QNT_Cause v1;
      std::uint32_t later;
    } larger{{sizeof(Larger), -7, 7, 7}, 0xABCD};
    EXPECT_EQ(GetLastCauseQNT(&larger.v1), QNT_GETCAUSE_OK);
    EXPECT_EQ(larger.v1.size, 16u);
    EXPECT_EQ(larger.v1.cause, QNT_CAUSE_SAME_WINDOW);
    EXPECT_EQ(larger.v1.systemError, 0u);
    EXPECT_EQ(larger.v1.window, Value(first));
    EXPECT_EQ(larger.later, 0xABCDu);
  });
}

// The thread's last error after a table call: the system error of a
// refusal that one caused, else what the caller had left there.
TEST_F(LastRefusalTest, TheThreadsLastErrorIsTheCausesSystemErrorOrLeftAlone) {
  // Each call with the caller's own last error set before it (a failed
  // unhook's), and the thread's last error right after it.
  std::vector<std::uint32_t> left;
  const auto call = [&](const std::function<void()>& f) {
    left.push_back(desk.RunOnThread(hostThread, [&] {
      (void)platform::RemoveHook(0x5E5E);
      f();
      return platform::LastError();
    }));
  };
  const std::uint32_t before = desk.RunOnThread(hostThread, [] {
    (void)platform::RemoveHook(0x5E5E);
    return platform::LastError();
  });
  ASSERT_EQ(before, kErrorInvalidHookHandle);
  call([&] { EXPECT_EQ(StartPairing(Value(host), 0, Value(second)), QNT_START_ZERO_WINDOW); });
  desk.FailInstall({.error = kErrorAccessDenied, .targetThread = desk.ThreadOf(first), .once = true});
  call([&] { EXPECT_EQ(StartPairing(Value(host), Value(first), Value(second)), QNT_START_REFUSED); });
  call([&] { ASSERT_EQ(StartPairing(Value(host), Value(first), Value(second)), QNT_START_OK); });
  call([&] { EXPECT_EQ(StopPairing(), QNT_STOP_OK); });
  call([&] { EXPECT_EQ(StopPairing(), QNT_STOP_NOT_RUNNING); });
  EXPECT_EQ(left, (std::vector<std::uint32_t>{before, kErrorAccessDenied, before, before, before}));
}

// Every cause has a text of its own: one line, ending in a line feed, with no
// carriage return and none of the library's inner names.
TEST(CauseTexts, EveryCauseIsOneLineInAHostAuthorsWords) {
  sim::Desktop desk;
  const sim::ProcessId process = desk.AddProcess({.name = "host"});
  desk.LoadQntLibrary(process);
  std::vector<std::u16string> seen;
  for (int value = QNT_CAUSE_FIRST_WINDOW_ZERO; value <= QNT_CAUSE_CLIENT_LEFT; ++value) {
    SCOPED_TRACE(value);
    for (std::uint32_t error : {0u, kErrorAccessDenied}) {
      const Cause cause{static_cast<CauseCode>(value), error, 0x1A2B};
      const std::u16string text = desk.RunOnThread(desk.MainThread(process), [&] { return CauseText(cause); });
      ASSERT_GE(text.size(), 12u);
      EXPECT_EQ(text.back(), u'\n');
      EXPECT_EQ(text.find(u'\n'), text.size() - 1) << Narrow(text);
      EXPECT_EQ(text.find(u'\r'), std::u16string::npos) << Narrow(text);
      EXPECT_NE(text.substr(0, 6), u"Cause ") << "no text of its own";
      for (const char16_t* inner : {u"HookServer", u"HookClient", u"OtherBitnessHelper", u"LayoutServer",
                                    u"ErrorCode(", u"  "}) {
        EXPECT_EQ(text.find(inner), std::u16string::npos) << Narrow(text);
      }
      if (error == 0) seen.push_back(text);
    }
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two causes with one text";
  EXPECT_EQ(CauseText({}), u"");
}

TEST(LastRefusals, AThreadBeyondTheSlotsKeepsNoRefusalAndAFreedSlotIsTakenAgain) {
  LastRefusals refusals;
  const Cause cause{CauseCode::SameWindow, 0, 7};
  std::uint32_t beyond = 1;
  for (; beyond < 1000; ++beyond) {
    refusals.Set(beyond, cause, u"reason");
    if (refusals.GetText(beyond).empty()) break;  // no slot was left for this thread
  }
  ASSERT_LT(beyond, 1000u);
  EXPECT_GT(beyond, 16u);  // room for a fair number of threads
  EXPECT_FALSE(refusals.GetCause(beyond).Refused());
  refusals.Clear(1);
  refusals.Set(beyond, cause, u"now kept");
  EXPECT_EQ(refusals.GetText(beyond), u"now kept");
  EXPECT_EQ(refusals.GetCause(beyond).code, CauseCode::SameWindow);
  EXPECT_EQ(refusals.GetText(2), u"reason");
  EXPECT_EQ(refusals.GetText(1), u"");
  EXPECT_FALSE(refusals.GetCause(1).Refused());
}

}  // namespace
}  // namespace qnt
