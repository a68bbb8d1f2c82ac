// A host process with one window and a target process with one window on a
// simulated desktop; the host side is bare (no layout server), so the test
// sees exactly what the client sends and posts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "client/layout_client.h"
#include "module/library_state.h"
#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "protocol/transport.h"
#include "server/layout_server.h"
#include "sim/desktop.h"
#include "unit/sequences.h"
#include "unit/test_support.h"

namespace qnt::test {

// One FunctionMessage the client posted to the host window.
struct Report {
  std::int32_t code = 0;
  std::uint32_t extra = 0;
  WParam wParam = 0;
  LParam lParam = 0;
};

class ClientFixture : public ::testing::Test {
 protected:
  // Work area of the primary monitor: the taskbar takes 40 pixels.
  static constexpr Rect kMonitor{0, 0, 1920, 1080};
  static constexpr Rect kWork{0, 0, 1920, 1040};

  // A message no window procedure acts on: sent to the target, it only makes
  // the client poll the button.
  static constexpr std::uint32_t kPoll = 0x0400;  // WM_USER

  void SetUp() override { Build(TargetAware()); }
  virtual bool TargetAware() const { return true; }

  // Builds the desktop; the target process is DPI-aware or not.
  void Build(bool targetAware) {
    primary = desk.AddMonitor(MonitorAt(kMonitor, kWork, 1.0, true));
    hostProcess = desk.AddProcess(ProcessWith(true, "host"));
    hostThread = desk.MainThread(hostProcess);
    host = desk.AddWindow(WindowOn(hostThread, {1200, 600, 1800, 1000}));
    desk.LoadQntLibrary(hostProcess);
    firstProcess = desk.AddProcess(ProcessWith(targetAware, "target"));
    firstThread = desk.MainThread(firstProcess);
    first = desk.AddWindow(WindowOn(firstThread, {100, 100, 900, 700}));
  }

  // Installs the attach procedure on the thread of window, as the layout
  // server's remote hook does (loading the library into its process).
  void HookAttach(WindowHandle window, bool second = false) {
    desk.RunOn(hostThread, [&] {
      RemoteHookSet& set =
          second ? GetLayoutServer().secondAttachHooks : GetLayoutServer().firstAttachHooks;
      set.hookProcs[kSlotCallWndProcRet] = AttachHookProc;
      set.threadId = desk.ThreadOf(window);
      ASSERT_TRUE(set.Start());
    });
  }

  // The host's attach message, sent from the host thread.
  void SendAttach(WindowHandle window, WindowHandle asHost) {
    desk.RunOn(hostThread, [&] { (void)SendSystem(window, SysAttachClient, static_cast<LParam>(asHost)); });
  }

  void Attach() {
    HookAttach(first);
    SendAttach(first, host);
    ASSERT_TRUE(Client().hooks.IsRunning());
    desk.ClearEvents();
  }

  // A host command, sent from the host thread.
  void Command(std::int32_t code, LParam lParam = 0, WindowHandle to = 0) {
    desk.RunOn(hostThread, [&] { (void)SendSystem(to != 0 ? to : first, code, lParam); });
  }

  // A window message sent to the target window (from the host thread, as
  // the system would deliver it: the target's hooks run on its own thread).
  void SendToTarget(std::uint32_t message, WParam wParam = 0, LParam lParam = 0, WindowHandle to = 0) {
    desk.RunOn(desk.IsProcessAlive(hostProcess) ? hostThread : firstThread, [&] { (void)platform::Send(to != 0 ? to : first, message, wParam, lParam); });
  }

  // The identifier every process gets for the message; asked as a thread
  // of a process that is still alive, without touching any library state.
  std::uint32_t Id(RegisteredMessage message) {
    const sim::ThreadId thread = desk.IsProcessAlive(hostProcess) ? hostThread : firstThread;
    return desk.RunOnThread(thread, [&] { return platform::RegisterMessageName(RegisteredMessageName(message)); });
  }

  // The identifiers of the library's messages, for the named sequences of
  // unit/sequences.h.
  MessageIdSet Ids() { return MessageIdsOn(desk, desk.IsProcessAlive(hostProcess) ? hostThread : firstThread); }

  // The reports posted to the host window since the last ClearEvents.
  std::vector<Report> Reports() {
    sim::EventFilter filter;
    filter.kind = sim::EventKind::Post;
    filter.window = host;
    filter.messages = {Id(RegisteredMessage::FunctionMessage)};
    std::vector<Report> reports;
    for (const sim::Event& event : desk.Events(filter)) {
      reports.push_back({FunctionCodeOf(event.wParam), FunctionExtraOf(event.wParam), event.wParam, event.lParam});
    }
    return reports;
  }

  std::vector<std::int32_t> ReportCodes() {
    std::vector<std::int32_t> codes;
    for (const Report& report : Reports()) codes.push_back(report.code);
    return codes;
  }

  // Sends of the target process to the host window of one registered message.
  std::vector<sim::Event> SendsToHost(RegisteredMessage message, WindowHandle to = 0) {
    sim::EventFilter filter;
    filter.kind = sim::EventKind::Send;
    filter.processId = firstProcess;
    filter.window = to != 0 ? to : host;
    filter.messages = {Id(message)};
    return desk.Events(filter);
  }

  LayoutClient& Client() { return desk.StateOf(firstProcess).clients.ForThread(desk.MainThread(firstProcess)); }
  std::int32_t& MoveCount() { return desk.StateOf(firstProcess).clients.ForThread(desk.MainThread(firstProcess)).hostMoveCount; }

  // A point on the caption of window (physical).
  Point CaptionPoint(WindowHandle window) {
    const Rect frame = desk.VisibleFrame(window);
    return {(frame.left + frame.right) / 2, frame.top + 10};
  }

  // The left button goes down over the window's caption and the client polls.
  void PressOnCaption() {
    desk.SetCursor(CaptionPoint(first));
    desk.SetLeftButton(true);
    SendToTarget(kPoll);
  }
  void ReleaseButton() {
    desk.SetLeftButton(false);
    SendToTarget(kPoll);
  }

  sim::Desktop desk;
  MonitorHandle primary = 0;
  sim::ProcessId hostProcess = 0;
  sim::ThreadId hostThread = 0;
  WindowHandle host = 0;
  sim::ProcessId firstProcess = 0;
  sim::ThreadId firstThread = 0;
  WindowHandle first = 0;
};

}  // namespace qnt::test
