// Input of the forgery target: after the pairing, what a user does, mixed
// with what a third process forges to the host window: destruction notices,
// notices that the host places a window, reports, and monitor replies (sent,
// queued ahead, or in a flood right after each of the host's requests).
//
// On top of the harness's invariants: on a quiet system (nothing queued,
// nothing hung, both paired windows shown), a forgery that the system's own
// state does not bear out changes nothing: the pairing goes on, no placement
// flips, a window behind is not put in front, the joint maximize stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/user_session_input.h"
#include "sim/forger.h"

namespace qnt::fuzz {

class ForgingSystem {
 public:
  ForgingSystem(std::uint8_t setup, bool trace, bool allowHangs) : s(setup, trace, allowHangs) {}
  ~ForgingSystem() {
    Disarm();
    if (armed == this) armed = nullptr;
  }
  ForgingSystem(const ForgingSystem&) = delete;
  ForgingSystem& operator=(const ForgingSystem&) = delete;

  PairedSystem s;

  sim::Forger& Forger() {
    if (!forger) forger.emplace(s.desk);
    return *forger;
  }

  // Nothing waits anywhere and both windows of a running pairing are shown:
  // whatever changes after a forgery, the forgery did.
  bool Quiet() {
    if (!s.hung.empty() || !s.HostAlive() || !s.desk.Exists(s.host)) return false;
    for (sim::ThreadId thread : {s.hostThread, s.firstThread, s.secondThread, s.foreignThread}) {
      if (s.desk.QueuedCount(thread) != 0) return false;
    }
    const LibraryState& state = s.desk.StateOf(s.hostProcess);
    if (!state.server.IsRunning() || !state.pair.Linked()) return false;
    for (const Side side : kBothSides) {
      const WindowHandle window = state.pair.WindowOf(side);
      if (!s.desk.Exists(window) || !s.desk.IsVisible(window)) return false;
    }
    return true;
  }

  // The window's frame still fills its share: three of its sides at the
  // work area's edges, as the joint maximize left it.
  bool FillsItsShare(WindowHandle window) {
    if (s.desk.Show(window) != sim::ShowState::Normal) return false;
    const Rect f = s.desk.VisibleFrame(window);
    const Rect a = s.desk.MonitorWork(s.desk.MonitorOf(window));
    const int atEdge =
        (f.left - a.left < 3) + (f.top - a.top < 3) + (a.right - f.right < 3) + (a.bottom - f.bottom < 3);
    return atEdge >= 3;
  }

  WindowHandle PickPaired(ByteReader& in) {
    const WindowHandle window = in.Bit() ? s.first : s.second;
    return in.Below(4) == 0 ? window | 0xFFFFFFFF00000000ull : window;
  }

  // Values of a reply: far off, beyond any scale, of two scales, or a
  // monitor's own size divided by a scale it may have.
  ShortPair PickValues(ByteReader& in, MonitorKey key, bool position) {
    Rect monitor{};
    for (const MonitorHandle handle : s.desk.Monitors()) {
      if (MonitorKeyOf(handle) == key) monitor = s.desk.MonitorRect(handle);
    }
    static constexpr double kDivisors[] = {1.0, 1.5, 2.0, 4.0};
    switch (in.Below(6)) {
      case 0: return {-30000, -30000};
      case 1: return {32767, 32767};
      case 2: return {0, 0};
      case 3: return {static_cast<std::int16_t>(in.U16()), static_cast<std::int16_t>(in.U16())};
      case 4: return position ? ShortPair{monitor.left, monitor.top} : ShortPair{monitor.Width(), monitor.Height() / 2};
      default: {
        const double d = kDivisors[in.Below(std::size(kDivisors))];
        return position
                   ? ShortPair{static_cast<std::int32_t>(monitor.left / d), static_cast<std::int32_t>(monitor.top / d)}
                   : ShortPair{static_cast<std::int32_t>(monitor.Width() / d),
                               static_cast<std::int32_t>(monitor.Height() / d)};
      }
    }
  }

  MonitorKey PickKey(ByteReader& in) {
    const std::vector<MonitorHandle> monitors = s.desk.Monitors();
    if (in.Below(4) == 0) return static_cast<MonitorKey>(in.U32());
    return MonitorKeyOf(monitors[in.Below(monitors.size())]);
  }

  // One forgery of the third process, and what it must not have done.
  std::string ForgeOp(ByteReader& in) {
    const bool quiet = Quiet();
    const LibraryState& state = s.desk.StateOf(s.hostProcess);
    const Placement firstPlacement = state.pair.PlacementOf(Side::First);
    const Placement secondPlacement = state.pair.PlacementOf(Side::Second);
    const bool joint = state.pair.JointMaximized();
    const std::vector<WindowHandle> zOrder = s.desk.ZOrder();
    const bool queued = in.Bit();
    std::string claim;
    bool mustChangeNothing = false;
    bool zOrderKept = false;
    bool jointKept = false;
    switch (in.Below(4)) {
      case 0: {
        const WindowHandle about = PickPaired(in);
        claim = "destruction notice about " + invariants::detail::Hex(about);
        s.Trace("forge %s%s", claim.c_str(), queued ? ", queued" : "");
        Send(queued, RegisteredMessage::SystemMessage, SysTargetDestroyed, static_cast<LParam>(about));
        mustChangeNothing = true;
        break;
      }
      case 1: {
        const WindowHandle about = PickPaired(in);
        claim = "placed-by-host notice about " + invariants::detail::Hex(about);
        s.Trace("forge %s%s", claim.c_str(), queued ? ", queued" : "");
        Send(queued, RegisteredMessage::SystemMessage, SysPlacedByHost, static_cast<LParam>(about));
        mustChangeNothing = true;
        break;
      }
      case 2: {
        static constexpr std::int32_t kCodes[] = {FnActivated, FnJointMaximizeOff, FnJointDragged};
        const std::int32_t code = kCodes[in.Below(std::size(kCodes))];
        const WindowHandle about = PickPaired(in);
        claim = "report " + std::to_string(code) + " about " + invariants::detail::Hex(about);
        s.Trace("forge %s", claim.c_str());
        const WindowHandle window = SameWindow(about, s.first) ? s.first : s.second;
        if (code == FnActivated) {
          zOrderKept = s.desk.Foreground() != window;
        } else {
          jointKept = FillsItsShare(window);
        }
        (void)Forger().Report(s.host, code, about);
        break;
      }
      default: {
        const bool position = in.Bit();
        const MonitorKey key = PickKey(in);
        const int count = 1 + static_cast<int>(in.Below(8));
        const ShortPair values = PickValues(in, key, position);
        claim = std::to_string(count) + " monitor replies for " + invariants::detail::Hex(key) + ": " +
                std::to_string(values.a) + ", " + std::to_string(values.b);
        s.Trace("forge %s%s", claim.c_str(), queued ? ", queued" : "");
        for (int i = 0; i < count; ++i) {
          Forger().Reply(s.host, position ? MonitorInfoKind::ReplyPos : MonitorInfoKind::ReplySize, key, values.a,
                         values.b, queued);
        }
        mustChangeNothing = true;
        break;
      }
    }
    s.desk.Settle();
    if (!quiet || !s.HostAlive()) return {};
    std::string found;
    if (mustChangeNothing || zOrderKept || jointKept) {
      if (!state.server.IsRunning()) found += "a forged " + claim + " ended the pairing\n";
    }
    if (mustChangeNothing && state.server.IsRunning() &&
        (!(state.pair.PlacementOf(Side::First) == firstPlacement) ||
         !(state.pair.PlacementOf(Side::Second) == secondPlacement))) {
      found += "a forged " + claim + " changed a placement\n";
    }
    if (zOrderKept && s.desk.ZOrder() != zOrder) found += "a forged " + claim + " reordered the windows\n";
    if (jointKept && joint && !state.pair.JointMaximized()) found += "a forged " + claim + " left the joint maximize\n";
    return found;
  }

  // From now on, every monitor request a paired window's thread handles is
  // followed by a flood of replies no process could see, right after its
  // client's own answer.
  void ArmFloodOp(ByteReader& in) {
    const sim::ThreadId thread = in.Bit() ? s.firstThread : s.secondThread;
    if (flood != 0 || !s.desk.IsProcessAlive(s.desk.ProcessOf(thread))) return;
    s.Trace("a flood of replies follows each request on thread 0x%x", thread);
    armed = this;
    (void)Forger();  // its process exists before the hook runs
    flood = s.desk.InstallTestHook(thread, kWhCallWndProcRet, &FloodAfterRequest);
    s.ownHooks = {flood};
  }

  // While the flood is armed, no paired window lies further from the
  // monitors than the user's drags could have taken it (each at most four
  // steps of 127 pixels per axis, and a maximize or a share's size of
  // slack): a reply taken from the flood puts it tens of thousands of
  // pixels away, which the harness's own arrangement check leaves out (it
  // looks only at windows on a monitor).
  std::string FloodViolations() {
    if (flood == 0 || !s.HostAlive()) return {};
    Rect screen{};
    for (const MonitorHandle monitor : s.desk.Monitors()) screen = UnionOfRects(screen, s.desk.MonitorRect(monitor));
    const std::int64_t reach = 4000 + 4 * 127 * std::int64_t{drags};
    std::string found;
    for (const WindowHandle window : {s.first, s.second}) {
      // A minimized window is parked at (-32000, -32000).
      if (!s.desk.Exists(window) || s.desk.Show(window) == sim::ShowState::Minimized) continue;
      const Rect r = s.desk.WindowRect(window);
      if (r.right < screen.left - reach || r.left > screen.right + reach || r.bottom < screen.top - reach ||
          r.top > screen.bottom + reach) {
        found += "the flood's replies placed " + invariants::detail::Hex(window) + " at " + std::to_string(r.left) +
                 ", " + std::to_string(r.top) + ", beyond where " + std::to_string(drags) + " drags reach\n";
      }
    }
    return found;
  }

  int drags = 0;  // the user's drags and sizings so far (some may have found no window)

  // The flood's hook is the forger's, not the library's: the invariants
  // leave it out while it is armed, and it goes before the harness looks for
  // hooks left behind (once the pairing has ended).
  void Disarm() {
    if (flood == 0) return;
    s.desk.RemoveTestHook(flood);  // nothing when its thread went first
    flood = 0;
    s.ownHooks.clear();
  }
  void DisarmOnceEnded() {
    if (s.HostAlive() && s.desk.StateOf(s.hostProcess).server.IsRunning()) return;
    Disarm();
  }

 private:
  void Send(bool queued, RegisteredMessage message, std::int32_t code, LParam lParam) {
    const WParam wParam = static_cast<WParam>(static_cast<std::uint32_t>(code));
    if (queued) {
      (void)Forger().Queue(s.host, message, wParam, lParam);
    } else {
      (void)Forger().Send(s.host, message, wParam, lParam);
    }
  }

  // The older hooks first, the client's among them: the flood comes right
  // after its answer, where a stored reply would be overwritten.
  static LResult FloodAfterRequest(int code, WParam wParam, LParam lParam) {
    const LResult result = platform::CallNextHook(code, wParam, lParam);
    const auto* record = reinterpret_cast<const CwpRetStruct*>(lParam);
    if (code >= 0 && record != nullptr && armed != nullptr) armed->Flood(*record);
    return result;
  }
  void Flood(const CwpRetStruct& request) {
    const bool position = request.message == s.Id(RegisteredMessage::MonitorInfoRequestPosMessage);
    if (!position && request.message != s.Id(RegisteredMessage::MonitorInfoRequestSizeMessage)) return;
    for (int i = 0; i < 4; ++i) {
      if (position) {
        Forger().Reply(s.host, MonitorInfoKind::ReplyPos, MonitorKeyOf(request.wParam), -30000 + i, -30000);
      } else {
        Forger().Reply(s.host, MonitorInfoKind::ReplySize, MonitorKeyOf(request.wParam), 32767 - i, 32767);
      }
    }
  }

  static inline ForgingSystem* armed = nullptr;
  std::optional<sim::Forger> forger;
  HookHandle flood = 0;
};

// Empty when the input kept every invariant, else what broke and after
// which step; log, when given, receives the decoded steps.
inline std::string RunForgeryInput(const std::uint8_t* data, std::size_t size, bool trace = false,
                                   bool allowHangs = true, std::vector<std::string>* log = nullptr) {
  ByteReader in(data, size);
  ForgingSystem f(in.U8(), trace, allowHangs);
  PairedSystem& s = f.s;
  s.log = log;
  if (s.startResult != 0) return "pairing failed with " + std::to_string(s.startResult) + "\n";
  std::string found = s.Violations();
  for (int step = 0; found.empty() && !in.Empty() && step < 48; ++step) {
    switch (in.Below(8)) {
      case 0: case 1: case 2:
        found = f.ForgeOp(in);
        break;
      case 3: case 4: {
        const std::size_t action = in.Below(7);
        if (action <= 1) ++f.drags;
        UserActionOp(s, in, action);
        break;
      }
      case 5:
        f.ArmFloodOp(in);
        break;
      case 6: {
        static constexpr std::uint64_t kMs[] = {1, 100, 1000, 6000};
        const std::uint64_t ms = kMs[in.Below(std::size(kMs))];
        s.Trace("%llu ms pass", static_cast<unsigned long long>(ms));
        s.desk.AdvanceClock(ms);
        break;
      }
      default:
        s.SettleOp();
        break;
    }
    f.DisarmOnceEnded();
    found += f.FloodViolations();
    found += s.Violations();
    if (!found.empty()) found = "after step " + std::to_string(step) + ":\n" + found;
  }
  f.Disarm();
  if (found.empty()) found = s.Finish();
  return found;
}

}  // namespace qnt::fuzz
