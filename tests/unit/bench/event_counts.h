// What the host does for each report of a user action, counted on the
// simulated desktop: synchronous sends, cross-thread window calls (MoveWindow,
// SetWindowPos, SetWindowPlacement) and platform reads. Deterministic, so the
// counts are behaviour: the unit test bounds them and the benchmark prints them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qnt::bench {

// The host's work while it handled one report.
struct HostWork {
  int sends = 0;
  int calls = 0;
  int reads = 0;
  std::map<std::string, int> readsByName;  // "GetWindowRect" -> count
  // Reads of one window repeated with no send, command or message in between
  // (nothing could have changed), as "GetWindowRect" per repeat.
  std::vector<std::string> repeatedReads;
};

// One kind of report within one action.
struct ReportRow {
  std::string action;  // "move, direct"
  std::string report;  // "FnMoved"
  int count = 0;       // reports of this kind that the action produced
  HostWork most;       // the largest per-report counts among them (repeats: of one report)
  HostWork wine;       // the same where the visible frame cannot be read (Wine)
};

struct ActionResult {
  std::string action;
  std::vector<ReportRow> rows;
  int posted = 0;   // reports posted to the host window
  int handled = 0;  // reports the host's hook acted on (taken off the queue)
};

// The actions, in table order.
std::vector<std::string> ActionNames();

// Runs one action (an index into ActionNames) on a fresh desktop and pairing.
ActionResult MeasureAction(std::size_t index, bool wineFrames);

// Runs every action on a fresh desktop and pairing, twice: with the visible
// frame readable (Windows) and unreadable (Wine), and merges the two.
std::vector<ActionResult> MeasureActions();

// The name of a FunctionMessage code ("FnMoved").
std::string ReportName(int code);

// The table of the results, in Markdown.
std::string MarkdownTable(const std::vector<ActionResult>& results);

}  // namespace qnt::bench
