// The fuzzing harness: a paired system on a fresh simulated desktop, the
// decoding of fuzzer bytes into values the protocol cares about, the calls
// both targets share, and what the invariants (unit/reliability/invariants.h,
// the random sessions' too) are told of an input after every step.
//
// Header-only so that the GoogleTest cases replay an input with exactly the
// code the fuzz targets ran.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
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
#include "server/layout_server.h"
#include "sim/desktop.h"
#include "unit/reliability/invariants.h"
#include "unit/test_support.h"

namespace qnt::fuzz {

using test::ChildOn;
using test::MonitorAt;
using test::ProcessWith;
using test::WindowOn;

// Reads the fuzzer's bytes front to back; past the end every read is 0, so
// any prefix of an input is an input too.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  std::uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Little-endian. Each read is its own statement: the operands of one
  // expression are read in an order each compiler picks for itself, and an
  // input must decode the same in the fuzzer (clang) and in its replay (gcc).
  std::uint16_t U16() {
    const std::uint16_t low = U8();
    return static_cast<std::uint16_t>(low | (U8() << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | (static_cast<std::uint32_t>(U16()) << 16);
  }
  std::uint64_t U64() {
    const std::uint64_t low = U32();
    return low | (static_cast<std::uint64_t>(U32()) << 32);
  }
  // 0 .. count-1.
  std::size_t Below(std::size_t count) { return count == 0 ? 0 : U8() % count; }
  bool Bit() { return (U8() & 1) != 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

inline const char16_t* const kMessageNames[] = {
    u"VORANTH_LayoutManagerSystemMessage",
    u"VORANTH_LayoutManagerFunctionMessage",
    u"VORANTH_LayoutManagerMonitorInfoRequestPosMessage",
    u"VORANTH_LayoutManagerMonitorInfoRequestSizeMessage",
    u"VORANTH_LayoutManagerMonitorInfoReplyPosMessage",
    u"VORANTH_LayoutManagerMonitorInfoReplySizeMessage",
};

// Ordinary window messages the library looks at, or that make the model act.
inline constexpr std::uint32_t kOrdinaryMessages[] = {
    0x0000,  // WM_NULL
    kWmDestroy, kWmMove, kWmSize, kWmActivate, kWmClose, kWmWindowPosChanging, kWmWindowPosChanged,
    kWmNcLButtonDown, kWmSysCommand, kWmMouseMove, kWmLButtonDown, kWmLButtonUp, kWmSizing, kWmMoving,
    kWmEnterSizeMove, kWmExitSizeMove,
    0x00A0,  // WM_NCMOUSEMOVE
    0x0400,  // WM_USER
};

// The first input byte chooses how the pair is laid out.
enum class Layout {
  AwareAndUnaware,  // host, first in an aware process, second in an unaware one
  BothAware,        // two aware target processes
  HostIsFirst,      // the host's own window is the first of the pair
  OneThread,        // both windows on one thread of one target process
};

class PairedSystem {
 public:
  explicit PairedSystem(std::uint8_t setup, bool traceSteps, bool allowHangs = true)
      : desk(OptionsFor(setup)), trace(traceSteps), hangs(allowHangs), layout(static_cast<Layout>(setup % 4)) {
    desk.AddMonitor(MonitorAt({0, 0, 3840, 2160}, Rect{0, 0, 3840, 2100}, 2.0, true));
    desk.AddMonitor(MonitorAt({-1920, 0, 0, 1080}, Rect{-1920, 0, 0, 1040}, 1.0, false));
    hostProcess = desk.AddProcess(ProcessWith(true, "host"));
    hostThread = desk.MainThread(hostProcess);
    host = desk.AddWindow(WindowOn(hostThread, {2600, 1500, 3200, 1900}, u"host"));
    hostSecond = desk.AddWindow(WindowOn(hostThread, {2000, 1600, 2400, 1900}, u"host tool"));
    desk.LoadQntLibrary(hostProcess);
    firstProcess = desk.AddProcess(ProcessWith(true, "aware"));
    firstThread = desk.MainThread(firstProcess);
    secondProcess = desk.AddProcess(ProcessWith(layout == Layout::BothAware, "second"));
    secondThread = desk.MainThread(secondProcess);
    foreign = desk.AddProcess(ProcessWith(true, "foreign"));
    foreignThread = desk.MainThread(foreign);
    foreignWindow = desk.AddWindow(WindowOn(foreignThread, {400, 1200, 1000, 1700}, u"foreign"));

    first = desk.AddWindow(WindowOn(firstThread, {300, 200, 1500, 1000}, u"first"));
    firstSibling = desk.AddWindow(WindowOn(firstThread, {600, 1100, 1000, 1400}, u"first's sibling"));
    firstChild = desk.AddWindow(ChildOn(firstThread, {350, 260, 700, 500}, first, u"child"));
    const sim::ThreadId secondWindowThread = layout == Layout::OneThread ? firstThread : secondThread;
    second = desk.AddWindow(WindowOn(secondWindowThread, {1700, 300, 2500, 1100}, u"second"));
    if (layout == Layout::HostIsFirst) first = host;

    // Identifiers are desktop-wide; registering from the foreign thread
    // leaves the library's own per-process identifiers untouched.
    desk.RunOn(foreignThread, [&] {
      for (int i = 0; i < 6; ++i) ids[i] = platform::RegisterMessageName(kMessageNames[i]);
    });
    startResult = StartPair();
    desk.Settle();
  }

  static sim::DesktopOptions OptionsFor(std::uint8_t setup) {
    sim::DesktopOptions options;
    if ((setup & 4) != 0) {  // as under Wine
      options.neverUnloadHookLibraries = true;
      options.peekBeforeRemove = true;
      options.extendedFrameUnreadable = true;
    }
    return options;
  }

  std::uint32_t Id(RegisteredMessage message) const { return ids[static_cast<int>(message)]; }

  // ---- values decoded from bytes

  WindowHandle PickWindow(ByteReader& in) {
    switch (in.Below(12)) {
      case 0: case 1: return first;
      case 2: case 3: return second;
      case 4: return host;
      case 5: return hostSecond;
      case 6: return firstSibling;
      case 7: return firstChild;
      case 8: return foreignWindow;
      case 9: return 0;
      case 10: return (in.Bit() ? first : second) | 0xFFFFFFFF00000000ull;  // high bits set
      default: return static_cast<WindowHandle>(in.U32());
    }
  }

  // A window of thread (0 when it has none left).
  WindowHandle PickWindowOf(sim::ThreadId thread, ByteReader& in) {
    std::vector<WindowHandle> own;
    for (WindowHandle window : {host, hostSecond, first, firstSibling, firstChild, second, foreignWindow}) {
      if (desk.Exists(window) && desk.ThreadOf(window) == thread &&
          std::find(own.begin(), own.end(), window) == own.end()) {
        own.push_back(window);
      }
    }
    return own.empty() ? 0 : own[in.Below(own.size())];
  }

  // A paired or foreign window that exists, for the user's actions.
  WindowHandle PickUserWindow(ByteReader& in) {
    switch (in.Below(8)) {
      case 0: case 1: case 2: return first;
      case 3: case 4: case 5: return second;
      case 6: return host;
      default: return in.Bit() ? firstSibling : foreignWindow;
    }
  }

  sim::ThreadId PickThread(ByteReader& in) {
    switch (in.Below(4)) {
      case 0: return hostThread;
      case 1: return firstThread;
      case 2: return secondThread;
      default: return foreignThread;
    }
  }

  std::uint32_t PickMessage(ByteReader& in) {
    const std::size_t choice = in.Below(4);
    if (choice <= 1) return ids[in.Below(6)];
    if (choice == 2) return kOrdinaryMessages[in.Below(std::size(kOrdinaryMessages))];
    return in.U32();
  }

  WParam PickWParam(ByteReader& in, std::uint32_t message) {
    switch (in.Below(8)) {
      case 0: return in.U8() % 13;                                        // a code, 0 .. 12
      case 1: {  // a code with high bits
        const std::uint64_t high = in.U64();
        return (high << 32) | (in.U8() % 13);
      }
      case 2: {  // code and edge
        const std::uint32_t code = in.U8() % 12;
        return MakeFunctionParam(code, in.U8() % 10);
      }
      case 3: {
        const std::vector<MonitorHandle> monitors = desk.Monitors();
        const MonitorHandle monitor = monitors[in.Below(monitors.size())];
        return monitor | (in.Bit() ? 0xFFFF000000000000ull : 0);
      }
      case 4: return static_cast<WParam>(PickWindow(in));
      case 5:
        if (message == kWmActivate) {
          const WParam minimized = in.Bit();
          return (minimized << 16) | in.Below(3);
        }
        if (message == kWmSysCommand) {
          const WParam command = 0xF000 + 0x10 * in.Below(19);
          return command + in.Below(16);
        }
        return in.Below(5);                                               // WM_SIZE types, edges
      case 6: return static_cast<WParam>(in.U16());
      default: return static_cast<WParam>(in.U64());
    }
  }

  LParam PickLParam(ByteReader& in) {
    switch (in.Below(6)) {
      case 0: return 0;
      case 1: case 2: return static_cast<LParam>(PickWindow(in));
      case 3: {
        const auto x = static_cast<std::int16_t>(in.U16());
        return PackShortPair(x, static_cast<std::int16_t>(in.U16()));
      }
      case 4: {
        const std::int32_t x = static_cast<std::int32_t>(in.U8()) * 16 - 1000;
        return PackShortPair(x, static_cast<std::int32_t>(in.U8()) * 8);
      }
      default: return static_cast<LParam>(in.U64());
    }
  }

  // lParam for a message that carries a pointer (the system always passes a
  // valid one); the pointee lives in this object.
  LParam PointerFor(std::uint32_t message, ByteReader& in) {
    if (message == kWmSizing || message == kWmMoving) {
      rectBuffer = Rect{in.U16() - 2000, in.U16() - 2000, in.U16() - 2000, in.U16() - 2000};
      return reinterpret_cast<LParam>(&rectBuffer);
    }
    if (message == kWmWindowPosChanging || message == kWmWindowPosChanged) {
      posBuffer = sim::WindowPos{PickWindow(in), 0, static_cast<std::int16_t>(in.U16()),
                                 static_cast<std::int16_t>(in.U16()), in.U16(), in.U16(), in.U16()};
      return reinterpret_cast<LParam>(&posBuffer);
    }
    return 0;
  }
  static bool CarriesPointer(std::uint32_t message) {
    return message == kWmSizing || message == kWmMoving || message == kWmWindowPosChanging ||
           message == kWmWindowPosChanged;
  }

  // ---- things that can happen

  std::int32_t StartPair() { return StartPair(first, second); }
  std::int32_t StartPair(WindowHandle a, WindowHandle b) {
    const std::int32_t result = desk.RunOnThread(hostThread, [&] {
      return StartPairing(static_cast<std::uint32_t>(host), static_cast<std::uint32_t>(a),
                          static_cast<std::uint32_t>(b));
    });
    if (result == 0) handled = false;  // a new arrangement: what came before is undone
    return result;
  }

  bool CanRun(sim::ThreadId thread) const {
    return desk.IsProcessAlive(desk.ProcessOf(thread)) && !IsHung(thread);
  }
  bool IsHung(sim::ThreadId thread) const {
    for (sim::ThreadId t : hung) {
      if (t == thread) return true;
    }
    return false;
  }

  void NoteForged(std::uint32_t message, WParam wParam) {
    if (message != Id(RegisteredMessage::SystemMessage)) return;
    if (SystemCodeOf(wParam) == SysBeginHostMove) forgedBracket = true;
    if (SystemCodeOf(wParam) == SysAttachClient || SystemCodeOf(wParam) == SysDetachClient) forgedClient = true;
  }

  // A message from a thread's code to a window: sent (bounded, so the
  // harness itself never deadlocks on a hung thread), notified or posted.
  void MessageOp(ByteReader& in) {
    handled = true;
    const sim::ThreadId from = PickThread(in);
    const std::size_t how = in.Below(3);
    const WindowHandle to = PickWindow(in);
    const std::uint32_t message = PickMessage(in);
    const WParam wParam = PickWParam(in, message);
    LParam lParam = PickLParam(in);
    // The model's default handling reads these pointers; across processes
    // Windows marshals them, so a raw value never arrives.
    if (CarriesPointer(message)) lParam = PointerFor(message, in);
    if (!CanRun(from)) return;
    NoteForged(message, wParam);
    Trace("%s from thread 0x%x to 0x%llx: 0x%x, 0x%llx, 0x%llx", how == 0 ? "send" : how == 1 ? "notify" : "post",
          from, Hex(to), message, Hex(wParam), Hex(static_cast<std::uint64_t>(lParam)));
    desk.RunOn(from, [&] {
      if (how == 0) {
        (void)platform::Send(to, message, wParam, lParam, 50);
      } else if (how == 1 && !CarriesPointer(message)) {
        (void)platform::SendNotify(to, message, wParam, lParam);
      } else if (!CarriesPointer(message)) {
        (void)platform::Post(to, message, wParam, lParam);
      }
    });
  }

  void InputOp(ByteReader& in) {
    handled = true;
    switch (in.Below(3)) {
      case 0: {
        const bool down = in.Bit();
        Trace("left button %s", down ? "down" : "up");
        desk.SetLeftButton(down);
        break;
      }
      case 1: {
        const WindowHandle over = PickUserWindow(in);
        if (!desk.Exists(over)) return;
        const Rect frame = desk.VisibleFrame(over);
        const Point at{frame.left + static_cast<std::int32_t>(in.U8()) * frame.Width() / 256,
                       frame.top + (in.Bit() ? 5 : static_cast<std::int32_t>(in.U8()) * frame.Height() / 256)};
        Trace("cursor to (%d, %d)", at.x, at.y);
        desk.SetCursor(at);
        break;
      }
      default: {
        const Point at{static_cast<std::int16_t>(in.U16()), static_cast<std::int16_t>(in.U16())};
        Trace("cursor to (%d, %d)", at.x, at.y);
        desk.SetCursor(at);
        break;
      }
    }
  }

  void QueueMouseOp(ByteReader& in) {
    const WindowHandle window = PickUserWindow(in);
    static constexpr std::uint32_t kMouse[] = {kWmMouseMove, kWmLButtonDown, kWmLButtonUp, kWmNcLButtonDown, 0x00A0};
    const std::uint32_t message = kMouse[in.Below(std::size(kMouse))];
    const std::uint32_t hitTest = in.Bit() ? sim::kHtCaption : 10 + static_cast<std::uint32_t>(in.Below(9));
    if (!desk.Exists(window)) return;
    const Rect frame = desk.VisibleFrame(window);
    const Point at{(frame.left + frame.right) / 2, frame.top + 5};
    Trace("mouse 0x%x (hit %u) queued for 0x%llx", message, hitTest, Hex(window));
    desk.QueueMouseMessage(window, message, at, hitTest);
  }

  void SettleOp() {
    Trace("settle");
    desk.Settle();
  }

  // ---- invariants (unit/reliability/invariants.h)

  bool HostAlive() const { return desk.IsProcessAlive(hostProcess) && desk.IsLibraryLoaded(hostProcess); }

  invariants::Subject Subject() {
    invariants::Subject subject;
    subject.desk = &desk;
    subject.hostProcess = hostProcess;
    subject.hostThread = hostThread;
    subject.host = host;
    subject.processes = {hostProcess, firstProcess, secondProcess, foreign};
    subject.systemMessage = Id(RegisteredMessage::SystemMessage);
    return subject;
  }

  // The fuzz input keeps no account of the pairing (a step may end it in any
  // way the library allows); what it claims is only what follows from the
  // pairing itself while the input has done nothing of its own since.
  invariants::Claims Claims() {
    invariants::Claims claims;
    claims.arranged = ArrangedNow();
    // A forged SysPlacedByHost, say, sets a ready flag of its own.
    claims.placementsFollowAwareness = !handled;
    return claims;
  }

  // What the input itself did that no pairing can answer for.
  invariants::Exemptions Exemptions() const {
    invariants::Exemptions exemptions;
    exemptions.hung = hung;
    exemptions.foreignBracket = forgedBracket;
    exemptions.foreignClient = forgedClient;
    exemptions.ownHooks = ownHooks;
    return exemptions;
  }

  // Empty when every invariant holds, else what broke.
  std::string Violations() {
    return invariants::Violations(Subject(), Claims(), Exemptions(), desk.Options().extendedFrameUnreadable);
  }

  // A pair whose windows all answer is arranged: frame against frame (in
  // the joint layout or not). Known once everything has settled, while the
  // host hears both windows, both are shown normal at their normal position
  // (never snapped here) and lie on one monitor, and only the user and the
  // host have moved them since the pairing began (no forged command, no raw
  // input that may have started a hold of its own). Not for two windows on
  // one thread: one client per thread watches only one of them, and the
  // other one's moves reach nobody.
  std::optional<invariants::Arrangement> ArrangedNow() {
    if (handled || forgedBracket || forgedClient || !hung.empty() || !desk.Exists(host) || !HostAlive()) return {};
    const LibraryState& state = desk.StateOf(hostProcess);
    const WindowPair& pair = state.pair;
    if (!state.server.IsRunning() || !pair.Linked() || pair.Orientation() != SideBySide) return {};
    if (desk.Exists(pair.WindowOf(Side::First)) && desk.Exists(pair.WindowOf(Side::Second)) &&
        desk.ThreadOf(pair.WindowOf(Side::First)) == desk.ThreadOf(pair.WindowOf(Side::Second))) {
      return {};
    }
    for (sim::ThreadId thread : {hostThread, firstThread, secondThread, foreignThread}) {
      if (desk.QueuedCount(thread) != 0) return {};
    }
    std::optional<MonitorHandle> monitor;
    for (WindowHandle window : {pair.WindowOf(Side::First), pair.WindowOf(Side::Second)}) {
      if (!desk.Exists(window) || desk.Show(window) != sim::ShowState::Normal) return {};
      if (state.peers.Unanswered(window)) return {};
      const Rect r = desk.WindowRect(window);
      if (r != desk.NormalPosition(window)) return {};
      const MonitorHandle m = desk.MonitorOf(window);
      const Rect area = desk.MonitorRect(m);
      if (r.left < area.left || r.top < area.top || r.right > area.right || r.bottom > area.bottom) return {};
      if (monitor && *monitor != m) return {};
      monitor = m;
      // At its minimum track size it may have refused the follower's size.
      if (r.Width() <= 136 || r.Height() <= 39) return {};
    }
    invariants::Arrangement arranged;
    arranged.tolerance = 3;  // a side may be moved through its client's scaled view
    arranged.byWindowRect = desk.Options().extendedFrameUnreadable;
    return arranged;
  }

  // Every thread answers again, the queues run dry, and the pairing ends.
  std::string Finish() {
    for (sim::ThreadId thread : hung) {
      if (desk.IsProcessAlive(desk.ProcessOf(thread))) desk.ResumeThread(thread);
    }
    hung.clear();
    desk.Settle();
    std::string found = Violations();
    if (HostAlive() && desk.RunOnThread(hostThread, [] {
          std::int32_t running = 0;
          (void)IsRunning(&running);
          return running == 1;
        })) {
      Trace("stop pairing");
      (void)desk.RunOnThread(hostThread, [] { return StopPairing(); });
      desk.Settle();
    }
    found += Violations();
    return found;
  }

  // One decoded step: printed when tracing, kept when a log is given.
  __attribute__((format(printf, 2, 3))) void Trace(const char* format, ...) {
    if (!trace && log == nullptr) return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (trace) std::fprintf(stderr, "  [%llu ms] %s\n", static_cast<unsigned long long>(desk.Now()), line);
    if (log != nullptr) log->push_back(line);
  }
  static unsigned long long Hex(std::uint64_t value) { return static_cast<unsigned long long>(value); }

  sim::Desktop desk;
  bool trace = false;
  bool hangs = true;  // threads may stop answering
  std::vector<std::string>* log = nullptr;  // the decoded steps, when wanted
  Layout layout;
  std::uint32_t ids[6] = {};
  sim::ProcessId hostProcess = 0, firstProcess = 0, secondProcess = 0, foreign = 0;
  sim::ThreadId hostThread = 0, firstThread = 0, secondThread = 0, foreignThread = 0;
  WindowHandle host = 0, hostSecond = 0, first = 0, firstSibling = 0, firstChild = 0, second = 0, foreignWindow = 0;
  std::int32_t startResult = -1;
  std::vector<sim::ThreadId> hung;
  bool forgedBracket = false;  // a SysBeginHostMove came from the fuzzer, not the host
  bool forgedClient = false;   // so did a SysAttachClient or SysDetachClient
  bool handled = false;        // the input sent messages or raw input of its own since the pairing
  std::vector<HookHandle> ownHooks;  // test hooks a target installed as instruments of its steps
  Rect rectBuffer;
  sim::WindowPos posBuffer;
};

}  // namespace qnt::fuzz
