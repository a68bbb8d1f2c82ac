// The whole system on the simulated desktop: a host process, and the two
// paired windows in two other processes, one DPI-aware and one not. The
// primary monitor is scaled by 2 for the unaware process; a second monitor
// left of the primary is not scaled.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "client/layout_client.h"
#include "module/library_state.h"
#include "module/module_table.h"
#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "qntlib.h"
#include "server/layout_server.h"
#include "sim/desktop.h"
#include "unit/sequences.h"
#include "unit/test_support.h"

namespace qnt::test {

inline ::testing::AssertionResult FrameNear(const Rect& actual, const Rect& expected, int tolerance) {
  if (std::abs(actual.left - expected.left) <= tolerance && std::abs(actual.top - expected.top) <= tolerance &&
      std::abs(actual.right - expected.right) <= tolerance && std::abs(actual.bottom - expected.bottom) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "frame (" << actual.left << ", " << actual.top << ")-(" << actual.right
                                       << ", " << actual.bottom << "), expected (" << expected.left << ", "
                                       << expected.top << ")-(" << expected.right << ", " << expected.bottom
                                       << ") within " << tolerance;
}

class SystemFixture : public ::testing::Test {
 protected:
  static constexpr Rect kPrimary{0, 0, 3840, 2160};
  static constexpr Rect kPrimaryWork{0, 0, 3840, 2100};
  static constexpr Rect kLeft{-1920, 0, 0, 1080};
  static constexpr Rect kLeftWork{-1920, 0, 0, 1040};
  // The host lands the aware side exactly; the unaware side goes through a
  // scale of 2 and its truncations, and counts as placed within 3 pixels.
  static constexpr int kAware = 0;
  static constexpr int kMapped = 3;

  explicit SystemFixture(sim::DesktopOptions options = {}) : desk(options) {}

  void SetUp() override {
    primary = desk.AddMonitor(MonitorAt(kPrimary, kPrimaryWork, primaryScale, true));
    left = desk.AddMonitor(MonitorAt(kLeft, kLeftWork, 1.0, false));
    hostProcess = desk.AddProcess(ProcessWith(true, "host"));
    hostThread = desk.MainThread(hostProcess);
    host = desk.AddWindow(WindowOn(hostThread, {2600, 1500, 3200, 1900}, u"host"));
    desk.LoadQntLibrary(hostProcess);
    firstProcess = desk.AddProcess(ProcessWith(true, "aware"));
    firstThread = desk.MainThread(firstProcess);
    secondProcess = desk.AddProcess(ProcessWith(false, "unaware"));
    secondThread = desk.MainThread(secondProcess);
    // Visible frames (borders 7, 0, 7, 7): first (307, 200)-(1493, 993),
    // 1186 x 793; second 786 wide.
    first = desk.AddWindow(WindowOn(firstThread, {300, 200, 1500, 1000}, u"aware"));
    second = desk.AddWindow(WindowOn(secondThread, {1700, 300, 2500, 1100}, u"unaware"));
  }

  std::int32_t Start(WindowHandle asHost, WindowHandle a, WindowHandle b, sim::ThreadId on = 0) {
    const std::int32_t result = desk.RunOnThread(on != 0 ? on : hostThread, [&] {
      return StartPairing(static_cast<std::uint32_t>(asHost), static_cast<std::uint32_t>(a),
                          static_cast<std::uint32_t>(b));
    });
    desk.Settle();
    return result;
  }
  std::int32_t Pair() { return Start(host, first, second); }

  std::int32_t Stop(sim::ThreadId on = 0) {
    const std::int32_t result = desk.RunOnThread(on != 0 ? on : hostThread, [] { return StopPairing(); });
    desk.Settle();
    return result;
  }

  bool Running(sim::ThreadId on = 0) {
    return desk.RunOnThread(on != 0 ? on : hostThread, [] {
      std::int32_t running = 0;
      (void)IsRunning(&running);
      return running == 1;
    });
  }
  // GetLastCauseQNT on a host's thread (the fixture's when 0).
  QNT_Cause LastCause(sim::ThreadId on = 0) {
    return desk.RunOnThread(on != 0 ? on : hostThread, [] {
      QNT_Cause record{};
      record.size = sizeof(record);
      (void)GetLastCauseQNT(&record);
      return record;
    });
  }

  Rect Frame(WindowHandle window) { return desk.VisibleFrame(window); }

  // The aware first keeps its size on every monitor: a per-monitor v1
  // program that does nothing with its DPI changes (the system still tells
  // it). For the cases of its unaware partner across the two scales.
  void FirstIgnoresItsDpiChanges() {
    desk.SetPerMonitorV1(firstProcess, true);
    desk.SetProcedure(first, [this](WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
      return message == sim::kWmDpiChanged ? 0 : desk.DefaultProcedure(window, message, wParam, lParam);
    });
  }

  // GetLastErrorTextQNT on a host's thread (the fixture's when 0).
  std::u16string Reason(sim::ThreadId on = 0) {
    return desk.RunOnThread(on != 0 ? on : hostThread, [] {
      wchar_t buffer[512];
      const std::int32_t length = GetLastErrorTextQNT(buffer, 512);
      return std::u16string(buffer, buffer + std::min<std::int32_t>(length, 511));
    });
  }

  std::uint32_t Id(RegisteredMessage message) {
    return desk.RunOnThread(hostThread, [&] { return RegisteredMessageId(message); });
  }

  // One end of a pairing, as the library announced it to the host window.
  struct End {
    std::int32_t cause = 0;   // wParam
    std::uint32_t window = 0;  // lParam
    friend bool operator==(const End&, const End&) = default;
    friend void PrintTo(const End& end, std::ostream* os) {
      *os << "{cause " << end.cause << ", window " << end.window << "}";
    }
  };
  // Every end message posted to the host window so far, in order.
  std::vector<End> Ends() {
    sim::EventFilter filter;
    filter.kind = sim::EventKind::Post;
    filter.window = host;
    filter.messages = {desk.RunOnThread(hostThread, [] { return PairingEndedMessageId(); })};
    std::vector<End> ends;
    for (const sim::Event& event : desk.Events(filter)) {
      if (event.posted) ends.push_back({static_cast<std::int32_t>(event.wParam), static_cast<std::uint32_t>(event.lParam)});
    }
    return ends;
  }
  static End EndOf(std::int32_t cause, WindowHandle window) { return {cause, static_cast<std::uint32_t>(window)}; }

  // GetPairingQNT on a thread (the host's when 0).
  QNT_Pairing Query(sim::ThreadId on = 0) {
    return desk.RunOnThread(on != 0 ? on : hostThread, [] {
      QNT_Pairing record{};
      record.size = sizeof(record);
      (void)GetPairingQNT(&record);
      return record;
    });
  }

  // The host's server runs: read from its state, without a table call (which
  // checks the windows first).
  bool ServerRunning() { return desk.StateOf(hostProcess).server.IsRunning(); }

  // The identifiers of the library's messages, for the named sequences of
  // unit/sequences.h.
  MessageIdSet Ids() { return MessageIdsOn(desk, hostThread); }

  // The library's sends from the host process (or from) to window, in order:
  // commands of SystemMessage, monitor requests and the probes before a
  // change without a bracket (WM_NULL).
  std::vector<sim::Event> HostSendsTo(WindowHandle window, sim::ProcessId from = 0) {
    return test::HostSendsTo(desk, from != 0 ? from : hostProcess, {window}, Ids());
  }

  // Nothing of the library is installed anywhere, and no bracket is open.
  void ExpectNothingLeft(const std::vector<sim::ProcessId>& processes) {
    for (const sim::Desktop::HookInfo& hook : desk.Hooks()) {
      ADD_FAILURE() << "hook of type " << hook.type << " left on thread " << hook.thread << " by process "
                    << hook.installer;
    }
    for (sim::ProcessId process : processes) {
      if (!desk.IsProcessAlive(process) || !desk.IsLibraryLoaded(process)) continue;
      SCOPED_TRACE(process);
      const LibraryState& state = desk.StateOf(process);
      state.clients.ForEach([&](std::uint32_t thread, const LayoutClient& client) {
        EXPECT_EQ(client.hostMoveCount, 0) << "client of thread " << thread;
        EXPECT_FALSE(client.hooks.IsRunning()) << "client of thread " << thread;
      });
      EXPECT_FALSE(state.server.IsRunning());
    }
  }

  // The client of a thread of process (its main thread when 0).
  const LayoutClient& ClientOf(sim::ProcessId process, sim::ThreadId thread = 0) {
    return desk.StateOf(process).clients.Of(thread != 0 ? thread : desk.MainThread(process));
  }

  // What the unaware process divides the primary by; a fixture may set
  // another one in its constructor.
  double primaryScale = 2.0;
  sim::Desktop desk;
  MonitorHandle primary = 0;
  MonitorHandle left = 0;
  sim::ProcessId hostProcess = 0;
  sim::ThreadId hostThread = 0;
  WindowHandle host = 0;
  sim::ProcessId firstProcess = 0;
  sim::ThreadId firstThread = 0;
  sim::ProcessId secondProcess = 0;
  sim::ThreadId secondThread = 0;
  WindowHandle first = 0;   // aware
  WindowHandle second = 0;  // unaware
};

}  // namespace qnt::test
