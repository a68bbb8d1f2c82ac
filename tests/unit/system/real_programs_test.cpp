// Ways of real programs that the pair must take: a restore keeps the
// activation where the user put it, a program that resizes itself inside its
// WM_SIZE, a window without a sizing border, a partner held at its minimum
// or maximum tracking size.
#include <gtest/gtest.h>

#include <vector>

#include "qntlib.h"
#include "system_fixture.h"

namespace qnt::test {
namespace {

class RealPrograms : public SystemFixture {
 protected:
  int SentTo(WindowHandle window, std::int32_t code) {
    int count = 0;
    for (const sim::Event& e : HostSendsTo(window)) {
      count += e.message == Id(RegisteredMessage::SystemMessage) && SystemCodeOf(e.wParam) == code ? 1 : 0;
    }
    return count;
  }

  bool Adjacent() {
    const Rect a = Frame(first);
    const Rect b = Frame(second);
    return FrameNear(b, {a.right, a.top, a.right + b.Width(), b.bottom}, kMapped) && a.top == b.top;
  }
};

// Restoring one window of a minimized pair: the window the user restored
// stays active, its partner comes back directly behind it, not activated.
TEST_F(RealPrograms, RestoringOneWindowKeepsItActiveWithThePartnerBehind) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  for (const WindowHandle restored : {first, second}) {
    SCOPED_TRACE(restored == first ? "the aware first restored" : "the unaware second restored");
    const WindowHandle partner = restored == first ? second : first;
    desk.UserMinimize(restored);
    desk.Settle();
    ASSERT_EQ(desk.Show(partner), sim::ShowState::Minimized);
    desk.UserRestore(restored);
    desk.Settle();
    EXPECT_EQ(desk.Show(partner), sim::ShowState::Normal);
    EXPECT_EQ(desk.Foreground(), restored);
    EXPECT_TRUE(desk.IsDirectlyAbove(restored, partner));
  }
}

// The console resizes itself inside WM_SIZE: one maximize brings three
// WM_SIZE SIZE_MAXIMIZED, each reported. Entering and leaving the joint
// layout happen once each; the later reports describe a maximize the window
// is no longer in by the time they are handled.
TEST_F(RealPrograms, AProgramThatResizesItselfWhenMaximizedEntersAndLeavesOnce) {
  int inside = 0;
  desk.SetProcedure(second, [&](WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
    const LResult result = desk.DefaultProcedure(window, message, wParam, lParam);
    if (message == kWmSize && wParam == kSizeMaximized && inside < 2) {
      // Snaps to its character cells: a little smaller, twice.
      ++inside;
      const Rect r = desk.WindowRect(window);
      (void)platform::MoveWindowTo(window, r.left, r.top, r.Width() - 6, r.Height() - 4, true);
      --inside;
    }
    return result;
  });
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.ClearEvents();
  desk.UserMaximize(second);
  desk.Settle();
  EXPECT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
  EXPECT_EQ(SentTo(second, SysJointMaximizeOn), 1);
  const Rect a = Frame(first);
  const Rect b = Frame(second);
  EXPECT_TRUE(FrameNear(Rect{a.left, a.top, b.right, b.bottom}, kPrimaryWork, kMapped));

  desk.ClearEvents();
  desk.UserMaximize(second);
  desk.Settle();
  EXPECT_FALSE(desk.StateOf(hostProcess).pair.JointMaximized());
  EXPECT_EQ(SentTo(second, SysJointMaximizeOff), 1);
  EXPECT_EQ(SentTo(second, SysJointMaximizeOn), 0);
  EXPECT_EQ(desk.Show(second), sim::ShowState::Normal);
  EXPECT_TRUE(Adjacent());
  desk.SetProcedure(second, {});  // it refers to this test's locals
}

// A console sizes itself in character cells: some time after any other size
// was given it, it takes the nearest whole number of cells. In the joint
// layout that is a resize of its own, not the user's: leaving puts both
// windows back where they were, as far as the console's cells allow.
TEST_F(RealPrograms, AProgramThatSnapsItsSizeInTheJointLayoutLeavesItAtItsFramesBefore) {
  constexpr std::uint32_t kSnap = 0x8001;  // WM_APP + 1, posted to itself
  constexpr int kCell = 17;
  desk.SetProcedure(second, [&](WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
    if (message == kSnap) {
      const Rect r = desk.WindowRect(window);
      const int width = r.Width() / kCell * kCell;
      const int height = r.Height() / kCell * kCell;
      if (width != r.Width() || height != r.Height()) {
        (void)platform::MoveWindowTo(window, r.left, r.top, width, height, true);
      }
      return LResult{0};
    }
    const LResult result = desk.DefaultProcedure(window, message, wParam, lParam);
    if (message == kWmSize && wParam == kSizeRestored) (void)platform::Post(window, kSnap, 0, 0);
    return result;
  });
  desk.PlaceWindow(second, {1700, 300, 1700 + 47 * kCell, 300 + 47 * kCell});
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.Settle();
  const Rect a = Frame(first);
  const Rect b = Frame(second);
  ASSERT_EQ(desk.WindowRect(second).Width() % kCell, 0);

  desk.UserMaximize(first);
  desk.Settle();
  ASSERT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
  desk.UserMaximize(first);
  desk.Settle();
  EXPECT_FALSE(desk.StateOf(hostProcess).pair.JointMaximized());
  EXPECT_EQ(Frame(first), a);
  EXPECT_TRUE(FrameNear(Frame(second), b, kCell));
  EXPECT_TRUE(FrameNear(Frame(second), b, kMapped)) << "its old size was whole cells";
  desk.SetProcedure(second, {});  // it refers to this test's locals
}

// A window without a sizing border keeps its size through the arrangement,
// the follow and the joint maximize: it is only moved, beside its partner.
TEST_F(RealPrograms, AWindowWithoutASizingBorderKeepsItsSize) {
  for (const bool fixedFirst : {false, true}) {
    SCOPED_TRACE(fixedFirst ? "the first cannot be sized" : "the second cannot be sized");
    if (Running()) {
      ASSERT_EQ(Stop(), QNT_STOP_OK);
    }
    desk.PlaceWindow(first, {300, 200, 1500, 1000});
    desk.PlaceWindow(second, {1700, 300, 2500, 1100});
    desk.SetSizingBorder(first, !fixedFirst);
    desk.SetSizingBorder(second, fixedFirst);
    const WindowHandle fixed = fixedFirst ? first : second;
    const Rect size = Frame(fixed);
    const auto keepsItsSize = [&] {
      const Rect f = Frame(fixed);
      return std::abs(f.Width() - size.Width()) <= kMapped && std::abs(f.Height() - size.Height()) <= kMapped;
    };
    const auto besideIt = [&] {
      const Rect a = Frame(first);
      const Rect b = Frame(second);
      return std::abs(a.right - b.left) <= kMapped && std::abs(a.top - b.top) <= kMapped;
    };
    ASSERT_EQ(Pair(), QNT_START_OK);
    EXPECT_TRUE(keepsItsSize());
    EXPECT_TRUE(besideIt());

    desk.DragByCaption(fixedFirst ? second : first, {{40, 30}});
    desk.Settle();
    EXPECT_TRUE(keepsItsSize());
    EXPECT_TRUE(besideIt());

    desk.UserMaximize(fixedFirst ? second : first);
    desk.Settle();
    ASSERT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
    EXPECT_TRUE(keepsItsSize());
    EXPECT_TRUE(besideIt());
    // The other one takes the rest of the work area.
    const Rect a = Frame(first);
    const Rect b = Frame(second);
    EXPECT_TRUE(FrameNear(Rect{a.left, kPrimaryWork.top, b.right, kPrimaryWork.bottom}, kPrimaryWork, kMapped));
    EXPECT_EQ(fixedFirst ? a.top : b.top, kPrimaryWork.top);

    desk.UserMaximize(fixedFirst ? second : first);
    desk.Settle();
    EXPECT_FALSE(desk.StateOf(hostProcess).pair.JointMaximized());
    EXPECT_TRUE(keepsItsSize());
    EXPECT_TRUE(besideIt());
  }
}

// A move never resizes the partner: a mover that cannot take the partner's
// height (it has no sizing border, or its largest height holds it) moves it
// beside itself at the partner's own size, aligned at the top.
TEST_F(RealPrograms, MovingAWindowNeverResizesItsPartner) {
  struct Case {
    const char* name;
    bool fixedFirst;  // the window without a sizing border, or held, is the first
    bool held;        // held by its largest height instead of having no sizing border
    bool sizedTaller;  // the partner sized taller by its bottom edge after the pairing
  };
  const std::vector<Case> cases = {
      {"a shorter second without a sizing border dragged", false, false, false},
      {"a first without a sizing border dragged below a taller second", true, false, true},
      {"a second held by its largest height dragged", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (Running()) {
      ASSERT_EQ(Stop(), QNT_STOP_OK);
    }
    const WindowHandle mover = c.fixedFirst ? first : second;
    const WindowHandle partner = c.fixedFirst ? second : first;
    desk.SetSizingBorder(first, true);
    desk.SetSizingBorder(second, true);
    desk.SetMaxTrackSize(mover, {0, 0});
    desk.PlaceWindow(first, {300, 200, 1500, 1000});
    desk.PlaceWindow(second, {1700, 300, 2500, 1100});
    if (c.held) {
      desk.SetMaxTrackSize(mover, {0, 800});
    } else {
      if (!c.fixedFirst) desk.PlaceWindow(mover, {1700, 300, 2500, 800});
      desk.SetSizingBorder(mover, false);
    }
    ASSERT_EQ(Pair(), QNT_START_OK);
    if (c.sizedTaller) {
      // The partner sized taller than the mover can be.
      desk.SizeByEdge(partner, kWmszBottom, {{0, 300}});
      desk.Settle();
    }
    const Rect moverSize = Frame(mover);
    const Rect partnerSize = Frame(partner);
    ASSERT_GT(partnerSize.Height() - moverSize.Height(), 100) << "the case needs a taller partner";

    desk.DragByCaption(mover, {{-100, -80}, {-20, 40}});
    desk.Settle();
    const Rect m = Frame(mover);
    const Rect p = Frame(partner);
    EXPECT_NEAR(m.Height(), moverSize.Height(), kMapped);
    EXPECT_NEAR(p.Width(), partnerSize.Width(), kMapped);
    EXPECT_NEAR(p.Height(), partnerSize.Height(), kMapped);
    EXPECT_NEAR(p.top, m.top, kMapped);
    EXPECT_NEAR(c.fixedFirst ? p.left : p.right, c.fixedFirst ? m.right : m.left, kMapped);
  }
}

// A program that hides its window when it is minimized (into the tray): the
// pair minimizes together, but nothing of the pair shows the hidden window
// again, neither the restore of its partner nor a joint maximize; once its
// program shows and restores it, it takes part again.
TEST_F(RealPrograms, APartnerItsProgramHidStaysHidden) {
  desk.SetProcedure(second, [&](WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
    const LResult result = desk.DefaultProcedure(window, message, wParam, lParam);
    if (message == kWmSize && wParam == kSizeMinimized) desk.SetVisible(window, false);
    return result;
  });
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.ClickCaptionButton(second, sim::CaptionButton::Minimize);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Minimized);
  ASSERT_FALSE(desk.IsVisible(second));

  desk.UserRestore(first);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Normal);
  EXPECT_FALSE(desk.IsVisible(second));

  desk.DoubleClickCaption(first);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Maximized) << "a maximize of its own";
  EXPECT_FALSE(desk.StateOf(hostProcess).pair.JointMaximized());
  EXPECT_FALSE(desk.IsVisible(second));
  desk.DoubleClickCaption(first);
  desk.Settle();
  ASSERT_EQ(desk.Show(first), sim::ShowState::Normal);
  EXPECT_FALSE(desk.IsVisible(second));

  // Its program brings it back from the tray.
  desk.SetVisible(second, true);
  desk.ProgramShow(second, sim::ShowState::Normal);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Normal);
  EXPECT_TRUE(Adjacent());
  desk.DoubleClickCaption(first);
  desk.Settle();
  EXPECT_TRUE(desk.StateOf(hostProcess).pair.JointMaximized());
  EXPECT_TRUE(desk.IsVisible(second));
  desk.SetProcedure(second, {});  // it refers to this test's locals
}

// The arrangement pulls the block into the work area: with a second that
// keeps its height, the block is as tall as that second.
TEST_F(RealPrograms, ATallerSecondWithoutASizingBorderIsArrangedInsideTheWorkArea) {
  desk.PlaceWindow(first, {300, 1500, 1500, 1900});
  desk.PlaceWindow(second, {1700, 300, 2500, 1300});
  desk.SetSizingBorder(second, false);
  const Rect size = Frame(second);
  ASSERT_EQ(Pair(), QNT_START_OK);
  const Rect a = Frame(first);
  const Rect b = Frame(second);
  EXPECT_NEAR(b.Width(), size.Width(), kMapped);
  EXPECT_NEAR(b.Height(), size.Height(), kMapped);
  EXPECT_NEAR(b.left, a.right, kMapped);
  EXPECT_NEAR(b.top, a.top, kMapped);
  EXPECT_LE(b.bottom, kPrimaryWork.bottom + kMapped);
  EXPECT_GE(a.top, kPrimaryWork.top);
}

// Two aware windows are placed by the host exactly, so a limit that holds the
// partner a pixel or two past the size asked still counts: its far edge stays
// exactly where it was, and the shared edge meets exactly.
TEST_F(RealPrograms, AnAwarePartnerHeldAFewPixelsPastItsLimitKeepsItsFarEdgeExactly) {
  const sim::ProcessId otherProcess = desk.AddProcess(ProcessWith(true, "aware too"));
  const WindowHandle other = desk.AddWindow(WindowOn(desk.MainThread(otherProcess), {1700, 300, 2500, 1100}, u"other"));
  desk.SetMinTrackSize(other, {700, 39});  // 800 wide now: 102 px less is 2 px below it
  ASSERT_EQ(Start(host, first, other), QNT_START_OK);
  const Rect before = Frame(other);
  desk.SizeByEdge(first, kWmszRight, {{102, 0}});
  desk.Settle();
  const Rect a = Frame(first);
  const Rect b = Frame(other);
  EXPECT_EQ(b.right, before.right);
  EXPECT_EQ(a.right, b.left);
  EXPECT_EQ(desk.WindowRect(other).Width(), 700);
}

// At a scale of 1.75 an unaware window's width goes into its view and back
// with a rounding (801 px were 786 after a dozen moves): one without a sizing
// border is moved by its client keeping the size it has in its own view,
// never sized.
class RealProgramsAtAFractionalScale : public RealPrograms {
 protected:
  RealProgramsAtAFractionalScale() { primaryScale = 1.75; }
};

TEST_F(RealProgramsAtAFractionalScale, AnUnawareWindowWithoutASizingBorderKeepsItsSizeThroughManyMoves) {
  desk.PlaceWindow(second, {1700, 300, 2501, 1101});
  desk.SetSizingBorder(second, false);
  const Rect size = desk.WindowRect(second);
  ASSERT_EQ(Pair(), QNT_START_OK);
  for (int i = 0; i < 12; ++i) {
    desk.DragByCaption(first, {{i % 2 == 0 ? 37 : -29, i % 3 == 0 ? 11 : -7}});
    desk.Settle();
  }
  const Rect r = desk.WindowRect(second);
  EXPECT_NEAR(r.Width(), size.Width(), kMapped);
  EXPECT_NEAR(r.Height(), size.Height(), kMapped);
  const Rect a = Frame(first);
  const Rect b = Frame(second);
  EXPECT_NEAR(b.left, a.right, kMapped);
  EXPECT_NEAR(b.top, a.top, kMapped);
}

// Sizing the shared edge against a partner that will not go below (or above)
// a tracking size: the pair stays one block, the shared edge stops at the
// partner's limit and the partner's far edge stays put.
TEST_F(RealPrograms, APartnerAtItsTrackingLimitStopsTheSharedEdge) {
  struct Case {
    const char* name;
    bool firstHeld;  // the first is the partner held, the second is sized
    Point minTrack;
    Point maxTrack;
    int dx;  // the shared edge
  };
  // The system keeps a clamped window's top-left corner: a held second's far
  // edge would move, a held first's near edge would stop short of the shared
  // edge.
  const std::vector<Case> cases = {
      {"the second at its minimum width", false, {700, 39}, {0, 0}, 200},
      {"the second at its maximum width", false, {136, 39}, {900, 0}, -200},
      {"the first at its minimum width", true, {1100, 39}, {0, 0}, -200},
      {"the first at its maximum width", true, {136, 39}, {1300, 0}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (Running()) {
      ASSERT_EQ(Stop(), QNT_STOP_OK);
    }
    desk.PlaceWindow(first, {300, 200, 1500, 1000});
    desk.PlaceWindow(second, {1700, 300, 2500, 1100});
    const WindowHandle held = c.firstHeld ? first : second;
    desk.SetMinTrackSize(first, {136, 39});
    desk.SetMaxTrackSize(first, {0, 0});
    desk.SetMinTrackSize(held, c.minTrack);
    desk.SetMaxTrackSize(held, c.maxTrack);
    ASSERT_EQ(Pair(), QNT_START_OK);
    const Rect before = Frame(held);
    desk.SizeByEdge(c.firstHeld ? second : first, c.firstHeld ? kWmszLeft : kWmszRight, {{c.dx, 0}});
    desk.Settle();
    const Rect a = Frame(first);
    const Rect b = Frame(second);
    EXPECT_NEAR(c.firstHeld ? a.left : b.right, c.firstHeld ? before.left : before.right, kMapped);
    EXPECT_NEAR(a.right, b.left, kMapped);
    const int limit = c.minTrack.x > 136 ? c.minTrack.x : c.maxTrack.x;
    EXPECT_NEAR(desk.WindowRect(held).Width(), limit, kMapped);
  }
}

}  // namespace
}  // namespace qnt::test
