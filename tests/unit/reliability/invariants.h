// The invariants of a paired system on the simulated desktop: what must hold
// after every settled step of a random session (random_session.cpp) and of a
// fuzz input (tests/fuzz/harness.h), whatever the steps were.
//
// Each property is a function that returns what broke, a line per fault, or
// "" when it holds. A harness calls Violations with the Claims its own
// account makes (what the pairing should be, whether the pair should be
// arranged now) and the Exemptions it needs (why some property cannot be
// known to hold at the moment); each harness states and explains its
// exemptions once, where it fills them in.
//
// Header-only: the fuzz targets are a build of their own, with the logic and
// the simulated desktop but none of the unit tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client/layout_client.h"
#include "module/library_state.h"
#include "module/module_table.h"
#include "pair/window_pair.h"
#include "platform/platform.h"
#include "protocol/codes.h"
#include "protocol/packing.h"
#include "server/host_hook_procs.h"
#include "sim/desktop.h"

namespace qnt::invariants {

// The system the properties are about.
struct Subject {
  sim::Desktop* desk = nullptr;
  sim::ProcessId hostProcess = 0;
  sim::ThreadId hostThread = 0;
  WindowHandle host = 0;
  // Every process whose clients are looked at (the host's among them).
  std::vector<sim::ProcessId> processes{};
  std::uint32_t systemMessage = 0;  // the library's command message, the same in every process
};

// Frame against frame, as a pair is arranged: the first's right edge on the
// second's left, tops aligned, bottoms aligned unless one of them keeps its
// own height.
struct Arrangement {
  // The host lands a side it moves itself exactly; a side moved by its
  // client goes through the target's scaled view and lands within 3 pixels.
  int tolerance = 0;
  // A window at its minimum or maximum track size, or without a sizing
  // border, cannot take its partner's height.
  bool ownHeight = false;
  // Without extended frame bounds (as under Wine) the library places the
  // window rectangles against each other.
  bool byWindowRect = false;
  // How much further the shared edge may be off: the first's borders grown
  // with a new DPI during the step (at a track size on the way, the same
  // frame took another window than it could have).
  int sharedEdgeSlack = 0;
};

// A window without a sizing border: shown normal, an aware one keeps its
// visible frame (its window rectangle without extended frame bounds): the
// one it was made with, or one its program sized it to at a DPI change,
// which the library then keeps wherever it moves it. An unaware one is
// moved by its client in its own scaled view, keeping the size it has
// there; each edge goes through the scale on its own, both ways, so its size
// may change by up to a scaled pixel at a move (twice the placement
// tolerance over the moves of a step), and the change need not come back.
struct FixedWindow {
  WindowHandle window = 0;
  bool aware = true;
  Point keptSize{};                   // an aware one's frame, as the harness follows it
  std::optional<Point> sizeBefore{};  // an unaware one's window size before the step, when it was shown normal
};

// What the harness's own account of the steps says must hold now.
struct Claims {
  // The pairing runs, of these windows (absent: the harness does not keep
  // such an account).
  std::optional<bool> paired{};
  WindowHandle first = 0;
  WindowHandle second = 0;
  // The paired windows are arranged now (absent: they may not be).
  std::optional<Arrangement> arranged{};
  // Each paired window of a thread of its own is placed by the host exactly
  // when its process is DPI-aware (its client announced itself so at the
  // attach).
  bool placementsFollowAwareness = false;
  // Windows the user keeps within reach: shown, they are never far off the
  // desktop (only the library could send one there, a minimized window's
  // (-32000, -32000) taken for a place, say).
  std::vector<WindowHandle> withinReach{};
  std::vector<FixedWindow> fixed{};
};

// Why a property may not be known to hold at the moment.
struct Exemptions {
  // Threads that do not answer: a bracket the host opened on one may stay
  // open, a detach for one waits in its queue (it runs when it answers
  // again), and its client cannot be asked to watch anything.
  std::vector<sim::ThreadId> hung{};
  // The steps themselves sent SysBeginHostMove: a bracket of their own may
  // stay open, and inside it a WM_DESTROY, even a forged one, ends a client
  // unreported.
  bool foreignBracket = false;
  // The steps themselves attached or detached a client: a client they
  // attached serves the host window they named, for as long as that window
  // lives (no host of ours can detach it; the next pairing replaces it).
  bool foreignClient = false;
  // Hooks the harness installed itself, as instruments of its own steps.
  std::vector<HookHandle> ownHooks{};
};

namespace detail {

inline std::string Hex(std::uint64_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << value;
  return out.str();
}

inline std::string Text(const Rect& r) {
  std::ostringstream out;
  out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
  return out.str();
}

inline bool Near(std::int32_t a, std::int32_t b, int tolerance) { return std::abs(a - b) <= tolerance; }

inline bool Contains(const std::vector<sim::ThreadId>& threads, sim::ThreadId thread) {
  return std::find(threads.begin(), threads.end(), thread) != threads.end();
}

// The host's library is there to be looked at: its state, its hooks.
inline bool HostAlive(const Subject& s) {
  return s.desk->IsProcessAlive(s.hostProcess) && s.desk->IsLibraryLoaded(s.hostProcess);
}

}  // namespace detail

// HostMoveCount, the count of open host brackets of every client, is never
// negative, and is 0 once every thread answers, unless the steps opened a
// bracket themselves.
inline std::string BracketViolations(const Subject& s, const Exemptions& ex) {
  std::string found;
  for (sim::ProcessId process : s.processes) {
    if (process == 0 || !s.desk->IsProcessAlive(process) || !s.desk->IsLibraryLoaded(process)) continue;
    s.desk->StateOf(process).clients.ForEach([&](std::uint32_t thread, const LayoutClient& client) {
      const std::int32_t count = client.hostMoveCount;
      const std::string where = " in process " + detail::Hex(process) + " on thread " + detail::Hex(thread) + "\n";
      if (count < 0) found += "HostMoveCount " + std::to_string(count) + where;
      if (count > 0 && ex.hung.empty() && !ex.foreignBracket) {
        found += "HostMoveCount " + std::to_string(count) + " left open" + where;
      }
    });
  }
  return found;
}

// The host's pair is consistent while the server runs (linked, both windows
// set) and fully reset once it stopped; it runs, with the windows, exactly
// when the harness's account says so.
inline std::string PairStateViolations(const Subject& s, const Claims& claims, const Exemptions& ex) {
  if (!detail::HostAlive(s)) return {};
  const LibraryState& state = s.desk->StateOf(s.hostProcess);
  const WindowPair& pair = state.pair;
  const WindowHandle first = pair.WindowOf(Side::First);
  const WindowHandle second = pair.WindowOf(Side::Second);
  std::string found;
  if (state.server.IsRunning()) {
    if (!pair.Linked() || first == 0 || second == 0) {
      found += "server running but pair not consistent: linked " + std::to_string(pair.Linked()) + ", first " +
               detail::Hex(first) + ", second " + detail::Hex(second) + "\n";
    }
  } else if (first != 0 || second != 0 || pair.PlacementOf(Side::First) == Placement::ByHost ||
             pair.PlacementOf(Side::Second) == Placement::ByHost || pair.Orientation() != NotArranged ||
             pair.Linked() || pair.JointMaximized() || !(pair.JointRect() == Rect{}) || pair.MovingSide().has_value()) {
    found += "server stopped but pair not reset: first " + detail::Hex(first) + ", second " + detail::Hex(second) +
             ", linked " + std::to_string(pair.Linked()) + ", joint " + std::to_string(pair.JointMaximized()) +
             ", movingSide " + std::to_string(pair.MovingSide() ? static_cast<int>(*pair.MovingSide()) : 0) + "\n";
  }
  if (!claims.paired || detail::Contains(ex.hung, s.hostThread)) return found;
  const bool running = s.desk->RunOnThread(s.hostThread, [] {
    std::int32_t value = 0;
    (void)IsRunning(&value);
    return value == 1;
  });
  if (running != *claims.paired) {
    found += *claims.paired ? "the pairing ended unasked\n" : "a pairing runs that should have ended\n";
  } else if (running && (first != claims.first || second != claims.second)) {
    found += "the pair holds other windows: " + detail::Hex(first) + " and " + detail::Hex(second) + ", not " +
             detail::Hex(claims.first) + " and " + detail::Hex(claims.second) + "\n";
  }
  return found;
}

// Every hook on the desktop is the library's and where it belongs: the
// host's two on the host thread and the attach hooks on the paired windows'
// threads, only while the pairing runs; a client's only while it serves a
// paired window of this host, or a host window of another, ended host (it
// detaches at its next report). A thread that does not answer, or has a
// message waiting (a detach queued for it), may still hold what it is to
// lose.
inline std::string HookViolations(const Subject& s, const Exemptions& ex) {
  if (!detail::HostAlive(s)) return {};  // the host's hooks went with it; the clients leave by themselves
  const WindowPair& pair = s.desk->StateOf(s.hostProcess).pair;
  const bool running = s.desk->StateOf(s.hostProcess).server.IsRunning();
  const WindowHandle first = pair.WindowOf(Side::First);
  const WindowHandle second = pair.WindowOf(Side::Second);
  const auto threadOf = [&](WindowHandle window) { return window != 0 ? s.desk->ThreadOf(window) : 0; };
  const auto paired = [&](WindowHandle window) { return running && window != 0 && (window == first || window == second); };
  std::string found;
  int hostHooks = 0;
  for (const sim::Desktop::HookInfo& hook : s.desk->Hooks()) {
    if (detail::Contains(ex.hung, hook.thread) || s.desk->QueuedCount(hook.thread) != 0) continue;
    if (ex.foreignClient && hook.installer != s.hostProcess) continue;
    if (std::find(ex.ownHooks.begin(), ex.ownHooks.end(), hook.handle) != ex.ownHooks.end()) continue;
    const std::string where = "hook of type " + std::to_string(hook.type) + " on thread " + detail::Hex(hook.thread) +
                              " installed by process " + detail::Hex(hook.installer);
    if (hook.procedure == &HostCallWndRetProc || hook.procedure == &HostGetMessageProc) {
      if (!running || hook.installer != s.hostProcess || hook.thread != s.hostThread) found += "host " + where + " left\n";
      ++hostHooks;
    } else if (hook.procedure == &AttachHookProc) {
      if (!running || hook.installer != s.hostProcess || (hook.thread != threadOf(first) && hook.thread != threadOf(second))) {
        found += "attach " + where + " left\n";
      }
    } else if (hook.procedure == &ClientCallWndRetProc || hook.procedure == &ClientMouseProc) {
      const LayoutClient& client = s.desk->StateOf(hook.installer).clients.Of(hook.thread);
      const bool current = client.hostWindow == s.host && paired(client.targetWindow);
      const bool ofAnEndedHost = client.hostWindow != s.host && !s.desk->Exists(client.hostWindow);
      if (!current && !ofAnEndedHost) found += "client " + where + " left, serving " + detail::Hex(client.targetWindow) + "\n";
    } else {
      found += "unknown " + where + "\n";
    }
  }
  if (running && hostHooks != 2 && !detail::Contains(ex.hung, s.hostThread) && s.desk->QueuedCount(s.hostThread) == 0) {
    found += "the host thread has " + std::to_string(hostHooks) + " server hooks, not 2\n";
  }
  return found;
}

// While the pairing runs, each paired window that is alive is watched by a
// client of this host on its thread (two paired windows on one thread share
// one client, which watches one of them; once that one is gone its client
// has left, and nobody is to watch). Not known while the steps attached or
// detached clients or opened brackets themselves, while a thread does not
// answer, once the host window is gone (the clients then leave by
// themselves), nor while an attach or a detach may still wait in a queue.
inline std::string ClientViolations(const Subject& s, const Claims& claims, const Exemptions& ex) {
  if (!detail::HostAlive(s) || !s.desk->StateOf(s.hostProcess).server.IsRunning()) return {};
  if (ex.foreignClient || ex.foreignBracket || !ex.hung.empty() || !s.desk->Exists(s.host) ||
      s.desk->QueuedCount(s.hostThread) != 0) {
    return {};
  }
  const WindowPair& pair = s.desk->StateOf(s.hostProcess).pair;
  std::string found;
  for (const Side side : {Side::First, Side::Second}) {
    const WindowHandle window = pair.WindowOf(side);
    if (!s.desk->Exists(window)) continue;
    const sim::ThreadId thread = s.desk->ThreadOf(window);
    const sim::ProcessId process = s.desk->ProcessOf(thread);
    if (!s.desk->IsProcessAlive(process) || s.desk->QueuedCount(thread) != 0) continue;
    if (!s.desk->IsLibraryLoaded(process)) {
      found += "paired window " + detail::Hex(window) + " has no library in its process\n";
      continue;
    }
    const LayoutClient& client = s.desk->StateOf(process).clients.Of(thread);
    const WindowHandle partner = pair.WindowOf(PartnerOf(side));
    const bool partnerHere = s.desk->ThreadOf(partner) == thread;
    if (partnerHere && !s.desk->Exists(partner)) continue;
    const bool watched = client.targetWindow == window || (partnerHere && client.targetWindow == partner);
    if (!client.hooks.IsRunning() || client.hostWindow != s.host || !watched) {
      found += "paired window " + detail::Hex(window) + " not watched: client attached " +
               std::to_string(client.hooks.IsRunning()) + ", host " + detail::Hex(client.hostWindow) + ", target " +
               detail::Hex(client.targetWindow) + "\n";
    }
    // Two windows on one thread share a client, whose one attach answers for
    // the window it watches.
    if (claims.placementsFollowAwareness && !partnerHere) {
      const bool aware = s.desk->IsDpiAware(process);
      if ((pair.PlacementOf(side) == Placement::ByHost) != aware) {
        found += "paired window " + detail::Hex(window) + (aware ? " of an aware process is placed through its client\n"
                                                                  : " of an unaware process is placed by the host\n");
      }
    }
  }
  return found;
}

// The paired windows sit frame against frame, as the claim describes.
inline std::string ArrangementViolations(const Subject& s, const Claims& claims) {
  if (!claims.arranged || !detail::HostAlive(s)) return {};
  const WindowPair& pair = s.desk->StateOf(s.hostProcess).pair;
  const WindowHandle first = pair.WindowOf(Side::First);
  const WindowHandle second = pair.WindowOf(Side::Second);
  if (!s.desk->Exists(first) || !s.desk->Exists(second)) return {};
  const Arrangement& a = *claims.arranged;
  const Rect f = a.byWindowRect ? s.desk->WindowRect(first) : s.desk->VisibleFrame(first);
  const Rect g = a.byWindowRect ? s.desk->WindowRect(second) : s.desk->VisibleFrame(second);
  if (detail::Near(f.right, g.left, a.tolerance + a.sharedEdgeSlack) && detail::Near(f.top, g.top, a.tolerance) &&
      (a.ownHeight || detail::Near(f.bottom, g.bottom, a.tolerance))) {
    return {};
  }
  return "not frame against frame: first " + detail::Hex(first) + " " + detail::Text(f) + ", second " +
         detail::Hex(second) + " " + detail::Text(g) + " (tolerance " + std::to_string(a.tolerance) + ")\n";
}

// Windows within the user's reach are never shown far off the desktop. The
// bound leaves room for follows past the desktop's edge.
inline std::string ReachViolations(const Subject& s, const Claims& claims, bool byWindowRect) {
  constexpr std::int32_t kFar = 16000;
  std::string found;
  for (WindowHandle window : claims.withinReach) {
    if (!s.desk->Exists(window) || s.desk->Show(window) == sim::ShowState::Minimized) continue;
    const Rect f = byWindowRect ? s.desk->WindowRect(window) : s.desk->VisibleFrame(window);
    if (f.left < -kFar || f.top < -kFar || f.right > kFar || f.bottom > kFar) {
      found += detail::Hex(window) + " is shown far off the desktop at " + detail::Text(f) + "\n";
    }
  }
  return found;
}

// A window without a sizing border is only ever moved: the host never sends
// it a resize (in the events recorded since the step began), and shown
// normal it keeps its size (see FixedWindow).
inline std::string FixedSizeViolations(const Subject& s, const Claims& claims, bool byWindowRect) {
  std::string found;
  for (const FixedWindow& fixed : claims.fixed) {
    if (!s.desk->Exists(fixed.window)) continue;
    sim::EventFilter filter;
    filter.kind = sim::EventKind::Send;
    filter.window = fixed.window;
    filter.messages = {s.systemMessage};
    for (const sim::Event& e : s.desk->Events(filter)) {
      if (SystemCodeOf(e.wParam) == SysResizeTo) {
        found += detail::Hex(fixed.window) + " has no sizing border but was sent a resize\n";
      }
    }
    if (s.desk->Show(fixed.window) != sim::ShowState::Normal) continue;
    const auto text = [](const Point& p) { return std::to_string(p.x) + " x " + std::to_string(p.y); };
    if (fixed.aware) {
      const Rect f = byWindowRect ? s.desk->WindowRect(fixed.window) : s.desk->VisibleFrame(fixed.window);
      const Point frame{f.Width(), f.Height()};
      if (frame.x != fixed.keptSize.x || frame.y != fixed.keptSize.y) {
        found += detail::Hex(fixed.window) + " has no sizing border but its frame is " + text(frame) + ", made " +
                 text(fixed.keptSize) + "\n";
      }
      continue;
    }
    const Rect r = s.desk->WindowRect(fixed.window);
    const Point size{r.Width(), r.Height()};
    if (fixed.sizeBefore &&
        (!detail::Near(size.x, fixed.sizeBefore->x, 6) || !detail::Near(size.y, fixed.sizeBefore->y, 6))) {
      found += detail::Hex(fixed.window) + " has no sizing border but is " + text(size) + ", " +
               text(*fixed.sizeBefore) + " before the step\n";
    }
  }
  return found;
}

// Every property; "" when all hold.
inline std::string Violations(const Subject& s, const Claims& claims, const Exemptions& ex, bool byWindowRect) {
  return BracketViolations(s, ex) + PairStateViolations(s, claims, ex) + HookViolations(s, ex) +
         ClientViolations(s, claims, ex) + ArrangementViolations(s, claims) + ReachViolations(s, claims, byWindowRect) +
         FixedSizeViolations(s, claims, byWindowRect);
}

}  // namespace qnt::invariants
