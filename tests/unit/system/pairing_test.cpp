#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qntlib.h"
#include "system_fixture.h"

namespace qnt::test {
namespace {

class SystemPairing : public SystemFixture {};

struct ArrangeCase {
  std::string name;
  Rect firstWindow;  // window rectangle before pairing; its frame is inset by 7, 0, 7, 7
  Rect firstFrame;   // expected visible frames afterwards
  Rect secondFrame;
};

// Pairing pulls the block (first frame + the second's width) into the work
// area of the first window's monitor, and puts the second against the first.
TEST_F(SystemPairing, ArrangesTheBlockSideBySideInsideTheWorkArea) {
  const std::vector<ArrangeCase> cases = {
      {"fits where it is", {300, 200, 1500, 1000}, {307, 200, 1493, 993}, {1493, 200, 2279, 993}},
      // Frame (3407, 200)-(4593, 993): block right 5379 is 1539 past 3840.
      {"hanging off the right edge", {3400, 200, 4600, 1000}, {1868, 200, 3054, 993}, {3054, 200, 3840, 993}},
      // On the monitor left of the primary: frame (-993, 100)-(193, 893),
      // block right 979; shifted by -979, then held at the left edge -1920.
      {"monitor left of the primary", {-1000, 100, 200, 900}, {-1920, 100, -734, 893}, {-734, 100, 52, 893}},
  };
  for (const ArrangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    desk.PlaceWindow(first, c.firstWindow);
    desk.PlaceWindow(second, {1700, 300, 2500, 1100});
    ASSERT_EQ(Pair(), QNT_START_OK);
    EXPECT_TRUE(FrameNear(Frame(first), c.firstFrame, kAware));
    EXPECT_TRUE(FrameNear(Frame(second), c.secondFrame, kMapped));
    EXPECT_EQ(desk.Show(first), sim::ShowState::Normal);
    EXPECT_EQ(desk.Show(second), sim::ShowState::Normal);
    // The last ordering puts the first directly behind the second.
    EXPECT_TRUE(desk.IsDirectlyAbove(second, first));
    ASSERT_EQ(Stop(), QNT_STOP_OK);
    ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
  }
}

TEST_F(SystemPairing, AttachesFirstThenSecondAndOnlyTheAwareSideAcknowledges) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
  sim::EventFilter filter;
  filter.kind = sim::EventKind::Send;
  filter.messages = {system};
  const MessageIdSet ids = Ids();
  QNT_EXPECT_SUBSEQUENCE(desk.Events(filter),
                         Then(Attached(first, ids), PlacedByHostNotice(host, ids), Attached(second, ids)),
                         "attach order");
  const WindowPair& pair = desk.StateOf(hostProcess).pair;
  EXPECT_TRUE((pair.PlacementOf(Side::First) == Placement::ByHost));
  EXPECT_FALSE((pair.PlacementOf(Side::Second) == Placement::ByHost));
  EXPECT_EQ(ClientOf(firstProcess).targetWindow, first);
  EXPECT_EQ(ClientOf(secondProcess).targetWindow, second);
  EXPECT_EQ(ClientOf(secondProcess).hostWindow, host);
  // The unaware side is placed through its client, in its own view.
  sim::EventFilter moves;
  moves.kind = sim::EventKind::Send;
  moves.window = first;
  moves.messages = {system};
  for (const sim::Event& event : desk.Events(moves)) EXPECT_NE(SystemCodeOf(event.wParam), SysMoveTo);
}

// Both paired windows in one process: only the first attaches; the second
// is moved through that process's one client.
TEST_F(SystemPairing, BothWindowsInOneProcess) {
  const sim::ProcessId both = desk.AddProcess(ProcessWith(true, "both"));
  const sim::ThreadId thread = desk.MainThread(both);
  const WindowHandle one = desk.AddWindow(WindowOn(thread, {300, 200, 1500, 1000}, u"one"));
  const WindowHandle two = desk.AddWindow(WindowOn(thread, {1700, 300, 2500, 1100}, u"two"));
  ASSERT_EQ(Start(host, one, two), QNT_START_OK);
  EXPECT_EQ(ClientOf(both).targetWindow, one);
  const WindowPair& pair = desk.StateOf(hostProcess).pair;
  EXPECT_TRUE((pair.PlacementOf(Side::First) == Placement::ByHost));
  EXPECT_FALSE((pair.PlacementOf(Side::Second) == Placement::ByHost));
  EXPECT_TRUE(FrameNear(Frame(one), {307, 200, 1493, 993}, kAware));
  EXPECT_TRUE(FrameNear(Frame(two), {1493, 200, 2279, 993}, kAware));

  desk.DragByCaption(one, {{100, 0}, {100, 50}});
  desk.Settle();
  EXPECT_TRUE(FrameNear(Frame(one), {507, 250, 1693, 1043}, kAware));
  EXPECT_TRUE(FrameNear(Frame(two), {1693, 250, 2479, 1043}, kAware));
  // The second window is not watched: dragging it moves it alone.
  desk.DragByCaption(two, {{0, 100}});
  desk.Settle();
  EXPECT_TRUE(FrameNear(Frame(one), {507, 250, 1693, 1043}, kAware));
  EXPECT_EQ(desk.StateOf(both).clients.ForThread(desk.MainThread(both)).hostMoveCount, 0);
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  ExpectNothingLeft({hostProcess, both});
}

// The two windows on two threads of one process: each thread has a client
// of its own, and both are placed.
TEST_F(SystemPairing, BothWindowsInOneProcessOnTwoThreads) {
  const sim::ProcessId both = desk.AddProcess(ProcessWith(true, "both"));
  const WindowHandle one = desk.AddWindow(WindowOn(desk.MainThread(both), {300, 200, 1500, 1000}, u"one"));
  const WindowHandle two = desk.AddWindow(WindowOn(desk.AddThread(both), {1700, 300, 2500, 1100}, u"two"));
  ASSERT_EQ(Start(host, one, two), QNT_START_OK);
  EXPECT_EQ(ClientOf(both).targetWindow, one);
  EXPECT_TRUE(FrameNear(Frame(one), {307, 200, 1493, 993}, kAware));
  EXPECT_TRUE(FrameNear(Frame(two), {1493, 200, 2279, 993}, kAware));
}

// The host's own window as the first of the pair: the host process is a
// client of itself.
TEST_F(SystemPairing, HostWindowAsOneOfThePair) {
  // Host frame (2607, 1500)-(3193, 1893): block right 3979, 139 too far.
  ASSERT_EQ(Start(host, host, second), QNT_START_OK);
  EXPECT_EQ(ClientOf(hostProcess).targetWindow, host);
  EXPECT_TRUE((desk.StateOf(hostProcess).pair.PlacementOf(Side::First) == Placement::ByHost));
  EXPECT_TRUE(FrameNear(Frame(host), {2468, 1500, 3054, 1893}, kAware));
  EXPECT_TRUE(FrameNear(Frame(second), {3054, 1500, 3840, 1893}, kMapped));

  desk.DragByCaption(host, {{-100, 0}, {-100, -100}});
  desk.Settle();
  Rect h = Frame(host);
  EXPECT_TRUE(FrameNear(h, {2268, 1400, 2854, 1793}, kAware));
  EXPECT_TRUE(FrameNear(Frame(second), {h.right, h.top, h.right + 786, h.bottom}, kMapped));

  desk.DragByCaption(second, {{-200, 0}, {0, 100}});
  desk.Settle();
  const Rect s = Frame(second);
  h = Frame(host);
  EXPECT_TRUE(FrameNear(h, {s.left - 586, s.top, s.left, s.bottom}, kAware));
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  ExpectNothingLeft({hostProcess, secondProcess});
}

struct StartFault {
  std::string name;
  int hookType;
  sim::ThreadId thread;  // the thread whose install fails
  std::uint32_t error;
  std::u16string textStart;
};

// A hook that cannot be installed fails the start; the roll-back leaves
// nothing installed and the windows where they were.
TEST_F(SystemPairing, FailedHookInstallRollsBackEverything) {
  const std::vector<StartFault> faults = {
      {"host message hook", kWhGetMessage, hostThread, kErrorAccessDenied,
       u"Cannot start the host hooks: ErrorCode(0x00000005)"},
      {"first window's attach hook", kWhCallWndProcRet, firstThread, kErrorAccessDenied,
       u"Cannot start the first window's attach hooks: ErrorCode(0x00000005)"},
      {"second window's attach hook", kWhCallWndProcRet, secondThread, kErrorHookNeedsHmod,
       u"Cannot start the second window's attach hooks: ErrorCode(0x00000594)"},
  };
  for (const StartFault& f : faults) {
    SCOPED_TRACE(f.name);
    const Rect firstBefore = Frame(first);
    const Rect secondBefore = Frame(second);
    sim::InstallFault fault;
    fault.error = f.error;
    fault.hookType = f.hookType;
    fault.targetThread = f.thread;
    fault.once = true;
    desk.FailInstall(fault);
    EXPECT_EQ(Pair(), QNT_START_REFUSED);
    EXPECT_FALSE(Running());
    const std::u16string& text = desk.StateOf(hostProcess).server.errorText;
    EXPECT_EQ(text.substr(0, f.textStart.size()), f.textStart);
    EXPECT_EQ(Frame(first), firstBefore);
    EXPECT_EQ(Frame(second), secondBefore);
    ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
    desk.ClearFaults();
  }
  // And a pairing after the failures works.
  EXPECT_EQ(Pair(), QNT_START_OK);
}

}  // namespace
}  // namespace qnt::test
