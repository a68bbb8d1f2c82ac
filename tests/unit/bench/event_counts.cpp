#include "unit/bench/event_counts.h"

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <utility>

#include "unit/system/system_fixture.h"

namespace qnt::bench {

namespace {

using test::SystemFixture;

constexpr std::uint32_t kSwpNoZOrder = 0x0004;  // SWP_NOZORDER

// The whole system of the system tests (a host, an aware first window, an
// unaware second one), paired, with every platform read recorded.
class PairedDesktop : public SystemFixture {
 public:
  explicit PairedDesktop(bool wineFrames) : SystemFixture(Options(wineFrames)) {}

  bool Start() {
    SetUp();
    return Pair() == 0;
  }

  // Runs the action; the record then holds only what it caused.
  void Run(const std::function<void(PairedDesktop&)>& action) {
    desk.Settle();
    desk.ClearEvents();
    action(*this);
    desk.Settle();
  }

  // A move by the window's own program, in its own view.
  void MoveByProgram(WindowHandle window, sim::ThreadId thread, int dx, int dy) {
    desk.RunOn(thread, [&] {
      Rect r;
      (void)platform::GetWindowRectangle(window, r);
      (void)platform::SetWindowPosition(window, 0, r.left + dx, r.top + dy, 0, 0,
                                        kSwpNoSize | kSwpNoZOrder | kSwpNoActivate);
    });
  }

  std::vector<ReportRow> Rows(const std::string& action, int& posted, int& handled);

  void TestBody() override {}

  using SystemFixture::firstThread;
  using SystemFixture::desk;
  using SystemFixture::first;
  using SystemFixture::host;
  using SystemFixture::second;
  using SystemFixture::secondThread;

 private:
  static sim::DesktopOptions Options(bool wineFrames) {
    sim::DesktopOptions options;
    options.recordReads = true;
    options.extendedFrameUnreadable = wineFrames;
    return options;
  }
};

// Walks the record: each report the host's WH_GETMESSAGE hook takes off the
// queue opens a bucket, which the host window's own handling of the same
// message closes. The host's sends, commands and reads in between are the
// report's work.
std::vector<ReportRow> PairedDesktop::Rows(const std::string& action, int& posted, int& handled) {
  const std::uint32_t function = Id(RegisteredMessage::FunctionMessage);
  std::vector<std::pair<int, HostWork>> reports;
  bool open = false;
  HostWork work;
  std::set<std::pair<std::string, WindowHandle>> sinceChange;
  posted = 0;
  handled = 0;
  for (const sim::Event& e : desk.Events()) {
    if (e.kind == sim::EventKind::Post && e.message == function && e.window == host && e.posted) ++posted;
    if (e.kind == sim::EventKind::Hook && e.processId == hostProcess && e.hookType == kWhGetMessage &&
        e.message == function && (e.hookWParam & kPmRemove) != 0 && e.hookCode >= 0) {
      ++handled;
      open = true;
      work = HostWork{};
      sinceChange.clear();
      reports.emplace_back(FunctionCodeOf(e.wParam), HostWork{});
      continue;
    }
    if (!open) continue;
    if (e.kind == sim::EventKind::WindowProc && e.processId == hostProcess && e.window == host &&
        e.message == function) {
      reports.back().second = work;
      open = false;
      continue;
    }
    if (e.kind == sim::EventKind::Read && e.processId == hostProcess) {
      ++work.reads;
      ++work.readsByName[e.command];
      if (e.window != 0 && !sinceChange.insert({e.command, e.window}).second) {
        work.repeatedReads.push_back(e.command);
      }
      continue;
    }
    // Anything else (a send, a command, a message handled anywhere) may have
    // changed what a read would see.
    if (e.kind == sim::EventKind::Send && e.processId == hostProcess) ++work.sends;
    if (e.kind == sim::EventKind::Command && e.processId == hostProcess) ++work.calls;
    sinceChange.clear();
  }
  if (open) reports.back().second = work;

  std::vector<ReportRow> rows;
  for (const auto& [code, w] : reports) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const ReportRow& r) { return r.report == ReportName(code); });
    if (it == rows.end()) {
      rows.push_back(ReportRow{action, ReportName(code), 0, HostWork{}, HostWork{}});
      it = rows.end() - 1;
    }
    ++it->count;
    HostWork& most = it->most;
    // Counts: the largest of each; reads by name: those of the costliest report;
    // repeats: those of the report with the most.
    if (w.sends + w.calls + w.reads >= most.sends + most.calls + most.reads) most.readsByName = w.readsByName;
    most.sends = std::max(most.sends, w.sends);
    most.calls = std::max(most.calls, w.calls);
    most.reads = std::max(most.reads, w.reads);
    if (w.repeatedReads.size() > most.repeatedReads.size()) most.repeatedReads = w.repeatedReads;
  }
  return rows;
}

struct Action {
  const char* name;
  std::function<void(PairedDesktop&)> prepare;  // before the record starts
  std::function<void(PairedDesktop&)> act;
};

std::vector<Action> Actions() {
  auto none = [](PairedDesktop&) {};
  auto maximizeFirst = [](PairedDesktop& d) { d.desk.UserMaximize(d.first); };
  return {
      // The unaware second moves itself by 20 of its pixels: the aware first follows directly.
      {"move, direct", none, [](PairedDesktop& d) { d.MoveByProgram(d.second, d.secondThread, -20, 10); }},
      // The aware first moves itself: the unaware second follows through its client.
      {"move, through the client", none,
       [](PairedDesktop& d) { d.MoveByProgram(d.first, d.firstThread, 40, 20); }},
      {"caption drag, 3 steps, through the client", none,
       [](PairedDesktop& d) { d.desk.DragByCaption(d.first, {{30, 0}, {30, 10}, {30, 10}}); }},
      {"shared edge sized, 3 steps, through the client", none,
       [](PairedDesktop& d) { d.desk.SizeByEdge(d.first, kWmszRight, {{20, 0}, {20, 0}, {20, 0}}); }},
      {"shared edge sized, 3 steps, direct", none,
       [](PairedDesktop& d) { d.desk.SizeByEdge(d.second, kWmszLeft, {{-20, 0}, {-20, 0}, {-20, 0}}); }},
      {"activate", [](PairedDesktop& d) { d.desk.UserActivate(d.host); },
       [](PairedDesktop& d) { d.desk.UserActivate(d.first); }},
      {"minimize", none, [](PairedDesktop& d) { d.desk.UserMinimize(d.first); }},
      {"restore", [](PairedDesktop& d) { d.desk.UserMinimize(d.first); },
       [](PairedDesktop& d) { d.desk.UserRestore(d.first); }},
      {"maximize", none, maximizeFirst},
      {"drag-out of the joint maximize", maximizeFirst,
       [](PairedDesktop& d) { d.desk.DragByCaption(d.first, {{0, 100}, {0, 100}}); }},
  };
}

ActionResult MeasureOne(const Action& action, bool wineFrames) {
  PairedDesktop d(wineFrames);
  ActionResult result;
  result.action = action.name;
  if (!d.Start()) return result;
  d.Run(action.prepare);
  d.Run(action.act);
  result.rows = d.Rows(action.name, result.posted, result.handled);
  return result;
}

std::string Joined(const std::map<std::string, int>& counts) {
  std::ostringstream out;
  bool firstItem = true;
  for (const auto& [name, count] : counts) {
    out << (firstItem ? "" : ", ") << name << " " << count;
    firstItem = false;
  }
  return out.str();
}

}  // namespace

std::string ReportName(int code) {
  static const char* names[] = {"?", "FnMoved", "FnSizing", "FnActivated", "FnRestored", "FnMinimized",
                                "FnMaximized", "FnJointMaximizeOff", "FnJointDragged", "FnMoveStarted",
                                "FnMoveEnded"};
  return code >= 1 && code <= 10 ? names[code] : "code " + std::to_string(code);
}

std::vector<std::string> ActionNames() {
  std::vector<std::string> names;
  for (const Action& action : Actions()) names.push_back(action.name);
  return names;
}

ActionResult MeasureAction(std::size_t index, bool wineFrames) { return MeasureOne(Actions().at(index), wineFrames); }

std::vector<ActionResult> MeasureActions() {
  std::vector<ActionResult> results;
  for (const Action& action : Actions()) {
    ActionResult windows = MeasureOne(action, false);
    const ActionResult wine = MeasureOne(action, true);
    for (ReportRow& row : windows.rows) {
      for (const ReportRow& other : wine.rows) {
        if (other.report == row.report) row.wine = other.most;
      }
    }
    results.push_back(std::move(windows));
  }
  return results;
}

std::string MarkdownTable(const std::vector<ActionResult>& results) {
  std::ostringstream out;
  out << "| action | report | reports | sends | window calls | reads | reads (Wine) | repeated reads | "
         "repeated reads (Wine) |\n";
  out << "|---|---|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const ActionResult& action : results) {
    for (const ReportRow& row : action.rows) {
      out << "| " << row.action << " | " << row.report << " | " << row.count << " | " << row.most.sends << " | "
          << row.most.calls << " | " << row.most.reads << " | " << row.wine.reads << " | "
          << row.most.repeatedReads.size() << " | " << row.wine.repeatedReads.size() << " |\n";
    }
  }
  out << "\nReads of the costliest report of each row, by operation (Windows; Wine):\n\n";
  out << "| action | report | reads | reads (Wine) |\n|---|---|---|---|\n";
  for (const ActionResult& action : results) {
    for (const ReportRow& row : action.rows) {
      if (row.most.reads == 0 && row.wine.reads == 0) continue;
      out << "| " << row.action << " | " << row.report << " | " << Joined(row.most.readsByName) << " | "
          << Joined(row.wine.readsByName) << " |\n";
    }
  }
  return out.str();
}

}  // namespace qnt::bench
