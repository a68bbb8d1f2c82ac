#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_fixture.h"

namespace qnt::test {
namespace {

using Codes = std::vector<std::int32_t>;

class ClientMessageWatcher : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    Attach();
  }
};

// What one message of the target window is reported as, given the state of
// the current hold. The button is up throughout, so no hold starts.
struct TargetCase {
  std::string name;
  std::uint32_t message;
  WParam wParam;
  std::int32_t sizingEdge;
  bool moving;
  bool jointMaximizeOn;
  Codes expected;
};

TEST_F(ClientMessageWatcher, ReportsTargetMessagesByTheStateOfTheHold) {
  const std::vector<TargetCase> cases = {
      {"move", kWmMove, 0, 0, false, false, {FnMoved}},
      {"move while sizing", kWmMove, 0, kWmszRight, false, false, {}},
      {"move while moving", kWmMove, 0, 0, true, false, {FnMoved}},
      {"restored", kWmSize, kSizeRestored, 0, false, false, {FnRestored}},
      {"minimized", kWmSize, kSizeMinimized, 0, false, false, {FnMinimized}},
      {"maximized", kWmSize, kSizeMaximized, 0, false, false, {FnMaximized}},
      {"maximized in joint maximize", kWmSize, kSizeMaximized, 0, false, true, {FnJointMaximizeOff}},
      {"maxshow", kWmSize, kSizeMaxShow, 0, false, false, {}},
      {"maxhide", kWmSize, kSizeMaxHide, 0, false, false, {}},
      {"size while moving", kWmSize, kSizeRestored, 0, true, false, {}},
      {"size while sizing", kWmSize, kSizeRestored, kWmszBottom, false, false, {}},
      {"size type in high bits only", kWmSize, WParam{1} << 32, 0, false, false, {FnRestored}},
      {"activate", kWmActivate, kWaActive, 0, false, false, {FnActivated}},
      {"click activate", kWmActivate, kWaClickActive, 0, false, false, {FnActivated}},
      {"inactive", kWmActivate, kWaInactive, 0, false, false, {}},
      {"activate minimized", kWmActivate, (WParam{1} << 16) | kWaActive, 0, false, false, {}},
      {"sizing without a hold", kWmSizing, kWmszLeft, 0, false, false, {FnSizing}},
      {"moving without a hold", kWmMoving, 0, 0, false, false, {}},
      {"unrelated message", kPoll, 0, 0, false, false, {}},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutClient& client = Client();
    client.sizingEdge = c.sizingEdge;
    client.moving = c.moving;
    client.jointMaximizeOn = c.jointMaximizeOn;
    client.leaveReported = false;
    desk.ClearEvents();
    SendToTarget(c.message, c.wParam);
    EXPECT_EQ(ReportCodes(), c.expected);
    for (const Report& report : Reports()) {
      EXPECT_EQ(report.lParam, static_cast<LParam>(first));
      if (report.code != FnSizing) {
        EXPECT_EQ(report.extra, 0u);
      }
    }
    // A report never changes the hold it was made in.
    EXPECT_EQ(Client().sizingEdge, c.sizingEdge);
    EXPECT_EQ(Client().moving, c.moving);
  }
}

TEST_F(ClientMessageWatcher, SizingCarriesTheEdgeInTheExtraWord) {
  SendToTarget(kWmSizing, kWmszBottomRight);
  const std::vector<Report> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].wParam, 524290u);  // 8 * 65536 + 2
  EXPECT_EQ(Client().sizingEdge, 0);      // no hold, so no sizing edge
}

TEST_F(ClientMessageWatcher, FirstMaximizeInJointMaximizeAsksToLeaveThenReportsMaximized) {
  Command(SysJointMaximizeOn);
  SendToTarget(kWmSize, kSizeMaximized);
  EXPECT_TRUE(Client().leaveReported);
  SendToTarget(kWmSize, kSizeMaximized);
  EXPECT_EQ(ReportCodes(), (Codes{FnJointMaximizeOff, FnMaximized}));
  // The host's answer clears the leave request; the next maximize asks again.
  Command(SysJointMaximizeOff);
  Command(SysJointMaximizeOn);
  desk.ClearEvents();
  SendToTarget(kWmSize, kSizeMaximized);
  EXPECT_EQ(ReportCodes(), (Codes{FnJointMaximizeOff}));
}

TEST_F(ClientMessageWatcher, OtherWindowsOfTheThreadAreNotReported) {
  const WindowHandle other = desk.AddWindow(WindowOn(firstThread, {1000, 100, 1400, 500}));
  SendToTarget(kWmMove, 0, 0, other);
  SendToTarget(kWmActivate, kWaActive, 0, other);
  EXPECT_TRUE(Reports().empty());
  // The client's commands count whichever window of the thread gets them...
  Command(SysBeginHostMove, 0, other);
  EXPECT_EQ(MoveCount(), 1);
  Command(SysEndHostMove, 0, other);
  Command(SysJointMaximizeOn, 0, other);
  EXPECT_TRUE(Client().jointMaximizeOn);
  // ...but a move is for the window the host addressed (the second window
  // of a pair whose two windows share this thread).
  const Rect targetBefore = desk.WindowRect(first);
  Command(SysMoveTo, PackShortPair(300, 200), other);
  Command(SysResizeTo, PackShortPair(500, 350), other);
  EXPECT_EQ(desk.WindowRect(other), (Rect{300, 200, 800, 550}));
  EXPECT_EQ(desk.WindowRect(first), targetBefore);
}

TEST_F(ClientMessageWatcher, HostMoveBracketCountsAndNeverGoesNegative) {
  Command(SysEndHostMove);
  EXPECT_EQ(MoveCount(), 0);
  Command(SysBeginHostMove);
  Command(SysBeginHostMove);
  Command(SysEndHostMove);
  EXPECT_EQ(MoveCount(), 1);
  Command(SysEndHostMove);
  Command(SysEndHostMove);
  EXPECT_EQ(MoveCount(), 0);
}

TEST_F(ClientMessageWatcher, OpenBracketSilencesReportsButNotCommandsOrReplies) {
  Command(SysBeginHostMove);
  desk.ClearEvents();
  SendToTarget(kWmMove);
  SendToTarget(kWmSize, kSizeMinimized);
  SendToTarget(kWmSizing, kWmszLeft);
  PressOnCaption();  // no drag tracking either
  EXPECT_FALSE(Client().holding);
  Command(SysMoveTo, PackShortPair(40, 50));
  EXPECT_EQ(desk.WindowRect(first).left, 40);
  desk.RunOn(hostThread, [&] {
    (void)SendRegistered(first, RegisteredMessage::MonitorInfoRequestPosMessage, primary & 0xFFFFFFFFu, 0);
  });
  EXPECT_EQ(SendsToHost(RegisteredMessage::MonitorInfoReplyPosMessage).size(), 1u);
  EXPECT_TRUE(Reports().empty());
  desk.SetLeftButton(false);
  Command(SysEndHostMove);
  SendToTarget(kWmMove);
  EXPECT_EQ(ReportCodes(), (Codes{FnMoved}));
}

TEST_F(ClientMessageWatcher, MoveToKeepsTheSizeAndResizeToKeepsThePosition) {
  const Rect before = desk.WindowRect(first);
  // 0xFFF8 in bits 0-15 and 0x0010 in bits 16-31: x = -8, y = 16.
  Command(SysMoveTo, 0x0010FFF8);
  Rect now = desk.WindowRect(first);
  EXPECT_EQ(now, (Rect{-8, 16, -8 + before.Width(), 16 + before.Height()}));
  Command(SysResizeTo, PackShortPair(640, 480));
  now = desk.WindowRect(first);
  EXPECT_EQ(now, (Rect{-8, 16, 632, 496}));
}

TEST_F(ClientMessageWatcher, JointMaximizeCommandsSetAndClearTheFlags) {
  Command(SysJointMaximizeOn);
  EXPECT_TRUE(Client().jointMaximizeOn);
  Client().leftWorkArea = true;
  Client().leaveReported = true;
  Command(SysJointMaximizeOff);
  EXPECT_FALSE(Client().jointMaximizeOn);
  EXPECT_FALSE(Client().leftWorkArea);
  EXPECT_FALSE(Client().leaveReported);
}

TEST_F(ClientMessageWatcher, CodesThatAreNotCommandsChangeNothing) {
  const Rect before = desk.WindowRect(first);
  for (std::int32_t code : std::vector<std::int32_t>{0, SysAttachClient, SysPlacedByHost, SysTargetDestroyed, 11, -1}) {
    SCOPED_TRACE(code);
    Command(code, static_cast<LParam>(host));
    EXPECT_TRUE(Client().hooks.IsRunning());
    EXPECT_EQ(Client().hostWindow, host);
    EXPECT_EQ(MoveCount(), 0);
    EXPECT_FALSE(Client().jointMaximizeOn);
  }
  EXPECT_EQ(desk.WindowRect(first), before);
  EXPECT_TRUE(SendsToHost(RegisteredMessage::SystemMessage).empty());
}

TEST_F(ClientMessageWatcher, DestroyIsSentToTheHostAndTheClientLeavesWithItsWindow) {
  desk.UserClose(first);
  const std::vector<sim::Event> sends = SendsToHost(RegisteredMessage::SystemMessage);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].wParam, static_cast<WParam>(SysTargetDestroyed));
  EXPECT_EQ(sends[0].lParam, static_cast<LParam>(first));
  // This host sends no SysDetachClient; one sent later could only find the
  // window gone, so the client does not wait for it.
  EXPECT_FALSE(Client().hooks.IsRunning());
  EXPECT_EQ(Client().targetWindow, 0u);
}

TEST_F(ClientMessageWatcher, DetachRemovesTheHooksAndClearsEverything) {
  LayoutClient& client = Client();
  client.jointMaximizeOn = client.leftWorkArea = client.leaveReported = client.holding = client.moving = true;
  client.sizingEdge = kWmszTop;
  Command(SysBeginHostMove);
  Command(SysDetachClient);
  EXPECT_FALSE(client.hooks.IsRunning());
  EXPECT_EQ(client.hooks.hookProcs[kSlotCallWndProcRet], nullptr);
  EXPECT_EQ(client.hooks.hookProcs[kSlotMouse], nullptr);
  EXPECT_EQ(client.hostWindow, 0u);
  EXPECT_EQ(client.targetWindow, 0u);
  EXPECT_FALSE(client.jointMaximizeOn || client.leftWorkArea || client.leaveReported || client.holding ||
               client.moving);
  EXPECT_EQ(client.sizingEdge, 0);
  EXPECT_EQ(MoveCount(), 0);  // no end of an open bracket could reach us any more
  for (const sim::Desktop::HookInfo& hook : desk.HooksOn(firstThread)) {
    EXPECT_NE(hook.procedure, &ClientCallWndRetProc);
    EXPECT_NE(hook.procedure, &ClientMouseProc);
  }
  // Detached: nothing is reported any more, and a second detach is harmless.
  Command(SysEndHostMove);
  desk.ClearEvents();
  SendToTarget(kWmMove);
  Command(SysDetachClient);
  EXPECT_TRUE(Reports().empty());
}

// The host window is gone (its process killed without detaching us): the
// client detaches instead of reporting into the void.
TEST_F(ClientMessageWatcher, ReportToAHostThatIsGoneDetachesInstead) {
  desk.KillProcess(hostProcess);
  SendToTarget(kWmMove);
  EXPECT_FALSE(Client().hooks.IsRunning());
  EXPECT_EQ(Client().targetWindow, 0u);
  sim::EventFilter posts;
  posts.kind = sim::EventKind::Post;
  posts.processId = firstProcess;
  EXPECT_TRUE(desk.Events(posts).empty());
}

TEST_F(ClientMessageWatcher, DestroyWithTheHostGoneSendsNothing) {
  desk.KillProcess(hostProcess);
  desk.UserClose(first);
  sim::EventFilter sends;
  sends.kind = sim::EventKind::Send;
  sends.processId = firstProcess;
  EXPECT_TRUE(desk.Events(sends).empty());
  EXPECT_FALSE(Client().hooks.IsRunning());
}

// ---- Monitor information, in the target process's own coordinates --------

class ClientMonitorReplies : public ClientFixture {
 protected:
  bool TargetAware() const override { return false; }
  void SetUp() override {
    ClientFixture::SetUp();
    // Left of and above the primary, scaled by 2 for the unaware target
    // around its top-left corner: it sees (-3840, -400)-(-1920, 680).
    left = desk.AddMonitor(MonitorAt({-3840, -400, 0, 1760}, std::nullopt, 2.0, false));
    Attach();
  }
  void Request(RegisteredMessage request, WParam key) {
    desk.RunOn(hostThread, [&] { (void)SendRegistered(first, request, key, 0); });
  }
  MonitorHandle left = 0;
};

TEST_F(ClientMonitorReplies, AnswerInTheScaledViewWithTheKeyUnchanged) {
  ASSERT_EQ(desk.MonitorRectView(left, firstProcess), (Rect{-3840, -400, -1920, 680}));
  const WParam key = left & 0xFFFFFFFFu;
  Request(RegisteredMessage::MonitorInfoRequestPosMessage, key);
  Request(RegisteredMessage::MonitorInfoRequestSizeMessage, key);
  const auto pos = SendsToHost(RegisteredMessage::MonitorInfoReplyPosMessage);
  const auto size = SendsToHost(RegisteredMessage::MonitorInfoReplySizeMessage);
  ASSERT_EQ(pos.size(), 1u);
  ASSERT_EQ(size.size(), 1u);
  EXPECT_EQ(pos[0].wParam, key);
  EXPECT_EQ(pos[0].lParam, -26152704);  // -400 * 65536 + 0xF100
  EXPECT_EQ(size[0].wParam, key);
  EXPECT_EQ(size[0].lParam, PackShortPair(1920, 1080));
}

TEST_F(ClientMonitorReplies, NoAnswerForAnUnknownMonitorOrToAReply) {
  Request(RegisteredMessage::MonitorInfoRequestPosMessage, 0x7777);
  Request(RegisteredMessage::MonitorInfoReplyPosMessage, left & 0xFFFFFFFFu);
  Request(RegisteredMessage::MonitorInfoReplySizeMessage, left & 0xFFFFFFFFu);
  desk.SetMonitorInfoUnreadable(left, true);
  Request(RegisteredMessage::MonitorInfoRequestSizeMessage, left & 0xFFFFFFFFu);
  EXPECT_TRUE(SendsToHost(RegisteredMessage::MonitorInfoReplyPosMessage).empty());
  EXPECT_TRUE(SendsToHost(RegisteredMessage::MonitorInfoReplySizeMessage).empty());
}

TEST_F(ClientMonitorReplies, MoveCommandsAreCarriedOutInTheTargetsView) {
  // Host-mapped view coordinates arrive as they are: on the scale-2 monitor,
  // (-3500, -300) in the view is (-3160, -200) on the desktop.
  desk.PlaceWindow(first, {-3000, 100, -2000, 700});
  Command(SysMoveTo, PackShortPair(-3500, -300));
  Command(SysResizeTo, PackShortPair(300, 200));
  EXPECT_EQ(desk.WindowRectView(first, firstProcess), (Rect{-3500, -300, -3200, -100}));
  EXPECT_EQ(desk.WindowRect(first), (Rect{-3160, -200, -2560, 200}));
}

}  // namespace
}  // namespace qnt::test
