// The host's sends, cross-thread window calls and platform reads per report
// may not grow: each row is the upper bound recorded in
// bench/sends_per_event.md (regenerate it with scripts/bench.sh). A count that
// shrinks is welcome; lower the bound with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/bench/event_counts.h"

namespace qnt::bench {
namespace {

struct Bound {
  const char* action;
  const char* report;
  int count;  // reports of this kind per action
  int sends;
  int calls;
  int reads;
  int wineReads;  // the visible frame unreadable, as under Wine
  // Reads of one window repeated with nothing in between (in one report):
  // none may be added, and each one removed lowers the bound.
  int repeats;
  int wineRepeats;
};

// Every report first reads whose each paired window is (2 reads: a window
// that is gone, or whose handle now names another program's window, ends
// the pairing before anything acts on it). Every report that puts one window
// behind the other then reads whether the front one is active but not yet at
// the top (2 reads; Wine raises it late). Every mapping into an unaware
// target's view reads the monitor's DPI, which its client's replies are
// checked against (1 read).
// clang-format off
const Bound kBounds[] = {
    {"move, direct", "FnMoved", 1, 2, 1, 9, 11, 0, 0},
    {"move, through the client", "FnMoved", 1, 6, 0, 12, 14, 0, 0},
    {"caption drag, 3 steps, through the client", "FnActivated", 2, 1, 2, 6, 6, 0, 0},
    {"caption drag, 3 steps, through the client", "FnMoveStarted", 1, 0, 0, 2, 2, 0, 0},
    {"caption drag, 3 steps, through the client", "FnMoved", 3, 6, 0, 12, 14, 0, 0},
    {"caption drag, 3 steps, through the client", "FnMoveEnded", 1, 0, 0, 2, 2, 0, 0},
    {"shared edge sized, 3 steps, through the client", "FnActivated", 2, 1, 2, 6, 6, 0, 0},
    {"shared edge sized, 3 steps, through the client", "FnSizing", 4, 6, 0, 12, 14, 0, 0},
    {"shared edge sized, 3 steps, direct", "FnActivated", 2, 1, 2, 6, 6, 0, 0},
    {"shared edge sized, 3 steps, direct", "FnSizing", 4, 2, 1, 9, 11, 0, 0},
    {"activate", "FnActivated", 1, 1, 2, 6, 6, 0, 0},
    {"minimize", "FnMoved", 1, 0, 0, 4, 4, 0, 0},
    {"minimize", "FnMinimized", 1, 2, 1, 8, 8, 1, 1},
    {"restore", "FnMoved", 1, 0, 0, 5, 5, 0, 0},
    {"restore", "FnRestored", 1, 11, 4, 30, 32, 4, 4},
    {"restore", "FnActivated", 1, 1, 2, 6, 6, 0, 0},
    {"maximize", "FnMoved", 1, 0, 0, 4, 4, 0, 0},
    // Entering reads both windows first, so that a window that stops
    // answering half-way can be put back; and the report is checked against
    // the window's state when it is handled.
    {"maximize", "FnMaximized", 1, 19, 4, 43, 51, 7, 10},
    {"maximize", "FnActivated", 1, 1, 2, 6, 6, 0, 0},
    {"drag-out of the joint maximize", "FnMoveStarted", 1, 0, 0, 2, 2, 0, 0},
    {"drag-out of the joint maximize", "FnActivated", 1, 1, 2, 6, 6, 0, 0},
    {"drag-out of the joint maximize", "FnMoved", 2, 6, 0, 13, 15, 0, 0},
    // Leaving looks at where the first window landed (read by its landing
    // check after its last try, or afresh after its client's second try),
    // for the second to go against it. Before it, the report is checked: the
    // window must have left its share (its rectangle and work area, read again
    // by the leave itself).
    {"drag-out of the joint maximize", "FnJointDragged", 1, 11, 3, 32, 36, 5, 6},
    {"drag-out of the joint maximize", "FnMoveEnded", 1, 0, 0, 2, 2, 0, 0},
};
// clang-format on

const Bound* BoundFor(const ReportRow& row) {
  for (const Bound& bound : kBounds) {
    if (row.action == bound.action && row.report == bound.report) return &bound;
  }
  return nullptr;
}

class SendsPerEvent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { results = new std::vector<ActionResult>(MeasureActions()); }
  static void TearDownTestSuite() {
    delete results;
    results = nullptr;
  }
  static std::vector<ActionResult>* results;
};

std::vector<ActionResult>* SendsPerEvent::results = nullptr;

TEST_F(SendsPerEvent, NoCountGrowsAboveTheRecordedOne) {
  ASSERT_EQ(results->size(), 10u);
  for (const ActionResult& action : *results) {
    ASSERT_FALSE(action.rows.empty()) << action.action << ": the pairing did not start or nothing was reported";
    for (const ReportRow& row : action.rows) {
      SCOPED_TRACE(row.action + ", " + row.report);
      const Bound* bound = BoundFor(row);
      ASSERT_NE(bound, nullptr) << "a report the table does not know: new work for the host";
      EXPECT_LE(row.count, bound->count);
      EXPECT_LE(row.most.sends, bound->sends);
      EXPECT_LE(row.most.calls, bound->calls);
      EXPECT_LE(row.most.reads, bound->reads);
      EXPECT_LE(row.wine.reads, bound->wineReads);
      EXPECT_LE(static_cast<int>(row.most.repeatedReads.size()), bound->repeats);
      EXPECT_LE(static_cast<int>(row.wine.repeatedReads.size()), bound->wineRepeats);
    }
  }
}

TEST_F(SendsPerEvent, EveryReportIsHandledOnce) {
  for (const ActionResult& action : *results) {
    EXPECT_GT(action.posted, 0) << action.action;
    EXPECT_EQ(action.handled, action.posted) << action.action;
  }
}

TEST_F(SendsPerEvent, TheTableNamesEveryRowOnce) {
  for (const Bound& bound : kBounds) {
    int found = 0;
    for (const ActionResult& action : *results) {
      for (const ReportRow& row : action.rows) found += row.action == bound.action && row.report == bound.report;
    }
    EXPECT_EQ(found, 1) << bound.action << ", " << bound.report;
  }
}

}  // namespace
}  // namespace qnt::bench
