// Input of the user-session target: after the pairing, a sequence of what a
// user and the other programs do (drags, sizing by any edge, maximize,
// minimize, restore, activation, close, a killed process, a thread that
// hangs and recovers, time passing, settling, messages, the host stopping
// or pairing again), and calls of the hook procedures as in hook_procs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/hook_procs_input.h"

namespace qnt::fuzz {

// Cursor steps of a drag: 1 to 4, each offset -128 .. 127 pixels per axis.
inline std::vector<Point> DecodeSteps(ByteReader& in) {
  std::vector<Point> steps(1 + in.Below(4));
  for (Point& step : steps) {
    step.x = static_cast<std::int8_t>(in.U8());
    step.y = static_cast<std::int8_t>(in.U8());
  }
  return steps;
}

// The user can act on a window that exists, whose thread answers.
inline bool UserCanReach(PairedSystem& s, WindowHandle window) {
  return s.desk.Exists(window) && s.CanRun(s.desk.ThreadOf(window));
}

inline void UserActionOp(PairedSystem& s, ByteReader& in, std::size_t action) {
  const WindowHandle window = s.PickUserWindow(in);
  switch (action) {
    case 0: {
      const std::vector<Point> steps = DecodeSteps(in);
      if (!UserCanReach(s, window) || s.desk.Show(window) != sim::ShowState::Normal) return;
      s.Trace("drag 0x%llx by its caption, %zu steps, first (%d, %d)", PairedSystem::Hex(window), steps.size(),
              steps[0].x, steps[0].y);
      s.desk.DragByCaption(window, steps);
      break;
    }
    case 1: {
      const int edge = static_cast<int>(1 + in.Below(8));
      const std::vector<Point> steps = DecodeSteps(in);
      if (!UserCanReach(s, window) || s.desk.Show(window) != sim::ShowState::Normal) return;
      s.Trace("size 0x%llx by edge %d, %zu steps, first (%d, %d)", PairedSystem::Hex(window), edge, steps.size(),
              steps[0].x, steps[0].y);
      s.desk.SizeByEdge(window, edge, steps);
      break;
    }
    case 2:
      if (!UserCanReach(s, window)) return;
      s.Trace("maximize 0x%llx", PairedSystem::Hex(window));
      s.desk.UserMaximize(window);
      break;
    case 3:
      if (!UserCanReach(s, window)) return;
      s.Trace("minimize 0x%llx", PairedSystem::Hex(window));
      s.desk.UserMinimize(window);
      break;
    case 4:
      if (!UserCanReach(s, window)) return;
      s.Trace("restore 0x%llx", PairedSystem::Hex(window));
      s.desk.UserRestore(window);
      break;
    case 5: {
      const bool byClick = in.Bit();
      if (!UserCanReach(s, window)) return;
      s.Trace("activate 0x%llx%s", PairedSystem::Hex(window), byClick ? " by a click" : "");
      s.desk.UserActivate(window, byClick);
      break;
    }
    default:
      if (!UserCanReach(s, window)) return;
      s.Trace("close 0x%llx", PairedSystem::Hex(window));
      s.desk.UserClose(window);
      break;
  }
}

// Empty when the input kept every invariant, else what broke and after
// which step; log, when given, receives the decoded steps.
inline std::string RunUserSessionInput(const std::uint8_t* data, std::size_t size, bool trace = false,
                                       bool allowHangs = true, std::vector<std::string>* log = nullptr) {
  ByteReader in(data, size);
  PairedSystem s(in.U8(), trace, allowHangs);
  s.log = log;
  if (s.startResult != 0) return "pairing failed with " + std::to_string(s.startResult) + "\n";
  std::string found = s.Violations();
  for (int step = 0; found.empty() && !in.Empty() && step < 48; ++step) {
    const std::size_t op = in.Below(16);
    switch (op) {
      case 0: case 1: case 2: case 3: case 4: case 5: case 6:
        UserActionOp(s, in, op);
        break;
      case 7: {
        static constexpr int kWhich[] = {1, 1, 2, 2, 3, 0};  // aware, second's, foreign, host
        const int which = kWhich[in.Below(std::size(kWhich))];
        const sim::ProcessId process = which == 1 ? s.firstProcess : which == 2 ? s.secondProcess : which == 3 ? s.foreign : s.hostProcess;
        s.Trace("kill process 0x%x", process);
        s.desk.KillProcess(process);
        break;
      }
      case 8: {
        const sim::ThreadId thread = s.PickThread(in);
        if (!s.hangs || !s.CanRun(thread)) break;
        s.Trace("thread 0x%x hangs", thread);
        s.desk.HangThread(thread);
        s.hung.push_back(thread);
        break;
      }
      case 9: {
        if (s.hung.empty()) break;
        const std::size_t which = in.Below(s.hung.size());
        const sim::ThreadId thread = s.hung[which];
        s.hung.erase(s.hung.begin() + static_cast<std::ptrdiff_t>(which));
        if (!s.desk.IsProcessAlive(s.desk.ProcessOf(thread))) break;
        s.Trace("thread 0x%x answers again", thread);
        s.desk.ResumeThread(thread);
        break;
      }
      case 10: {
        static constexpr std::uint64_t kMs[] = {1, 16, 100, 500, 1000, 5000, 6000, 30000};
        const std::uint64_t ms = kMs[in.Below(std::size(kMs))];
        s.Trace("%llu ms pass", static_cast<unsigned long long>(ms));
        s.desk.AdvanceClock(ms);
        break;
      }
      case 11:
        s.SettleOp();
        break;
      case 12:
        if (in.Bit()) {
          s.MessageOp(in);
        } else {
          CallHookOp(s, in);
        }
        break;
      case 13:
        if (!s.HostAlive() || !s.CanRun(s.hostThread)) break;
        s.Trace("stop pairing");
        (void)s.desk.RunOnThread(s.hostThread, [] { return StopPairing(); });
        break;
      case 14: {
        // Mostly the same two windows again; sometimes swapped, another
        // window of the first's thread, or a window of a process that has
        // not loaded the library yet.
        WindowHandle a = s.first;
        WindowHandle b = s.second;
        switch (in.Below(8)) {
          case 4: a = s.second; b = s.first; break;
          case 5: a = s.firstSibling; break;
          case 6: b = s.foreignWindow; break;
          case 7: b = s.firstSibling; break;
          default: break;
        }
        if (!s.HostAlive() || !s.CanRun(s.hostThread)) break;
        s.Trace("start pairing 0x%llx and 0x%llx", PairedSystem::Hex(a), PairedSystem::Hex(b));
        const std::int32_t result = s.StartPair(a, b);
        s.Trace("  -> %d", result);
        break;
      }
      default:
        s.InputOp(in);
        break;
    }
    found = s.Violations();
    if (!found.empty()) found = "after step " + std::to_string(step) + ":\n" + found;
  }
  if (found.empty()) found = s.Finish();
  return found;
}

}  // namespace qnt::fuzz
