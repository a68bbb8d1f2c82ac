// Hook chains, install errors, the pump through WH_MOUSE and WH_GETMESSAGE.
#include <string>

#include "sim_fixture.h"

namespace qnt::sim::test {
namespace {

HookHandle g_self = 0;
HookHandle g_victim = 0;

LResult First(int code, WParam wParam, LParam lParam) {
  Log("first");
  return platform::CallNextHook(code, wParam, lParam);
}
LResult Second(int code, WParam wParam, LParam lParam) {
  Log("second");
  return platform::CallNextHook(code, wParam, lParam) + 10;
}
LResult RemovesItself(int code, WParam wParam, LParam lParam) {
  Log("self");
  EXPECT_TRUE(platform::RemoveHook(g_self));
  return platform::CallNextHook(code, wParam, lParam);
}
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
LResult LogGetMessage(int code, WParam wParam, LParam lParam) {
  const auto& msg = *reinterpret_cast<const Msg*>(lParam);
  Log("get " + std::to_string(msg.message) + (wParam == kPmRemove ? " remove" : " peek"));
  return platform::CallNextHook(code, wParam, lParam);
}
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
  desktop.RunOn(tb, [&] {
    installed.push_back(platform::InstallHook(kWhCallWndProcRet, First, 0, tb));
    installed.push_back(platform::InstallHook(kWhCallWndProcRet, Second, 0, tb));
  });
  LResult outer = -1;
  desktop.RunOn(tb, [&] { outer = platform::CallNextHook(0, 0, 0); });
  EXPECT_EQ(outer, 0) << "outside a hook there is no chain";
  desktop.RunOn(ta, [&] { (void)platform::Send(wb, 0x8001, 0, 0); });
  EXPECT_EQ(log.lines, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(desktop.HooksInstalledBy(b).size(), 2u);
}

TEST_F(HookTest, HooksRemovedWhileBeingCalled) {
  desktop.RunOn(tb, [&] {
    (void)platform::InstallHook(kWhCallWndProcRet, First, 0, tb);
    g_victim = platform::InstallHook(kWhCallWndProcRet, Victim, 0, tb);
    (void)platform::InstallHook(kWhCallWndProcRet, RemovesVictim, 0, tb);
    g_self = platform::InstallHook(kWhCallWndProcRet, RemovesItself, 0, tb);
  });
  desktop.RunOn(ta, [&] { (void)platform::Send(wb, 0x8001, 0, 0); });
  EXPECT_EQ(log.lines, (std::vector<std::string>{"self", "remover", "first"}));
  log.lines.clear();
  desktop.RunOn(ta, [&] { (void)platform::Send(wb, 0x8001, 0, 0); });
  EXPECT_EQ(log.lines, (std::vector<std::string>{"remover", "first"}));
  EXPECT_EQ(desktop.HooksOn(tb).size(), 2u);
}

TEST_F(HookTest, InstallAndRemoveErrors) {
  desktop.LoadQntLibrary(a);
  struct Case {
    const char* name;
    int type;
    bool withModule;
    std::uint32_t thread;
    std::uint32_t error;
  };
  const std::uint32_t unknownThread = 0xDEAD;
  for (const Case& c : {Case{"local hook on another process's thread", kWhMouse, false, tb, kErrorHookNeedsHmod},
                        Case{"unknown thread", kWhMouse, true, unknownThread, 87},
                        Case{"unknown thread, no module", kWhMouse, false, unknownThread, 87}}) {
    desktop.RunOn(ta, [&] {
      const ModuleHandle module = c.withModule ? desktop.LibraryModule(a) : 0;
      EXPECT_EQ(platform::InstallHook(c.type, First, module, c.thread), 0u) << c.name;
      EXPECT_EQ(platform::LastError(), c.error) << c.name;
    });
  }
  desktop.RunOn(ta, [&] {
    EXPECT_FALSE(platform::RemoveHook(0x1234));
    EXPECT_EQ(platform::LastError(), kErrorInvalidHookHandle);
  });
  EXPECT_TRUE(desktop.Hooks().empty());
}

TEST_F(HookTest, InjectedFaultsHitOnlyTheirTarget) {
  desktop.FailInstall({.error = kErrorAccessDenied, .hookType = kWhMouse, .nth = 2});
  std::vector<HookHandle> got;
  desktop.RunOn(ta, [&] {
    got.push_back(platform::InstallHook(kWhMouse, First, 0, ta));
    got.push_back(platform::InstallHook(kWhCallWndProcRet, First, 0, ta));  // another type: not counted
    got.push_back(platform::InstallHook(kWhMouse, First, 0, ta));           // the 2nd mouse hook fails
    EXPECT_EQ(platform::LastError(), kErrorAccessDenied);
    got.push_back(platform::InstallHook(kWhMouse, First, 0, ta));
  });
  EXPECT_NE(got[0], 0u);
  EXPECT_NE(got[1], 0u);
  EXPECT_EQ(got[2], 0u);
  EXPECT_NE(got[3], 0u);

  desktop.FailRemove({.error = 6, .hook = got[1], .once = true});
  desktop.RunOn(ta, [&] {
    EXPECT_FALSE(platform::RemoveHook(got[1]));
    EXPECT_EQ(platform::LastError(), 6u);
    EXPECT_TRUE(platform::RemoveHook(got[0]));
    EXPECT_TRUE(platform::RemoveHook(got[1])) << "the fault was for one call";
  });
}

TEST_F(HookTest, PostedMessagesGoThroughGetMessageNotCallWndProcRet) {
  desktop.Options().peekBeforeRemove = true;
  desktop.RunOn(tb, [&] {
    (void)platform::InstallHook(kWhGetMessage, LogGetMessage, 0, tb);
    (void)platform::InstallHook(kWhCallWndProcRet, LogRet, 0, tb);
  });
  desktop.RunOn(ta, [&] { EXPECT_TRUE(platform::Post(wb, 0x8001, 0, 0)); });
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(desktop.Settle(), 1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"get 32769 peek", "get 32769 remove"}));
  QNT_EXPECT_SEQUENCE(desktop.Events(EventFilter{.kind = EventKind::WindowProc}),
                      (std::vector<Expected>{{.kind = EventKind::WindowProc, .window = wb, .message = 0x8001, .flags = kPosted}}),
                      "one dispatch");
}

TEST_F(HookTest, MouseMessagesReachWhMouseBeforeWhGetMessage) {
  desktop.Options().peekBeforeRemove = true;
  desktop.RunOn(tb, [&] {
    (void)platform::InstallHook(kWhGetMessage, LogGetMessage, 0, tb);
    (void)platform::InstallHook(kWhMouse, LogMouse, 0, tb);
  });
  desktop.QueueMouseMessage(wb, kWmLButtonDown, Point{800, 200}, 1);
  desktop.Pump(tb);
  const std::string m = std::to_string(kWmLButtonDown);
  const std::string w = std::to_string(wb);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"mouse " + m + " code 3 hwnd " + w, "get " + m + " peek",
                                                 "mouse " + m + " code 0 hwnd " + w, "get " + m + " remove"}));
}

TEST_F(HookTest, ThePumpBoundStopsAFeedbackLoop) {
  desktop.SetProcedure(wb, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == 0x8001) (void)platform::Post(wa, 0x8001, 0, 0);
    return 0;
  });
  desktop.SetProcedure(wa, [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
    if (message == 0x8001) (void)platform::Post(wb, 0x8001, 0, 0);
    return 0;
  });
  desktop.Options().pumpStepLimit = 100;
  desktop.RunOn(ta, [&] { (void)platform::Post(wb, 0x8001, 0, 0); });
  EXPECT_DEATH(desktop.Settle(), "feedback loop");
}

TEST_F(HookTest, SettleEndsWhenTheQueuesRunDry) {
  int bounces = 0;
  desktop.SetProcedure(wb, [&](WindowHandle, std::uint32_t message, WParam wParam, LParam) -> LResult {
    if (message == 0x8001 && wParam > 0) {
      ++bounces;
      (void)platform::Post(wa, 0x8001, wParam - 1, 0);
    }
    return 0;
  });
  desktop.SetProcedure(wa, [&](WindowHandle, std::uint32_t message, WParam wParam, LParam) -> LResult {
    if (message == 0x8001 && wParam > 0) (void)platform::Post(wb, 0x8001, wParam - 1, 0);
    return 0;
  });
  desktop.RunOn(ta, [&] { (void)platform::Post(wb, 0x8001, 9, 0); });
  EXPECT_EQ(desktop.Settle(), 10);
  EXPECT_EQ(bounces, 5);
  EXPECT_EQ(desktop.QueuedCount(ta) + desktop.QueuedCount(tb), 0u);
}

}  // namespace
}  // namespace qnt::sim::test
