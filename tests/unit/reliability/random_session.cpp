#include "random_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <utility>

#include "client/layout_client.h"
#include "module/library_state.h"
#include "module/module_table.h"
#include "protocol/codes.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "qntlib.h"

namespace qnt::reliability {

namespace {

// The host's back-off after a send that was not answered.
constexpr std::uint64_t kBackOffMs = 5000;

// The session whose steps are running, for the failure report; a loud
// failure of the simulated desktop aborts right after its ADD_FAILURE, so the
// report has to be printed from the failure itself.
const Session* g_current = nullptr;
bool g_reported = false;

class SessionReporter : public ::testing::EmptyTestEventListener {
 public:
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed() || g_current == nullptr || g_reported) return;
    g_reported = true;
    std::fprintf(stderr, "\nrandom session failed; replay it with QNT_SEED=%llu\n%s\n",
                 static_cast<unsigned long long>(g_current->Seed()), g_current->Describe().c_str());
    std::fflush(stderr);
  }
};

void InstallReporterOnce() {
  static const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SessionReporter);  // gtest owns it
    return true;
  }();
  (void)installed;
}

std::string Text(const Rect& r) {
  std::ostringstream out;
  out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
  return out.str();
}

std::string Text(Point p) {
  std::ostringstream out;
  out << "(" << p.x << ", " << p.y << ")";
  return out.str();
}

const char* Text(sim::ShowState show) {
  switch (show) {
    case sim::ShowState::Normal:
      return "normal";
    case sim::ShowState::Minimized:
      return "minimized";
    case sim::ShowState::Maximized:
      return "maximized";
  }
  return "?";
}

bool Near(std::int32_t a, std::int32_t b, int tolerance) { return std::abs(a - b) <= tolerance; }

std::int64_t Overlap(const Rect& a, const Rect& b) {
  const std::int64_t w = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const std::int64_t h = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

std::int64_t DistanceSquared(const Rect& a, const Rect& b) {
  const std::int64_t dx = std::max<std::int64_t>({0, std::int64_t{b.left} - a.right, std::int64_t{a.left} - b.right});
  const std::int64_t dy = std::max<std::int64_t>({0, std::int64_t{b.top} - a.bottom, std::int64_t{a.top} - b.bottom});
  return dx * dx + dy * dy;
}

// The index of the rectangle r overlaps most, else of the nearest one.
std::size_t Nearest(const std::vector<Rect>& rects, const Rect& r) {
  std::size_t best = 0;
  std::int64_t bestArea = 0;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const std::int64_t area = Overlap(rects[i], r);
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  if (bestArea > 0) return best;
  std::int64_t bestDistance = -1;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const std::int64_t d = DistanceSquared(rects[i], r);
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace

std::uint64_t Rng::Next() {
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::int32_t Rng::Between(std::int32_t lo, std::int32_t hi) {
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
  return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(Next() % span));
}

Session::Session(std::uint64_t seedValue, SessionOptions sessionOptions)
    : seed(seedValue), options(sessionOptions), rng(seedValue) {
  InstallReporterOnce();
  g_current = this;
  g_reported = false;
  // How the platform behaves: as Windows, or in Wine's ways (hook libraries
  // never unloaded, no extended frame bounds), and a host loop that peeks
  // before it removes (as MFC's idle loop does).
  sim::DesktopOptions platform;
  platform.neverUnloadHookLibraries = rng.Chance(30);
  platform.extendedFrameUnreadable = rng.Chance(15);
  platform.peekBeforeRemove = rng.Chance(30);
  noFrameBounds = platform.extendedFrameUnreadable;
  desk.emplace(platform);
  std::string line = "platform:";
  if (platform.neverUnloadHookLibraries) line += " hook libraries never unloaded;";
  if (platform.extendedFrameUnreadable) line += " no extended frame bounds;";
  if (platform.peekBeforeRemove) line += " loops peek before they remove;";
  if (line.back() == ':') line += " as Windows";
  setup.push_back(line);
  BuildDesktop();
}

// The visible frame as the library sees it: without extended frame bounds
// it takes the window rectangle for it.
Rect Session::HostRect() const {
  const Rect& work = screens.front().work;
  return Rect{work.right - 700, work.bottom - 450, work.right - 100, work.bottom - 50};
}

Rect Session::Seen(WindowHandle window) const {
  return noFrameBounds ? desk->WindowRect(window) : desk->VisibleFrame(window);
}

Session::~Session() {
  desk.reset();
  if (g_current == this) g_current = nullptr;
}

// ---- set-up ------------------------------------------------------------------------

void Session::BuildDesktop() {
  // Monitor layouts: a scaled 4K primary with an unscaled monitor on its
  // left; a primary with one above it, at another scale; a single monitor.
  static constexpr double kScales[] = {2.0, 1.0, 1.5, 1.25};
  const double scale = kScales[rng.Between(0, 3)];
  switch (rng.Between(0, 3)) {
    case 0:
    case 1:
      screens = {{{0, 0, 3840, 2160}, {0, 0, 3840, 2100}, scale}, {{-1920, 0, 0, 1080}, {-1920, 0, 0, 1040}, 1.0}};
      break;
    case 2:
      screens = {{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, scale},
                 {{-300, -1080, 1620, 0}, {-300, -1080, 1620, -40}, 1.5}};
      break;
    default:
      screens = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, scale}};
      break;
  }
  // A taskbar on any edge of each monitor, or none: the work area is the
  // monitor less its thickness there.
  for (Screen& screen : screens) {
    const std::int32_t thick = rng.Between(30, 80);
    Rect work = screen.rect;
    switch (rng.Between(0, 4)) {
      case 0:
        work.bottom -= thick;
        break;
      case 1:
        work.top += thick;
        break;
      case 2:
        work.left += thick;
        break;
      case 3:
        work.right -= thick;
        break;
      default:
        break;
    }
    screen.work = work;
  }
  desktopBounds = screens.front().rect;
  for (Screen& screen : screens) {
    screen.handle = desk->AddMonitor(
        {.rect = screen.rect, .work = screen.work, .scale = screen.scale, .primary = &screen == &screens.front()});
    desktopBounds = Rect{std::min(desktopBounds.left, screen.rect.left), std::min(desktopBounds.top, screen.rect.top),
                         std::max(desktopBounds.right, screen.rect.right),
                         std::max(desktopBounds.bottom, screen.rect.bottom)};
  }
  // A system-aware host is virtualized on a monitor whose scale is not the
  // primary's; the library works in physical coordinates all the same.
  hostSystemAware = rng.Chance(30);
  hostProcess = desk->AddProcess({.dpiAware = true, .systemAware = hostSystemAware, .name = "host"});
  hostThread = desk->MainThread(hostProcess);
  host = desk->AddWindow({.thread = hostThread, .title = u"host", .rect = HostRect()});
  desk->LoadQntLibrary(hostProcess);
  systemMessage = desk->RunOnThread(hostThread, [] { return RegisteredMessageId(RegisteredMessage::SystemMessage); });
  if (systemMessage == 0) ADD_FAILURE() << "the library's command message has no identifier";
  if (hostSystemAware) setup.push_back("the host is system-DPI aware");
  if (rng.Chance(20)) {
    desk->SetButtonsSwapped(true);
    setup.push_back("the mouse buttons are swapped");
  }
  const sim::ProcessId other = desk->AddProcess({.name = "bystander"});
  bystander = desk->AddWindow({.thread = desk->MainThread(other), .title = u"bystander", .rect = {200, 200, 900, 700}});

  for (const Screen& screen : screens) {
    std::ostringstream line;
    line << (&screen == &screens.front() ? "primary monitor " : "monitor ") << Text(screen.rect) << ", work area "
         << Text(screen.work) << ", scaled " << screen.scale << " for unaware processes";
    setup.push_back(line.str());
  }

  a.name = "A";
  b.name = "B";
  a.isHost = rng.Chance(15);
  for (Slot* slot : {&a, &b}) {
    slot->aware = slot->isHost || rng.Chance(50);
    slot->systemAware = slot->isHost ? hostSystemAware : slot->aware && rng.Chance(30);
    if (rng.Chance(25)) slot->minTrack = Point{rng.Between(300, 700), rng.Between(200, 500)};
    // Now and then a largest size (a width limit, sometimes a height limit
    // too), and about one window in six the user cannot size at all.
    if (rng.Chance(15)) {
      slot->maxTrack = Point{rng.Between(std::max(slot->minTrack.x, 450), 1300),
                             rng.Chance(50) ? rng.Between(std::max(slot->minTrack.y, 320), 900) : 0};
    }
    slot->sizable = !rng.Chance(17);
    switch (rng.Between(0, 2)) {
      case 0:
        slot->borders = sim::Borders{};
        break;
      case 1:
        slot->borders = sim::Borders{0, 0, 0, 0};
        break;
      default:
        slot->borders = sim::Borders{8, 1, 8, 8};
        break;
    }
    std::ostringstream text;
    text << "slot " << slot->name << ": "
         << (slot->isHost ? "the host window" : slot->systemAware ? "system aware" : slot->aware ? "aware" : "unaware")
         << ", min track " << Text(slot->minTrack);
    if (slot->maxTrack.x > 0 || slot->maxTrack.y > 0) text << ", max track " << Text(slot->maxTrack);
    if (!slot->sizable) text << ", no sizing border";
    text << ", borders " << slot->borders.left << "/"
         << slot->borders.top << "/" << slot->borders.right << "/" << slot->borders.bottom;
    if (slot->isHost) {
      slot->process = hostProcess;
      slot->thread = hostThread;
      slot->window = host;
      FitHostWindow(*slot);
    } else {
      slot->process =
          desk->AddProcess({.dpiAware = slot->aware, .systemAware = slot->systemAware, .name = slot->name});
      slot->thread = desk->MainThread(slot->process);
      slot->window = NewWindow(*slot);
    }
    text << ", window " << Name(slot->window) << " at " << Text(desk->WindowRect(slot->window));
    setup.push_back(text.str());
  }
}

namespace {

std::int32_t WithinTrack(std::int32_t extent, std::int32_t least, std::int32_t most) {
  return std::max(most > 0 ? std::min(extent, most) : extent, least);
}

}  // namespace

WindowHandle Session::NewWindow(Slot& slot) {
  const std::int32_t width = WithinTrack(rng.Between(400, 1400), slot.minTrack.x, slot.maxTrack.x);
  const std::int32_t height = WithinTrack(rng.Between(300, 900), slot.minTrack.y, slot.maxTrack.y);
  const std::int32_t left = rng.Between(desktopBounds.left + 20, desktopBounds.right - 400);
  const std::int32_t top = rng.Between(desktopBounds.top, desktopBounds.bottom - 300);
  sim::WindowOptions window;
  window.thread = slot.thread;
  window.title = slot.name[0] == 'A' ? u"A" : u"B";
  window.rect = Rect{left, top, left + width, top + height};
  window.borders = slot.borders;
  window.minTrackSize = slot.minTrack;
  window.maxTrackSize = slot.maxTrack;
  window.sizingBorder = slot.sizable;
  const WindowHandle made = desk->AddWindow(window);
  const Rect frame = Seen(made);
  slot.fixedSize = Point{frame.Width(), frame.Height()};
  return made;
}

void Session::FitHostWindow(Slot& slot) {
  desk->SetMinTrackSize(host, slot.minTrack);
  desk->SetMaxTrackSize(host, slot.maxTrack);
  desk->SetSizingBorder(host, slot.sizable);
  desk->SetBorders(host, slot.borders);
  // Made within its limits, as a program does: the system would enforce
  // them at its first move and size it there.
  const Rect r = desk->WindowRect(host);
  const std::int32_t width = WithinTrack(r.Width(), slot.minTrack.x, slot.maxTrack.x);
  const std::int32_t height = WithinTrack(r.Height(), slot.minTrack.y, slot.maxTrack.y);
  desk->PlaceWindow(host, Rect{r.left, r.top, r.left + width, r.top + height});
  const Rect frame = Seen(host);
  slot.fixedSize = Point{frame.Width(), frame.Height()};
}

void Session::ReplaceIfGone(Slot& slot) {
  if (desk->Exists(slot.window)) return;
  if (slot.process == 0 || !desk->IsProcessAlive(slot.process)) {
    slot.process = desk->AddProcess({.dpiAware = slot.aware, .systemAware = slot.systemAware, .name = slot.name});
    slot.thread = desk->MainThread(slot.process);
  }
  slot.window = NewWindow(slot);
  Log(std::string("new window ") + Name(slot.window) + " for slot " + slot.name + " at " +
      Text(desk->WindowRect(slot.window)));
}

// ---- running -------------------------------------------------------------------------

bool Session::Run() {
  for (int i = 0; i < options.steps && !failed; ++i) {
    desk->ClearEvents();  // the record of one step at a time
    for (Slot* slot : {&a, &b}) {
      slot->sizeBefore.reset();
      if (desk->Exists(slot->window) && desk->Show(slot->window) == sim::ShowState::Normal) {
        const Rect r = desk->WindowRect(slot->window);
        slot->sizeBefore = Point{r.Width(), r.Height()};
        slot->sizedBefore = slot->window;
      }
    }
    const std::size_t logged = steps.size();
    Step();
    if (options.verbose) PrintWindows();
    // Numbered as printed (a new window's line counts as a step of its own).
    const auto trace = static_cast<std::size_t>(options.traceStep);
    if (trace > logged && trace <= steps.size()) {
      sim::EventFilter filter;
      filter.kinds = {sim::EventKind::Command, sim::EventKind::Send, sim::EventKind::Post};
      std::printf("%s\n", sim::Describe(desk->Events(filter)).c_str());
    }
    if (!failed) CheckInvariants();
  }
  if (!failed) FinalStop();
  return !failed;
}

void Session::Step() {
  std::vector<std::pair<int, std::function<void()>>> choices;
  auto add = [&](int weight, std::function<void()> f) {
    if (weight > 0) choices.emplace_back(weight, std::move(f));
  };
  for (Slot* slot : {&a, &b}) {
    Slot& s = *slot;
    if (s.hung) {
      add(6, [this, &s] { Resume(s); });
      continue;
    }
    if (!Actionable(s)) continue;
    const sim::ShowState show = desk->Show(s.window);
    if (show == sim::ShowState::Normal) {
      add(18, [this, &s] { Drag(s); });
      // A window without a sizing border offers no edge to size by: the
      // user's press there only activates it.
      add(14, [this, &s] { Size(s); });
      // Snapping sizes the window to half the work area: the system snaps
      // only a window it can size.
      if (s.sizable) add(2, [this, &s] { Snap(s); });
    }
    if (show != sim::ShowState::Maximized) add(4, [this, &s] { Maximize(s); });
    if (show != sim::ShowState::Minimized) add(4, [this, &s] { Minimize(s); });
    add(show == sim::ShowState::Minimized ? 10 : 2, [this, &s] { Restore(s); });
    add(5, [this, &s] { Activate(s.window, s.name); });
    if (!s.isHost) {
      add(1, [this, &s] { Close(s); });
      add(1, [this, &s] { KillTarget(s); });
      if (options.hangSteps && paired) add(2, [this, &s] { Hang(s); });
    }
  }
  add(2, [this] { Activate(bystander, "bystander"); });
  add(2, [this] { Pause(); });
  if (hostHung) {
    add(6, [this] { ResumeHost(); });
  } else {
    // Only the host thread calls the table functions.
    add(2, [this] { Activate(host, "host"); });
    add(1, [this] { KillHost(); });
    add(1, [this] { ReloadInHost(); });
    add(paired ? 3 : 25, [this] { StartStep(); });
    add(paired ? 3 : 1, [this] { StopStep(); });
    if (options.hangSteps && paired) add(1, [this] { HangHost(); });
  }

  int total = 0;
  for (const auto& choice : choices) total += choice.first;
  int pick = rng.Between(1, total);
  for (const auto& choice : choices) {
    pick -= choice.first;
    if (pick <= 0) {
      choice.second();
      return;
    }
  }
}

void Session::PrintWindows() const {
  for (const Slot* slot : {&a, &b}) {
    if (!desk->Exists(slot->window)) continue;
    std::printf("       %s %s frame %s, %s\n", slot->name, Name(slot->window).c_str(),
                Text(Seen(slot->window)).c_str(), Text(desk->Show(slot->window)));
  }
}

void Session::FinalStop() {
  for (Slot* slot : {&a, &b}) {
    if (slot->hung) Resume(*slot);
  }
  if (hostHung) ResumeHost();
  if (failed) return;
  StopStep();
  if (!failed) CheckInvariants();
}

// ---- steps ----------------------------------------------------------------------------

void Session::Drag(Slot& slot) {
  Reported(slot);
  const bool wasClean = paired && IsPaired(slot.window) && !AnyHung() && Heard(a) && Heard(b);
  const Rect r = desk->WindowRect(slot.window);
  // The top-left corner stays on the desktop, with the caption reachable.
  const Point to{std::clamp(r.left + rng.Between(-600, 600), desktopBounds.left + 20, desktopBounds.right - 340),
                 std::clamp(r.top + rng.Between(-400, 400), desktopBounds.top, desktopBounds.bottom - 460)};
  const int stepCount = rng.Between(1, 3);
  Log("drag " + Name(slot.window) + " by its caption to " + Text(to) + " in " + std::to_string(stepCount) +
      " steps");
  desk->DragByCaptionTo(slot.window, to, stepCount);
  desk->Settle();
  // The partner followed the last move; a drag that moved nothing reported
  // no move to follow.
  if (wasClean && desk->Exists(slot.window) && desk->WindowRect(slot.window) != r) apart = hostApart = false;
}

void Session::Size(Slot& slot) {
  Reported(slot);
  const bool wasClean = paired && IsPaired(slot.window) && !AnyHung() && Heard(a) && Heard(b);
  const int edge = rng.Between(kWmszLeft, kWmszBottomRight);
  std::vector<Point> offsets;
  const int stepCount = rng.Between(1, 3);
  std::string text;
  for (int i = 0; i < stepCount; ++i) {
    offsets.push_back(Point{rng.Between(-250, 250), rng.Between(-200, 200)});
    text += " " + Text(offsets.back());
  }
  Log("size " + Name(slot.window) + " by edge " + std::to_string(edge) + " by" + text);
  const Rect before = desk->WindowRect(slot.window);
  // Sizing a window of the joint maximize ends it instead.
  const bool checkFarEdge = Clean() && IsPaired(slot.window) && Heard(a) && Heard(b) &&
                            !desk->StateOf(hostProcess).pair.JointMaximized();
  const WindowHandle partner = PartnerOf(slot.window);
  const Rect partnerBefore = checkFarEdge ? Seen(partner) : Rect{};
  desk->SizeByEdge(slot.window, edge, offsets);
  desk->Settle();
  if (wasClean && desk->Exists(slot.window) && desk->WindowRect(slot.window) != before) apart = hostApart = false;
  // The partner's far edge stays where it was: it follows the shared edge
  // with its near edge, up to its track sizes, where the shared edge stops
  // against it. One without a sizing border is moved whole instead, and so
  // is one whose mover took another DPI on the way (its program sized it
  // anew, the shared edge too).
  sim::EventFilter dpiChanges;
  dpiChanges.kind = sim::EventKind::WindowProc;
  dpiChanges.window = slot.window;
  dpiChanges.messages = {sim::kWmDpiChanged};
  if (!checkFarEdge || !Clean() || Fixed(partner) || !desk->Events(dpiChanges).empty()) return;
  const Rect after = Seen(partner);
  const bool partnerIsFirst = partner == pairedFirst;
  const std::int32_t farBefore = partnerIsFirst ? partnerBefore.left : partnerBefore.right;
  const std::int32_t farAfter = partnerIsFirst ? after.left : after.right;
  // Through its client a side's position and size go into its scaled view
  // separately, each truncated: its far edge lands within twice the
  // tolerance of one edge.
  // A partner whose borders changed with a new DPI during the step may miss
  // by as much (held at a track size on the way by the window they took).
  const int slack = DpiBorderGrowth(partner, true);
  if (!Near(farBefore, farAfter, 2 * Tolerance() + slack)) {
    Fail("sizing " + Name(slot.window) + " moved the far edge of its partner " + Name(partner) + " from " +
         std::to_string(farBefore) + " to " + std::to_string(farAfter) + ": it is at " + Text(after));
  }
}

// Snapped to the left or right half of a monitor's work area: shown normal
// there, its normal position kept elsewhere.
void Session::Snap(Slot& slot) {
  Reported(slot);
  const bool wasClean = paired && IsPaired(slot.window);
  const auto last = static_cast<std::int32_t>(screens.size()) - 1;
  const Screen& screen = screens[static_cast<std::size_t>(rng.Between(0, last))];
  const Rect& w = screen.work;
  const std::int32_t middle = w.left + w.Width() / 2;
  const Rect frame = rng.Chance(50) ? Rect{w.left, w.top, middle, w.bottom} : Rect{middle, w.top, w.right, w.bottom};
  const Rect r = desk->WindowRect(slot.window);
  const Rect f = desk->VisibleFrame(slot.window);
  const Rect to{frame.left - (f.left - r.left), frame.top - (f.top - r.top), frame.right + (r.right - f.right),
                frame.bottom + (r.bottom - f.bottom)};
  Log("snap " + Name(slot.window) + " to " + Text(frame));
  desk->UserSnap(slot.window, to);
  desk->Settle();
  // A snap that only sizes the window reports no move but a restore, and a
  // restore leaves a snapped partner alone: the pair may now be apart until
  // the next move.
  if (wasClean) {
    apart = true;
    hostApart = true;  // not for a wake-up to mend: the user put it there
  }
}

void Session::Maximize(Slot& slot) {
  Reported(slot);
  const bool wasClean = Clean() && IsPaired(slot.window);
  const bool jointBefore = wasClean && desk->StateOf(hostProcess).pair.JointMaximized();
  Log("maximize " + Name(slot.window));
  desk->UserMaximize(slot.window);
  desk->Settle();
  if (!wasClean) return;
  const bool joint = desk->StateOf(hostProcess).pair.JointMaximized();
  if (joint == jointBefore) {
    Fail(jointBefore ? "a maximize during the joint maximize did not end it"
                     : "a maximize of a paired window did not enter the joint maximize");
    return;
  }
  if (joint) CheckJointLayout(desk->MonitorWork(desk->MonitorOf(slot.window)));
}

// Jointly maximized, the two windows fill the work area between them, frame
// against frame (the arrangement invariant sees to that). Both start at its top; the
// first at its left. A window without a sizing border keeps its size there,
// at its end, and the other takes the rest; a window that can be sized fills
// the height unless held at a track size. Two windows that cannot be sized
// leave the rest of the width empty, the first at its end.
void Session::CheckJointLayout(const Rect& work) {
  if (!Checkable()) return;
  const Rect f = Seen(pairedFirst);
  const Rect s = Seen(pairedSecond);
  const int tol = Tolerance();
  const auto fillsHeight = [&](WindowHandle window, const Rect& r) {
    return Fixed(window) || RefusesHeight(window) || Near(r.bottom, work.bottom, tol);
  };
  // Where a window is held at a track size the widths the split asked for
  // add up to the work area no more.
  const bool widthHeld = RefusesWidth(pairedFirst) || RefusesWidth(pairedSecond);
  const bool reachesRight = (Fixed(pairedFirst) && Fixed(pairedSecond)) || widthHeld || Near(s.right, work.right, tol);
  if (!Near(f.left, work.left, tol) || !Near(f.top, work.top, tol) || !Near(s.top, work.top, tol) ||
      !fillsHeight(pairedFirst, f) || !fillsHeight(pairedSecond, s) || !reachesRight) {
    Fail("the joint maximize does not fill the work area " + Text(work) + ": first " + Text(f) + ", second " +
         Text(s));
  }
}

// The size a window without a sizing border keeps (the invariants'
// FixedWindow), as the session follows it: an aware one keeps its visible
// frame, the one it had or one its program sized it to during the step,
// moved by the user onto a monitor of another DPI (as the system suggests,
// within its limits), which the library then keeps wherever it moves it,
// whatever DPI it takes there. Any other frame is the invariants' to report.
void Session::FollowFixedSizes() {
  for (Slot* slot : {&a, &b}) {
    if (slot->sizable || !slot->aware || !desk->Exists(slot->window)) continue;
    if (desk->Show(slot->window) != sim::ShowState::Normal) continue;
    const Rect frame = Seen(slot->window);
    const Point seen{frame.Width(), frame.Height()};
    bool suggested = false;
    sim::EventFilter dpiChanges;
    dpiChanges.kind = sim::EventKind::WindowProc;
    dpiChanges.window = slot->window;
    dpiChanges.messages = {sim::kWmDpiChanged};
    for (const sim::Event& e : desk->Events(dpiChanges)) {
      if (e.args.size() != 8) continue;
      // The window's size within its limits (the largest wins, as the system
      // clamps), less its borders at that DPI (none seen without the frame).
      const auto took = [&](std::int64_t low, std::int64_t high, std::int64_t frameLow, std::int64_t frameHigh,
                            std::int32_t least, std::int32_t most) {
        const auto atLeast = std::max(static_cast<std::int32_t>(high - low), least);
        const std::int32_t window = most > 0 ? std::min(atLeast, most) : atLeast;
        return noFrameBounds ? window : window - static_cast<std::int32_t>((high - low) - (frameHigh - frameLow));
      };
      suggested = suggested ||
                  (seen.x == took(e.args[0], e.args[2], e.args[4], e.args[6], slot->minTrack.x, slot->maxTrack.x) &&
                   seen.y == took(e.args[1], e.args[3], e.args[5], e.args[7], slot->minTrack.y, slot->maxTrack.y));
    }
    // Held at a track size, it has the frame that leaves with the borders of
    // its DPI, and keeps that frame from then on (also when it was held so
    // only on the way, at another DPI).
    const bool held = (seen.x == slot->fixedSize.x || RefusesWidth(slot->window) ||
                       Near(seen.x, slot->fixedSize.x, DpiBorderGrowth(slot->window, true))) &&
                      (seen.y == slot->fixedSize.y || RefusesHeight(slot->window) ||
                       Near(seen.y, slot->fixedSize.y, DpiBorderGrowth(slot->window, false)));
    if (suggested || held) slot->fixedSize = seen;
  }
}

void Session::Minimize(Slot& slot) {
  Reported(slot);
  const bool wasClean = Clean() && IsPaired(slot.window);
  Log("minimize " + Name(slot.window));
  desk->UserMinimize(slot.window);
  desk->Settle();
  if (!wasClean) return;
  const WindowHandle partner = slot.window == pairedFirst ? pairedSecond : pairedFirst;
  if (desk->Show(partner) != sim::ShowState::Minimized) {
    Fail("the partner " + Name(partner) + " was not minimized along; it is " + Text(desk->Show(partner)));
  }
}

void Session::Restore(Slot& slot) {
  const WindowHandle partner = slot.window == pairedFirst ? pairedSecond : pairedFirst;
  const bool bothMinimized = paired && IsPaired(slot.window) && !AnyHung() && Heard(a) && Heard(b) &&
                             desk->Exists(partner) &&
                             desk->Show(slot.window) == sim::ShowState::Minimized &&
                             desk->Show(partner) == sim::ShowState::Minimized;
  if (desk->Show(slot.window) != sim::ShowState::Normal) Reported(slot);
  Log("restore " + Name(slot.window));
  desk->UserRestore(slot.window);
  desk->Settle();
  if (bothMinimized && desk->Show(partner) != sim::ShowState::Normal) {
    Fail("the partner " + Name(partner) + " was not restored along; it is " + Text(desk->Show(partner)));
  }
  if (bothMinimized && Heard(a) && Heard(b)) apart = hostApart = false;
}

void Session::Activate(WindowHandle window, const char* name) {
  // A click on the window that is already active activates nothing: no
  // WM_ACTIVATE, so the partner is not brought along.
  const bool activates = desk->Foreground() != window;
  const bool wasClean = Clean() && IsPaired(window) && activates;
  if (activates && desk->Show(window) != sim::ShowState::Minimized) {
    for (Slot* slot : {&a, &b}) {
      if (slot->window == window) Reported(*slot);
    }
  }
  Log(std::string("activate ") + name + " " + Name(window));
  desk->UserActivate(window, rng.Chance(50));
  desk->Settle();
  if (!wasClean) return;
  const WindowHandle partner = window == pairedFirst ? pairedSecond : pairedFirst;
  if (!desk->IsDirectlyAbove(window, partner)) {
    std::string order;
    for (WindowHandle w : desk->ZOrder()) order += " " + Name(w);
    Fail("after activating " + Name(window) + " the partner " + Name(partner) +
         " is not directly behind it; z-order from the top:" + order);
  }
}

void Session::Close(Slot& slot) {
  const bool wasPaired = paired && IsPaired(slot.window);
  Log("close " + Name(slot.window) + (wasPaired ? " (paired)" : ""));
  slot.deadWindows.push_back(slot.window);
  desk->UserClose(slot.window);
  desk->Settle();
  if (wasPaired) paired = false;  // its destruction notice ends the pairing
}

void Session::KillTarget(Slot& slot) {
  const bool wasPaired = paired && IsPaired(slot.window);
  Log("kill process of " + Name(slot.window) + " (no destruction notice)" + (wasPaired ? " (paired)" : ""));
  slot.deadWindows.push_back(slot.window);
  desk->KillProcess(slot.process);
  desk->Settle();
  slot.hung = false;
  // The host finds the window gone at its next look (the invariants' IsRunning, at the latest).
  if (wasPaired) paired = false;
}

void Session::KillHost() {
  Log("kill the host process");
  desk->KillProcess(hostProcess);
  deadHosts.push_back(hostProcess);
  desk->Settle();
  paired = false;
  hostProcess = desk->AddProcess({.dpiAware = true, .systemAware = hostSystemAware, .name = "host"});
  hostThread = desk->MainThread(hostProcess);
  host = desk->AddWindow({.thread = hostThread, .title = u"host", .rect = HostRect()});
  desk->LoadQntLibrary(hostProcess);
  Log("new host process with window " + Name(host));
  for (Slot* slot : {&a, &b}) {
    if (!slot->isHost) continue;
    slot->deadWindows.push_back(slot->window);
    slot->process = hostProcess;
    slot->thread = hostThread;
    slot->window = host;
    FitHostWindow(*slot);
  }
}

void Session::ReloadInHost() {
  // A host process that is also a client has pinned the library: FreeLibrary
  // then unloads nothing and the pairing goes on.
  const bool pinned = desk->IsLibraryPinned(hostProcess);
  Log(std::string("the host frees the library and loads it again") + (pinned ? " (pinned there)" : ""));
  desk->FreeQntLibrary(hostProcess);
  desk->Settle();
  desk->LoadQntLibrary(hostProcess);
  if (!pinned) paired = false;
}

void Session::Hang(Slot& slot) {
  const std::uint64_t wait = rng.Chance(50) ? 6000 : 0;
  const bool late = rng.Chance(50);
  Log("the thread of " + Name(slot.window) + " stops answering, for " + std::to_string(wait) + " ms so far" +
      (late ? "; it takes the sends that time out later" : ""));
  desk->HangThread(slot.thread, late);
  desk->AdvanceClock(wait);
  slot.hung = true;
  slot.takesSendsLate = late;
  apart = true;
}

void Session::Resume(Slot& slot) {
  Log("the thread of " + Name(slot.window) + " answers again");
  slot.hung = false;
  slot.resumedAt = desk->Now();
  desk->ResumeThread(slot.thread);
  desk->Settle();
  // The host queued a paired window that fell silent a probe; its client's
  // answer tells the host at once, which puts the window back into the
  // layout. A host that the client has itself written off hears nothing (the
  // answer is not tried), nor does one that paired anew meanwhile: each
  // learns at the window's next report, or after its back-off.
  const bool hostAnswers = !hostHung && !(hostWasHung && desk->Now() < hostResumedAt + kBackOffMs);
  const bool probed = hostAnswers && IsPaired(slot.window);
  slot.silentToHost = !probed;
  apart = !(probed && !AnyHung() && !hostApart);
}

void Session::HangHost() {
  const std::uint64_t wait = rng.Chance(50) ? 6000 : 0;
  const bool late = rng.Chance(50);
  Log("the host thread stops answering, for " + std::to_string(wait) + " ms so far" +
      (late ? "; it takes the sends that time out later" : ""));
  desk->HangThread(hostThread, late);
  desk->AdvanceClock(wait);
  hostHung = true;
  hostApart = true;
  apart = true;
}

void Session::ResumeHost() {
  Log("the host thread answers again");
  hostHung = false;
  hostWasHung = true;
  hostResumedAt = desk->Now();
  desk->ResumeThread(hostThread);
  desk->Settle();
  apart = true;
}

void Session::Pause() {
  const std::int32_t ms = rng.Between(500, 6000);
  Log("the user pauses for " + std::to_string(ms) + " ms");
  desk->AdvanceClock(static_cast<std::uint64_t>(ms));
  desk->Settle();
}

void Session::StartStep() {
  WindowHandle first = 0;
  WindowHandle second = 0;
  const int kind = rng.Between(1, 100);
  std::vector<WindowHandle> dead;
  for (const Slot* slot : {&a, &b}) {
    for (WindowHandle w : slot->deadWindows) {
      if (!desk->Exists(w)) dead.push_back(w);
    }
  }
  if (kind <= 90 || (kind <= 95 && dead.empty())) {
    ReplaceIfGone(a);
    ReplaceIfGone(b);
    first = a.window;
    second = b.window;
    if (rng.Chance(50)) std::swap(first, second);
  } else if (kind <= 95) {
    ReplaceIfGone(a);
    ReplaceIfGone(b);
    first = a.window;
    second = dead[static_cast<std::size_t>(rng.Between(0, static_cast<std::int32_t>(dead.size()) - 1))];
    if (rng.Chance(50)) std::swap(first, second);
  } else {
    ReplaceIfGone(a);
    first = second = a.window;
  }
  const bool valid = first != second && desk->Exists(first) && desk->Exists(second);
  const bool over = paired;
  Log("StartPairing(host " + Name(host) + ", " + Name(first) + ", " + Name(second) + ")" +
      (over ? " over the running pairing" : ""));
  // The work area the arrangement pulls the block into: that of the monitor
  // nearest to the first's centre, measured before (when it is shown normal,
  // so that no restore comes first). Not over a joint maximize: ending it
  // lays the two windows out anew first.
  std::optional<Rect> arrangeWork;
  if (desk->Exists(first) && desk->Show(first) == sim::ShowState::Normal &&
      !(paired && desk->StateOf(hostProcess).pair.JointMaximized())) {
    // The arrangement first restores it to its normal position, which is
    // elsewhere for a snapped window.
    const Slot* slot = SlotOf(first);
    const Rect normal = desk->NormalPosition(first);
    const sim::Borders border = noFrameBounds || slot == nullptr ? sim::Borders{0, 0, 0, 0} : slot->borders;
    const Rect f{normal.left + border.left, normal.top + border.top, normal.right - border.right,
                 normal.bottom - border.bottom};
    const Point centre{(f.left + f.right) / 2, (f.top + f.bottom) / 2};
    std::vector<Rect> monitors;
    for (const Screen& screen : screens) monitors.push_back(screen.rect);
    arrangeWork = screens[Nearest(monitors, Rect{centre.x, centre.y, centre.x + 1, centre.y + 1})].work;
  }
  const std::int32_t result = CallStart(first, second);
  const bool knowable = !AnyHung();
  const std::int32_t expected = valid ? QNT_START_OK : QNT_START_REFUSED;
  if (knowable && result != expected) {
    Fail("StartPairing returned " + std::to_string(result) + ", expected " + std::to_string(expected));
  }
  paired = result == QNT_START_OK;
  if (!paired) return;
  pairedFirst = first;
  pairedSecond = second;
  apart = !Heard(a) || !Heard(b);
  hostApart = apart;
  if (!Checkable()) return;
  // The arrangement: side by side, inside the work area when the block fits,
  // the first directly behind the second.
  const Rect f = Seen(first);
  const Rect s = Seen(second);
  const Rect block{f.left, std::min(f.top, s.top), s.right, std::max(f.bottom, s.bottom)};
  const Rect work = arrangeWork.value_or(Rect{});
  const int tol = Tolerance();
  if (arrangeWork && block.Width() <= work.Width() && block.Height() <= work.Height() && !RefusesWidth(first) &&
      !RefusesWidth(second) && !RefusesHeight(first) && !RefusesHeight(second) &&
      (block.left < work.left - tol || block.top < work.top - tol || block.right > work.right + tol ||
       block.bottom > work.bottom + tol)) {
    Fail("the arranged block " + Text(block) + " fits but lies outside the work area " + Text(work));
  }
  if (!desk->IsDirectlyAbove(second, first)) Fail("after pairing the first is not directly behind the second");
}

void Session::StopStep() {
  Log("StopPairing()");
  const std::int32_t result = CallStop();
  const std::int32_t expected = paired ? QNT_STOP_OK : QNT_STOP_NOT_RUNNING;
  if (!AnyHung() && result != expected) {
    Fail("StopPairing returned " + std::to_string(result) + ", expected " + std::to_string(expected));
  }
  paired = false;
}

// ---- the model ------------------------------------------------------------------------

bool Session::Actionable(const Slot& slot) const {
  return !slot.hung && !(slot.isHost && hostHung) && desk->Exists(slot.window);
}

WindowHandle Session::PartnerOf(WindowHandle window) const {
  if (!IsPaired(window)) return 0;
  return window == pairedFirst ? pairedSecond : pairedFirst;
}

bool Session::AnyHung() const { return a.hung || b.hung || hostHung; }


// The slot's window reports to the host: that shows the host it answers
// again, but only while the host's hooks are there to see it.
void Session::Reported(Slot& slot) {
  if (paired && IsPaired(slot.window)) slot.silentToHost = false;
}

bool Session::Heard(const Slot& slot) const {
  if (hostWasHung && desk->Now() < hostResumedAt + kBackOffMs) return false;
  return !slot.silentToHost || desk->Now() >= slot.resumedAt + kBackOffMs;
}

bool Session::IsPaired(WindowHandle window) const {
  return paired && window != 0 && (window == pairedFirst || window == pairedSecond);
}

Session::Slot* Session::SlotOf(WindowHandle window) {
  if (window == a.window || std::count(a.deadWindows.begin(), a.deadWindows.end(), window) > 0) return &a;
  if (window == b.window || std::count(b.deadWindows.begin(), b.deadWindows.end(), window) > 0) return &b;
  return nullptr;
}

bool Session::Clean() const {
  if (!paired || apart || AnyHung()) return false;
  for (WindowHandle w : {pairedFirst, pairedSecond}) {
    if (!desk->Exists(w) || desk->Show(w) != sim::ShowState::Normal) return false;
  }
  return true;
}

bool Session::Checkable() const { return Clean(); }

const Session::Slot& Session::SlotFor(WindowHandle window) const { return window == a.window ? a : b; }

// The window sits at its minimum or maximum track size in that extent: a
// follow that would take it past was refused by the window itself. An
// unaware window's size goes through its scaled view, and its limit with
// it: it sits there within the placement tolerance.
bool Session::RefusesWidth(WindowHandle window) const {
  const Slot& slot = SlotFor(window);
  const int tol = slot.aware ? 0 : 3;
  const std::int32_t width = desk->WindowRect(window).Width();
  return width <= slot.minTrack.x + tol || (slot.maxTrack.x > 0 && width >= slot.maxTrack.x - tol);
}

bool Session::RefusesHeight(WindowHandle window) const {
  const Slot& slot = SlotFor(window);
  const int tol = slot.aware ? 0 : 3;
  const std::int32_t height = desk->WindowRect(window).Height();
  return height <= slot.minTrack.y + tol || (slot.maxTrack.y > 0 && height >= slot.maxTrack.y - tol);
}

bool Session::Fixed(WindowHandle window) const { return !SlotFor(window).sizable; }

int Session::DpiBorderGrowth(WindowHandle window, bool across) const {
  // At most its borders across at the new DPIs (what they grew by is less).
  if (noFrameBounds) return 0;
  sim::EventFilter dpiChanges;
  dpiChanges.kind = sim::EventKind::WindowProc;
  dpiChanges.window = window;
  dpiChanges.messages = {sim::kWmDpiChanged};
  int most = 0;
  for (const sim::Event& e : desk->Events(dpiChanges)) {
    if (e.args.size() != 8) continue;
    const std::int64_t borders = across ? (e.args[4] - e.args[0]) + (e.args[2] - e.args[6])
                                        : (e.args[5] - e.args[1]) + (e.args[3] - e.args[7]);
    most = std::max(most, static_cast<int>(borders));
  }
  return most;
}

// The host lands a side it moves itself exactly; a side moved by its client
// goes through the target's scaled view and counts as placed within 3 pixels.
int Session::Tolerance() const {
  const Slot& first = pairedFirst == a.window ? a : b;
  const Slot& second = pairedSecond == a.window ? a : b;
  return first.aware && second.aware ? 0 : 3;
}

std::int32_t Session::CallStart(WindowHandle first, WindowHandle second) {
  const std::int32_t result = desk->RunOnThread(hostThread, [&] {
    return ::qnt::StartPairing(static_cast<std::uint32_t>(host), static_cast<std::uint32_t>(first),
                               static_cast<std::uint32_t>(second));
  });
  desk->Settle();
  return result;
}

std::int32_t Session::CallStop() {
  const std::int32_t result = desk->RunOnThread(hostThread, [] { return ::qnt::StopPairing(); });
  desk->Settle();
  return result;
}

bool Session::HostRunning() {
  return desk->RunOnThread(hostThread, [] {
    std::int32_t running = 0;
    (void)::qnt::IsRunning(&running);
    return running == 1;
  });
}

// ---- invariants (invariants.h) ------------------------------------------------------

invariants::Subject Session::Subject() {
  invariants::Subject subject;
  subject.desk = &*desk;
  subject.hostProcess = hostProcess;
  subject.hostThread = hostThread;
  subject.host = host;
  subject.processes = {hostProcess, a.process, b.process};
  subject.systemMessage = systemMessage;
  return subject;
}

// What the session's account of its steps says holds now.
invariants::Claims Session::Claims() const {
  invariants::Claims claims;
  claims.paired = paired;
  claims.first = pairedFirst;
  claims.second = pairedSecond;
  // Every process is aware or not from its start, and its client says so at
  // the attach.
  claims.placementsFollowAwareness = true;
  // Arranged: frame against frame, jointly maximized or not (a drag in the
  // joint maximize that never left the work area moves the block with it).
  if (Checkable()) {
    invariants::Arrangement arranged;
    arranged.tolerance = Tolerance();
    // The follower takes the mover's top whatever it refuses: a clamp keeps
    // the top-left corner, and a window without a sizing border is placed by
    // its top. The shared edge meets even at a track size: the partner is
    // placed from the size it took. Only the height may be the window's own:
    // at a track size, without a sizing border, or where its limits keep it
    // from the other's height (its program sized it away from its limit for
    // a new DPI since it was held there).
    const auto outside = [this](WindowHandle window, std::int32_t height) {
      const Slot& slot = SlotFor(window);
      return height < slot.minTrack.y || (slot.maxTrack.y > 0 && height > slot.maxTrack.y);
    };
    arranged.ownHeight = RefusesHeight(pairedFirst) || RefusesHeight(pairedSecond) || Fixed(pairedFirst) ||
                         Fixed(pairedSecond) || outside(pairedFirst, desk->WindowRect(pairedSecond).Height()) ||
                         outside(pairedSecond, desk->WindowRect(pairedFirst).Height());
    // A first whose borders changed with a new DPI during the step may be off
    // by as much: at a track size on the way, the same frame took another
    // window than it could have.
    arranged.sharedEdgeSlack = DpiBorderGrowth(pairedFirst, true);
    arranged.byWindowRect = noFrameBounds;
    claims.arranged = arranged;
  }
  // The user keeps every window within reach.
  for (const Slot* slot : {&a, &b}) {
    claims.withinReach.push_back(slot->window);
    if (slot->sizable) continue;
    invariants::FixedWindow fixed;
    fixed.window = slot->window;
    fixed.aware = slot->aware;
    fixed.keptSize = slot->fixedSize;
    if (slot->sizedBefore == slot->window) fixed.sizeBefore = slot->sizeBefore;
    claims.fixed.push_back(fixed);
  }
  return claims;
}

// The session asks for nothing of a thread that does not answer: while one
// is hung it checks only that windows without a sizing border keep their
// sizes (what their programs do is seen at the step, the host's too) and,
// unless the host is the one, that the pairing runs as its account says; the
// rest once every thread answers again, with nothing exempted.
void Session::CheckInvariants() {
  if (failed) return;
  FollowFixedSizes();
  invariants::Subject subject = Subject();
  const invariants::Claims claims = Claims();
  const invariants::Exemptions none;
  std::string found = invariants::FixedSizeViolations(subject, claims, noFrameBounds);
  if (!hostHung) {
    found = AnyHung() ? invariants::PairStateViolations(subject, claims, none) + found
                      : invariants::Violations(subject, claims, none, noFrameBounds);
  }
  if (!found.empty()) Fail(found);
}

void Session::Fail(const std::string& what) {
  failed = true;
  ADD_FAILURE() << "seed " << seed << ", step " << steps.size() << ": " << what;
}

void Session::Log(std::string line) {
  if (options.verbose) std::printf("  %zu. %s\n", steps.size() + 1, line.c_str());
  steps.push_back(std::move(line));
}

std::string Session::Name(WindowHandle window) const {
  std::ostringstream out;
  out << "0x" << std::hex << window;
  if (window == host) out << " (host)";
  else if (window == a.window) out << " (A)";
  else if (window == b.window) out << " (B)";
  return out.str();
}

std::vector<std::string> Session::StepKinds() const {
  std::vector<std::string> kinds;
  for (const std::string& step : steps) {
    if (step.rfind("the host thread", 0) == 0) {
      kinds.emplace_back(step.find("stops") != std::string::npos ? "hang host" : "resume host");
    } else if (step.rfind("the user pauses", 0) == 0) {
      kinds.emplace_back("pause");
    } else if (step.find("stops answering") != std::string::npos) {
      kinds.emplace_back("hang");
    } else if (step.find("answers again") != std::string::npos) {
      kinds.emplace_back("resume");
    } else if (step.find("frees the library") != std::string::npos) {
      kinds.emplace_back("free library");
    } else if (step.find("over the running pairing") != std::string::npos) {
      kinds.emplace_back("StartPairing over a pairing");
    } else if (step.rfind("kill the host", 0) == 0) {
      kinds.emplace_back("kill host");
    } else if (step.rfind("kill process", 0) == 0) {
      kinds.emplace_back("kill target");
    } else {
      kinds.push_back(step.substr(0, step.find_first_of(" (")));
    }
  }
  return kinds;
}

std::string Session::Describe() const {
  std::ostringstream out;
  out << "seed " << seed << "\nset-up:\n";
  for (const std::string& line : setup) out << "  " << line << "\n";
  out << "steps:\n";
  for (std::size_t i = 0; i < steps.size(); ++i) out << "  " << i + 1 << ". " << steps[i] << "\n";
  return out.str();
}

}  // namespace qnt::reliability
