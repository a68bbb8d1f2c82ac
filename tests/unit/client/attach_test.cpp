#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client_fixture.h"

namespace qnt::test {
namespace {

class ClientAttach : public ClientFixture {
 protected:
  std::vector<sim::Event> ReadySends(WindowHandle to = 0) {
    std::vector<sim::Event> ready;
    for (const sim::Event& event : SendsToHost(RegisteredMessage::SystemMessage, to)) {
      if (SystemCodeOf(event.wParam) == SysPlacedByHost) ready.push_back(event);
    }
    return ready;
  }

  // The client hooks on the target thread, by procedure.
  int ClientHooks(sim::ThreadId thread) {
    int count = 0;
    for (const sim::Desktop::HookInfo& hook : desk.HooksOn(thread)) {
      if ((hook.type == kWhCallWndProcRet && hook.procedure == &ClientCallWndRetProc) ||
          (hook.type == kWhMouse && hook.procedure == &ClientMouseProc)) {
        ++count;
      }
    }
    return count;
  }
};

TEST_F(ClientAttach, FreshClientHoldsNothing) {
  HookAttach(first);
  SendToTarget(kPoll);  // the first call of the remote hook loads the library
  ASSERT_TRUE(desk.IsLibraryLoaded(firstProcess));
  const LayoutClient& client = Client();
  EXPECT_EQ(client.hostWindow, 0u);
  EXPECT_EQ(client.targetWindow, 0u);
  EXPECT_FALSE(client.jointMaximizeOn || client.leftWorkArea || client.leaveReported || client.holding ||
               client.moving);
  EXPECT_EQ(client.sizingEdge, 0);
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(client.hooks.HandleOf(slot), 0u);
    EXPECT_EQ(client.hooks.hookProcs[slot], nullptr);
  }
  EXPECT_TRUE(client.hooks.errorText.empty());
  EXPECT_EQ(MoveCount(), 0);
  EXPECT_FALSE(desk.IsLibraryPinned(firstProcess));
}

TEST_F(ClientAttach, AwareProcessAttachesAcknowledgesAndPinsTheModule) {
  HookAttach(first);
  SendAttach(first, host);
  const LayoutClient& client = Client();
  EXPECT_EQ(client.hostWindow, host);
  EXPECT_EQ(client.targetWindow, first);
  EXPECT_EQ(ClientHooks(firstThread), 2);
  EXPECT_EQ(client.hooks.HandleOf(kSlotGetMessage), 0u);
  const std::vector<sim::Event> ready = ReadySends();
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].lParam, static_cast<LParam>(first));
  EXPECT_TRUE(desk.IsLibraryPinned(firstProcess));
}

TEST_F(ClientAttach, AcknowledgementArrivesBeforeTheAttachSendReturns) {
  HookAttach(first);
  const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
  SendAttach(first, host);
  sim::EventFilter filter;
  filter.kinds = {sim::EventKind::Send, sim::EventKind::WindowProc};
  filter.messages = {system};
  // Host sends the attach; the target's acknowledgement is handled by the
  // host window while the host still waits in that send.
  const MessageIdSet ids = Ids();
  const Sequence handled{{.kind = sim::EventKind::WindowProc, .window = host, .message = system,
                          .flags = sim::kCheckWParam | sim::kSent, .wParam = SysPlacedByHost}};
  QNT_EXPECT_SUBSEQUENCE(desk.Events(filter), Then(Attached(first, ids), PlacedByHostNotice(host, ids), handled),
                         "attach then nested acknowledgement");
  const auto events = desk.Events(filter);
  ASSERT_GE(events.size(), 2u);
  // The acknowledgement's send runs nested inside the attach send.
  const auto ack = std::find_if(events.begin(), events.end(), [](const sim::Event& e) {
    return e.kind == sim::EventKind::Send && SystemCodeOf(e.wParam) == SysPlacedByHost;
  });
  ASSERT_NE(ack, events.end());
  EXPECT_GT(ack->depth, events.front().depth);
}

class UnawareClientAttach : public ClientAttach {
 protected:
  bool TargetAware() const override { return false; }
};

TEST_F(UnawareClientAttach, InstallsBothHooksButSendsNoAcknowledgement) {
  HookAttach(first);
  SendAttach(first, host);
  EXPECT_EQ(ClientHooks(firstThread), 2);
  EXPECT_EQ(Client().targetWindow, first);
  EXPECT_TRUE(ReadySends().empty());
}

TEST_F(ClientAttach, RefusedAttachMessagesInstallAndSendNothing) {
  HookAttach(first);
  struct Refusal {
    std::string name;
    std::int32_t code;
    LParam hostValue;
  };
  const std::vector<Refusal> refusals = {
      {"null host window", SysAttachClient, 0},
      {"detach code", SysDetachClient, static_cast<LParam>(host)},
      {"ready code", SysPlacedByHost, static_cast<LParam>(host)},
      {"code 0", 0, static_cast<LParam>(host)},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    desk.RunOn(hostThread, [&] { (void)SendSystem(first, r.code, r.hostValue); });
    EXPECT_EQ(ClientHooks(firstThread), 0);
    EXPECT_TRUE(ReadySends().empty());
    EXPECT_EQ(Client().targetWindow, 0u);
  }
  // A window message of the thread is not an attach either.
  SendToTarget(kWmMove, 1, static_cast<LParam>(host));
  EXPECT_EQ(ClientHooks(firstThread), 0);
}

// A hook with the module of the other bitness runs on the thread that
// installed it (SetWindowsHookEx's rule on 32/64-bit hooks): there the
// attach names a window of another thread, and no client may start, or it
// would serve a window it can never watch.
TEST_F(ClientAttach, AnAttachOnAThreadOtherThanItsWindowsStartsNoClient) {
  sim::ProcessOptions options = ProcessWith(true, "32-bit");
  options.bitness = 32;
  const sim::ProcessId wow = desk.AddProcess(options);
  const WindowHandle wowWindow = desk.AddWindow(WindowOn(desk.MainThread(wow), {100, 100, 900, 700}));
  HookAttach(wowWindow);
  SendAttach(wowWindow, host);
  EXPECT_FALSE(desk.IsLibraryLoaded(wow));
  EXPECT_EQ(ClientHooks(hostThread), 0);
  desk.StateOf(hostProcess).clients.ForEach([&](std::uint32_t thread, const LayoutClient& client) {
    EXPECT_FALSE(client.hooks.IsRunning()) << "client of thread " << thread;
    EXPECT_EQ(client.targetWindow, 0u) << "client of thread " << thread;
  });
  sim::EventFilter filter;
  filter.kind = sim::EventKind::Send;
  filter.window = host;
  filter.messages = {Id(RegisteredMessage::SystemMessage)};
  EXPECT_TRUE(desk.Events(filter).empty());
}

// A client per thread: a second attach on the attached thread, for the same
// or another of its windows, changes nothing (two paired windows on one
// thread share its client); a window of another thread of the process gets a
// client of its own there.
TEST_F(ClientAttach, OneClientPerThread) {
  const sim::ThreadId otherThread = desk.AddThread(firstProcess);
  const WindowHandle sameThread = desk.AddWindow(WindowOn(firstThread, {1000, 100, 1400, 500}));
  const WindowHandle otherThreadWindow = desk.AddWindow(WindowOn(otherThread, {1000, 600, 1400, 900}));
  HookAttach(first);
  HookAttach(otherThreadWindow, true);
  SendAttach(first, host);
  desk.ClearEvents();
  for (WindowHandle second : {first, sameThread}) {
    SendAttach(second, host);
    EXPECT_EQ(Client().targetWindow, first);
  }
  EXPECT_EQ(ClientHooks(firstThread), 2);
  EXPECT_TRUE(ReadySends().empty());

  SendAttach(otherThreadWindow, host);
  EXPECT_EQ(Client().targetWindow, first);
  const LayoutClient& other = desk.StateOf(firstProcess).clients.Of(otherThread);
  EXPECT_EQ(other.targetWindow, otherThreadWindow);
  EXPECT_EQ(other.hostWindow, host);
  EXPECT_EQ(ClientHooks(otherThread), 2);
  EXPECT_EQ(ReadySends().size(), 1u);
}

TEST_F(ClientAttach, AttachAfterDetachStartsCleanWithTheCountAtZero) {
  HookAttach(first);
  SendAttach(first, host);
  // A pairing that ended inside a bracket: its SysEndHostMove never came.
  Command(SysBeginHostMove);
  Command(SysBeginHostMove);
  Command(SysJointMaximizeOn);
  Client().moving = true;
  Client().sizingEdge = kWmszTop;
  Command(SysDetachClient);
  // The detach drops brackets whose end it could never see.
  EXPECT_EQ(MoveCount(), 0);
  // Whatever else left a count behind, the attach does not trust it either.
  MoveCount() = 2;
  const WindowHandle newHost = desk.AddWindow(WindowOn(hostThread, {1200, 100, 1800, 500}));
  desk.ClearEvents();
  SendAttach(first, newHost);
  const LayoutClient& client = Client();
  EXPECT_EQ(client.hostWindow, newHost);
  EXPECT_EQ(client.targetWindow, first);
  EXPECT_FALSE(client.jointMaximizeOn || client.moving);
  EXPECT_EQ(client.sizingEdge, 0);
  EXPECT_EQ(MoveCount(), 0);
  EXPECT_EQ(ReadySends(newHost).size(), 1u);
  // And the reports flow again.
  SendToTarget(kWmMove);
  EXPECT_EQ(Reports().size(), 0u);  // they go to the new host, not the fixture's
  sim::EventFilter posts;
  posts.kind = sim::EventKind::Post;
  posts.window = newHost;
  EXPECT_EQ(desk.Events(posts).size(), 1u);
}

// Nothing keeps the library loaded here once the host removes its attach
// hook, which it does as soon as its clients answered: a client whose module
// cannot be pinned would leave hooks pointing into an unloaded library, so
// it never starts, and the library leaves with the attach hook.
TEST_F(ClientAttach, NoClientWhereTheLibraryCannotBePinned) {
  sim::ProcessOptions options = ProcessWith(true, "cannot pin");
  options.pinFails = true;
  const sim::ProcessId process = desk.AddProcess(options);
  const sim::ThreadId thread = desk.MainThread(process);
  const WindowHandle window = desk.AddWindow(WindowOn(thread, {100, 100, 900, 700}));
  HookAttach(window);
  SendAttach(window, host);
  EXPECT_EQ(ClientHooks(thread), 0);
  EXPECT_FALSE(desk.StateOf(process).clients.Of(thread).hooks.IsRunning());
  sim::EventFilter sends;
  sends.kind = sim::EventKind::Send;
  sends.processId = process;
  EXPECT_TRUE(desk.Events(sends).empty());
  desk.RunOn(hostThread, [&] { ASSERT_TRUE(GetLayoutServer().firstAttachHooks.Stop()); });
  desk.Settle();
  EXPECT_FALSE(desk.IsLibraryLoaded(process));
}

TEST_F(ClientAttach, FailedInstallStaysDetachedAndTheNextAttachRepeats) {
  HookAttach(first);
  sim::InstallFault fault;
  fault.error = kErrorAccessDenied;
  fault.hookType = kWhMouse;
  fault.process = firstProcess;
  fault.once = true;
  desk.FailInstall(fault);
  SendAttach(first, host);
  EXPECT_EQ(ClientHooks(firstThread), 0);  // the installed slot 0 was rolled back
  EXPECT_FALSE(Client().hooks.IsRunning());
  EXPECT_TRUE(ReadySends().empty());
  SendAttach(first, host);
  EXPECT_EQ(ClientHooks(firstThread), 2);
  EXPECT_EQ(ReadySends().size(), 1u);
}

// The host process dies while paired: its remote hooks vanish, nobody sends
// SysDetachClient. A new host pairs the same window again.
TEST_F(ClientAttach, StaleClientOfADeadHostIsReplacedByTheNextAttach) {
  Attach();
  Command(SysBeginHostMove);  // killed inside a bracket
  desk.KillProcess(hostProcess);
  EXPECT_TRUE(desk.IsLibraryLoaded(firstProcess));  // pinned: our local hooks still point into it
  EXPECT_EQ(ClientHooks(firstThread), 2);

  const sim::ProcessId newHostProcess = desk.AddProcess(ProcessWith(true, "new host"));
  const sim::ThreadId newHostThread = desk.MainThread(newHostProcess);
  const WindowHandle newHost = desk.AddWindow(WindowOn(newHostThread, {1200, 100, 1800, 500}));
  desk.LoadQntLibrary(newHostProcess);
  desk.RunOn(newHostThread, [&] {
    RemoteHookSet& set = GetLayoutServer().firstAttachHooks;
    set.hookProcs[kSlotCallWndProcRet] = AttachHookProc;
    set.threadId = firstThread;
    ASSERT_TRUE(set.Start());
    (void)SendSystem(first, SysAttachClient, static_cast<LParam>(newHost));
  });
  EXPECT_EQ(Client().hostWindow, newHost);
  EXPECT_EQ(ClientHooks(firstThread), 2);  // the old pair was removed first
  EXPECT_EQ(MoveCount(), 0);
  EXPECT_EQ(ReadySends(newHost).size(), 1u);
}

LResult PassOnProc(int code, WParam wParam, LParam lParam) noexcept {
  return platform::CallNextHook(code, wParam, lParam);
}

// Every procedure passes every call on, also the calls it acted on: the
// attach itself, a report, and the detach in which the client removes its
// own hooks. An older hook of the thread sees all of them.
TEST_F(ClientAttach, EveryProcedurePassesEveryCallOn) {
  const HookHandle olderRet = desk.InstallTestHook(firstThread, kWhCallWndProcRet, PassOnProc);
  const HookHandle olderMouse = desk.InstallTestHook(firstThread, kWhMouse, PassOnProc);
  ASSERT_NE(olderRet, 0u);
  ASSERT_NE(olderMouse, 0u);
  HookAttach(first);
  desk.ClearEvents();
  SendAttach(first, host);
  SendToTarget(kWmMove);
  desk.SetCursor(CaptionPoint(first));
  desk.SetLeftButton(true);
  desk.QueueMouseMessage(first, kWmMouseMove, CaptionPoint(first), sim::kHtCaption);
  desk.Pump(firstThread);
  desk.SetLeftButton(false);
  Command(SysDetachClient);

  const std::uint32_t system = Id(RegisteredMessage::SystemMessage);
  sim::EventFilter calls;
  calls.kind = sim::EventKind::Hook;
  calls.threadId = firstThread;
  std::vector<std::uint32_t> seenByOlder;
  int mouseSeenByOlder = 0;
  for (const sim::Event& event : desk.Events(calls)) {
    if (event.hook == olderRet) seenByOlder.push_back(event.message);
    if (event.hook == olderMouse) ++mouseSeenByOlder;
  }
  EXPECT_NE(std::find(seenByOlder.begin(), seenByOlder.end(), kWmMove), seenByOlder.end());
  EXPECT_EQ(std::count(seenByOlder.begin(), seenByOlder.end(), system), 2);  // attach and detach
  EXPECT_GE(mouseSeenByOlder, 1);
  EXPECT_TRUE(Client().targetWindow == 0);
  desk.RemoveTestHook(olderRet);
  desk.RemoveTestHook(olderMouse);
}

// Handles in a record are matched on their low 32 bits only; low bits 0
// match nothing.
TEST_F(ClientAttach, RecordHandlesAreMatchedOnTheirLow32Bits) {
  HookAttach(first);
  SendAttach(first, host);
  desk.ClearEvents();
  const WindowHandle widened = first | (WindowHandle{0xFFFFFFFFu} << 32);
  desk.RunOn(firstThread, [&] {
    CwpRetStruct record;
    record.message = kWmMove;
    record.hwnd = widened;
    (void)ClientCallWndRetProc(kHcAction, 0, reinterpret_cast<LParam>(&record));
    record.hwnd = first & (WindowHandle{0xFFFFFFFFu} << 32);  // low 32 bits 0
    (void)ClientCallWndRetProc(kHcAction, 0, reinterpret_cast<LParam>(&record));
    record.hwnd = first;
    (void)ClientCallWndRetProc(kHcNoRemove, 0, reinterpret_cast<LParam>(&record));  // not acted on
    (void)ClientCallWndRetProc(-1, 0, reinterpret_cast<LParam>(&record));
  });
  EXPECT_EQ(ReportCodes(), (std::vector<std::int32_t>{FnMoved}));
}

}  // namespace
}  // namespace qnt::test
