#include "platform/error_text.h"
#include "server/layout_server.h"

#include <gtest/gtest.h>

#include "protocol/codes.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "sim/desktop.h"

namespace qnt {
namespace {

std::u16string Entry(std::uint32_t code) { return SystemErrorText(code) + u"\n"; }

// A host process with its window, and two target processes with a window each.
class LayoutServerTest : public testing::Test {
 public:
  LayoutServerTest() {
    desk.AddMonitor({.rect = {0, 0, 1920, 1080}});
    hostProcess = desk.AddProcess({.name = "host"});
    hostThread = desk.MainThread(hostProcess);
    desk.LoadQntLibrary(hostProcess);
    host = desk.AddWindow({.thread = hostThread, .title = u"host"});
    const sim::ProcessId firstProcess = desk.AddProcess({.name = "a"});
    const sim::ProcessId secondProcess = desk.AddProcess({.name = "b"});
    first = desk.AddWindow({.thread = desk.MainThread(firstProcess), .rect = {100, 100, 700, 600}});
    second = desk.AddWindow({.thread = desk.MainThread(secondProcess), .rect = {800, 100, 1200, 600}});
  }

  template <class F>
  auto OnHost(F&& f) {
    return desk.RunOnThread(hostThread, std::forward<F>(f));
  }
  LayoutServer& Server() { return desk.StateOf(hostProcess).server; }
  bool NothingInstalled() const { return desk.Hooks().empty(); }

  // The SystemMessage codes sent to window, in order, with their lParam.
  std::vector<std::pair<std::int32_t, LParam>> SystemSendsTo(WindowHandle window) {
    const std::uint32_t id = desk.RunOnThread(hostThread, [] {
      return RegisteredMessageId(RegisteredMessage::SystemMessage);
    });
    std::vector<std::pair<std::int32_t, LParam>> sends;
    for (const sim::Event& e : desk.Events({.kind = sim::EventKind::Send, .window = window, .messages = {id}})) {
      sends.emplace_back(SystemCodeOf(e.wParam), e.lParam);
    }
    return sends;
  }

  sim::Desktop desk;
  sim::ProcessId hostProcess = 0;
  sim::ThreadId hostThread = 0;
  WindowHandle host = 0, first = 0, second = 0;
};

TEST_F(LayoutServerTest, StartThenStopLeavesEverythingClean) {
  OnHost([&] {
    LayoutServer& server = Server();
    ASSERT_TRUE(server.Start(host, first, second));
    EXPECT_TRUE(server.IsRunning());
    EXPECT_EQ(server.errorText, u"");
    EXPECT_EQ(server.hostWindow, host);
    EXPECT_EQ(server.firstAttachHooks.threadId, desk.ThreadOf(first));
    EXPECT_EQ(server.secondAttachHooks.threadId, desk.ThreadOf(second));
    EXPECT_EQ(desk.HooksOn(hostThread).size(), 2u);
    EXPECT_EQ(desk.HooksOn(desk.ThreadOf(first)).size(), 1u);

    // Starting again changes nothing.
    EXPECT_FALSE(server.Start(host, first, second));
    EXPECT_EQ(server.errorText, u"Already running\n");
    EXPECT_TRUE(server.IsRunning());

    EXPECT_TRUE(server.Stop());
    EXPECT_EQ(server.errorText, u"");
    EXPECT_EQ(server.hostWindow, 0u);
    EXPECT_FALSE(server.Stop());
    EXPECT_EQ(server.errorText, u"Not running\n");
    EXPECT_EQ(server.cause.code, CauseCode::NothingPaired);
  });
  EXPECT_TRUE(NothingInstalled());
}

TEST_F(LayoutServerTest, StartRefusesNullWindows) {
  OnHost([&] {
    LayoutServer& server = Server();
    const WindowHandle args[][3] = {{0, first, second}, {host, 0, second}, {host, first, 0}};
    for (const auto& a : args) {
      EXPECT_FALSE(server.Start(a[0], a[1], a[2]));
      EXPECT_EQ(server.errorText, u"Wrong args\n");
      EXPECT_EQ(server.hostWindow, 0u);
    }
  });
  EXPECT_TRUE(NothingInstalled());
}

TEST_F(LayoutServerTest, BothWindowsOnOneThreadHookThatThreadTwice) {
  const WindowHandle sibling = desk.AddWindow({.thread = desk.ThreadOf(first)});
  OnHost([&] { EXPECT_TRUE(Server().Start(host, first, sibling)); });
  EXPECT_EQ(desk.HooksOn(desk.ThreadOf(first)).size(), 2u);
  OnHost([&] { EXPECT_TRUE(Server().Stop()); });
  EXPECT_TRUE(NothingInstalled());
}

// Each place where the start can fail: the text and the cause it leaves, and
// that it rolls back.
struct FailedStart {
  const char* name;
  void (*arrange)(LayoutServerTest& test);
  std::u16string (*text)();
  CauseCode cause;
  std::uint32_t systemError;
  int window;  // 0 the host's, 1 the first, 2 the second
};

class LayoutServerFailedStart : public LayoutServerTest, public testing::WithParamInterface<FailedStart> {
 public:
  static void RefuseHostHooks(LayoutServerTest& t) {
    t.desk.FailInstall({.error = kErrorAccessDenied, .hookType = kWhGetMessage, .targetThread = t.hostThread});
  }
  static void CloseFirst(LayoutServerTest& t) { t.desk.UserClose(t.first); }
  static void RefuseFirstThread(LayoutServerTest& t) {
    t.desk.FailInstall({.error = kErrorAccessDenied, .targetThread = t.desk.ThreadOf(t.first)});
  }
  static void RefuseSecondThread(LayoutServerTest& t) {
    t.desk.FailInstall({.error = kErrorAccessDenied, .targetThread = t.desk.ThreadOf(t.second)});
  }
};

TEST_P(LayoutServerFailedStart, RollsBackWithItsText) {
  GetParam().arrange(*this);
  OnHost([&] {
    LayoutServer& server = Server();
    EXPECT_FALSE(server.Start(host, first, second));
    EXPECT_EQ(server.errorText, GetParam().text());
    EXPECT_EQ(server.cause.code, GetParam().cause);
    EXPECT_EQ(server.cause.systemError, GetParam().systemError);
    const WindowHandle windows[] = {host, first, second};
    EXPECT_EQ(server.cause.window, windows[GetParam().window]);
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(server.hostWindow, host);  // kept after a failed start
    EXPECT_FALSE(server.Stop());
    EXPECT_EQ(server.errorText, u"Not running\n");
    EXPECT_EQ(server.cause.code, CauseCode::NothingPaired);
  });
  EXPECT_TRUE(NothingInstalled());
}

INSTANTIATE_TEST_SUITE_P(
    EachPlace, LayoutServerFailedStart,
    testing::Values(
        FailedStart{"HostHooksRefused", LayoutServerFailedStart::RefuseHostHooks,
                    [] { return u"Cannot start the host hooks: " + Entry(kErrorAccessDenied); },
                    CauseCode::HostHooksFailed, kErrorAccessDenied, 0},
        // No thread: the set is not started, and its text is what its last call left (nothing).
        FailedStart{"FirstWindowGone", LayoutServerFailedStart::CloseFirst,
                    [] { return std::u16string(u"Cannot start the first window's attach hooks: "); },
                    CauseCode::FirstWindowGone, 0, 1},
        FailedStart{"FirstThreadRefused", LayoutServerFailedStart::RefuseFirstThread,
                    [] { return u"Cannot start the first window's attach hooks: " + Entry(kErrorAccessDenied); },
                    CauseCode::FirstHooksFailed, kErrorAccessDenied, 1},
        FailedStart{"SecondThreadRefused", LayoutServerFailedStart::RefuseSecondThread,
                    [] { return u"Cannot start the second window's attach hooks: " + Entry(kErrorAccessDenied); },
                    CauseCode::SecondHooksFailed, kErrorAccessDenied, 2}),
    [](const testing::TestParamInfo<FailedStart>& param) { return std::string(param.param.name); });

TEST_F(LayoutServerTest, StopNamesEverySetFoundStopped) {
  OnHost([&] {
    LayoutServer& server = Server();
    ASSERT_TRUE(server.Start(host, first, second));
    ASSERT_TRUE(server.secondAttachHooks.Stop());  // gone behind the server's back
    EXPECT_FALSE(server.Stop());
    EXPECT_EQ(server.errorText, u"Cannot end the second window's attach hooks: Not running\n");
    EXPECT_EQ(server.cause.code, CauseCode::UnhookFailed);
    EXPECT_FALSE(server.IsRunning());               // the host hooks went all the same
    EXPECT_EQ(server.hostWindow, host);       // kept when the stop reported a failure
  });
  EXPECT_TRUE(NothingInstalled());
}

TEST_F(LayoutServerTest, NotificationsCarryTheirCodesInOrder) {
  OnHost([&] {
    LayoutServer& server = Server();
    server.hostWindow = host;  // as Start sets it; no hooks needed to send
    EXPECT_TRUE(server.NotifyAttach(first));
    server.NotifyMoveSize(first, {-8, 0, 1928, 1040});
    server.NotifyJointMaximize(first, true);
    server.NotifyJointMaximize(first, false);
    server.hostWindow = 0;
  });
  const std::vector<std::pair<std::int32_t, LParam>> expected = {
      {SysAttachClient, static_cast<LParam>(host)},
      {SysMoveTo, PackShortPair(-8, 0)},
      {SysResizeTo, PackShortPair(1936, 1040)},
      {SysJointMaximizeOn, 0},
      {SysJointMaximizeOff, 0},
  };
  EXPECT_EQ(SystemSendsTo(first), expected);
}

// A rectangle beyond 16 bits reaches the client clamped, at the far edge of
// what the wire carries, never wrapped round to the other side.
TEST_F(LayoutServerTest, AMoveBeyond16BitsReachesTheClientClamped) {
  OnHost([&] {
    LayoutServer& server = Server();
    server.hostWindow = host;
    server.NotifyMoveSize(first, {44680602, -40000, 44680602 + 800, -40000 + 70000});
    server.hostWindow = 0;
  });
  const std::vector<std::pair<std::int32_t, LParam>> expected = {
      {SysMoveTo, static_cast<LParam>(0xFFFFFFFF80017FFFull)},  // (32767, -32767)
      {SysResizeTo, static_cast<LParam>(0x7FFF0320u)},          // (800, 32767)
  };
  EXPECT_EQ(SystemSendsTo(first), expected);
}

TEST_F(LayoutServerTest, NotificationsSendNothingWithoutAHostWindow) {
  OnHost([&] {
    LayoutServer& server = Server();
    EXPECT_TRUE(server.NotifyAttach(first));
    server.NotifyMoveSize(first, {0, 0, 10, 10});
    server.NotifyJointMaximize(first, true);
  });
  EXPECT_TRUE(SystemSendsTo(first).empty());
}

}  // namespace
}  // namespace qnt
