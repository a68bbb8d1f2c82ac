#include "platform/error_text.h"
#include "hooks/hook_set.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "sim/desktop.h"

namespace qnt {
namespace {

LResult PassOn(int code, WParam wParam, LParam lParam) noexcept {
  return platform::CallNextHook(code, wParam, lParam);
}

// The entry Start or Stop writes for one failed call.
std::u16string Entry(std::uint32_t code) { return SystemErrorText(code) + u"\n"; }

class HookSetTest : public testing::Test {
 protected:
  HookSetTest() {
    desk.AddMonitor({.rect = {0, 0, 1920, 1080}});
    hostProcess = desk.AddProcess();
    hostThread = desk.MainThread(hostProcess);
    desk.LoadQntLibrary(hostProcess);
    firstProcess = desk.AddProcess();
    firstThread = desk.MainThread(firstProcess);
  }

  // Runs f on the host thread, as the library's own code.
  void OnHost(const std::function<void()>& f) { desk.RunOn(hostThread, f); }

  std::size_t HooksOnHostThread() const { return desk.HooksOn(hostThread).size(); }

  sim::Desktop desk;
  sim::ProcessId hostProcess = 0, firstProcess = 0;
  sim::ThreadId hostThread = 0, firstThread = 0;
};

TEST_F(HookSetTest, StartWithoutProceduresInstallsNothingAndSaysNothing) {
  OnHost([&] {
    LocalHookSet set;
    set.errorText = u"left over";
    EXPECT_FALSE(set.Start());
    EXPECT_FALSE(set.IsRunning());
    EXPECT_EQ(set.errorText, u"");
  });
  EXPECT_EQ(HooksOnHostThread(), 0u);
}

TEST_F(HookSetTest, StartAndStopInSlotOrderWithCleanText) {
  OnHost([&] {
    LocalHookSet set;
    set.hookProcs[kSlotCallWndProcRet] = PassOn;
    set.hookProcs[kSlotGetMessage] = PassOn;
    set.errorText = u"from before";
    ASSERT_TRUE(set.Start());
    EXPECT_EQ(set.errorText, u"");
    EXPECT_NE(set.HandleOf(0), 0u);
    EXPECT_EQ(set.HandleOf(1), 0u);
    EXPECT_NE(set.HandleOf(2), 0u);
    const auto hooks = desk.HooksOn(hostThread);
    ASSERT_EQ(hooks.size(), 2u);
    EXPECT_EQ(hooks[0].type, kWhCallWndProcRet);
    EXPECT_EQ(hooks[1].type, kWhGetMessage);
    EXPECT_EQ(hooks[0].module, 0u);  // a local hook binds no module

    // A second start changes nothing but the text.
    const auto handles = set.Handles();
    EXPECT_FALSE(set.Start());
    EXPECT_EQ(set.errorText, u"Already running\n");
    EXPECT_EQ(set.Handles(), handles);

    EXPECT_TRUE(set.Stop());
    EXPECT_EQ(set.errorText, u"");
    EXPECT_FALSE(set.IsRunning());
    EXPECT_FALSE(set.Stop());
    EXPECT_EQ(set.errorText, u"Not running\n");
  });
  EXPECT_EQ(HooksOnHostThread(), 0u);
}

TEST_F(HookSetTest, FailedSlotRollsBackAndKeepsOnlyTheInstallEntries) {
  desk.FailInstall({.error = kErrorAccessDenied, .hookType = kWhCallWndProcRet});
  OnHost([&] {
    LocalHookSet set;
    set.hookProcs[kSlotCallWndProcRet] = PassOn;
    set.hookProcs[kSlotGetMessage] = PassOn;
    EXPECT_FALSE(set.Start());
    EXPECT_FALSE(set.IsRunning());
    EXPECT_EQ(set.Handles(), (std::array<HookHandle, 3>{}));
    EXPECT_EQ(set.errorText, Entry(kErrorAccessDenied));  // no line of the roll-back's Stop
  });
  EXPECT_EQ(HooksOnHostThread(), 0u);  // slot 2 was installed and removed again
}

TEST_F(HookSetTest, EverySlotFailingGivesOneEntryPerSlotInOrder) {
  desk.FailInstall({.error = 0x1111, .hookType = kWhCallWndProcRet});
  desk.FailInstall({.error = 0x2222, .hookType = kWhMouse});
  desk.FailInstall({.error = 0x3333, .hookType = kWhGetMessage});
  OnHost([&] {
    LocalHookSet set;
    set.hookProcs = {PassOn, PassOn, PassOn};
    EXPECT_FALSE(set.Start());
    EXPECT_EQ(set.errorText, Entry(0x1111) + Entry(0x2222) + Entry(0x3333));
  });
}

TEST_F(HookSetTest, FailedUnhookIsReportedAndTheOthersAreStillRemoved) {
  OnHost([&] {
    LocalHookSet set;
    set.hookProcs = {PassOn, PassOn, PassOn};
    ASSERT_TRUE(set.Start());
    desk.FailRemove({.error = kErrorInvalidHookHandle, .hook = set.HandleOf(0)});
    EXPECT_TRUE(set.Stop());
    EXPECT_EQ(set.Handles(), (std::array<HookHandle, 3>{}));
    EXPECT_EQ(set.errorText, Entry(kErrorInvalidHookHandle));
  });
  const auto left = desk.HooksOn(hostThread);
  ASSERT_EQ(left.size(), 1u);  // only the one the system refused to remove
  EXPECT_EQ(left[0].type, kWhCallWndProcRet);
}

TEST_F(HookSetTest, RemoteSetHooksTheGivenThreadWithTheLibraryModule) {
  OnHost([&] {
    RemoteHookSet set;
    set.threadId = firstThread;
    set.hookProcs[kSlotCallWndProcRet] = PassOn;
    ASSERT_TRUE(set.Start());
    const auto hooks = desk.HooksOn(firstThread);
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0].module, desk.LibraryModule(hostProcess));
    EXPECT_EQ(hooks[0].installer, hostProcess);
    EXPECT_TRUE(set.Stop());
  });
  EXPECT_TRUE(desk.HooksOn(firstThread).empty());
}

TEST_F(HookSetTest, DestroyingARunningSetRemovesItsHooks) {
  OnHost([&] {
    LocalHookSet set;
    set.hookProcs[kSlotMouse] = PassOn;
    ASSERT_TRUE(set.Start());
  });
  EXPECT_EQ(HooksOnHostThread(), 0u);
}

TEST(SystemErrorText, CodeLineAndTheSystemTextWithItsOwnLineEnd) {
  sim::Desktop desk;
  const sim::ProcessId process = desk.AddProcess();
  desk.LoadQntLibrary(process);
  desk.RunOn(desk.MainThread(process), [] {
    const std::u16string system = platform::SystemMessageText(kErrorAccessDenied);
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(SystemErrorText(kErrorAccessDenied), u"ErrorCode(0x00000005)\n\n" + system);
    // A code the system has no text for gives the first line alone, upper-case hex.
    ASSERT_TRUE(platform::SystemMessageText(0xDEADBEEF).empty());
    EXPECT_EQ(SystemErrorText(0xDEADBEEF), u"ErrorCode(0xDEADBEEF)");
  });
}

}  // namespace
}  // namespace qnt
