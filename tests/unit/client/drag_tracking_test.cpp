#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client_fixture.h"

namespace qnt::test {
namespace {

using Codes = std::vector<std::int32_t>;

class ClientDragTracking : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    Attach();
  }

  // The reports of the release alone: everything posted during the steps is
  // dropped as each step ends.
  void DropReportsAtEachStep() {
    desk.SetDragStepObserver([this](WindowHandle, int) { desk.ClearEvents(); });
  }
};

// The release, from each state a hold can end in: the joint-maximize report
// comes first, then the end of the move.
struct ReleaseCase {
  std::string name;
  bool moving;
  std::int32_t sizingEdge;
  bool leftWorkArea;
  Codes expected;
};

TEST_F(ClientDragTracking, ReleaseReportsInOrderByWhatTheHoldDid) {
  const std::vector<ReleaseCase> cases = {
      {"moved out of the joint layout", true, 0, true, {FnJointDragged, FnMoveEnded}},
      {"top edge sized out", false, kWmszTop, true, {FnSizing, FnJointDragged}},
      {"top-left corner is not the top edge", false, kWmszTopLeft, true, {FnSizing, FnJointMaximizeOff}},
      {"top-right corner is not the top edge", false, kWmszTopRight, true, {FnSizing, FnJointMaximizeOff}},
      {"left edge sized out", false, kWmszLeft, true, {FnSizing, FnJointMaximizeOff}},
      {"moved, still filling", true, 0, false, {FnMoveEnded}},
      {"sized, still filling", false, kWmszRight, false, {FnSizing}},
      {"plain click", false, 0, false, {}},
  };
  // A sizing hold reports its edge once more at the release, first, so the
  // host follows the size the last step left.
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutClient& client = Client();
    client.holding = true;
    client.moving = c.moving;
    client.sizingEdge = c.sizingEdge;
    client.leftWorkArea = c.leftWorkArea;
    client.leaveReported = false;
    desk.SetLeftButton(false);
    desk.ClearEvents();
    SendToTarget(kPoll);
    EXPECT_EQ(ReportCodes(), c.expected);
    EXPECT_FALSE(client.holding);
    EXPECT_FALSE(client.moving);
    EXPECT_FALSE(client.leftWorkArea);
    EXPECT_EQ(client.sizingEdge, 0);
    EXPECT_EQ(client.leaveReported, c.leftWorkArea);
  }
}

TEST_F(ClientDragTracking, PressOverTheCaptionStartsAHoldThatClearsTheLastOne) {
  LayoutClient& client = Client();
  client.leftWorkArea = true;
  client.moving = true;
  client.sizingEdge = kWmszBottom;
  PressOnCaption();
  EXPECT_TRUE(client.holding);
  EXPECT_FALSE(client.leftWorkArea);
  EXPECT_FALSE(client.moving);
  EXPECT_EQ(client.sizingEdge, 0);
  EXPECT_TRUE(Reports().empty());  // a press posts nothing
}

TEST_F(ClientDragTracking, HoldStaysOnWhereverTheCursorGoesUntilTheButtonIsUp) {
  PressOnCaption();
  desk.SetCursor({1500, 800});  // over the host window
  SendToTarget(kPoll);
  EXPECT_TRUE(Client().holding);
  desk.SetLeftButton(false);
  SendToTarget(kPoll);
  EXPECT_FALSE(Client().holding);
}

TEST_F(ClientDragTracking, NoHoldWithoutTheButtonOrAwayFromTheWindow) {
  desk.SetCursor(CaptionPoint(first));
  desk.SetLeftButton(false);
  SendToTarget(kPoll);
  EXPECT_FALSE(Client().holding);

  desk.SetLeftButton(true);
  desk.SetCursor({1500, 800});  // pressed over another window
  SendToTarget(kPoll);
  EXPECT_FALSE(Client().holding);

  desk.SetCursor(CaptionPoint(first));
  desk.SetCursorUnreadable(true);
  SendToTarget(kPoll);
  EXPECT_FALSE(Client().holding);
  EXPECT_TRUE(Reports().empty());
}

// The hold is the top-level window's wherever the press lands on it: a
// press over one of its children (a control) begins it too, and a click that
// moves and sizes nothing reports nothing at its release.
TEST_F(ClientDragTracking, PressOverAChildStartsAHoldOfItsWindowThatAClickLeavesSilent) {
  const Rect frame = desk.WindowRect(first);
  const WindowHandle child = desk.AddWindow(
      ChildOn(firstThread, {frame.left + 20, frame.top + 60, frame.right - 20, frame.bottom - 20}, first));
  const Point inChild{frame.left + 100, frame.top + 200};
  desk.SetCursor(inChild);
  desk.SetLeftButton(true);
  desk.QueueMouseMessage(child, kWmLButtonDown, inChild, sim::kHtClient);
  desk.Pump(firstThread);
  EXPECT_TRUE(Client().holding);
  desk.SetLeftButton(false);
  desk.QueueMouseMessage(child, kWmLButtonUp, inChild, sim::kHtClient);
  desk.Pump(firstThread);
  EXPECT_FALSE(Client().holding);
  EXPECT_TRUE(Reports().empty());
}

// The mouse procedure polls for the mouse messages of the target and of its
// children, not for those of the thread's other top-level windows.
TEST_F(ClientDragTracking, MouseMessagesPollForTheTargetAndItsChildrenOnly) {
  const Rect frame = desk.WindowRect(first);
  const WindowHandle child = desk.AddWindow(
      ChildOn(firstThread, {frame.left + 20, frame.top + 60, frame.right - 20, frame.bottom - 20}, first));
  const WindowHandle other = desk.AddWindow(WindowOn(firstThread, {1000, 100, 1400, 500}));
  desk.SetCursor(CaptionPoint(first));
  desk.SetLeftButton(true);
  desk.QueueMouseMessage(other, kWmMouseMove, CaptionPoint(first), sim::kHtClient);
  desk.Pump(firstThread);
  EXPECT_FALSE(Client().holding);
  desk.QueueMouseMessage(child, kWmMouseMove, CaptionPoint(first), sim::kHtClient);
  desk.Pump(firstThread);
  EXPECT_TRUE(Client().holding);
  // The release is seen over the child as well.
  desk.SetLeftButton(false);
  desk.QueueMouseMessage(child, kWmLButtonUp, CaptionPoint(first), sim::kHtClient);
  desk.Pump(firstThread);
  EXPECT_FALSE(Client().holding);
}

TEST_F(ClientDragTracking, MousePollIsSilencedByAnOpenBracket) {
  Command(SysBeginHostMove);
  desk.SetCursor(CaptionPoint(first));
  desk.SetLeftButton(true);
  desk.QueueMouseMessage(first, kWmMouseMove, CaptionPoint(first), sim::kHtCaption);
  desk.Pump(firstThread);
  EXPECT_FALSE(Client().holding);
}

TEST_F(ClientDragTracking, CaptionDragStartsReportsMovesAndEnds) {
  desk.DragByCaption(first, {{10, 0}, {10, 0}, {0, 10}});
  const Codes codes = ReportCodes();
  const auto started = std::find(codes.begin(), codes.end(), FnMoveStarted);
  ASSERT_NE(started, codes.end()) << ::testing::PrintToString(codes);
  ASSERT_NE(started + 1, codes.end());
  EXPECT_EQ(*(started + 1), FnActivated);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), FnMoveStarted), 1);
  EXPECT_EQ(std::count(started, codes.end(), FnMoved), 3);
  EXPECT_EQ(codes.back(), FnMoveEnded);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), FnRestored), 0);  // WM_SIZE is not reported while moving
  EXPECT_FALSE(Client().holding);
  EXPECT_FALSE(Client().moving);
}

TEST_F(ClientDragTracking, BorderDragReportsSizingOnlyAndItsEdgeOnceMoreAtTheRelease) {
  desk.SizeByEdge(first, kWmszLeft, {{-10, 0}, {-10, 0}});
  const std::vector<Report> reports = Reports();
  const auto firstSizing = std::find_if(reports.begin(), reports.end(), [](const Report& r) { return r.code == FnSizing; });
  ASSERT_NE(firstSizing, reports.end());
  Codes after;
  for (auto it = firstSizing; it != reports.end(); ++it) after.push_back(it->code);
  // The first WM_SIZING of the hold brings the partner along; WM_MOVE and
  // WM_SIZE of the sizing are not reported, and the release repeats the edge
  // once the last step has landed.
  EXPECT_EQ(after, (Codes{FnSizing, FnActivated, FnSizing, FnSizing}));
  EXPECT_EQ(firstSizing->extra, static_cast<std::uint32_t>(kWmszLeft));
  EXPECT_EQ(reports.back().extra, static_cast<std::uint32_t>(kWmszLeft));
  EXPECT_EQ(Client().sizingEdge, 0);
}

// The ways a window is dragged, each giving the reports of a caption drag or
// a border drag by the system's loop: through a hosted title bar over the
// caption (the press lands on the child, the system runs the loop on the
// window), and by the program's own code with no loop at all (pressed on the
// window or on a child of it).
enum class DragWay { SystemLoop, TitleBar, OwnCode, OwnCodeOnChild };

struct WayCase {
  const char* name;
  DragWay way;
};

const WayCase kDragWays[] = {
    {"the system's loop", DragWay::SystemLoop},
    {"a title bar child over the caption", DragWay::TitleBar},
    {"the program's own code", DragWay::OwnCode},
    {"the program's own code, pressed on a child", DragWay::OwnCodeOnChild},
};

// A drag of the target by edge (0: a move) in steps, and the reports it
// must give.
struct WayDrag {
  const char* name;
  int edge;
  std::vector<Point> steps;
  Codes expected;
};

class ClientDragWays : public ClientDragTracking {
 protected:
  // Runs f(way, child) for every way, with the child the way presses on (0
  // when none), which is closed afterwards.
  template <class F>
  void ForEachWay(F&& f) {
    for (const WayCase& way : kDragWays) {
      SCOPED_TRACE(way.name);
      WindowHandle child = 0;
      const Rect frame = desk.WindowRect(first);
      if (way.way == DragWay::TitleBar) {
        sim::WindowOptions bar = ChildOn(firstThread, {}, first, u"title bar");
        bar.titleBar = true;
        child = desk.AddWindow(bar);
      } else if (way.way == DragWay::OwnCodeOnChild) {
        child = desk.AddWindow(ChildOn(firstThread, {frame.left + 20, frame.top + 60, frame.left + 300, frame.top + 200}, first));
      }
      f(way.way, child);
      if (child != 0) desk.RunOn(firstThread, [&] { (void)platform::Send(child, kWmClose, 0, 0); });
    }
  }
  // Drags first by edge (0: a move) through the way.
  void Drag(DragWay way, WindowHandle child, int edge, const std::vector<Point>& steps) {
    if (way == DragWay::OwnCode || way == DragWay::OwnCodeOnChild) {
      desk.DragByOwnCode(first, edge, steps, child);
    } else if (edge == 0) {
      desk.DragByCaption(first, steps);
    } else {
      desk.SizeByEdge(first, edge, steps);
    }
  }
  // The codes from the first report of the drag on.
  Codes CodesOfTheDrag() {
    const Codes codes = ReportCodes();
    const auto start = std::find_if(codes.begin(), codes.end(),
                                    [](std::int32_t code) { return code == FnMoveStarted || code == FnSizing; });
    return Codes(start, codes.end());
  }
};

// A move and a sizing of each edge report the same, whichever way they are
// made: the start, the partner brought along, each step, and the release's
// last report.
TEST_F(ClientDragWays, EveryWayReportsTheStepsAndTheReleaseOfTheLoop) {
  const std::vector<WayDrag> drags = {
      {"moved", 0, {{10, 0}, {10, 0}, {0, 10}},
       {FnMoveStarted, FnActivated, FnMoved, FnMoved, FnMoved, FnMoveEnded}},
      {"right edge sized", kWmszRight, {{20, 0}, {20, 0}}, {FnSizing, FnActivated, FnSizing, FnSizing}},
      {"left edge sized", kWmszLeft, {{-10, 0}, {-10, 0}}, {FnSizing, FnActivated, FnSizing, FnSizing}},
      {"top edge sized", kWmszTop, {{0, -10}, {0, -10}}, {FnSizing, FnActivated, FnSizing, FnSizing}},
      {"bottom-right corner sized", kWmszBottomRight, {{10, 10}, {10, 10}},
       {FnSizing, FnActivated, FnSizing, FnSizing}},
  };
  ForEachWay([&](DragWay way, WindowHandle child) {
    for (const WayDrag& drag : drags) {
      SCOPED_TRACE(drag.name);
      desk.PlaceWindow(first, {100, 100, 900, 700});
      desk.ClearEvents();
      Drag(way, child, drag.edge, drag.steps);
      EXPECT_EQ(CodesOfTheDrag(), drag.expected) << ::testing::PrintToString(ReportCodes());
      const std::vector<Report> reports = Reports();
      if (drag.edge != 0 && !reports.empty()) {
        EXPECT_EQ(reports.back().extra, static_cast<std::uint32_t>(drag.edge));
      }
      EXPECT_FALSE(Client().holding);
      EXPECT_FALSE(Client().moving);
      EXPECT_EQ(Client().sizingEdge, 0);
    }
  });
}

// Out of the joint layout (the left share of a side-by-side pair), whichever
// way the window is dragged: the release's reports only.
TEST_F(ClientDragWays, EveryWayOfDraggingLeavesTheJointLayout) {
  const std::vector<WayDrag> drags = {
      {"dragged away", 0, {{40, 0}, {40, 0}}, {FnJointDragged, FnMoveEnded}},
      {"left edge inward", kWmszLeft, {{5, 0}, {5, 0}}, {FnSizing, FnJointMaximizeOff}},
      {"inner edge along the split", kWmszRight, {{-50, 0}, {-50, 0}}, {FnSizing}},
  };
  DropReportsAtEachStep();
  desk.PlaceWindow(first, {0, 0, 960, 1040});
  ForEachWay([&](DragWay way, WindowHandle child) {
    for (const WayDrag& drag : drags) {
      SCOPED_TRACE(drag.name);
      desk.PlaceWindow(first, {0, 0, 960, 1040});
      Command(SysJointMaximizeOn);
      Client().leaveReported = false;
      desk.ClearEvents();
      Drag(way, child, drag.edge, drag.steps);
      EXPECT_EQ(ReportCodes(), drag.expected);
    }
  });
}

// A loop the keyboard runs (Alt+Space, then the arrows) holds no button: the
// loop's own messages begin and end the hold.
TEST_F(ClientDragTracking, AMoveLoopWithoutTheButtonIsAHoldFromItsStartToItsEnd) {
  desk.SetLeftButton(false);
  SendToTarget(kWmEnterSizeMove);
  EXPECT_TRUE(Client().holding);
  for (int step = 0; step < 2; ++step) {
    Rect moving = desk.WindowRect(first);
    SendToTarget(kWmMoving, 0, reinterpret_cast<LParam>(&moving));
    SendToTarget(kWmMove);
  }
  EXPECT_TRUE(Client().holding);
  SendToTarget(kWmExitSizeMove);
  EXPECT_FALSE(Client().holding);
  EXPECT_EQ(ReportCodes(), (Codes{FnMoveStarted, FnActivated, FnMoved, FnMoved, FnMoveEnded}));
}

// ---- The fill test in joint maximize -----------------------------------------

class ClientJointFill : public ClientDragTracking {
 protected:
  void SetUp() override {
    ClientDragTracking::SetUp();
    // The left share of a side-by-side joint maximize: top, left and bottom
    // on the work area's edges, the right one along the split.
    desk.PlaceWindow(first, {0, 0, 960, 1040});
    Command(SysJointMaximizeOn);
    DropReportsAtEachStep();
  }
};

struct FillCase {
  std::string name;
  bool byCaption;  // else by edge
  int edge;
  std::vector<Point> steps;
  bool jointMaximizeOn;
  Codes atRelease;
};

TEST_F(ClientJointFill, DragsThatLeaveFewerThanThreeSidesAtTheEdgeAreReported) {
  // The test acts from the second WM_MOVING / WM_SIZING of a hold, on the
  // rectangle the earlier steps produced.
  const std::vector<FillCase> cases = {
      {"dragged away", true, 0, {{40, 0}, {40, 0}}, true, {FnJointDragged, FnMoveEnded}},
      {"one step only is never tested", true, 0, {{400, 0}}, true, {FnMoveEnded}},
      {"left side 2 pixels inside still reaches the edge", true, 0, {{2, 0}, {0, 1}}, true, {FnMoveEnded}},
      {"left side 3 pixels inside does not", true, 0, {{3, 0}, {0, 1}}, true, {FnJointDragged, FnMoveEnded}},
      {"top edge down", false, kWmszTop, {{0, 5}, {0, 5}}, true, {FnSizing, FnJointDragged}},
      {"top edge 2 pixels down", false, kWmszTop, {{0, 2}, {0, 1}}, true, {FnSizing}},
      {"left edge inward", false, kWmszLeft, {{5, 0}, {5, 0}}, true, {FnSizing, FnJointMaximizeOff}},
      {"top-left corner inward", false, kWmszTopLeft, {{5, 5}, {5, 5}}, true, {FnSizing, FnJointMaximizeOff}},
      {"bottom edge up", false, kWmszBottom, {{0, -5}, {0, -5}}, true, {FnSizing, FnJointMaximizeOff}},
      {"inner edge along the split", false, kWmszRight, {{-50, 0}, {-50, 0}}, true, {FnSizing}},
      {"outside joint maximize", true, 0, {{400, 0}, {400, 0}}, false, {FnMoveEnded}},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    desk.PlaceWindow(first, {0, 0, 960, 1040});
    Command(c.jointMaximizeOn ? SysJointMaximizeOn : SysJointMaximizeOff);
    Client().leaveReported = false;
    desk.ClearEvents();
    if (c.byCaption) {
      desk.DragByCaption(first, c.steps);
    } else {
      desk.SizeByEdge(first, c.edge, c.steps);
    }
    EXPECT_EQ(ReportCodes(), c.atRelease);
    EXPECT_FALSE(Client().leftWorkArea);
    const bool left = std::find(c.atRelease.begin(), c.atRelease.end(), FnJointDragged) != c.atRelease.end() ||
                      std::find(c.atRelease.begin(), c.atRelease.end(), FnJointMaximizeOff) != c.atRelease.end();
    EXPECT_EQ(Client().leaveReported, left);
  }
}

TEST_F(ClientJointFill, UnreadableMonitorCountsAsFilling) {
  desk.SetMonitorInfoUnreadable(0, true);
  desk.DragByCaption(first, {{300, 0}, {300, 0}});
  EXPECT_EQ(ReportCodes(), (Codes{FnMoveEnded}));
}

TEST_F(ClientJointFill, FillTestDirectlyOnTheWindowRectangle) {
  // The same limits straight on CheckWorkAreaFill: bottom edge up by 2 and 3.
  for (const auto& [inside, leaves] : std::vector<std::pair<int, bool>>{{2, false}, {3, true}, {-5, false}}) {
    SCOPED_TRACE(inside);
    desk.PlaceWindow(first, {0, 0, 960, 1040 - inside});
    desk.RunOn(firstThread, [&] {
      LayoutClient& client = GetLayoutClient();
      client.leftWorkArea = false;
      client.sizingEdge = kWmszBottom;
      CheckWorkAreaFill(client.targetWindow);
      EXPECT_EQ(client.leftWorkArea, leaves);
      client.sizingEdge = 0;
      client.moving = false;
      client.leftWorkArea = false;
      CheckWorkAreaFill(client.targetWindow);  // neither moving nor sizing: no test
      EXPECT_FALSE(client.leftWorkArea);
    });
  }
}

}  // namespace
}  // namespace qnt::test
