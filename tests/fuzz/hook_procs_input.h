// Input of the hook-procedure target: after the pairing, a sequence of calls
// of the five hook procedures of the host and the clients with arbitrary
// records, mixed with real messages from paired and foreign threads,
// queued mouse input, button and cursor changes, and pumping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace qnt::fuzz {

struct HookProcedure {
  const char* name;
  HookProc procedure;
  int type;
};

inline const HookProcedure kHookProcedures[] = {
    {"HostCallWndRetProc", &HostCallWndRetProc, kWhCallWndProcRet},
    {"HostGetMessageProc", &HostGetMessageProc, kWhGetMessage},
    {"ClientCallWndRetProc", &ClientCallWndRetProc, kWhCallWndProcRet},
    {"ClientMouseProc", &ClientMouseProc, kWhMouse},
    {"AttachHookProc", &AttachHookProc, kWhCallWndProcRet},
};

// Calls one hook procedure as the system would: on a thread where it is
// installed, with a record of the type its hook gets.
inline void CallHookOp(PairedSystem& s, ByteReader& in) {
  s.handled = true;
  const HookProcedure& hook = kHookProcedures[in.Below(std::size(kHookProcedures))];
  std::vector<sim::ThreadId> threads;
  for (const sim::Desktop::HookInfo& info : s.desk.Hooks()) {
    if (info.procedure == hook.procedure) threads.push_back(info.thread);
  }
  if (threads.empty()) return;  // not installed anywhere: the system would not call it
  const sim::ThreadId thread = threads[in.Below(2) % threads.size()];
  if (!s.CanRun(thread) || !s.desk.IsLibraryLoaded(s.desk.ProcessOf(thread))) return;
  static constexpr int kCodes[] = {kHcAction, kHcAction, kHcAction, kHcNoRemove, -1, 1, 2};
  const int code = in.Below(8) == 7 ? static_cast<int>(in.U32()) : kCodes[in.Below(std::size(kCodes))];

  CwpRetStruct record;
  Msg msg;
  MouseHookStruct mouse;
  WParam wParam = 0;
  LParam lParam = 0;
  std::uint32_t message = 0;
  if (hook.type == kWhCallWndProcRet) {
    // The system reports a message handled by a window of this thread;
    // what the message carries is whatever its sender put in.
    message = s.PickMessage(in);
    record.message = message;
    record.hwnd = s.PickWindowOf(thread, in);
    record.wParam = s.PickWParam(in, message);
    record.lParam = PairedSystem::CarriesPointer(message) ? s.PointerFor(message, in) : s.PickLParam(in);
    record.lResult = static_cast<LResult>(in.U32());
    wParam = in.Bit() ? 1 : 0;  // sent by the current process or not
    lParam = reinterpret_cast<LParam>(&record);
    s.NoteForged(message, record.wParam);
  } else if (hook.type == kWhGetMessage) {
    message = s.PickMessage(in);
    msg.message = message;
    msg.hwnd = in.Below(4) == 0 ? 0 : s.PickWindowOf(thread, in);  // 0: a thread message
    msg.wParam = s.PickWParam(in, message);
    msg.lParam = s.PickLParam(in);
    msg.time = in.U32();
    msg.pt = Point{static_cast<std::int16_t>(in.U16()), static_cast<std::int16_t>(in.U16())};
    wParam = in.Bit() ? kPmRemove : (in.Bit() ? kPmNoRemove : static_cast<WParam>(in.U64()));
    lParam = reinterpret_cast<LParam>(&msg);
  } else {
    static constexpr std::uint32_t kMouse[] = {kWmMouseMove, kWmLButtonDown, kWmLButtonUp, kWmNcLButtonDown,
                                               0x00A0, 0x00A2};
    message = in.Below(5) == 4 ? in.U32() : kMouse[in.Below(std::size(kMouse))];
    wParam = message;
    mouse.hwnd = s.PickWindowOf(thread, in);
    mouse.pt = Point{static_cast<std::int16_t>(in.U16()), static_cast<std::int16_t>(in.U16())};
    mouse.wHitTestCode = in.Bit() ? sim::kHtCaption : static_cast<std::uint32_t>(in.U8());
    mouse.dwExtraInfo = static_cast<std::uintptr_t>(in.U32());
    lParam = reinterpret_cast<LParam>(&mouse);
  }
  const WindowHandle window = hook.type == kWhCallWndProcRet ? record.hwnd : hook.type == kWhGetMessage ? msg.hwnd : mouse.hwnd;
  // What the record carries: wParam and lParam, or for the mouse the hit
  // test and the point.
  WParam carriedW = mouse.wHitTestCode;
  LParam carriedL = PackShortPair(mouse.pt.x, mouse.pt.y);
  if (hook.type == kWhCallWndProcRet) {
    carriedW = record.wParam;
    carriedL = record.lParam;
  } else if (hook.type == kWhGetMessage) {
    carriedW = msg.wParam;
    carriedL = msg.lParam;
  }
  s.Trace("%s on thread 0x%x: code %d, wParam 0x%llx; 0x%x for 0x%llx, 0x%llx, 0x%llx", hook.name, thread, code,
          PairedSystem::Hex(wParam), message, PairedSystem::Hex(window), PairedSystem::Hex(carriedW),
          PairedSystem::Hex(static_cast<std::uint64_t>(carriedL)));
  s.desk.RunOn(thread, [&] { (void)hook.procedure(code, wParam, lParam); });
}

// Empty when the input kept every invariant, else what broke and after
// which step; log, when given, receives the decoded steps.
inline std::string RunHookProcsInput(const std::uint8_t* data, std::size_t size, bool trace = false,
                                     std::vector<std::string>* log = nullptr) {
  ByteReader in(data, size);
  PairedSystem s(in.U8(), trace);
  s.log = log;
  if (s.startResult != 0) return "pairing failed with " + std::to_string(s.startResult) + "\n";
  std::string found = s.Violations();
  for (int step = 0; found.empty() && !in.Empty() && step < 64; ++step) {
    switch (in.Below(8)) {
      case 0: case 1: case 2: CallHookOp(s, in); break;
      case 3: s.MessageOp(in); break;
      case 4: s.QueueMouseOp(in); break;
      case 5: s.InputOp(in); break;
      case 6: {
        const sim::ThreadId thread = s.PickThread(in);
        const int count = static_cast<int>(in.Below(4));
        s.Trace("pump thread 0x%x, up to %d", thread, count);
        if (s.CanRun(thread)) (void)s.desk.Pump(thread, count);
        break;
      }
      default: s.SettleOp(); break;
    }
    found = s.Violations();
    if (!found.empty()) found = "after step " + std::to_string(step) + ":\n" + found;
  }
  if (found.empty()) found = s.Finish();
  return found;
}

}  // namespace qnt::fuzz
