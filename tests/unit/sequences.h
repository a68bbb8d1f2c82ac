// Named sequences: what the host sends the paired windows (and they send it)
// for one behaviour, as tables for the sequence checks of sim/desktop.h
// (QNT_EXPECT_SEQUENCE, QNT_EXPECT_SUBSEQUENCE). A behaviour asserted in
// several tests is one table here; a test joins tables with Then.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/types.h"
#include "protocol/codes.h"
#include "protocol/messages.h"
#include "protocol/packing.h"
#include "sim/desktop.h"

namespace qnt::test {

// The identifiers of the six messages; the same in every process.
struct MessageIdSet {
  std::uint32_t system = 0;
  std::uint32_t function = 0;
  std::uint32_t requestPos = 0;
  std::uint32_t requestSize = 0;
  std::uint32_t replyPos = 0;
  std::uint32_t replySize = 0;
};

// The identifiers as code of thread registers the messages' names (the same
// in every process), touching no state of the library.
inline MessageIdSet MessageIdsOn(sim::Desktop& desk, sim::ThreadId thread) {
  return desk.RunOnThread(thread, [] {
    const auto id = [](RegisteredMessage message) { return platform::RegisterMessageName(RegisteredMessageName(message)); };
    MessageIdSet ids;
    ids.system = id(RegisteredMessage::SystemMessage);
    ids.function = id(RegisteredMessage::FunctionMessage);
    ids.requestPos = id(RegisteredMessage::MonitorInfoRequestPosMessage);
    ids.requestSize = id(RegisteredMessage::MonitorInfoRequestSizeMessage);
    ids.replyPos = id(RegisteredMessage::MonitorInfoReplyPosMessage);
    ids.replySize = id(RegisteredMessage::MonitorInfoReplySizeMessage);
    return ids;
  });
}

using Sequence = std::vector<sim::Expected>;

// The host process's sends to windows, in order: the library's commands
// (SystemMessage), its monitor requests, and the probes before a change
// without a bracket (WM_NULL). withChanges: also each WM_WINDOWPOSCHANGED
// those windows handled, to show where a change landed among the sends.
inline std::vector<sim::Event> HostSendsTo(const sim::Desktop& desk, sim::ProcessId hostProcess,
                                           const std::vector<WindowHandle>& windows, const MessageIdSet& ids,
                                           bool withChanges = false) {
  std::vector<sim::Event> events;
  const auto among = [&](WindowHandle window) {
    for (WindowHandle w : windows) {
      if (w == window) return true;
    }
    return false;
  };
  for (const sim::Event& e : desk.Events()) {
    if (!among(e.window)) continue;
    const bool send = e.kind == sim::EventKind::Send && e.processId == hostProcess &&
                      (e.message == ids.system || e.message == ids.requestPos || e.message == ids.requestSize ||
                       e.message == kWmNull);
    const bool change = withChanges && e.kind == sim::EventKind::WindowProc && e.message == kWmWindowPosChanged;
    if (send || change) events.push_back(e);
  }
  return events;
}

// The tables one after the other.
inline Sequence Then(Sequence first, const Sequence& next) {
  first.insert(first.end(), next.begin(), next.end());
  return first;
}
template <class... More>
Sequence Then(Sequence first, const Sequence& next, const More&... more) {
  return Then(Then(std::move(first), next), more...);
}

// The host asks the window's client for the monitor as its process sees it:
// its position, then its size.
inline Sequence MonitorAsked(WindowHandle window, const MessageIdSet& ids) {
  return {{.kind = sim::EventKind::Send, .window = window, .message = ids.requestPos},
          {.kind = sim::EventKind::Send, .window = window, .message = ids.requestSize}};
}

// A change the host makes to a window, bracketed: SysBeginHostMove, what
// happens inside, SysEndHostMove. The window's client reports nothing in
// between, so the host's own change does not come back as a report.
inline Sequence Bracketed(WindowHandle window, const MessageIdSet& ids, const Sequence& inside = {}) {
  Sequence rows{{.kind = sim::EventKind::Send, .window = window, .message = ids.system, .flags = sim::kCheckWParam,
                 .wParam = SysBeginHostMove}};
  rows.insert(rows.end(), inside.begin(), inside.end());
  rows.push_back({.kind = sim::EventKind::Send, .window = window, .message = ids.system, .flags = sim::kCheckWParam,
                  .wParam = SysEndHostMove});
  return rows;
}

// The window's position changed (its WM_WINDOWPOSCHANGED, in HostSendsTo
// with changes).
inline Sequence Changed(WindowHandle window) {
  return {{.kind = sim::EventKind::WindowProc, .window = window, .message = kWmWindowPosChanged}};
}

// The client told to move its window, then to size it (at these values in
// its process's view, when given).
inline Sequence MovedAndSizedByItsClient(WindowHandle window, const MessageIdSet& ids,
                                         std::optional<ShortPair> position = std::nullopt,
                                         std::optional<ShortPair> size = std::nullopt) {
  const auto row = [&](std::int32_t code, const std::optional<ShortPair>& value) {
    return sim::Expected{.kind = sim::EventKind::Send, .window = window, .message = ids.system,
                         .flags = sim::kCheckWParam | (value ? sim::kCheckLParam : 0u),
                         .wParam = static_cast<WParam>(code),
                         .lParam = value ? PackShortPair(value->a, value->b) : 0};
  };
  return {row(SysMoveTo, position), row(SysResizeTo, size)};
}

// A window the host places through its client: the monitor asked in the
// client's view first, then the move and the size inside a bracket.
inline Sequence PlacedThroughItsClient(WindowHandle window, const MessageIdSet& ids,
                                       std::optional<ShortPair> position = std::nullopt,
                                       std::optional<ShortPair> size = std::nullopt) {
  return Then(MonitorAsked(window, ids), Bracketed(window, ids, MovedAndSizedByItsClient(window, ids, position, size)));
}

// The partner put behind the front window: the host asks whether its thread
// answers (a probe), then changes only the z-order, without a bracket (a
// z-order change reports nothing).
inline Sequence PutBehind(WindowHandle partner) {
  return {{.kind = sim::EventKind::Send, .window = partner, .message = kWmNull}};
}

// The host's attach message to a window.
inline Sequence Attached(WindowHandle window, const MessageIdSet& ids) {
  return {{.kind = sim::EventKind::Send, .window = window, .message = ids.system, .flags = sim::kCheckWParam,
           .wParam = SysAttachClient}};
}

// A client of a DPI-aware process tells the host window that the host places
// its window itself (during the host's attach send).
inline Sequence PlacedByHostNotice(WindowHandle host, const MessageIdSet& ids) {
  return {{.kind = sim::EventKind::Send, .window = host, .message = ids.system, .flags = sim::kCheckWParam,
           .wParam = SysPlacedByHost}};
}

// A client tells the host window what became of a window it serves (code:
// SysTargetDestroyed for the window's end, SysClientDetached for a detach
// it did not ask for), naming that window.
inline Sequence ToldTheHost(WindowHandle host, WindowHandle about, std::int32_t code, const MessageIdSet& ids) {
  return {{.kind = sim::EventKind::Send, .window = host, .message = ids.system,
           .flags = sim::kCheckWParam | sim::kCheckLParam, .wParam = static_cast<WParam>(code),
           .lParam = static_cast<LParam>(about)}};
}

// The window's client told to detach.
inline Sequence Detached(WindowHandle window, const MessageIdSet& ids) {
  return {{.kind = sim::EventKind::Send, .window = window, .message = ids.system, .flags = sim::kCheckWParam,
           .wParam = SysDetachClient}};
}

// Both clients detached, the first's before the second's.
inline Sequence DetachedInOrder(WindowHandle first, WindowHandle second, const MessageIdSet& ids) {
  return Then(Detached(first, ids), Detached(second, ids));
}

// The joint maximize's start (on) or end told to both clients, the first's
// before the second's.
inline Sequence JointMaximizeAnnounced(WindowHandle first, WindowHandle second, const MessageIdSet& ids, bool on) {
  const WParam code = static_cast<WParam>(on ? SysJointMaximizeOn : SysJointMaximizeOff);
  return {{.kind = sim::EventKind::Send, .window = first, .message = ids.system, .flags = sim::kCheckWParam,
           .wParam = code},
          {.kind = sim::EventKind::Send, .window = second, .message = ids.system, .flags = sim::kCheckWParam,
           .wParam = code}};
}

}  // namespace qnt::test
