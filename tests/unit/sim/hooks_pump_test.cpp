// Hook chains, install errors, the pump through WH_MOUSE and WH_GETMESSAGE.
#include <string>

#include "sim_fixture.h"

namespace qnt::sim::test {
namespace {

// Hook procedures cannot capture anything, so the two that remove hooks read the handles here. The
// test that installs those hooks fills them in.
HookHandle g_self = 0;
HookHandle g_victim = 0;

// Logs before passing on, as the other procedures here do, so the order of the log lines is the
// order in which the chain was called.
LResult First(int code, WParam wParam, LParam lParam) {
  Log("first");
  return platform::CallNextHook(code, wParam, lParam);
}
// Adds to the result on the way back up: when the next hook returns 0, this one returns 10.
LResult Second(int code, WParam wParam, LParam lParam) {
  Log("second");
  return platform::CallNextHook(code, wParam, lParam) + 10;
}
// Passes on after its own handle is gone. The chain must still find the next hook from a procedure
// that is no longer installed.
LResult RemovesItself(int code, WParam wParam, LParam lParam) {
  Log("self");
  EXPECT_TRUE(platform::RemoveHook(g_self));
  return platform::CallNextHook(code, wParam, lParam);
}
// The victim is removed on the first call only. Setting the handle to 0 keeps a later message from
// removing it again, which would fail the expectation.
LResult RemovesVictim(int code, WParam wParam, LParam lParam) {
  Log("remover");
  if (g_victim != 0) {
    EXPECT_TRUE(platform::RemoveHook(g_victim));
  }
  g_victim = 0;
  return platform::CallNextHook(code, wParam, lParam);
}
LResult Victim(int code, WParam wParam, LParam lParam) {
  Log("victim");
  return platform::CallNextHook(code, wParam, lParam);
}
// The wParam tells whether the message is being taken off the queue or only looked at, so one
// message can be logged twice.
LResult LogGetMessage(int code, WParam wParam, LParam lParam) {
  const auto& msg = *reinterpret_cast<const Msg*>(lParam);
  Log("get " + std::to_string(msg.message) + (wParam == kPmRemove ? " remove" : " peek"));
  return platform::CallNextHook(code, wParam, lParam);
}
// Here the wParam is the message itself, and the code tells a look from a removal: 3 while the
// message stays in the queue, 0 when it is taken.
LResult LogMouse(int code, WParam wParam, LParam lParam) {
  const auto& mouse = *reinterpret_cast<const MouseHookStruct*>(lParam);
  Log("mouse " + std::to_string(wParam) + " code " + std::to_string(code) + " hwnd " + std::to_string(mouse.hwnd));
  return platform::CallNextHook(code, wParam, lParam);
}
LResult LogRet(int code, WParam wParam, LParam lParam) {
  Log("ret " + std::to_string(reinterpret_cast<const CwpRetStruct*>(lParam)->message));
  return platform::CallNextHook(code, wParam, lParam);
}

using HookTest = TwoProcesses;

TEST_F(HookTest, NewestFirstEachPassingOnAndTheChainEndReturnsZero) {
  std::vector<HookHandle> installed;
  desk.RunOn(secondThread, [&] {
    installed.push_back(platform::InstallHook(kWhCallWndProcRet, First, 0, secondThread));
    installed.push_back(platform::InstallHook(kWhCallWndProcRet, Second, 0, secondThread));
  });
  // Starts at -1 so that a 0 afterwards must have come from the call.
  LResult outer = -1;
  desk.RunOn(secondThread, [&] { outer = platform::CallNextHook(0, 0, 0); });
  EXPECT_EQ(outer, 0) << "outside a hook there is no chain";
  // The sender is in the other process, yet the hooks run, because they belong to the thread that
  // receives the message.
  desk.RunOn(firstThread, [&] { (void)platform::Send(second, 0x8001, 0, 0); });
  EXPECT_EQ(log.lines, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(desk.HooksInstalledBy(secondProcess).size(), 2u);
}

TEST_F(HookTest, HooksRemovedWhileBeingCalled) {
  desk.RunOn(secondThread, [&] {
    (void)platform::InstallHook(kWhCallWndProcRet, First, 0, secondThread);
    // Installed after First but before the remover. Since the newest hook is called first, the
    // remover runs before the victim and can take it out while the chain is under way.
    g_victim = platform::InstallHook(kWhCallWndProcRet, Victim, 0, secondThread);
    (void)platform::InstallHook(kWhCallWndProcRet, RemovesVictim, 0, secondThread);
    g_self = platform::InstallHook(kWhCallWndProcRet, RemovesItself, 0, secondThread);
  });
  desk.RunOn(firstThread, [&] { (void)platform::Send(second, 0x8001, 0, 0); });
  // The victim is skipped although it was installed when the message arrived, and First behind it
  // is still reached. The next message finds only the two hooks that are left.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"self", "remover", "first"}));
  log.lines.clear();
  desk.RunOn(firstThread, [&] { (void)platform::Send(second, 0x8001, 0, 0); });
  EXPECT_EQ(log.lines, (std::vector<std::string>{"remover", "first"}));
  EXPECT_EQ(desk.HooksOn(secondThread).size(), 2u);
}

TEST_F(HookTest, InstallAndRemoveErrors) {
  // Gives the process a module handle, so the case with a module fails for its unknown thread and
  // not for a missing module.
  desk.LoadQntLibrary(firstProcess);
  struct Case {
    const char* name;
    int type;
    bool withModule;
    std::uint32_t thread;
    std::uint32_t error;
  };
  const std::uint32_t unknownThread = 0xDEAD;
  // The last two cases show the order of the checks: an unknown thread gives 87 with or without a
  // module, so the thread is looked up before the module is asked for.
  for (const Case& c : {Case{"local hook on another process's thread", kWhMouse, false, secondThread, kErrorHookNeedsHmod},
                        Case{"unknown thread", kWhMouse, true, unknownThread, 87},
                        Case{"unknown thread, no module", kWhMouse, false, unknownThread, 87}}) {
    desk.RunOn(firstThread, [&] {
      const ModuleHandle module = c.withModule ? desk.LibraryModule(firstProcess) : 0;
      EXPECT_EQ(platform::InstallHook(c.type, First, module, c.thread), 0u) << c.name;
      EXPECT_EQ(platform::LastError(), c.error) << c.name;
    });
  }
  desk.RunOn(firstThread, [&] {
    EXPECT_FALSE(platform::RemoveHook(0x1234));
    EXPECT_EQ(platform::LastError(), kErrorInvalidHookHandle);
  });
  EXPECT_TRUE(desk.Hooks().empty());
}

TEST_F(HookTest, InjectedFaultsHitOnlyTheirTarget) {
  // Only mouse hooks are counted. Of the four installs below, the third is the second mouse hook
  // and fails, and the fourth succeeds because the fault hits just that one.
  desk.FailInstall({.error = kErrorAccessDenied, .hookType = kWhMouse, .nth = 2});
  std::vector<HookHandle> got;
  desk.RunOn(firstThread, [&] {
    got.push_back(platform::InstallHook(kWhMouse, First, 0, firstThread));
    got.push_back(platform::InstallHook(kWhCallWndProcRet, First, 0, firstThread));  // another type: not counted
    got.push_back(platform::InstallHook(kWhMouse, First, 0, firstThread));           // the 2nd mouse hook fails
    EXPECT_EQ(platform::LastError(), kErrorAccessDenied);
    got.push_back(platform::InstallHook(kWhMouse, First, 0, firstThread));
  });
  EXPECT_NE(got[0], 0u);
  EXPECT_NE(got[1], 0u);
  EXPECT_EQ(got[2], 0u);
  EXPECT_NE(got[3], 0u);

  // Bound to one handle and one call: removing got[0] is not affected, and the failed removal
  // leaves got[1] installed for the second try.
  desk.FailRemove({.error = 6, .hook = got[1], .once = true});
  desk.RunOn(firstThread, [&] {
    EXPECT_FALSE(platform::RemoveHook(got[1]));
    EXPECT_EQ(platform::LastError(), 6u);
    EXPECT_TRUE(platform::RemoveHook(got[0]));
    EXPECT_TRUE(platform::RemoveHook(got[1])) << "the fault was for one call";
  });
}

TEST_F(HookTest, PostedMessagesGoThroughGetMessageNotCallWndProcRet) {
  // Makes the pump look at each message before taking it, so the WH_GETMESSAGE hook runs twice for
  // one message.
  desk.Options().peekBeforeRemove = true;
  desk.RunOn(secondThread, [&] {
    (void)platform::InstallHook(kWhGetMessage, LogGetMessage, 0, secondThread);
    (void)platform::InstallHook(kWhCallWndProcRet, LogRet, 0, secondThread);
  });
  desk.RunOn(firstThread, [&] { EXPECT_TRUE(platform::Post(second, 0x8001, 0, 0)); });
  // Posting only queues the message. No hook runs until the receiving thread is pumped.
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(desk.Settle(), 1);
  // 32769 is 0x8001. There is no "ret" line, since a posted message is dispatched without passing
  // the hook for sent ones.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"get 32769 peek", "get 32769 remove"}));
  QNT_EXPECT_SEQUENCE(desk.Events(EventFilter{.kind = EventKind::WindowProc}),
                      (std::vector<Expected>{{.kind = EventKind::WindowProc, .window = second, .message = 0x8001, .flags = kPosted}}),
                      "one dispatch");
}

TEST_F(HookTest, MouseMessagesReachWhMouseBeforeWhGetMessage) {
  desk.Options().peekBeforeRemove = true;
  desk.RunOn(secondThread, [&] {
    (void)platform::InstallHook(kWhGetMessage, LogGetMessage, 0, secondThread);
    (void)platform::InstallHook(kWhMouse, LogMouse, 0, secondThread);
  });
  desk.QueueMouseMessage(second, kWmLButtonDown, Point{800, 200}, 1);
  desk.Pump(secondThread);
  const std::string m = std::to_string(kWmLButtonDown);
  const std::string w = std::to_string(second);
  // Both the look and the removal go through the mouse hook first and then the WH_GETMESSAGE hook,
  // which makes four lines for one click.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"mouse " + m + " code 3 hwnd " + w, "get " + m + " peek",
                                                 "mouse " + m + " code 0 hwnd " + w, "get " + m + " remove"}));
}

TEST_F(HookTest, ThePumpBoundStopsAFeedbackLoop) {
  // Each window answers the message by posting it to the other, so the queues never run dry and
  // only the step limit can end the pump.
  desk.SetProcedure(second, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == 0x8001) (void)platform::Post(first, 0x8001, 0, 0);
    return 0;
  });
  desk.SetProcedure(first, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == 0x8001) (void)platform::Post(second, 0x8001, 0, 0);
    return 0;
  });
  desk.Options().pumpStepLimit = 100;
  desk.RunOn(firstThread, [&] { (void)platform::Post(second, 0x8001, 0, 0); });
  // The death test runs the statement in a child process, so this process's desktop is not pumped
  // and its message stays queued.
  EXPECT_DEATH(desk.Settle(), "feedback loop");
}

TEST_F(HookTest, SettleEndsWhenTheQueuesRunDry) {
  int bounces = 0;
  desk.SetProcedure(second, [&](WindowHandle, std::uint32_t message, WParam wParam, LParam) -> LResult {
    if (message == 0x8001 && wParam > 0) {
      ++bounces;
      (void)platform::Post(first, 0x8001, wParam - 1, 0);
    }
    return 0;
  });
  desk.SetProcedure(first, [&](WindowHandle, std::uint32_t message, WParam wParam, LParam) -> LResult {
    if (message == 0x8001 && wParam > 0) (void)platform::Post(second, 0x8001, wParam - 1, 0);
    return 0;
  });
  desk.RunOn(firstThread, [&] { (void)platform::Post(second, 0x8001, 9, 0); });
  // The wParam counts down from 9 to 0, one dispatch for each value, which makes 10. The second
  // window gets the odd values 9, 7, 5, 3 and 1, hence 5 bounces. The 0 reaches the first window,
  // which posts nothing more.
  EXPECT_EQ(desk.Settle(), 10);
  EXPECT_EQ(bounces, 5);
  EXPECT_EQ(desk.QueuedCount(firstThread) + desk.QueuedCount(secondThread), 0u);
}

}  // namespace
}  // namespace qnt::sim::test
