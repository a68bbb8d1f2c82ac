#include "pair/target_view.h"

#include <gtest/gtest.h>

#include <utility>

#include "sim/desktop.h"
#include "unit/test_support.h"

namespace qnt {
namespace {

// A reply reaches the host window from anyone; the view takes it only as the
// answer to a request outstanding for its kind and key, the first one, with
// values some process could see for that monitor. The host's own thread
// asks, on a desktop with a primary at 200% and a monitor left of it at 150%.
constexpr MonitorKey kPrimary = 0x10001;
constexpr MonitorKey kLeft = 0x20002;

class TargetViewTest : public ::testing::Test {
 protected:
  explicit TargetViewTest(sim::DesktopOptions options = {}) : desk(options) {
    desk.AddMonitor({.handle = kPrimary, .rect = {0, 0, 3840, 2160}, .scale = 2.0, .primary = true});
    desk.AddMonitor({.handle = kLeft, .rect = {-1920, 0, 0, 1080}, .scale = 1.5});
    hostThread = desk.MainThread(desk.AddProcess(test::ProcessWith(true, "host")));
  }

  template <class F>
  auto Host(F&& f) {
    return desk.RunOnThread(hostThread, std::forward<F>(f));
  }
  TargetView::Answer Reply(MonitorInfoKind kind, MonitorKey key, std::int32_t a, std::int32_t b) {
    return Host([&] { return view.Take(MonitorReply{kind, key, a, b}); });
  }
  void ExpectProbe(Side side, MonitorKey key, MonitorInfoKind kind) {
    Host([&] { view.ExpectProbe(side, key, kind); });
  }
  bool Answered(Side side) { return view.ProbeAnswered(side); }

  sim::Desktop desk;
  sim::ThreadId hostThread = 0;
  std::uint64_t epoch = 0;
  TargetView view{epoch};
};

using Kind = MonitorInfoKind;

TEST_F(TargetViewTest, AReplyThatAnswersNoRequestIsDropped) {
  for (const Kind kind : {Kind::ReplyPos, Kind::ReplySize, Kind::RequestPos, Kind::None}) {
    EXPECT_EQ(Reply(kind, kPrimary, 1920, 1080).by, TargetView::Asker::None);
  }
  Rect rect;
  EXPECT_FALSE(view.Lookup(kPrimary, rect));
}

// The start's probes: first asked for a position, second for a size. Only
// the kind and the key of the probe answer it, only once, and only with a
// plausible view; a reply that fails stays nobody's answer, and the probe
// waits on for the real one.
TEST_F(TargetViewTest, AProbeIsAnsweredOnlyByItsOwnKindKeyAndAPlausibleView) {
  ExpectProbe(Side::First, kPrimary, Kind::ReplyPos);
  ExpectProbe(Side::Second, kLeft, Kind::ReplySize);
  struct Case {
    const char* name;
    Kind kind;
    MonitorKey key;
    std::int32_t a, b;
    TargetView::Asker by;
    bool first, second;  // the probes answered afterwards
  } const cases[] = {
      {"the other kind for the first's key", Kind::ReplySize, kPrimary, 3840, 2160, TargetView::Asker::None, false,
       false},
      {"the first's kind, another key", Kind::ReplyPos, 0x30003, 0, 0, TargetView::Asker::None, false, false},
      {"far off the monitor", Kind::ReplyPos, kPrimary, -30000, -30000, TargetView::Asker::None, false, false},
      {"the first's answer", Kind::ReplyPos, kPrimary, 0, 0, TargetView::Asker::Probe, true, false},
      {"the first's answer again", Kind::ReplyPos, kPrimary, 0, 0, TargetView::Asker::None, true, false},
      {"a size of no scale", Kind::ReplySize, kLeft, 1000, 1000, TargetView::Asker::None, true, false},
      {"the second's answer, unaware", Kind::ReplySize, kLeft, 1280, 720, TargetView::Asker::Probe, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TargetView::Answer answer = Reply(c.kind, c.key, c.a, c.b);
    EXPECT_EQ(answer.by, c.by);
    EXPECT_EQ(Answered(Side::First), c.first);
    EXPECT_EQ(Answered(Side::Second), c.second);
  }
  view.EndProbes();
  EXPECT_FALSE(Answered(Side::First));
  ExpectProbe(Side::First, kPrimary, Kind::ReplyPos);
  view.Reset();  // a new pairing: the old probe answers nobody
  EXPECT_EQ(Reply(Kind::ReplyPos, kPrimary, 0, 0).by, TargetView::Asker::None);
}

// A plausible view of a monitor: its physical rectangle divided by one scale
// the system can apply (1, its own, its own over a system scale), within a
// pixel, the same on both axes.
struct ViewCase {
  const char* name;
  Kind kind;
  MonitorKey key;
  std::int32_t a, b;
  bool plausible;
};

const ViewCase kViews[] = {
    {"physical size", Kind::ReplySize, kPrimary, 3840, 2160, true},
    {"unaware size", Kind::ReplySize, kPrimary, 1920, 1080, true},
    {"unaware size, rounded", Kind::ReplySize, kPrimary, 1921, 1079, true},
    {"system-aware at 150%", Kind::ReplySize, kPrimary, 2880, 1620, true},
    {"two scales on two axes", Kind::ReplySize, kPrimary, 1920, 2160, false},
    {"zero width", Kind::ReplySize, kPrimary, 0, 1080, false},
    {"negative height", Kind::ReplySize, kPrimary, 1920, -5, false},
    {"the largest a pack carries", Kind::ReplySize, kPrimary, 32767, 32767, false},
    {"left monitor, physical origin", Kind::ReplyPos, kLeft, -1920, 0, true},
    {"left monitor, origin scaled too", Kind::ReplyPos, kLeft, -1280, 0, true},
    {"left monitor, far off", Kind::ReplyPos, kLeft, -30000, -30000, false},
    {"left monitor, left right, top far off", Kind::ReplyPos, kLeft, -1920, -30000, false},
    {"left monitor, top right, left far off", Kind::ReplyPos, kLeft, -30000, 0, false},
    {"left monitor, unaware size", Kind::ReplySize, kLeft, 1280, 720, true},
    {"left monitor, system-aware under a 200% primary", Kind::ReplySize, kLeft, 2560, 1440, true},
};

TEST_F(TargetViewTest, APlausibleViewIsThePhysicalMonitorDividedByOneScale) {
  for (const ViewCase& c : kViews) {
    SCOPED_TRACE(c.name);
    view.Reset();
    ExpectProbe(Side::First, c.key, c.kind);
    EXPECT_EQ(Reply(c.kind, c.key, c.a, c.b).by != TargetView::Asker::None, c.plausible);
  }
}

// Where the monitor's DPI cannot be read (before Windows 8.1), any scale
// step over any other is one the system could have applied.
class TargetViewWithoutMonitorDpi : public TargetViewTest {
 protected:
  static sim::DesktopOptions WithoutDpi() {
    sim::DesktopOptions options;
    options.monitorDpiUnreadable = true;
    return options;
  }
  TargetViewWithoutMonitorDpi() : TargetViewTest(WithoutDpi()) {}
};

TEST_F(TargetViewWithoutMonitorDpi, AnyScaleStepOverAnotherIsPlausible) {
  struct Case {
    const char* name;
    std::int32_t a, b;
    bool plausible;
  } const cases[] = {
      {"physical", 3840, 2160, true},
      {"150%, which the monitor does not have", 2560, 1440, true},
      {"175% over 125%", 2743, 1543, true},
      {"no step", 1000, 1000, false},
      {"two scales on two axes", 1920, 2160, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.Reset();
    ExpectProbe(Side::Second, kPrimary, Kind::ReplySize);
    EXPECT_EQ(Reply(Kind::ReplySize, kPrimary, c.a, c.b).by == TargetView::Asker::Probe, c.plausible);
  }
}

// A probe queued to a window that stopped answering: its answer names no
// side, so two sides probed on one monitor are answered together.
TEST_F(TargetViewTest, AQueuedProbeIsAnsweredOnceForEverySideProbedOnThatMonitor) {
  Host([&] {
    view.ExpectWake(Side::First, kPrimary);
    view.ExpectWake(Side::Second, kPrimary);
  });
  TargetView::Answer answer = Reply(Kind::ReplyPos, kPrimary, 0, 0);
  EXPECT_EQ(answer.by, TargetView::Asker::Wake);
  EXPECT_TRUE(answer.sides[Side::First]);
  EXPECT_TRUE(answer.sides[Side::Second]);
  EXPECT_EQ(Reply(Kind::ReplyPos, kPrimary, 0, 0).by, TargetView::Asker::None);

  Host([&] { view.ExpectWake(Side::Second, kLeft); });
  view.CancelWake(Side::Second);
  EXPECT_EQ(Reply(Kind::ReplyPos, kLeft, -1920, 0).by, TargetView::Asker::None);
}

TEST(MonitorKeyOf, TakesTheLow32BitsOfTheHandle) {
  EXPECT_EQ(MonitorKeyOf(0xFFFFFFFF00010001ull), 0x00010001u);
}

}  // namespace
}  // namespace qnt
