// A FnMoved or FnSizing is passed over when a newer report of the same kind
// from the same window already waits in the host's queue: the newer one does
// the same follow with fresher positions. Anything else is handled as before.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/transport.h"
#include "qntlib.h"
#include "unit/system/system_fixture.h"

namespace qnt::test {
namespace {

class ReportCoalescing : public SystemFixture {
 protected:
  void SetUp() override {
    SystemFixture::SetUp();
    ASSERT_EQ(Pair(), QNT_START_OK);
    desk.ClearEvents();
  }

  // Posts reports from window's own thread, as its client would, without
  // letting the host run in between.
  void Report(WindowHandle window, sim::ThreadId thread, const std::vector<std::pair<int, int>>& reports) {
    desk.RunOn(thread, [&] {
      for (const auto& [code, extra] : reports) (void)PostFunction(host, code, extra, window);
    });
  }

  // Follows the host carried out against the second window: its move requests.
  int MoveRequestsTo(WindowHandle window) {
    int count = 0;
    for (const sim::Event& event : HostSendsTo(window)) {
      if (event.message == Id(RegisteredMessage::SystemMessage) && SystemCodeOf(event.wParam) == SysMoveTo) ++count;
    }
    return count;
  }
};

TEST_F(ReportCoalescing, ThreeWaitingMovesOfOneWindowGiveOneFollowToTheLatestPosition) {
  desk.PlaceWindow(first, {400, 260, 1600, 1060});  // silently: the reports below tell of it
  Report(first, firstThread, {{FnMoved, 0}, {FnMoved, 0}, {FnMoved, 0}});
  desk.Settle();
  EXPECT_EQ(MoveRequestsTo(second), 1);
  const Rect f = Frame(first);
  EXPECT_TRUE(FrameNear(Frame(second), {f.right, f.top, f.right + 786, f.bottom}, kMapped));
}

TEST_F(ReportCoalescing, AReportOfAnotherKindInBetweenKeepsBothMoves) {
  desk.PlaceWindow(first, {400, 260, 1600, 1060});
  Report(first, firstThread, {{FnMoved, 0}, {FnMoveEnded, 0}, {FnMoved, 0}});
  desk.Settle();
  EXPECT_EQ(MoveRequestsTo(second), 2);
  sim::EventFilter follows;
  follows.kind = sim::EventKind::Send;
  follows.processId = hostProcess;
  follows.window = second;
  follows.messages = {Id(RegisteredMessage::MonitorInfoRequestPosMessage)};
  EXPECT_EQ(desk.Events(follows).size(), 2u);  // neither was passed over
}

TEST_F(ReportCoalescing, MovesOfTheOtherWindowAreNotTheSameKind) {
  Report(first, firstThread, {{FnMoved, 0}});
  Report(second, secondThread, {{FnMoved, 0}});
  desk.Settle();
  sim::EventFilter brackets;
  brackets.kind = sim::EventKind::Send;
  brackets.processId = hostProcess;
  brackets.messages = {Id(RegisteredMessage::SystemMessage)};
  int opened = 0;
  for (const sim::Event& event : desk.Events(brackets)) opened += SystemCodeOf(event.wParam) == SysBeginHostMove;
  EXPECT_EQ(opened, 2);  // one follow of each
}

TEST_F(ReportCoalescing, SizingsByDifferentEdgesAreNotTheSameKind) {
  desk.PlaceWindow(first, {300, 200, 1560, 1000});  // the right edge moved out by 60
  Report(first, firstThread, {{FnSizing, kWmszRight}, {FnSizing, kWmszBottomRight}, {FnSizing, kWmszBottomRight}});
  desk.Settle();
  // The right edge's and the last bottom-right's; the first bottom-right is passed over.
  EXPECT_EQ(MoveRequestsTo(second), 2);
  sim::EventFilter follows;
  follows.kind = sim::EventKind::Send;
  follows.processId = hostProcess;
  follows.window = second;
  follows.messages = {Id(RegisteredMessage::MonitorInfoRequestPosMessage)};
  EXPECT_EQ(desk.Events(follows).size(), 2u);
  const Rect f = Frame(first);
  EXPECT_TRUE(FrameNear(Frame(second), {f.right, f.top, 2279, f.bottom}, kMapped));
}

TEST_F(ReportCoalescing, EveryReportStillReachesTheHostWindow) {
  Report(first, firstThread, {{FnMoved, 0}, {FnMoved, 0}, {FnMoved, 0}});
  desk.Settle();
  sim::EventFilter arrived;
  arrived.kind = sim::EventKind::WindowProc;
  arrived.window = host;
  arrived.messages = {Id(RegisteredMessage::FunctionMessage)};
  EXPECT_EQ(desk.Events(arrived).size(), 3u);
}

}  // namespace
}  // namespace qnt::test
