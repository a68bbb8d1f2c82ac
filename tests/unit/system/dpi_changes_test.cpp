// A per-monitor-aware window of the pair crossing between monitors of
// different scales: the system tells it its new DPI and it moves itself onto
// the suggested rectangle. The pair keeps its layout in physical pixels: a
// partner the host moves across ends on the frame against its mover, at the
// size it had, both ways; a mover the user drags across takes the size its
// program chose, and its partner follows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qntlib.h"
#include "system_fixture.h"

namespace qnt::test {
namespace {

struct Crossing {
  double scale;   // the primary's; the monitor left of it is at 1
  bool v1;        // the partner is per-monitor v1, else v2
  bool sizable;   // the partner has a sizing border
  bool resizes;   // its program moves itself onto the suggested rectangle, else it ignores it
};

// The fixture's aware first on the left monitor, frame (-1800, 100)-(-1000,
// 693), and beside it a per-monitor-aware partner 600 wide; the primary
// right of the left monitor (at x = 0) at the parameter's scale.
class PartnerAcrossScales : public SystemFixture, public ::testing::WithParamInterface<Crossing> {
 protected:
  static constexpr Rect kFirstFrame{-1800, 100, -1000, 693};
  static constexpr int kPartnerWidth = 600;

  PartnerAcrossScales() { primaryScale = GetParam().scale; }

  void SetUp() override {
    SystemFixture::SetUp();
    sim::ProcessOptions options = ProcessWith(true, "partner");
    options.perMonitorV1 = GetParam().v1;
    partnerProcess = desk.AddProcess(options);
    sim::WindowOptions window = WindowOn(desk.MainThread(partnerProcess), {-1007, 100, -393, 700}, u"partner");
    window.sizingBorder = GetParam().sizable;
    partner = desk.AddWindow(window);
    if (!GetParam().resizes) {
      desk.SetProcedure(partner, [this](WindowHandle w, std::uint32_t message, WParam wParam, LParam lParam) {
        return message == sim::kWmDpiChanged ? 0 : desk.DefaultProcedure(w, message, wParam, lParam);
      });
    }
    desk.PlaceWindow(first, {-1807, 100, -993, 700});
    ASSERT_EQ(Start(host, first, partner), QNT_START_OK);
    ASSERT_EQ(Frame(first), kFirstFrame);
    ASSERT_EQ(Frame(partner), (Rect{-1000, 100, -400, 693}));
  }

  std::uint32_t PrimaryDpi() const { return static_cast<std::uint32_t>(96 * GetParam().scale + 0.5); }

  int HostMovesOf(WindowHandle window) {
    sim::EventFilter filter;
    filter.kind = sim::EventKind::Command;
    filter.processId = hostProcess;
    filter.window = window;
    filter.command = "MoveWindow";
    return static_cast<int>(desk.Events(filter).size());
  }

  int DpiChangesOf(WindowHandle window) {
    sim::EventFilter filter;
    filter.kind = sim::EventKind::WindowProc;
    filter.window = window;
    filter.messages = {sim::kWmDpiChanged};
    return static_cast<int>(desk.Events(filter).size());
  }

  // The partner's frame against the first's, at its own width: the same
  // physical pixels whatever its DPI.
  void ExpectPartnerAgainstFirst(std::uint32_t dpi, const char* when) {
    SCOPED_TRACE(when);
    const Rect f = Frame(first);
    EXPECT_EQ(Frame(partner), (Rect{f.right, f.top, f.right + kPartnerWidth, f.bottom}));
    EXPECT_EQ(desk.WindowDpi(partner), dpi);
  }

  sim::ProcessId partnerProcess = 0;
  WindowHandle partner = 0;
};

TEST_P(PartnerAcrossScales, APartnerMovedAcrossKeepsItsFrameAgainstTheMoverBothWays) {
  desk.ClearEvents();
  // The first stays on the left monitor; the partner goes to (-100, 100)-
  // (500, 693), mostly on the primary.
  desk.DragByCaption(first, {{900, 0}});
  desk.Settle();
  EXPECT_EQ(Frame(first), (Rect{-900, 100, -100, 693})) << "the window the user drags is the user's";
  EXPECT_EQ(DpiChangesOf(partner), 1) << "the partner was told its new DPI";
  if (!GetParam().resizes && !GetParam().v1) {
    // Its program keeps its size, but its borders are of the new DPI.
    EXPECT_NE(desk.WindowRect(partner).Width(), kPartnerWidth + 14);
  }
  ExpectPartnerAgainstFirst(PrimaryDpi(), "across");
  EXPECT_LE(HostMovesOf(partner), 2) << "two tries at most";

  desk.ClearEvents();
  desk.DragByCaption(first, {{-900, 0}});
  desk.Settle();
  EXPECT_EQ(Frame(first), kFirstFrame);
  EXPECT_EQ(DpiChangesOf(partner), 1);
  ExpectPartnerAgainstFirst(96, "and back");
  EXPECT_EQ(Frame(partner), (Rect{-1000, 100, -400, 693}));

  if (GetParam().sizable) {
    // What the crossing did is not taken for the partner's limits: sized by
    // the user now, it has the first follow it at its full height.
    desk.SizeByEdge(partner, kWmszBottom, {{0, 40}});
    desk.Settle();
    EXPECT_EQ(Frame(partner), (Rect{-1000, 100, -400, 733}));
    EXPECT_EQ(Frame(first), (Rect{-1800, 100, -1000, 733}));
  }
  ASSERT_EQ(Stop(), QNT_STOP_OK);
  ExpectNothingLeft({hostProcess, firstProcess, partnerProcess});
}

// Entering the joint maximize on the primary takes the first across, and
// leaving gives it back its frame on the left monitor exactly.
TEST_P(PartnerAcrossScales, TheJointMaximizeTakesTheFirstAcrossAndGivesItsFrameBack) {
  desk.DragByCaption(first, {{900, 0}});
  desk.Settle();
  const Rect firstBefore = Frame(first);
  const Rect partnerBefore = Frame(partner);
  desk.UserMaximize(partner);
  desk.Settle();
  ASSERT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
  const Rect f = Frame(first);
  const Rect p = Frame(partner);
  EXPECT_EQ(desk.WindowDpi(first), PrimaryDpi()) << "the first is on the primary now";
  EXPECT_EQ(f.left, kPrimaryWork.left);
  EXPECT_EQ(f.top, kPrimaryWork.top);
  EXPECT_EQ(f.bottom, kPrimaryWork.bottom);
  // A partner without a sizing border keeps its size, at its end of the work area.
  const Rect partnerShare = GetParam().sizable
                                ? Rect{f.right, kPrimaryWork.top, kPrimaryWork.right, kPrimaryWork.bottom}
                                : Rect{kPrimaryWork.right - kPartnerWidth, kPrimaryWork.top, kPrimaryWork.right,
                                       kPrimaryWork.top + 593};
  EXPECT_EQ(p, partnerShare);
  EXPECT_EQ(f.right, p.left);
  desk.UserMaximize(partner);
  desk.Settle();
  EXPECT_FALSE(desk.StateOf(hostProcess).pair.JointMaximized());
  EXPECT_EQ(Frame(first), firstBefore);
  EXPECT_EQ(Frame(partner), partnerBefore);
  EXPECT_EQ(desk.WindowDpi(first), 96u);
}

// A partner that resized itself for its new DPI and is then dragged back
// across by the user: its program sizes it again, around the cursor, and
// the first follows it at its new height. Nothing of the crossing the host
// made is taken for a limit of the partner's.
using ResizingPartnerAcrossScales = PartnerAcrossScales;

TEST_P(ResizingPartnerAcrossScales, DraggedBackByTheUserItHasTheFirstFollowItsNewSize) {
  desk.DragByCaption(first, {{900, 0}});
  desk.Settle();
  ASSERT_EQ(Frame(partner), (Rect{-100, 100, 500, 693}));
  desk.DragByCaption(partner, {{-900, 0}});
  desk.Settle();
  const Rect p = Frame(partner);
  EXPECT_EQ(desk.WindowDpi(partner), 96u);
  EXPECT_LT(p.Height(), 593) << "its program took the size of the scale 1";
  EXPECT_EQ(Frame(first), (Rect{p.left - 800, p.top, p.left, p.bottom}));
}

std::vector<Crossing> Crossings(bool resizingSizableOnly) {
  std::vector<Crossing> all;
  for (const double scale : {2.0, 1.5, 1.25}) {
    for (const bool v1 : {false, true}) {
      for (const bool sizable : {true, false}) {
        for (const bool resizes : {true, false}) {
          if (!resizingSizableOnly || (sizable && resizes)) all.push_back(Crossing{scale, v1, sizable, resizes});
        }
      }
    }
  }
  return all;
}

std::string CrossingName(const ::testing::TestParamInfo<Crossing>& param) {
  const Crossing& c = param.param;
  return "Scale" + std::to_string(static_cast<int>(c.scale * 100)) + (c.v1 ? "PerMonitorV1" : "PerMonitorV2") +
         (c.sizable ? "Sizable" : "FixedSize") + (c.resizes ? "Resizes" : "IgnoresIt");
}

INSTANTIATE_TEST_SUITE_P(ScalesAndKinds, PartnerAcrossScales, ::testing::ValuesIn(Crossings(false)), CrossingName);
INSTANTIATE_TEST_SUITE_P(ScalesAndKinds, ResizingPartnerAcrossScales, ::testing::ValuesIn(Crossings(true)),
                         CrossingName);

// The first dragged across by the user takes the size its program chose for
// the new DPI (the system's suggestion, around the cursor); the partner
// follows it there, taking its new height, and keeps its own width.
TEST_F(SystemFixture, AMoverDraggedAcrossTakesItsProgramsSizeAndThePartnerFollowsIt) {
  sim::ProcessOptions options = ProcessWith(true, "partner");
  const sim::ProcessId partnerProcess = desk.AddProcess(options);
  const WindowHandle partner = desk.AddWindow(WindowOn(desk.MainThread(partnerProcess), {-1007, 100, -393, 700}));
  desk.PlaceWindow(first, {-1807, 100, -993, 700});
  ASSERT_EQ(Start(host, first, partner), QNT_START_OK);
  // The first's window goes to (-207, 100)-(607, 700), mostly on the primary
  // (scale 2); the partner is wholly there.
  desk.DragByCaption(first, {{1600, 0}});
  desk.Settle();
  const Rect f = Frame(first);
  EXPECT_EQ(desk.WindowDpi(first), 192u);
  EXPECT_EQ(desk.WindowRect(first).Width(), 2 * 814) << "its program took the suggested size";
  EXPECT_EQ(Frame(partner), (Rect{f.right, f.top, f.right + 600, f.bottom}));
  EXPECT_EQ(desk.WindowDpi(partner), 192u);
  ASSERT_EQ(Stop(), QNT_STOP_OK);
}

}  // namespace
}  // namespace qnt::test
