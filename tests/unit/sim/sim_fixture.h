// A small fixture for the desktop's own tests: two processes with a window
// each, and a log that plain hook procedures (function pointers) can reach.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim/desktop.h"

namespace qnt::sim::test {

// What the hook procedures of a test saw, in order; reset per test.
struct HookLog {
  std::vector<std::string> lines;
  static HookLog*& Current() {
    static HookLog* current = nullptr;
    return current;
  }
};

inline void Log(std::string line) {
  if (HookLog* log = HookLog::Current()) log->lines.push_back(std::move(line));
}

class TwoProcesses : public ::testing::Test {
 protected:
  TwoProcesses() {
    HookLog::Current() = &log;
    desk.AddMonitor({.rect = {0, 0, 1920, 1080}});
    firstProcess = desk.AddProcess({.dpiAware = true, .name = "a"});
    secondProcess = desk.AddProcess({.dpiAware = true, .name = "b"});
    firstThread = desk.MainThread(firstProcess);
    secondThread = desk.MainThread(secondProcess);
    first = desk.AddWindow({.thread = firstThread, .title = u"a", .rect = {100, 100, 600, 500}});
    second = desk.AddWindow({.thread = secondThread, .title = u"b", .rect = {700, 100, 1200, 500}});
  }
  ~TwoProcesses() override { HookLog::Current() = nullptr; }

  // The window-procedure and hook events of the record, for sequence tables.
  std::vector<Event> Deliveries() const {
    return desk.Events(EventFilter{.kinds = {EventKind::WindowProc, EventKind::Hook}});
  }

  HookLog log;
  Desktop desk;
  ProcessId firstProcess = 0, secondProcess = 0;
  ThreadId firstThread = 0, secondThread = 0;
  WindowHandle first = 0, second = 0;
};

}  // namespace qnt::sim::test
