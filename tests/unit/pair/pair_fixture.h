// A host process with a running hostHooks and two target processes in
// which a scripted responder stands in for the client.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "module/library_state.h"
#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "server/host_hook_procs.h"
#include "server/layout_server.h"
#include "sim/desktop.h"
#include "unit/sequences.h"

namespace qnt::test {

std::string Text(const Rect& r);
#define EXPECT_RECT(actual, expected) EXPECT_EQ(::qnt::test::Text(actual), ::qnt::test::Text(expected))
#define ASSERT_RECT(actual, expected) ASSERT_EQ(::qnt::test::Text(actual), ::qnt::test::Text(expected))

// Plays the client on the target threads: a WH_CALLWNDPROCRET test hook that
// logs what the host sends, counts brackets, answers monitor requests in its
// process's view and carries out SysMoveTo / SysResizeTo with MoveWindow.
struct Responder {
  MessageIdSet ids;
  WindowHandle host = 0;
  bool answerMonitors = true;
  bool carryOutMoves = true;
  bool logPositionChanges = false;  // log WM_WINDOWPOSCHANGED as "Changed"
  // Replies queued to the host instead of sent synchronously, so that they
  // arrive only after the host's request has returned (as under Wine).
  bool replyLate = false;
  std::optional<ShortPair> replyPosition;  // sent instead of the monitor's real values
  std::optional<ShortPair> replySize;

  std::vector<std::pair<WindowHandle, std::string>> log;
  std::map<WindowHandle, int> openBrackets;
  std::map<WindowHandle, int> deepestBracket;
  // Like a real client, a detached one no longer moves its window or answers.
  std::map<WindowHandle, bool> detached;
  // Runs on the target thread after each logged entry has been handled.
  std::function<void(WindowHandle window, const std::string& entry)> after;

  std::vector<std::string> LogOf(WindowHandle window) const;
  void OnMessage(const CwpRetStruct& m);
};

Responder& CurrentResponder();

class PairTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual sim::DesktopOptions Options() const { return {}; }
  // The first is the one the windows start on.
  virtual std::vector<sim::MonitorOptions> MonitorSetup() const {
    return {{.handle = 0x10001, .rect = {0, 0, 1920, 1080}, .work = Rect{0, 0, 1920, 1040}, .primary = true}};
  }

  // Starts the layout server and begins the pairing of first and second
  // as StartPairing does, with a ready notice from each side the host
  // places itself, and (link) arranges and links the pair. The responder
  // stands in for the clients.
  void StartPairing(bool firstReady, bool secondReady, std::int32_t orientation = SideBySide, bool link = true);
  void LinkPair() { Host([] { GetWindowPair().Link(); }); }

  void Host(const std::function<void()>& f) { desk->RunOn(hostThread, f); }
  WindowPair& Pair() { return desk->StateOf(hostProcess).pair; }
  LayoutServer& Server() { return desk->StateOf(hostProcess).server; }
  bool ServerRunning() { return desk->RunOnThread(hostThread, [&] { return Server().IsRunning(); }); }

  // Puts a window's visible frame at frame, silently, shown normal.
  void PlaceFrame(WindowHandle window, const Rect& frame);
  Rect Frame(WindowHandle window) const { return desk->VisibleFrame(window); }

  // A target window's thread posts a report to the host window; the host pumps.
  void Report(WindowHandle from, std::int32_t code, std::int32_t extra = 0, WindowHandle to = 0);
  // The target window's thread sends SystemMessage(code, lParam) to the host window.
  void SendToHost(WindowHandle from, std::int32_t code, LParam lParam);

  // Sends of SystemMessage left by the host to window, as codes.
  std::vector<std::int32_t> SystemCodesSentTo(WindowHandle window) const;
  // The host's sends to windows, for the named sequences of unit/sequences.h.
  std::vector<sim::Event> HostSendsTo(const std::vector<WindowHandle>& windows, bool withChanges = false) const {
    return test::HostSendsTo(*desk, hostProcess, windows, ids, withChanges);
  }
  int CommandCount(const std::string& command, WindowHandle window) const;

  std::unique_ptr<sim::Desktop> desk;
  MonitorHandle monitor = 0;
  sim::ProcessId hostProcess = 0;
  sim::ThreadId hostThread = 0;
  WindowHandle host = 0;
  sim::ProcessId firstProcess = 0;
  sim::ProcessId secondProcess = 0;
  sim::ThreadId firstThread = 0;
  sim::ThreadId secondThread = 0;
  WindowHandle first = 0;
  WindowHandle second = 0;
  MessageIdSet ids;
  Responder responder;
};

}  // namespace qnt::test
