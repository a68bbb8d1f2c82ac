// A stranger sends the host's commands to the paired windows and to other
// windows of their threads. The system does not say who sent a message, so
// a client obeys only what names a window it serves while its pairing
// lives, and what it cannot tell apart from its host's (a detach, a
// bracket) ends or pauses the pairing visibly and for a bounded time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qntlib.h"
#include "system_fixture.h"
#include "unit/stranger.h"

namespace qnt::test {
namespace {

class ForgedCommands : public SystemFixture {
 protected:
  bool SideBySide() {
    const Rect f = Frame(first);
    return FrameNear(Frame(second), {f.right, f.top, f.right + Frame(second).Width(), f.bottom}, kMapped);
  }
  // Drags the first window and reports whether the second went along.
  bool SecondFollowsADragOfTheFirst(int dx) {
    const Rect before = Frame(second);
    desk.DragByCaption(first, {{dx, 0}});
    desk.Settle();
    return Frame(second) != before && SideBySide();
  }

  Stranger stranger{desk};
};

// A forged detach cannot be told from the host's: the client obeys and says
// so, and the host ends the pairing and tells its window why, rather than
// report it running while one side is served no more.
TEST_F(ForgedCommands, AForgedDetachEndsThePairingVisibly) {
  std::vector<End> ends;
  for (const bool ofFirst : {true, false}) {
    SCOPED_TRACE(ofFirst ? "to the first window" : "to the second window");
    ASSERT_EQ(Pair(), QNT_START_OK);
    const WindowHandle detached = ofFirst ? first : second;
    stranger.System(detached, SysDetachClient);
    desk.Settle();
    EXPECT_FALSE(Running());
    ends.push_back(EndOf(QNT_CAUSE_CLIENT_LEFT, detached));
    EXPECT_EQ(Ends(), ends);
    ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
    EXPECT_FALSE(SecondFollowsADragOfTheFirst(60));
  }
}

// The attach hooks are gone once both clients answered: an attach naming
// the stranger's window, alone or after a forged detach, makes no client
// report to it.
TEST_F(ForgedCommands, AForgedAttachWithTheStrangersWindowGivesItNothing) {
  for (const bool detachFirst : {false, true}) {
    SCOPED_TRACE(detachFirst ? "after a forged detach" : "alone");
    ASSERT_EQ(Pair(), QNT_START_OK);
    desk.ClearEvents();
    for (const WindowHandle paired : {first, second}) {
      if (detachFirst) stranger.System(paired, SysDetachClient);
      stranger.System(paired, SysAttachClient, static_cast<LParam>(stranger.window));
    }
    desk.Settle();
    desk.DragByCaption(first, {{60, 0}});
    desk.UserActivate(second);
    desk.UserMinimize(second);
    desk.Settle();
    EXPECT_TRUE(stranger.Received().empty()) << Describe(stranger.Received());
    for (const sim::ProcessId process : {firstProcess, secondProcess}) {
      EXPECT_NE(ClientOf(process).hostWindow, stranger.window);
    }
    EXPECT_EQ(Running(), !detachFirst);
    desk.UserRestore(second);
    desk.Settle();
    (void)Stop();
  }
}

TEST_F(ForgedCommands, TheAttachHooksAndTheHelperAreGoneOnceTheClientsAnswered) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  for (const sim::Desktop::HookInfo& hook : desk.Hooks()) {
    EXPECT_EQ(hook.module, 0u) << "an attach hook is left on thread " << hook.thread;
  }
  EXPECT_EQ(desk.HooksInstalledBy(hostProcess).size(), 2u);  // the host hooks
  EXPECT_TRUE(desk.LivePrograms().empty());
  EXPECT_TRUE(SecondFollowsADragOfTheFirst(60));
}

// A forged SysBeginHostMove silences the client as the host's own does, but
// for no longer than a bracket's bound; and the window's destruction inside
// it still ends the pairing.
TEST_F(ForgedCommands, AForgedBracketSilencesTheClientForAtMostItsBound) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  for (int i = 0; i < 3; ++i) stranger.System(first, SysBeginHostMove);
  desk.AdvanceClock(kHostMoveBoundMs + 1);
  EXPECT_TRUE(SecondFollowsADragOfTheFirst(80));
  EXPECT_EQ(ClientOf(firstProcess).hostMoveCount, 0);
}

class ForgedBracketClosing : public ForgedCommands, public ::testing::WithParamInterface<bool> {};

TEST_P(ForgedBracketClosing, AWindowDestroyedInsideAForgedBracketEndsThePairing) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  stranger.System(first, SysBeginHostMove);
  stranger.System(second, SysBeginHostMove);
  desk.UserClose(GetParam() ? first : second);
  desk.Settle();
  EXPECT_FALSE(Running());
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

INSTANTIATE_TEST_SUITE_P(EitherWindow, ForgedBracketClosing, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("FirstClosed") : std::string("SecondClosed");
                         });

// SysMoveTo(-32768, -32768) and a size, to a child of a paired window, to
// an unpaired window of its thread (as a second copy of the library pairing
// that window would address it), and to the paired windows outside a
// bracket: nothing moves, and the pairing runs on.
TEST_F(ForgedCommands, AForgedMoveMovesNoChildNoUnpairedWindowAndNoPairedWindowOutsideABracket) {
  const WindowHandle firstChild = desk.AddWindow(ChildOn(firstThread, {400, 300, 600, 400}, first));
  const WindowHandle firstSibling = desk.AddWindow(WindowOn(firstThread, {100, 1300, 500, 1600}, u"sibling"));
  const WindowHandle secondChild = desk.AddWindow(ChildOn(secondThread, {1800, 400, 2000, 500}, second));
  const WindowHandle secondSibling = desk.AddWindow(WindowOn(secondThread, {1700, 1300, 2100, 1600}, u"sibling"));
  ASSERT_EQ(Pair(), QNT_START_OK);
  const std::vector<WindowHandle> all = {first, second, firstChild, firstSibling, secondChild, secondSibling};
  struct Case {
    const char* name;
    WindowHandle to;
    WindowHandle bracketed;  // a forged bracket opened there first, or 0
  } const cases[] = {
      {"a child of the first", firstChild, 0},
      {"an unpaired window of the first's thread", firstSibling, 0},
      {"a child of the second", secondChild, 0},
      {"an unpaired window of the second's thread", secondSibling, 0},
      {"the first, outside a bracket", first, 0},
      {"the second, outside a bracket", second, 0},
      {"a child of the first, inside the first's bracket", firstChild, first},
      {"an unpaired window, inside the second's bracket", secondSibling, second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Rect> before;
    for (const WindowHandle window : all) before.push_back(desk.WindowRect(window));
    if (c.bracketed != 0) stranger.System(c.bracketed, SysBeginHostMove);
    stranger.System(c.to, SysMoveTo, PackShortPair(-32768, -32768));
    stranger.System(c.to, SysResizeTo, PackShortPair(200, 100));
    if (c.bracketed != 0) stranger.System(c.bracketed, SysEndHostMove);
    desk.Settle();
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(desk.WindowRect(all[i]), before[i]) << "window " << i;
    EXPECT_TRUE(Running());
  }
  EXPECT_TRUE(SecondFollowsADragOfTheFirst(60));
}

// Commands and requests addressed to an unpaired window of a paired thread
// (another pairing's, as a second copy of the library serving that window
// sends them) change nothing of this pairing's client and get no answer.
TEST_F(ForgedCommands, WhatIsAddressedToAnUnpairedWindowOfAPairedThreadIsNotThisPairings) {
  const WindowHandle firstSibling = desk.AddWindow(WindowOn(firstThread, {100, 1300, 500, 1600}, u"sibling"));
  const WindowHandle secondSibling = desk.AddWindow(WindowOn(secondThread, {1700, 1300, 2100, 1600}, u"sibling"));
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.ClearEvents();
  for (const WindowHandle sibling : {firstSibling, secondSibling}) {
    stranger.System(sibling, SysBeginHostMove);
    stranger.System(sibling, SysJointMaximizeOn);
    stranger.Send(sibling, RegisteredMessage::MonitorInfoRequestPosMessage, primary & 0xFFFFFFFFu);
    stranger.Send(sibling, RegisteredMessage::MonitorInfoRequestSizeMessage, primary & 0xFFFFFFFFu);
    stranger.System(sibling, SysDetachClient);
  }
  desk.Settle();
  for (const sim::ProcessId process : {firstProcess, secondProcess}) {
    SCOPED_TRACE(process);
    const LayoutClient& client = ClientOf(process);
    EXPECT_TRUE(client.hooks.IsRunning());
    EXPECT_EQ(client.hostMoveCount, 0);
    EXPECT_FALSE(client.jointMaximizeOn);
    sim::EventFilter sends;
    sends.kind = sim::EventKind::Send;
    sends.processId = process;
    EXPECT_TRUE(desk.Events(sends).empty()) << Describe(desk.Events(sends));
  }
  EXPECT_TRUE(Running());
  EXPECT_TRUE(SecondFollowsADragOfTheFirst(60));
}

// A client serves only while its host window lives on the thread it
// attached from. A killed host sends no detach: whatever a stranger sends
// afterwards, a bracket and a move or a monitor request, moves nothing and
// gets no answer, and the client leaves.
class ForgedAfterTheHostDied : public ForgedCommands, public ::testing::WithParamInterface<bool> {};

TEST_P(ForgedAfterTheHostDied, NothingIsObeyedOrAnsweredAndTheClientLeaves) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.KillProcess(hostProcess);
  const Rect before = desk.WindowRect(first);
  desk.ClearEvents();
  if (GetParam()) {
    stranger.Send(first, RegisteredMessage::MonitorInfoRequestPosMessage, primary & 0xFFFFFFFFu);
  } else {
    stranger.System(first, SysBeginHostMove);
    stranger.System(first, SysMoveTo, PackShortPair(10, 10));
  }
  desk.Settle();
  EXPECT_EQ(desk.WindowRect(first), before);
  sim::EventFilter answers;
  answers.kinds = {sim::EventKind::Send, sim::EventKind::Post};
  answers.processId = firstProcess;
  answers.window = stranger.window;
  EXPECT_TRUE(desk.Events(answers).empty()) << Describe(desk.Events(answers));
  EXPECT_FALSE(ClientOf(firstProcess).hooks.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(EitherWay, ForgedAfterTheHostDied, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("MonitorRequest") : std::string("BracketAndMove");
                         });

// The system hands a dead host window's handle out again. A stranger's
// window that receives it is not the host the client attached for (another
// thread owns it): it hears no report, and the client leaves.
TEST_F(ForgedCommands, AStrangersWindowGivenTheDeadHostsHandleHearsNothing) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.KillProcess(hostProcess);
  sim::WindowOptions options = WindowOn(desk.AddThread(stranger.process), {100, 1300, 600, 1700}, u"reused");
  options.reuse = host;
  ASSERT_EQ(desk.AddWindow(options), host);
  desk.ClearEvents();
  desk.DragByCaption(first, {{40, 0}});
  desk.UserActivate(first);
  desk.Settle();
  sim::EventFilter toIt;
  toIt.kinds = {sim::EventKind::Send, sim::EventKind::SendNotify, sim::EventKind::Post};
  toIt.window = host;
  toIt.processId = firstProcess;
  EXPECT_TRUE(desk.Events(toIt).empty()) << Describe(desk.Events(toIt));
  EXPECT_FALSE(ClientOf(firstProcess).hooks.IsRunning());
}

}  // namespace
}  // namespace qnt::test
