#include <gtest/gtest.h>

#include "unit/pair/pair_fixture.h"

namespace qnt::test {
namespace {

class DispatchTest : public PairTest {
 protected:
  void SetUp() override {
    PairTest::SetUp();
    StartPairing(true, true);
    PlaceFrame(windowB, {900, 300, 1300, 500});  // away from where Follow would put it
  }
  // Reports that would change something if acted on: the partner follows.
  bool SecondFollowed() const { return Frame(windowB) == Rect{700, 100, 1100, 600}; }
  // A window of a third process, not paired.
  WindowHandle AddForeignWindow() {
    const sim::ProcessId process = desktop->AddProcess({.name = "foreign"});
    return desktop->AddWindow({.thread = desktop->MainThread(process), .rect = {93, 100, 707, 607}});
  }
};

TEST_F(DispatchTest, MovedReportMakesThePartnerFollow) {
  Report(windowA, FnMoved);
  EXPECT_TRUE(SecondFollowed()) << Text(Frame(windowB));
}

TEST_F(DispatchTest, ReportsAreDroppedWhenNotLinkedOrNotRunning) {
  Host([] { (void)GetWindowPair().Unpair(); });
  StartPairing(true, true, SideBySide, false);  // begun, not linked yet
  PlaceFrame(windowB, {900, 300, 1300, 500});
  Report(windowA, FnMoved);
  EXPECT_FALSE(SecondFollowed());

  LinkPair();
  PlaceFrame(windowB, {900, 300, 1300, 500});  // the arrangement put it against the first
  Host([&] { (void)GetLayoutServer().hostHooks.Stop(); });
  // The hook is gone, so call the dispatcher as the hook would have.
  Host([&] {
    Msg m{.hwnd = hostWindow, .message = ids.function, .wParam = MakeFunctionParam(FnMoved, 0),
          .lParam = static_cast<LParam>(windowA)};
    GetWindowPair().OnFunctionMessage(m);
  });
  EXPECT_FALSE(SecondFollowed());
}

TEST_F(DispatchTest, CodesOutsideTheTableDoNothing) {
  for (const std::int32_t code : {0, -1, 11, 0x7FFF}) {
    SCOPED_TRACE(code);
    desktop->ClearEvents();
    Report(windowA, code);
    EXPECT_FALSE(SecondFollowed());
    EXPECT_TRUE(SystemCodesSentTo(windowB).empty());
  }
  // 0xFFFF in the low word is code -1 whatever the high word says.
  desktop->RunOn(threadA, [&] {
    (void)platform::Post(hostWindow, ids.function, 0x0002FFFF, static_cast<LParam>(windowA));
  });
  desktop->Pump(hostThread);
  EXPECT_FALSE(SecondFollowed());
}

TEST_F(DispatchTest, SizingCarriesTheEdgeInTheHighWord) {
  PlaceFrame(windowB, {700, 100, 1100, 600});
  PlaceFrame(windowA, {100, 100, 760, 640});  // sized by the bottom-right corner
  Report(windowA, FnSizing, kWmszBottomRight);
  EXPECT_RECT(Frame(windowB), (Rect{760, 100, 1100, 640}));
}

// Only for the window that really is in front: a report of a window the
// user is not looking at (a stranger's, or one a later click overtook)
// reorders nothing.
TEST_F(DispatchTest, ActivatedPutsThePartnerBehindTheForegroundWindowOnly) {
  struct Case {
    const char* name;
    WindowHandle foreground;
    bool behind;
  } const cases[] = {
      {"the reporter is in front", windowA, true},
      {"its partner is in front", windowB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop->UserActivate(c.foreground);
    desktop->RunOn(threadB, [&] {
      (void)platform::SetWindowPosition(windowB, kHwndTop, 0, 0, 0, 0, kSwpZOrderOnly);
    });
    responder.log.clear();
    Report(windowA, FnActivated);
    EXPECT_EQ(desktop->IsDirectlyAbove(windowA, windowB), c.behind);
    EXPECT_EQ(responder.LogOf(windowB).empty(), !c.behind);
  }
}

TEST_F(DispatchTest, RestoredBringsAMinimizedPartnerBackBesideAndBehind) {
  desktop->UserMinimize(windowB);
  Report(windowA, FnRestored);
  EXPECT_EQ(desktop->Show(windowB), sim::ShowState::Normal);
  EXPECT_TRUE(SecondFollowed()) << Text(Frame(windowB));
  EXPECT_TRUE(desktop->IsDirectlyAbove(windowA, windowB));
  responder.after = {};  // it refers to this test's locals
}

TEST_F(DispatchTest, RestoredDuringAJointMaximizeSharesTheWorkAreaAfresh) {
  Host([] { GetWindowPair().EnterJointMaximize(Side::First); });
  desktop->UserMinimize(windowB);
  Report(windowA, FnRestored);
  // B was restored to 400 wide and placed against A (600 wide): 0.6 of 1920.
  EXPECT_RECT(Frame(windowA), (Rect{0, 0, 1152, 1040}));
  EXPECT_RECT(Frame(windowB), (Rect{1152, 0, 1920, 1040}));
}

TEST_F(DispatchTest, RestoredLeavesASnappedPartnerAlone) {
  desktop->SetSnapped(windowB, {960, 0, 1920, 1040}, {693, 100, 1107, 607});
  desktop->ClearEvents();
  Report(windowA, FnRestored);
  EXPECT_RECT(desktop->WindowRect(windowB), (Rect{960, 0, 1920, 1040}));
  EXPECT_TRUE(SystemCodesSentTo(windowB).empty());
}

TEST_F(DispatchTest, MinimizedTakesThePartnerAlong) {
  desktop->UserMinimize(windowA);
  Report(windowA, FnMinimized);
  EXPECT_EQ(desktop->Show(windowB), sim::ShowState::Minimized);
  EXPECT_EQ(SystemCodesSentTo(windowB), (std::vector<std::int32_t>{SysBeginHostMove, SysEndHostMove}));

  // Once both are minimized, another report changes nothing.
  desktop->ClearEvents();
  Report(windowB, FnMinimized);
  EXPECT_TRUE(SystemCodesSentTo(windowA).empty());
  EXPECT_EQ(desktop->Show(windowA), sim::ShowState::Minimized);
}

TEST_F(DispatchTest, MinimizedWhileThePartnerIsDraggedIsUndone) {
  PlaceFrame(windowB, {700, 100, 1100, 600});
  Report(windowB, FnMoveStarted);
  EXPECT_EQ(Pair().MovingSide(), Side::Second);
  desktop->UserMinimize(windowA);
  Report(windowA, FnMinimized);
  EXPECT_EQ(desktop->Show(windowA), sim::ShowState::Normal);
  EXPECT_EQ(desktop->Show(windowB), sim::ShowState::Normal);
  EXPECT_RECT(Frame(windowA), (Rect{100, 100, 700, 600}));
  EXPECT_TRUE(desktop->IsDirectlyAbove(windowB, windowA));

  Report(windowA, FnMoveEnded);  // from either window
  EXPECT_EQ(Pair().MovingSide(), std::nullopt);
}

TEST_F(DispatchTest, MaximizedEntersAndJointMaximizeOffLeaves) {
  PlaceFrame(windowB, {700, 100, 1100, 600});
  // A report that no longer describes the window does nothing.
  Report(windowA, FnMaximized);
  EXPECT_FALSE(Pair().JointMaximized());
  desktop->UserMaximize(windowA);
  Report(windowA, FnMaximized);
  EXPECT_TRUE(Pair().JointMaximized());
  EXPECT_EQ(desktop->Show(windowA), sim::ShowState::Normal);
  desktop->UserMaximize(windowB);  // maximized again: it leaves its share
  Report(windowB, FnJointMaximizeOff);
  EXPECT_FALSE(Pair().JointMaximized());
  EXPECT_RECT(Frame(windowA), (Rect{100, 100, 700, 600}));
}

TEST_F(DispatchTest, JointDraggedRecentres) {
  PlaceFrame(windowB, {700, 100, 1100, 600});
  Host([] { GetWindowPair().EnterJointMaximize(Side::First); });
  // Dragged out of it: the block shows at (100, 100)-(1100, 600).
  PlaceFrame(windowA, {100, 100, 700, 600});
  PlaceFrame(windowB, {700, 100, 1100, 600});
  Report(windowA, FnJointDragged);
  EXPECT_FALSE(Pair().JointMaximized());
  EXPECT_RECT(Pair().JointRect(), (Rect{100, 100, 1100, 600}));
}

TEST_F(DispatchTest, ReportsFromAWindowThatIsNotPairedChangeNothing) {
  const WindowHandle foreign = AddForeignWindow();
  for (const std::int32_t code : {FnMoved, FnMaximized, FnJointMaximizeOff, FnJointDragged,
                                  FnMinimized, FnMoveStarted}) {
    SCOPED_TRACE(code);
    desktop->ClearEvents();
    Report(foreign, code);
    EXPECT_FALSE(Pair().JointMaximized());
    EXPECT_EQ(Pair().MovingSide(), std::nullopt);
    EXPECT_TRUE(desktop->Events(sim::EventFilter{.kind = sim::EventKind::Send, .processId = hostProcess}).empty());
  }
  // Nor does a report with a null window.
  desktop->RunOn(threadA, [&] {
    (void)platform::Post(hostWindow, ids.function, MakeFunctionParam(FnMaximized, 0), 0);
  });
  desktop->Pump(hostThread);
  EXPECT_FALSE(Pair().JointMaximized());
}

TEST_F(DispatchTest, HandlesMatchOnTheirLowThirtyTwoBits) {
  // A sender that sign-extended the handle the host stored zero-extended.
  const WindowHandle signExtended = windowA | 0xFFFFFFFF00000000ull;
  desktop->RunOn(threadA, [&] {
    (void)platform::Post(hostWindow, ids.function, MakeFunctionParam(FnMoved, 0),
                         static_cast<LParam>(signExtended));
  });
  desktop->Pump(hostThread);
  EXPECT_TRUE(SecondFollowed());
}


// A modal loop in the host (a dialog opened while the engine waits in a send)
// takes the next report from the queue: it waits until the report being
// handled ends, instead of running inside it.
TEST_F(DispatchTest, AReportTakenDuringAnotherOneRunsAfterIt) {
  desktop->UserActivate(windowA);  // the nested report's claim is true
  responder.log.clear();
  bool nested = false;
  responder.after = [&](WindowHandle window, const std::string& entry) {
    if (nested || window != windowB || entry != "Begin") return;
    nested = true;
    Msg report;
    report.hwnd = hostWindow;
    report.message = ids.function;
    report.wParam = static_cast<WParam>(FnActivated);
    report.lParam = static_cast<LParam>(windowA);
    Host([&] { GetWindowPair().OnFunctionMessage(report); });
  };
  Report(windowA, FnMoved);
  ASSERT_TRUE(nested);
  EXPECT_TRUE(SecondFollowed());
  EXPECT_EQ(responder.deepestBracket[windowB], 1);
  responder.after = {};  // it refers to this test's locals
  // The follow's bracket closes before the activation probes the window.
  EXPECT_EQ(responder.LogOf(windowB), (std::vector<std::string>{"Begin", "End", "Probe"}));
  EXPECT_TRUE(desktop->IsDirectlyAbove(windowA, windowB));
}

}  // namespace
}  // namespace qnt::test
