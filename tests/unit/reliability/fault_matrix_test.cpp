// The fault matrix: every hook install and unhook failing, the frame, the
// monitors and the cursor unreadable, a paired window destroyed inside each
// kind of nested send, processes killed, the library freed and the host
// ending while paired. Each case goes through the public entry points of a
// whole paired system (host, aware first, unaware second) and ends with
// nothing of the library installed anywhere and no bracket open.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/error_text.h"
#include "client/layout_client.h"
#include "qntlib.h"
#include "unit/system/system_fixture.h"

namespace qnt::test {
namespace {

class FaultMatrix : public SystemFixture {
 protected:
  std::u16string Entry(std::uint32_t code) {
    return desk.RunOnThread(hostThread, [code] { return SystemErrorText(code) + u"\n"; });
  }
  const LayoutServer& Server() { return desk.StateOf(hostProcess).server; }
  const WindowPair& PairState() { return desk.StateOf(hostProcess).pair; }
  int ClientHooksOn(sim::ThreadId thread) {
    int count = 0;
    for (const sim::Desktop::HookInfo& hook : desk.HooksOn(thread)) {
      if (hook.procedure == &ClientCallWndRetProc || hook.procedure == &ClientMouseProc) ++count;
    }
    return count;
  }
  // Ends whatever still runs and checks that nothing is left.
  void StopAndExpectNothingLeft(const std::vector<sim::ProcessId>& processes) {
    if (Running()) {
      EXPECT_EQ(Stop(), QNT_STOP_OK);
    }
    EXPECT_FALSE(Running());
    ExpectNothingLeft(processes);
  }
  void ExpectAdjacent() {
    const Rect f = Frame(first);
    const Rect s = Frame(second);
    EXPECT_TRUE(FrameNear(s, {f.right, f.top, f.right + s.Width(), f.bottom}, kMapped));
  }
};

// ---- hook installs ------------------------------------------------------------------

struct InstallCase {
  const char* name;
  int hookType;
  bool byHost;        // installed by the host's code (else by the client's, in the target)
  int thread;         // 0 host thread, 1 first's, 2 second's
  std::uint32_t error;
  const char16_t* prefix;  // the server's text before the set's entry; null: the start succeeds
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class FaultMatrixInstall : public FaultMatrix, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(FaultMatrixInstall, EachSlotOfEachSet) {
  const InstallCase& c = GetParam();
  const sim::ThreadId threads[] = {hostThread, firstThread, secondThread};
  const sim::ProcessId processes[] = {hostProcess, firstProcess, secondProcess};
  sim::InstallFault fault;
  fault.error = c.error;
  fault.hookType = c.hookType;
  fault.targetThread = threads[c.thread];
  fault.process = c.byHost ? hostProcess : processes[c.thread];
  fault.once = true;
  desk.FailInstall(fault);
  const Rect firstBefore = Frame(first);
  const Rect secondBefore = Frame(second);

  if (c.prefix != nullptr) {
    EXPECT_EQ(Pair(), QNT_START_REFUSED);
    EXPECT_FALSE(Running());
    EXPECT_EQ(Server().errorText, c.prefix + Entry(c.error));
    EXPECT_EQ(PairState().WindowOf(Side::First), 0u);  // untouched
    EXPECT_EQ(Frame(first), firstBefore);
    EXPECT_EQ(Frame(second), secondBefore);
  } else {
    // The side whose client failed to attach never answers: the start
    // fails, and the other side, which did attach, is detached again.
    EXPECT_EQ(Pair(), QNT_START_REFUSED);
    EXPECT_FALSE(Running());
    EXPECT_EQ(ClientHooksOn(firstThread), 0);
    EXPECT_EQ(ClientHooksOn(secondThread), 0);
    EXPECT_EQ(PairState().WindowOf(Side::First), 0u);
    EXPECT_EQ(Frame(first), firstBefore);  // nobody carried out the arrangement
    EXPECT_EQ(Frame(second), secondBefore);
  }
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
  // Nothing of the failure sticks: the same windows pair afterwards.
  ASSERT_EQ(Pair(), QNT_START_OK);
  EXPECT_TRUE((PairState().PlacementOf(Side::First) == Placement::ByHost));
  ExpectAdjacent();
  StopAndExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

INSTANTIATE_TEST_SUITE_P(
    Slots, FaultMatrixInstall,
    ::testing::Values(
        InstallCase{"HostHooksSlot0", kWhCallWndProcRet, true, 0, 0x11, u"Cannot start the host hooks: "},
        InstallCase{"HostHooksSlot2", kWhGetMessage, true, 0, 0x12, u"Cannot start the host hooks: "},
        InstallCase{"FirstAttachHooksSlot0", kWhCallWndProcRet, true, 1, kErrorAccessDenied,
                    u"Cannot start the first window's attach hooks: "},
        InstallCase{"SecondAttachHooksSlot0", kWhCallWndProcRet, true, 2, kErrorHookNeedsHmod,
                    u"Cannot start the second window's attach hooks: "},
        InstallCase{"FirstClientHooksSlot0", kWhCallWndProcRet, false, 1, 0x21, nullptr},
        InstallCase{"FirstClientHooksSlot1", kWhMouse, false, 1, 0x22, nullptr},
        InstallCase{"SecondClientHooksSlot0", kWhCallWndProcRet, false, 2, 0x23, nullptr},
        InstallCase{"SecondClientHooksSlot1", kWhMouse, false, 2, 0x24, nullptr}),
    [](const ::testing::TestParamInfo<InstallCase>& param) { return std::string(param.param.name); });

// ---- unhooks ------------------------------------------------------------------------

struct RemoveCase {
  const char* name;
  int set;   // 0 hostHooks, 1 firstAttachHooks, 2 secondAttachHooks,
             // 3 the first's the client's hooks, 4 the second's
  int slot;
};

void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

class FaultMatrixRemove : public FaultMatrix, public ::testing::WithParamInterface<RemoveCase> {
 protected:
  const HookSet& Set(int set) {
    const LayoutServer& server = Server();
    switch (set) {
      case 0:
        return server.hostHooks;
      case 1:
        return server.firstAttachHooks;
      case 2:
        return server.secondAttachHooks;
      case 3:
        return desk.StateOf(firstProcess).clients.ForThread(desk.MainThread(firstProcess)).hooks;
      default:
        return desk.StateOf(secondProcess).clients.ForThread(desk.MainThread(secondProcess)).hooks;
    }
  }
};

// UnhookWindowsHookEx reports a failure (the hook goes all the same): the
// set's Stop still succeeds and keeps the entry in its own text; the
// server's stop and StopPairing do not fail for it. The attach sets are
// removed once both clients have answered, inside the start: their fault is
// armed while they are installed (when the attach reaches their window), and
// the start does not fail for it either.
TEST_P(FaultMatrixRemove, EachUnhookFailing) {
  const RemoveCase& c = GetParam();
  auto arm = [&] {
    const HookHandle handle = Set(c.set).HandleOf(static_cast<std::size_t>(c.slot));
    ASSERT_NE(handle, 0u);
    sim::RemoveFault fault;
    fault.error = kErrorInvalidHookHandle;
    fault.hook = handle;
    fault.removesAnyway = true;
    desk.FailRemove(fault);
  };
  const bool attachSet = c.set == 1 || c.set == 2;
  const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
  if (attachSet) {
    const WindowHandle window = c.set == 1 ? first : second;
    desk.SetProcedure(window, [&](WindowHandle w, std::uint32_t message, WParam wParam, LParam lParam) {
      if (message == system && SystemCodeOf(wParam) == SysAttachClient) arm();
      return desk.DefaultProcedure(w, message, wParam, lParam);
    });
  }
  ASSERT_EQ(Pair(), QNT_START_OK);
  if (attachSet) {
    desk.SetProcedure(c.set == 1 ? first : second, {});
    EXPECT_EQ(Set(c.set).errorText, Entry(kErrorInvalidHookHandle));
    EXPECT_FALSE(Set(c.set).IsRunning());
  } else {
    arm();
  }
  EXPECT_EQ(Stop(), QNT_STOP_OK);
  EXPECT_EQ(Server().errorText, u"");
  EXPECT_EQ(Set(c.set).errorText, Entry(kErrorInvalidHookHandle));
  EXPECT_FALSE(Set(c.set).IsRunning());
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
  desk.ClearFaults();
  ASSERT_EQ(Pair(), QNT_START_OK);
  StopAndExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

INSTANTIATE_TEST_SUITE_P(Slots, FaultMatrixRemove,
                         ::testing::Values(RemoveCase{"HostHooksSlot0", 0, 0},
                                           RemoveCase{"HostHooksSlot2", 0, 2},
                                           RemoveCase{"FirstAttachHooksSlot0", 1, 0},
                                           RemoveCase{"SecondAttachHooksSlot0", 2, 0},
                                           RemoveCase{"FirstClientHooksSlot0", 3, 0},
                                           RemoveCase{"FirstClientHooksSlot1", 3, 1},
                                           RemoveCase{"SecondClientHooksSlot0", 4, 0},
                                           RemoveCase{"SecondClientHooksSlot1", 4, 1}),
                         [](const ::testing::TestParamInfo<RemoveCase>& param) {
                           return std::string(param.param.name);
                         });

// ---- unreadable geometry and input --------------------------------------------------

// Without its visible frame a window is placed by its window rectangle.
TEST_F(FaultMatrix, VisibleFrameUnreadable) {
  for (const bool firstUnreadable : {true, false}) {
    SCOPED_TRACE(firstUnreadable ? "first's frame" : "second's frame");
    const WindowHandle blind = firstUnreadable ? first : second;
    desk.SetFrameUnreadable(blind, true);
    ASSERT_EQ(Pair(), QNT_START_OK);
    desk.DragByCaption(first, {{120, 0}, {0, 60}});
    desk.Settle();
    // What the library measures: the window rectangle for the blind one.
    const Rect f = firstUnreadable ? desk.WindowRect(first) : Frame(first);
    const Rect s = firstUnreadable ? Frame(second) : desk.WindowRect(second);
    EXPECT_TRUE(FrameNear(s, {f.right, f.top, f.right + s.Width(), f.bottom}, kMapped));
    StopAndExpectNothingLeft({hostProcess, firstProcess, secondProcess});
    desk.ClearFaults();
  }
}

// No monitor information anywhere: the unaware side's client cannot answer
// the start's monitor request, so the start cannot know it is served and
// fails, leaving the windows where they were. That client did attach, but
// a side that never answered is sent no detach (it may be another host's
// client): it stays attached to this host, and this host's next pairing
// takes it over. Gone only after the start, the joint maximize moves
// nothing but is still entered.
TEST_F(FaultMatrix, MonitorInformationUnreadable) {
  desk.SetMonitorInfoUnreadable(0, true);
  const Rect firstBefore = Frame(first);
  const Rect secondBefore = Frame(second);
  EXPECT_EQ(Pair(), QNT_START_REFUSED);
  EXPECT_FALSE(Running());
  EXPECT_EQ(Frame(first), firstBefore);
  EXPECT_EQ(Frame(second), secondBefore);
  // Neither client could answer its probe, so neither is known to be ours:
  // both stay attached to this host until its next pairing of their windows.
  EXPECT_EQ(ClientOf(firstProcess).hostWindow, host);
  EXPECT_EQ(ClientOf(secondProcess).hostWindow, host);

  desk.SetMonitorInfoUnreadable(0, false);
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.SetMonitorInfoUnreadable(0, true);
  const Rect firstPaired = Frame(first);
  desk.UserMaximize(first);
  desk.Settle();
  EXPECT_TRUE(PairState().JointMaximized());
  EXPECT_TRUE(ClientOf(firstProcess).jointMaximizeOn);
  EXPECT_TRUE(ClientOf(secondProcess).jointMaximizeOn);
  EXPECT_EQ(desk.Show(first), sim::ShowState::Normal);
  EXPECT_EQ(Frame(first), firstPaired);
  EXPECT_TRUE(Running());
  StopAndExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

// Without the cursor no press begins a hold, but the system's move loop
// still does (its WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE need no cursor): a
// caption drag reports its start and end. A drag by the program's own code,
// which only a press could begin, is still followed, with no start or end
// reported and the moving side left unset.
TEST_F(FaultMatrix, CursorPositionUnreadable) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.SetCursorUnreadable(true);
  std::vector<std::optional<Side>> movingSides;
  desk.SetDragStepObserver([&](WindowHandle, int) { movingSides.push_back(PairState().MovingSide()); });
  sim::EventFilter posts;
  posts.kind = sim::EventKind::Post;
  posts.processId = firstProcess;
  posts.messages = {Id(RegisteredMessage::FunctionMessage)};
  auto reported = [&](std::int32_t wanted) {
    int count = 0;
    for (const sim::Event& report : desk.Events(posts)) count += FunctionCodeOf(report.wParam) == wanted ? 1 : 0;
    return count;
  };
  desk.ClearEvents();
  desk.DragByCaption(first, {{100, 0}, {100, 40}});
  desk.Settle();
  EXPECT_EQ(movingSides, (std::vector<std::optional<Side>>{Side::First, Side::First}));
  EXPECT_EQ(reported(FnMoveStarted), 1);
  EXPECT_EQ(reported(FnMoveEnded), 1);
  EXPECT_TRUE(FrameNear(Frame(first), {507, 240, 1693, 1033}, kAware));
  ExpectAdjacent();

  movingSides.clear();
  desk.ClearEvents();
  desk.DragByOwnCode(first, 0, {{-50, 0}, {-50, -20}});
  desk.SetDragStepObserver(nullptr);
  desk.Settle();
  EXPECT_EQ(movingSides, (std::vector<std::optional<Side>>{std::nullopt, std::nullopt}));
  EXPECT_GT(reported(FnMoved), 0);
  EXPECT_EQ(reported(FnMoveStarted), 0);
  EXPECT_EQ(reported(FnMoveEnded), 0);
  EXPECT_TRUE(FrameNear(Frame(first), {407, 220, 1593, 1013}, kAware));
  ExpectAdjacent();
  StopAndExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

// ---- a paired window destroyed inside a nested send ----------------------------

// The victim closes itself from its window procedure when the host's message
// arrives, before the client's hook has seen it.
enum class Trigger { Start, DragFirst, DragSecond, ActivateSecond, MinimizeSecond, MaximizeFirst, MaximizeTwice, Stop };

struct DestroyCase {
  const char* name;
  bool victimFirst;
  // The message the victim dies in: a SystemMessage code, a monitor request
  // (-1 position, -2 size), or 0 for a plain window message that the host's
  // cross-thread command sends.
  std::int32_t systemCode;
  std::uint32_t windowMessage;
  WParam windowWParam;  // compared unless ~0
  Trigger trigger;      // what makes the host send it
  // Its client sends its destruction notice (none is there yet at the
  // attach).
  bool notifies;
};

void PrintTo(const DestroyCase& c, std::ostream* os) { *os << c.name; }

class FaultMatrixDestroy : public FaultMatrix, public ::testing::WithParamInterface<DestroyCase> {
 protected:
  void Arm(const DestroyCase& c) {
    const WindowHandle victim = c.victimFirst ? first : second;
    const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
    const std::uint32_t requestPos = Id(RegisteredMessage::MonitorInfoRequestPosMessage);
    const std::uint32_t requestSize = Id(RegisteredMessage::MonitorInfoRequestSizeMessage);
    desk.SetProcedure(victim, [this, c, system, requestPos, requestSize](WindowHandle w, std::uint32_t m, WParam wp,
                                                                          LParam lp) -> LResult {
      bool hit = false;
      if (c.systemCode > 0) hit = m == system && SystemCodeOf(wp) == c.systemCode;
      if (c.systemCode == -1) hit = m == requestPos;
      if (c.systemCode == -2) hit = m == requestSize;
      if (c.systemCode == 0) hit = m == c.windowMessage && (c.windowWParam == ~WParam{0} || wp == c.windowWParam);
      if (hit && armed) {
        armed = false;
        fired = true;
        desk.UserClose(w);
        return 0;
      }
      return desk.DefaultProcedure(w, m, wp, lp);
    });
    armed = true;
  }

  void Run(Trigger trigger) {
    switch (trigger) {
      case Trigger::Start:
        // A pairing that has ended before StartPairing returns is no success.
        EXPECT_EQ(Pair(), QNT_START_REFUSED);
        break;
      case Trigger::DragFirst:
        desk.DragByCaption(first, {{80, 0}, {80, 30}});
        break;
      case Trigger::DragSecond:
        desk.DragByCaption(second, {{-80, 0}, {-80, 30}});
        break;
      case Trigger::ActivateSecond:
        desk.UserActivate(second);
        break;
      case Trigger::MinimizeSecond:
        desk.UserMinimize(second);
        break;
      case Trigger::MaximizeFirst:
        desk.UserMaximize(first);
        break;
      case Trigger::MaximizeTwice:
        desk.UserMaximize(first);
        desk.Settle();
        desk.UserMaximize(first);
        break;
      case Trigger::Stop:
        EXPECT_EQ(Stop(), QNT_STOP_OK);
        break;
    }
    desk.Settle();
  }

  bool armed = false;
  bool fired = false;
};

TEST_P(FaultMatrixDestroy, APairedWindowDestroyedInsideEachKindOfSend) {
  const DestroyCase& c = GetParam();
  if (c.trigger != Trigger::Start) {
    ASSERT_EQ(Pair(), QNT_START_OK);
  }
  desk.UserActivate(host);  // neither paired window is active: activation orders nothing unasked
  desk.Settle();
  Arm(c);
  Run(c.trigger);
  ASSERT_TRUE(fired) << "the host never sent that message";
  const WindowHandle victim = c.victimFirst ? first : second;
  EXPECT_FALSE(desk.Exists(victim));
  sim::EventFilter notices;
  notices.kind = sim::EventKind::Send;
  notices.window = host;
  notices.messages = {Id(RegisteredMessage::SystemMessage)};
  const std::vector<sim::Event> sent = desk.Events(notices);
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                          [&](const sim::Event& e) {
                            return SystemCodeOf(e.wParam) == SysTargetDestroyed &&
                                   static_cast<WindowHandle>(e.lParam) == victim;
                          }) > 0,
            c.notifies);
  // The notice ends the pairing whatever the host was doing, inside its
  // bracket on that very window too: a pairing must not run on with a
  // window that is gone.
  EXPECT_FALSE(Running());
  // Nothing may stay behind, in the victim's process either.
  StopAndExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

const DestroyCase kDestroyCases[] = {
    // No client is there yet to send the notice; the pairing ends all the same.
    {"AttachFirst", true, SysAttachClient, 0, 0, Trigger::Start, false},
    {"AttachSecond", false, SysAttachClient, 0, 0, Trigger::Start, false},
    {"MonitorRequestPosition", false, -1, 0, 0, Trigger::DragFirst, true},
    {"MonitorRequestSize", false, -2, 0, 0, Trigger::DragFirst, true},
    {"BeginHostMove", false, SysBeginHostMove, 0, 0, Trigger::DragFirst, true},
    // Inside a bracket on the victim.
    {"MoveTo", false, SysMoveTo, 0, 0, Trigger::DragFirst, true},
    {"ResizeTo", false, SysResizeTo, 0, 0, Trigger::DragFirst, true},
    {"EndHostMove", false, SysEndHostMove, 0, 0, Trigger::DragFirst, true},
    {"DirectMoveWindow", true, 0, kWmMove, ~WParam{0}, Trigger::DragSecond, true},
    // A z-order change takes no bracket: the notice goes out.
    {"ZOrderSetWindowPos", true, 0, kWmWindowPosChanged, ~WParam{0}, Trigger::ActivateSecond, true},
    {"MinimizeAlongSetPlacement", true, 0, kWmSize, kSizeMinimized, Trigger::MinimizeSecond, true},
    {"JointMaximizeOn", false, SysJointMaximizeOn, 0, 0, Trigger::MaximizeFirst, true},
    {"JointMaximizeOff", false, SysJointMaximizeOff, 0, 0, Trigger::MaximizeTwice, true},
    {"DetachFirst", true, SysDetachClient, 0, 0, Trigger::Stop, true},
    {"DetachSecond", false, SysDetachClient, 0, 0, Trigger::Stop, true},
};

std::string CaseName(const ::testing::TestParamInfo<DestroyCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Sends, FaultMatrixDestroy, ::testing::ValuesIn(kDestroyCases), CaseName);

// ---- processes killed, the library freed, the host ending ----------------------

// A target process killed in the middle of a drag: no notice comes, and the
// next report ends the pairing, announced; the survivor is a window of its
// own again, with nothing of ours left on it. First the partner's process,
// then the dragged window's own.
TEST_F(FaultMatrix, ThePartnersProcessKilledMidDrag) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.SetDragStepObserver([&](WindowHandle, int step) {
    if (step == 1) desk.KillProcess(firstProcess);
  });
  desk.DragByCaption(second, {{-60, 0}, {-60, 0}, {-60, 0}});
  desk.SetDragStepObserver(nullptr);
  desk.Settle();
  EXPECT_FALSE(Running());
  EXPECT_EQ(Ends(), std::vector<End>{EndOf(QNT_CAUSE_TARGET_ENDED, first)});
  EXPECT_TRUE(FrameNear(Frame(second), {1313, 200, 2099, 993}, kMapped));  // the drag went on
  EXPECT_EQ(desk.StateOf(secondProcess).clients.ForThread(desk.MainThread(secondProcess)).hostMoveCount, 0);
  EXPECT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  ExpectNothingLeft({hostProcess, secondProcess});
}

TEST_F(FaultMatrix, TheDraggedWindowsProcessKilledMidDrag) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.SetDragStepObserver([&](WindowHandle, int step) {
    if (step == 1) desk.KillProcess(secondProcess);
  });
  desk.DragByCaption(second, {{-60, 0}, {-60, 0}, {-60, 0}});
  desk.SetDragStepObserver(nullptr);
  desk.Settle();
  EXPECT_FALSE(Running());
  EXPECT_EQ(Ends(), std::vector<End>{EndOf(QNT_CAUSE_TARGET_ENDED, second)});
  // Its move never ended; the survivor minimizes and restores as any window.
  desk.UserMinimize(first);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Minimized);
  desk.UserRestore(first);
  desk.Settle();
  EXPECT_EQ(desk.Show(first), sim::ShowState::Normal);
  EXPECT_EQ(desk.StateOf(firstProcess).clients.ForThread(desk.MainThread(firstProcess)).hostMoveCount, 0);
  EXPECT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  ExpectNothingLeft({hostProcess, firstProcess});
}

// The host killed while a target is inside one of its brackets: the
// SysEndHostMove never comes. The target's client still notices that its
// host is gone at the next user action, and a new host pairs the same
// windows and leaves nothing behind.
TEST_F(FaultMatrix, HostKilledInsideABracketThenPairedAgain) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
  bool killed = false;
  desk.SetProcedure(second, [&](WindowHandle w, std::uint32_t m, WParam wp, LParam lp) -> LResult {
    if (!killed && m == system && SystemCodeOf(wp) == SysMoveTo) {
      killed = true;
      desk.KillProcess(hostProcess);
    }
    return desk.DefaultProcedure(w, m, wp, lp);
  });
  desk.DragByCaption(first, {{50, 0}});
  desk.Settle();
  ASSERT_TRUE(killed);
  desk.SetProcedure(second, nullptr);
  desk.DragByCaption(first, {{0, 40}});
  desk.DragByCaption(second, {{0, 40}});
  desk.Settle();
  ExpectNothingLeft({firstProcess, secondProcess});

  const sim::ProcessId newHostProcess = desk.AddProcess(ProcessWith(true, "new host"));
  const sim::ThreadId newHostThread = desk.MainThread(newHostProcess);
  const WindowHandle newHost = desk.AddWindow(WindowOn(newHostThread, {2600, 1500, 3200, 1900}, u"new host"));
  desk.LoadQntLibrary(newHostProcess);
  ASSERT_EQ(Start(newHost, first, second, newHostThread), QNT_START_OK);
  desk.DragByCaption(first, {{0, 80}});
  desk.Settle();
  const Rect f = Frame(first);
  EXPECT_TRUE(FrameNear(Frame(second), {f.right, f.top, f.right + 786, f.bottom}, kMapped));
  EXPECT_EQ(Stop(newHostThread), QNT_STOP_OK);
  ExpectNothingLeft({newHostProcess, firstProcess, secondProcess});
}

// FreeLibrary in the host while jointly maximized: the unload ends the
// pairing, sharing the remembered block out first.
TEST_F(FaultMatrix, LibraryFreedInTheHostWhileJointlyMaximized) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  const Rect block{307, 200, 2279, 993};
  desk.UserMaximize(first);
  desk.Settle();
  ASSERT_TRUE(PairState().JointMaximized());
  desk.FreeQntLibrary(hostProcess);
  desk.Settle();
  EXPECT_FALSE(desk.IsLibraryLoaded(hostProcess));
  EXPECT_EQ(Frame(first).left, block.left);
  EXPECT_TRUE(FrameNear(Frame(second), {Frame(first).right, block.top, block.right, block.bottom}, kMapped));
  EXPECT_FALSE(ClientOf(firstProcess).jointMaximizeOn);
  EXPECT_FALSE(ClientOf(secondProcess).jointMaximizeOn);
  ExpectNothingLeft({firstProcess, secondProcess});
  // Loaded again, it pairs the same windows.
  desk.LoadQntLibrary(hostProcess);
  ASSERT_EQ(Pair(), QNT_START_OK);
  StopAndExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

// The host application ends while paired: its window is destroyed first (the
// library is not told), then the process goes, and its exit runs no library
// code. Each client detaches at its next report; a new host pairs them.
TEST_F(FaultMatrix, HostProcessEndingWhilePaired) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.UserClose(host);
  desk.Settle();
  desk.KillProcess(hostProcess);
  desk.Settle();
  desk.UserActivate(first);
  desk.DragByCaption(second, {{30, 0}});
  desk.Settle();
  ExpectNothingLeft({firstProcess, secondProcess});
  for (sim::ProcessId process : {firstProcess, secondProcess}) {
    EXPECT_TRUE(desk.IsProcessAlive(process));
    EXPECT_EQ(ClientOf(process).hostWindow, 0u);
  }
  const sim::ProcessId newHostProcess = desk.AddProcess(ProcessWith(true, "new host"));
  const sim::ThreadId newHostThread = desk.MainThread(newHostProcess);
  const WindowHandle newHost = desk.AddWindow(WindowOn(newHostThread, {2600, 1500, 3200, 1900}, u"new host"));
  desk.LoadQntLibrary(newHostProcess);
  ASSERT_EQ(Start(newHost, first, second, newHostThread), QNT_START_OK);
  EXPECT_EQ(Stop(newHostThread), QNT_STOP_OK);
  ExpectNothingLeft({newHostProcess, firstProcess, secondProcess});
}

// The host window destroyed while the host process goes on: the pairing ends
// with it, the clients are detached, and nothing is left for StopPairing.
TEST_F(FaultMatrix, HostWindowDestroyedWhilePaired) {
  ASSERT_EQ(Pair(), QNT_START_OK);
  desk.UserClose(host);
  desk.Settle();
  EXPECT_FALSE(Running());
  EXPECT_EQ(ClientHooksOn(firstThread), 0);
  desk.DragByCaption(first, {{30, 0}});
  desk.Settle();
  EXPECT_EQ(Stop(), QNT_STOP_NOT_RUNNING);
  ExpectNothingLeft({hostProcess, firstProcess, secondProcess});
}

}  // namespace
}  // namespace qnt::test
