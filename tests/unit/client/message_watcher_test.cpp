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
}

// A window of the thread that the client does not serve, a child of its
// window among them, is nobody's to command: what reaches it is another
// pairing's (a second copy of the library serving that window sees the same
// messages) or a stranger's. Nothing of it moves, counts or detaches.
TEST_F(ClientMessageWatcher, CommandsToAWindowItDoesNotServeChangeNothing) {
  const WindowHandle child = desk.AddWindow(ChildOn(firstThread, {150, 150, 350, 250}, first));
  const WindowHandle sibling = desk.AddWindow(WindowOn(firstThread, {1000, 100, 1400, 500}));
  for (const WindowHandle other : {child, sibling}) {
    SCOPED_TRACE(other == child ? "child" : "sibling");
    const Rect before = desk.WindowRect(other);
    const Rect targetBefore = desk.WindowRect(first);
    desk.ClearEvents();
    Command(SysBeginHostMove, 0, other);
    EXPECT_EQ(MoveCount(), 0);
    Command(SysJointMaximizeOn, 0, other);
    EXPECT_FALSE(Client().jointMaximizeOn);
    Command(SysBeginHostMove);  // even inside the served window's bracket
    Command(SysMoveTo, PackShortPair(-32768, -32768), other);
    Command(SysResizeTo, PackShortPair(200, 100), other);
    Command(SysEndHostMove);
    EXPECT_EQ(desk.WindowRect(other), before);
    EXPECT_EQ(desk.WindowRect(first), targetBefore);
    desk.RunOn(hostThread, [&] {
      (void)SendRegistered(other, RegisteredMessage::MonitorInfoRequestPosMessage, primary & 0xFFFFFFFFu, 0);
    });
    EXPECT_TRUE(SendsToHost(RegisteredMessage::MonitorInfoReplyPosMessage).empty());
    Command(SysDetachClient, 0, other);
    EXPECT_TRUE(Client().hooks.IsRunning());
    EXPECT_TRUE(SendsToHost(RegisteredMessage::SystemMessage).empty());
  }
}

// Both paired windows on this thread: the host's second attach names the
// second one, and the client serves it too. A move is for the window the
// host addressed; moving targetWindow instead would put the first window
// where the second belongs.
TEST_F(ClientMessageWatcher, TheSecondPairedWindowOfTheThreadIsMovedOnItsOwnCommands) {
  const WindowHandle second = desk.AddWindow(WindowOn(firstThread, {1000, 100, 1400, 500}));
  SendAttach(second, host);
  EXPECT_EQ(Client().targetWindow, first);
  EXPECT_EQ(Client().partnerWindow, second);
  const Rect targetBefore = desk.WindowRect(first);
  Command(SysBeginHostMove, 0, second);
  EXPECT_EQ(MoveCount(), 1);
  Command(SysMoveTo, PackShortPair(300, 200), second);
  Command(SysResizeTo, PackShortPair(500, 350), second);
  Command(SysEndHostMove, 0, second);
  EXPECT_EQ(MoveCount(), 0);
  EXPECT_EQ(desk.WindowRect(second), (Rect{300, 200, 800, 550}));
  EXPECT_EQ(desk.WindowRect(first), targetBefore);
  // Another host's attach for a third window of the thread names nothing of this pairing.
  const WindowHandle third = desk.AddWindow(WindowOn(firstThread, {1500, 100, 1800, 500}));
  const WindowHandle otherHost = desk.AddWindow(WindowOn(hostThread, {1200, 100, 1800, 500}));
  SendAttach(third, otherHost);
  SendAttach(third, host);  // the pairing has its second window already
  EXPECT_EQ(Client().partnerWindow, second);
  EXPECT_EQ(Client().hostWindow, host);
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
  Command(SysBeginHostMove);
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
  for (std::int32_t code :
       std::vector<std::int32_t>{0, SysAttachClient, SysPlacedByHost, SysTargetDestroyed, SysClientDetached, 12, -1}) {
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
  QNT_EXPECT_SEQUENCE(SendsToHost(RegisteredMessage::SystemMessage), ToldTheHost(host, first, SysTargetDestroyed, Ids()),
                      "the destruction notice");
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

// The client cannot tell who sent a detach. It obeys, and tells the host,
// so that a pairing that lost its client ends; only the detach that answers
// its own destruction notice is expected, and needs no word.
TEST_F(ClientMessageWatcher, ADetachTellsTheHostUnlessItAnswersTheDestructionNotice) {
  Command(SysDetachClient);
  EXPECT_FALSE(Client().hooks.IsRunning());
  QNT_EXPECT_SEQUENCE(SendsToHost(RegisteredMessage::SystemMessage), ToldTheHost(host, first, SysClientDetached, Ids()),
                      "the detach told");

  // Attached again; this host answers the destruction notice with its detach.
  SendAttach(first, host);
  const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
  desk.SetProcedure(host, [&](WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
    if (message == system && SystemCodeOf(wParam) == SysTargetDestroyed) {
      (void)platform::Send(first, system, SysDetachClient, 0);
    }
    return desk.DefaultProcedure(window, message, wParam, lParam);
  });
  desk.ClearEvents();
  desk.UserClose(first);
  QNT_EXPECT_SEQUENCE(SendsToHost(RegisteredMessage::SystemMessage), ToldTheHost(host, first, SysTargetDestroyed, Ids()),
                      "the destruction notice alone");
  EXPECT_FALSE(Client().hooks.IsRunning());
  desk.SetProcedure(host, {});
}

// Whoever opened the bracket (the host, or a stranger that sent
// SysBeginHostMove), the window's destruction inside it reaches the host: a
// pairing must not go on with a window that is gone.
TEST_F(ClientMessageWatcher, TheDestructionIsReportedInsideABracketToo) {
  Command(SysBeginHostMove);
  desk.UserClose(first);
  QNT_EXPECT_SEQUENCE(SendsToHost(RegisteredMessage::SystemMessage), ToldTheHost(host, first, SysTargetDestroyed, Ids()),
                      "the destruction notice");
  EXPECT_FALSE(Client().hooks.IsRunning());
  EXPECT_EQ(MoveCount(), 0);
}

// The second paired window of the thread is not watched, but its
// destruction is reported; the client goes on serving its own window.
TEST_F(ClientMessageWatcher, TheSecondPairedWindowsDestructionIsReported) {
  const WindowHandle second = desk.AddWindow(WindowOn(firstThread, {1000, 100, 1400, 500}));
  SendAttach(second, host);
  desk.ClearEvents();
  desk.UserClose(second);
  QNT_EXPECT_SEQUENCE(SendsToHost(RegisteredMessage::SystemMessage),
                      ToldTheHost(host, second, SysTargetDestroyed, Ids()), "the destruction notice");
  EXPECT_TRUE(Client().hooks.IsRunning());
  EXPECT_EQ(Client().partnerWindow, 0u);
  SendToTarget(kWmMove);
  EXPECT_EQ(ReportCodes(), (Codes{FnMoved}));
}

// A bracket is over once it has been open longer than its bound, however
// many begins came: its window's reports flow again, and the ends that may
// still come find nothing open.
TEST_F(ClientMessageWatcher, ABracketOpenLongerThanItsBoundIsOver) {
  Command(SysBeginHostMove);
  desk.AdvanceClock(kHostMoveBoundMs / 2);
  Command(SysBeginHostMove);  // nested: the bracket is still the first one's
  SendToTarget(kWmMove);
  EXPECT_TRUE(Reports().empty());
  desk.AdvanceClock(kHostMoveBoundMs / 2 + 1);
  SendToTarget(kWmMove);
  EXPECT_EQ(ReportCodes(), (Codes{FnMoved}));
  EXPECT_EQ(MoveCount(), 0);
  Command(SysEndHostMove);
  Command(SysEndHostMove);
  EXPECT_EQ(MoveCount(), 0);
  // A bracket opened afresh counts from its own begin.
  Command(SysBeginHostMove);
  desk.ClearEvents();
  SendToTarget(kWmMove);
  EXPECT_TRUE(Reports().empty());
  desk.AdvanceClock(kHostMoveBoundMs + 1);
  PressOnCaption();  // the drag tracking comes back with the reports
  EXPECT_TRUE(Client().holding);
}

// The host places a window through its client only inside that window's
// bracket: a move or a size outside one is nobody's.
TEST_F(ClientMessageWatcher, MovesComeOnlyInsideABracket) {
  const Rect before = desk.WindowRect(first);
  Command(SysMoveTo, PackShortPair(-32768, -32768));
  Command(SysResizeTo, PackShortPair(200, 100));
  EXPECT_EQ(desk.WindowRect(first), before);
  Command(SysBeginHostMove);
  desk.AdvanceClock(kHostMoveBoundMs + 1);  // expired
  Command(SysMoveTo, PackShortPair(10, 20));
  EXPECT_EQ(desk.WindowRect(first), before);
  Command(SysBeginHostMove);
  Command(SysMoveTo, PackShortPair(10, 20));
  EXPECT_EQ(desk.WindowRect(first), (Rect{10, 20, 10 + before.Width(), 20 + before.Height()}));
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
  Command(SysBeginHostMove);
  Command(SysMoveTo, PackShortPair(-3500, -300));
  Command(SysResizeTo, PackShortPair(300, 200));
  EXPECT_EQ(desk.WindowRectView(first, firstProcess), (Rect{-3500, -300, -3200, -100}));
  EXPECT_EQ(desk.WindowRect(first), (Rect{-3160, -200, -2560, 200}));
}

}  // namespace
}  // namespace qnt::test
