#include <gtest/gtest.h>

#include "unit/pair/pair_fixture.h"

namespace qnt::test {
namespace {

class DispatchTest : public PairTest {
 protected:
  void SetUp() override {
    PairTest::SetUp();
    StartPairing(true, true);
    PlaceFrame(second, {900, 300, 1300, 500});  // away from where Follow would put it
  }
  // Reports that would change something if acted on: the partner follows.
  bool SecondFollowed() const { return Frame(second) == Rect{700, 100, 1100, 600}; }
  // A window of a third process, not paired.
  WindowHandle AddForeignWindow() {
    const sim::ProcessId process = desk->AddProcess({.name = "foreign"});
    return desk->AddWindow({.thread = desk->MainThread(process), .rect = {93, 100, 707, 607}});
  }
};

TEST_F(DispatchTest, MovedReportMakesThePartnerFollow) {
  Report(first, FnMoved);
  EXPECT_TRUE(SecondFollowed()) << Text(Frame(second));
}

TEST_F(DispatchTest, ReportsAreDroppedWhenNotLinkedOrNotRunning) {
  Host([] { (void)GetWindowPair().Unpair(); });
  StartPairing(true, true, SideBySide, false);  // begun, not linked yet
  PlaceFrame(second, {900, 300, 1300, 500});
  Report(first, FnMoved);
  EXPECT_FALSE(SecondFollowed());

  LinkPair();
  PlaceFrame(second, {900, 300, 1300, 500});  // the arrangement put it against the first
  Host([&] { (void)GetLayoutServer().hostHooks.Stop(); });
  // The hook is gone, so call the dispatcher as the hook would have.
  Host([&] {
    Msg m{.hwnd = host, .message = ids.function, .wParam = MakeFunctionParam(FnMoved, 0),
          .lParam = static_cast<LParam>(first)};
    GetWindowPair().OnFunctionMessage(m);
  });
  EXPECT_FALSE(SecondFollowed());
}

TEST_F(DispatchTest, CodesOutsideTheTableDoNothing) {
  for (const std::int32_t code : {0, -1, 11, 0x7FFF}) {
    SCOPED_TRACE(code);
    desk->ClearEvents();
    Report(first, code);
    EXPECT_FALSE(SecondFollowed());
    EXPECT_TRUE(SystemCodesSentTo(second).empty());
  }
  // 0xFFFF in the low word is code -1 whatever the high word says.
  desk->RunOn(firstThread, [&] {
    (void)platform::Post(host, ids.function, 0x0002FFFF, static_cast<LParam>(first));
  });
  desk->Pump(hostThread);
  EXPECT_FALSE(SecondFollowed());
}

TEST_F(DispatchTest, SizingCarriesTheEdgeInTheHighWord) {
  PlaceFrame(second, {700, 100, 1100, 600});
  PlaceFrame(first, {100, 100, 760, 640});  // sized by the bottom-right corner
  Report(first, FnSizing, kWmszBottomRight);
  EXPECT_RECT(Frame(second), (Rect{760, 100, 1100, 640}));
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
      {"the reporter is in front", first, true},
      {"its partner is in front", second, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk->UserActivate(c.foreground);
    desk->RunOn(secondThread, [&] {
      (void)platform::SetWindowPosition(second, kHwndTop, 0, 0, 0, 0, kSwpZOrderOnly);
    });
    desk->ClearEvents();
    Report(first, FnActivated);
    EXPECT_EQ(desk->IsDirectlyAbove(first, second), c.behind);
    QNT_EXPECT_SEQUENCE(HostSendsTo({second}), c.behind ? PutBehind(second) : Sequence{}, "the partner put behind");
  }
}

TEST_F(DispatchTest, RestoredBringsAMinimizedPartnerBackBesideAndBehind) {
  desk->UserMinimize(second);
  Report(first, FnRestored);
  EXPECT_EQ(desk->Show(second), sim::ShowState::Normal);
  EXPECT_TRUE(SecondFollowed()) << Text(Frame(second));
  EXPECT_TRUE(desk->IsDirectlyAbove(first, second));
  responder.after = {};  // it refers to this test's locals
}

TEST_F(DispatchTest, RestoredDuringAJointMaximizeSharesTheWorkAreaAfresh) {
  Host([] { GetWindowPair().EnterJointMaximize(Side::First); });
  desk->UserMinimize(second);
  Report(first, FnRestored);
  // The second was restored to 400 wide and placed against the first (600
  // wide): 0.6 of 1920.
  EXPECT_RECT(Frame(first), (Rect{0, 0, 1152, 1040}));
  EXPECT_RECT(Frame(second), (Rect{1152, 0, 1920, 1040}));
}

TEST_F(DispatchTest, RestoredLeavesASnappedPartnerAlone) {
  desk->SetSnapped(second, {960, 0, 1920, 1040}, {693, 100, 1107, 607});
  desk->ClearEvents();
  Report(first, FnRestored);
  EXPECT_RECT(desk->WindowRect(second), (Rect{960, 0, 1920, 1040}));
  EXPECT_TRUE(SystemCodesSentTo(second).empty());
}

TEST_F(DispatchTest, MinimizedTakesThePartnerAlong) {
  desk->UserMinimize(first);
  Report(first, FnMinimized);
  EXPECT_EQ(desk->Show(second), sim::ShowState::Minimized);
  QNT_EXPECT_SEQUENCE(HostSendsTo({second}), Bracketed(second, ids), "the partner minimized");

  // Once both are minimized, another report changes nothing.
  desk->ClearEvents();
  Report(second, FnMinimized);
  EXPECT_TRUE(SystemCodesSentTo(first).empty());
  EXPECT_EQ(desk->Show(first), sim::ShowState::Minimized);
}

TEST_F(DispatchTest, MinimizedWhileThePartnerIsDraggedIsUndone) {
  PlaceFrame(second, {700, 100, 1100, 600});
  Report(second, FnMoveStarted);
  EXPECT_EQ(Pair().MovingSide(), Side::Second);
  desk->UserMinimize(first);
  Report(first, FnMinimized);
  EXPECT_EQ(desk->Show(first), sim::ShowState::Normal);
  EXPECT_EQ(desk->Show(second), sim::ShowState::Normal);
  EXPECT_RECT(Frame(first), (Rect{100, 100, 700, 600}));
  EXPECT_TRUE(desk->IsDirectlyAbove(second, first));

  Report(first, FnMoveEnded);  // from either window
  EXPECT_EQ(Pair().MovingSide(), std::nullopt);
}

TEST_F(DispatchTest, MaximizedEntersAndJointMaximizeOffLeaves) {
  PlaceFrame(second, {700, 100, 1100, 600});
  // A report that no longer describes the window does nothing.
  Report(first, FnMaximized);
  EXPECT_FALSE(Pair().JointMaximized());
  desk->UserMaximize(first);
  Report(first, FnMaximized);
  EXPECT_TRUE(Pair().JointMaximized());
  EXPECT_EQ(desk->Show(first), sim::ShowState::Normal);
  desk->UserMaximize(second);  // maximized again: it leaves its share
  Report(second, FnJointMaximizeOff);
  EXPECT_FALSE(Pair().JointMaximized());
  EXPECT_RECT(Frame(first), (Rect{100, 100, 700, 600}));
}

TEST_F(DispatchTest, JointDraggedRecentres) {
  PlaceFrame(second, {700, 100, 1100, 600});
  Host([] { GetWindowPair().EnterJointMaximize(Side::First); });
  // Dragged out of it: the block shows at (100, 100)-(1100, 600).
  PlaceFrame(first, {100, 100, 700, 600});
  PlaceFrame(second, {700, 100, 1100, 600});
  Report(first, FnJointDragged);
  EXPECT_FALSE(Pair().JointMaximized());
  EXPECT_RECT(Pair().JointRect(), (Rect{100, 100, 1100, 600}));
}

TEST_F(DispatchTest, ReportsFromAWindowThatIsNotPairedChangeNothing) {
  const WindowHandle foreign = AddForeignWindow();
  for (const std::int32_t code : {FnMoved, FnMaximized, FnJointMaximizeOff, FnJointDragged,
                                  FnMinimized, FnMoveStarted}) {
    SCOPED_TRACE(code);
    desk->ClearEvents();
    Report(foreign, code);
    EXPECT_FALSE(Pair().JointMaximized());
    EXPECT_EQ(Pair().MovingSide(), std::nullopt);
    EXPECT_TRUE(desk->Events(sim::EventFilter{.kind = sim::EventKind::Send, .processId = hostProcess}).empty());
  }
  // Nor does a report with a null window.
  desk->RunOn(firstThread, [&] {
    (void)platform::Post(host, ids.function, MakeFunctionParam(FnMaximized, 0), 0);
  });
  desk->Pump(hostThread);
  EXPECT_FALSE(Pair().JointMaximized());
}

TEST_F(DispatchTest, HandlesMatchOnTheirLowThirtyTwoBits) {
  // A sender that sign-extended the handle the host stored zero-extended.
  const WindowHandle signExtended = first | 0xFFFFFFFF00000000ull;
  desk->RunOn(firstThread, [&] {
    (void)platform::Post(host, ids.function, MakeFunctionParam(FnMoved, 0),
                         static_cast<LParam>(signExtended));
  });
  desk->Pump(hostThread);
  EXPECT_TRUE(SecondFollowed());
}


// A modal loop in the host (a dialog opened while the engine waits in a send)
// takes the next report from the queue: it waits until the report being
// handled ends, instead of running inside it.
TEST_F(DispatchTest, AReportTakenDuringAnotherOneRunsAfterIt) {
  desk->UserActivate(first);  // the nested report's claim is true
  responder.log.clear();
  bool nested = false;
  responder.after = [&](WindowHandle window, const std::string& entry) {
    if (nested || window != second || entry != "Begin") return;
    nested = true;
    Msg report;
    report.hwnd = host;
    report.message = ids.function;
    report.wParam = static_cast<WParam>(FnActivated);
    report.lParam = static_cast<LParam>(first);
    Host([&] { GetWindowPair().OnFunctionMessage(report); });
  };
  Report(first, FnMoved);
  ASSERT_TRUE(nested);
  EXPECT_TRUE(SecondFollowed());
  EXPECT_EQ(responder.deepestBracket[second], 1);
  responder.after = {};  // it refers to this test's locals
  // The follow's bracket closes before the activation probes the window.
  QNT_EXPECT_SEQUENCE(HostSendsTo({second}), Then(Bracketed(second, ids), PutBehind(second)),
                      "the follow, then the partner put behind");
  EXPECT_TRUE(desk->IsDirectlyAbove(first, second));
}

}  // namespace
}  // namespace qnt::test
