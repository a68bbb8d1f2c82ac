// The record of calls and messages, and sequence checks against tables.
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "sim/desktop.h"

namespace qnt::sim {

namespace {

const char* KindName(EventKind kind) {
  switch (kind) {
    case EventKind::Send: return "Send";
    case EventKind::SendNotify: return "SendNotify";
    case EventKind::Post: return "Post";
    case EventKind::WindowProc: return "WindowProc";
    case EventKind::Hook: return "Hook";
    case EventKind::Command: return "Command";
    case EventKind::Load: return "Load";
    case EventKind::Unload: return "Unload";
    case EventKind::HookInstall: return "HookInstall";
    case EventKind::HookRemove: return "HookRemove";
    case EventKind::Read: return "Read";
  }
  return "?";
}

std::string MessageName(std::uint32_t message) {
  switch (message) {
    case kWmDestroy: return "WM_DESTROY";
    case kWmMove: return "WM_MOVE";
    case kWmSize: return "WM_SIZE";
    case kWmActivate: return "WM_ACTIVATE";
    case kWmClose: return "WM_CLOSE";
    case kWmWindowPosChanging: return "WM_WINDOWPOSCHANGING";
    case kWmWindowPosChanged: return "WM_WINDOWPOSCHANGED";
    case kWmNcLButtonDown: return "WM_NCLBUTTONDOWN";
    case kWmNcLButtonDblClk: return "WM_NCLBUTTONDBLCLK";
    case kWmSysCommand: return "WM_SYSCOMMAND";
    case kWmMouseMove: return "WM_MOUSEMOVE";
    case kWmLButtonDown: return "WM_LBUTTONDOWN";
    case kWmLButtonUp: return "WM_LBUTTONUP";
    case kWmSizing: return "WM_SIZING";
    case kWmMoving: return "WM_MOVING";
    case kWmEnterSizeMove: return "WM_ENTERSIZEMOVE";
    case kWmExitSizeMove: return "WM_EXITSIZEMOVE";
    default: {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "0x%04X", message);
      return buffer;
    }
  }
}

const char* HookName(int type) {
  switch (type) {
    case kWhCallWndProcRet: return "WH_CALLWNDPROCRET";
    case kWhMouse: return "WH_MOUSE";
    case kWhGetMessage: return "WH_GETMESSAGE";
    default: return "WH_?";
  }
}

bool HasMessage(EventKind kind) {
  return kind == EventKind::Send || kind == EventKind::SendNotify || kind == EventKind::Post ||
         kind == EventKind::WindowProc || kind == EventKind::Hook;
}

bool RowMatches(const Event& e, const Expected& x) {
  if (e.kind != x.kind) return false;
  if (x.window != 0 && (x.flags & kAnyWindow) == 0 && e.window != x.window) return false;
  if (HasMessage(x.kind) && e.message != x.message) return false;
  if (x.kind == EventKind::Hook && x.hookType != 0 && e.hookType != x.hookType) return false;
  if (x.kind == EventKind::HookInstall && x.hookType != 0 && e.hookType != x.hookType) return false;
  if ((x.kind == EventKind::Command || x.kind == EventKind::Read) && !x.command.empty() &&
      e.command != x.command) {
    return false;
  }
  if ((x.flags & kCheckWParam) != 0 && e.wParam != x.wParam) return false;
  if ((x.flags & kCheckLParam) != 0 && e.lParam != x.lParam) return false;
  if ((x.flags & kPosted) != 0 && !e.posted) return false;
  if ((x.flags & kSent) != 0 && e.posted) return false;
  return true;
}

std::string DescribeRow(const Expected& x) {
  std::ostringstream out;
  out << KindName(x.kind);
  if (HasMessage(x.kind)) out << " " << MessageName(x.message);
  if (x.kind == EventKind::Hook && x.hookType != 0) out << " " << HookName(x.hookType);
  if (x.kind == EventKind::Command || x.kind == EventKind::Read) out << " " << x.command;
  if (x.window != 0 && (x.flags & kAnyWindow) == 0) out << " window 0x" << std::hex << x.window << std::dec;
  if ((x.flags & kCheckWParam) != 0) out << " wParam " << x.wParam;
  if ((x.flags & kCheckLParam) != 0) out << " lParam " << x.lParam;
  if ((x.flags & kOptional) != 0) out << " (optional)";
  return out.str();
}

}  // namespace

bool EventFilter::Matches(const Event& e) const {
  if (kind && e.kind != *kind) return false;
  if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), e.kind) == kinds.end()) return false;
  if (processId && e.processId != *processId) return false;
  if (threadId && e.threadId != *threadId) return false;
  if (window && e.window != *window) return false;
  if (!messages.empty() &&
      std::find(messages.begin(), messages.end(), e.message) == messages.end()) {
    return false;
  }
  if (hookType && e.hookType != *hookType) return false;
  if (command && e.command != *command) return false;
  return true;
}

std::string Describe(const Event& e) {
  std::ostringstream out;
  out << KindName(e.kind) << " p" << std::hex << e.processId << "/t" << e.threadId;
  if (HasMessage(e.kind)) out << " " << MessageName(e.message);
  if (e.kind == EventKind::Hook || e.kind == EventKind::HookInstall) out << " " << HookName(e.hookType);
  if (e.kind == EventKind::Hook) out << " code " << std::dec << e.hookCode << std::hex;
  if (e.kind == EventKind::Command || e.kind == EventKind::Read) out << " " << e.command;
  if (e.window != 0) out << " window 0x" << e.window;
  if (HasMessage(e.kind)) out << " wp 0x" << e.wParam << " lp 0x" << e.lParam;
  if (e.posted) out << " posted";
  if (e.kind == EventKind::Send) {
    static const char* outcomes[] = {"Delivered", "TimedOut", "Hung", "Failed"};
    out << " -> " << outcomes[static_cast<int>(e.outcome)] << "(" << std::dec << e.result << ")";
  }
  if (!e.args.empty()) {
    out << std::dec << " [";
    for (std::size_t i = 0; i < e.args.size(); ++i) out << (i ? ", " : "") << e.args[i];
    out << "]";
  }
  if (e.hook != 0) out << " hook 0x" << std::hex << e.hook;
  return out.str();
}

std::string Describe(const std::vector<Event>& events) {
  std::string text;
  for (std::size_t i = 0; i < events.size(); ++i) {
    text += "  " + std::to_string(i) + ": " + Describe(events[i]) + "\n";
  }
  return text;
}

void CheckSequence(const std::vector<Event>& actual, const std::vector<Expected>& expected,
                   bool strict, const char* context, const char* file, int line) {
  auto report = [&](const std::string& what) {
    ADD_FAILURE_AT(file, line) << context << ": " << what << "\nactual events:\n"
                               << Describe(actual);
  };
  std::size_t i = 0;
  for (std::size_t j = 0; j < expected.size(); ++j) {
    const Expected& row = expected[j];
    const bool optional = (row.flags & kOptional) != 0;
    if (strict) {
      if (i < actual.size() && RowMatches(actual[i], row)) {
        ++i;
      } else if (!optional) {
        report("row " + std::to_string(j) + " (" + DescribeRow(row) + ") expected, got " +
               (i < actual.size() ? Describe(actual[i]) : std::string("the end")));
        return;
      }
      continue;
    }
    // Loose: an optional row only counts before the next required row's match.
    std::size_t limit = actual.size();
    if (optional) {
      for (std::size_t k = j + 1; k < expected.size(); ++k) {
        if ((expected[k].flags & kOptional) != 0) continue;
        std::size_t m = i;
        while (m < actual.size() && !RowMatches(actual[m], expected[k])) ++m;
        limit = m;
        break;
      }
    }
    std::size_t m = i;
    while (m < limit && !RowMatches(actual[m], row)) ++m;
    if (m < limit) {
      i = m + 1;
    } else if (!optional) {
      report("row " + std::to_string(j) + " (" + DescribeRow(row) + ") not found after event " +
             std::to_string(i));
      return;
    }
  }
  if (strict && i < actual.size()) {
    report("unexpected event " + std::to_string(i) + ": " + Describe(actual[i]));
  }
}

}  // namespace qnt::sim
