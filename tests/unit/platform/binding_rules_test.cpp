// The Win32 binding's own decisions, which only Wine runs otherwise: the
// classification of a send's outcome, the placement fallback, and the
// conversion from workspace to screen coordinates.
#include "platform/win32/binding_rules.h"

#include <gtest/gtest.h>

#include "platform/workspace.h"

namespace qnt::platform::win32 {
namespace {

TEST(BindingRules, ASendWithoutTimeOutFailsOnlyOnZeroWithAnInvalidHandle) {
  struct Case {
    LResult result;
    std::uint32_t error;
    SendOutcome outcome;
  } const cases[] = {
      {0, kErrorSuccess, SendOutcome::Delivered},  // 0 is a fine answer
      {0, kErrorInvalidWindowHandle, SendOutcome::Failed},
      {7, kErrorInvalidWindowHandle, SendOutcome::Delivered},  // answered, then the handle went
      {0, kErrorAccessDenied, SendOutcome::Delivered},        // only a vanished window counts as lost
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ClassifySend(c.result, c.error), c.outcome);
  }
}

TEST(BindingRules, AnUnansweredSendIsGoneHungTimedOutOrRefused) {
  struct Case {
    const char* name;
    bool exists;
    bool hung;
    std::uint32_t error;
    SendOutcome outcome;
  } const cases[] = {
      {"window gone", false, false, kErrorTimeout, SendOutcome::Failed},
      {"refused at once by SMTO_ABORTIFHUNG", true, true, kErrorTimeout, SendOutcome::Hung},
      {"waited the whole time-out", true, false, kErrorTimeout, SendOutcome::TimedOut},
      {"time-out reported without an error", true, false, kErrorSuccess, SendOutcome::TimedOut},
      {"refused by the system", true, false, kErrorAccessDenied, SendOutcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClassifyUnansweredSend(c.exists, c.hung, c.error), c.outcome);
  }
}

TEST(BindingRules, ThePlacementFallbackMovesOnlyAWindowThatWasAndStaysNormal) {
  struct Case {
    bool wasNormal;
    std::uint32_t showCmd;
    bool moves;
  } const cases[] = {
      {true, 1, true},    // SW_SHOWNORMAL
      {true, 9, true},    // SW_RESTORE
      {true, 4, true},    // SW_SHOWNOACTIVATE
      {false, 1, false},  // minimized or maximized: back to the system's own normal position
      {true, 6, false},   // SW_MINIMIZE
      {true, 3, false},   // SW_SHOWMAXIMIZED
      {true, 0, false},   // SW_HIDE
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.showCmd);
    EXPECT_EQ(FallbackMovesToNormalPosition(c.wasNormal, c.showCmd), c.moves);
  }
}

TEST(BindingRules, WorkspaceCoordinatesAreOffsetByATaskbarAtTheTopOrOnTheLeft) {
  const Rect normal{100, 50, 700, 450};
  struct Case {
    const char* name;
    Rect monitor;
    Rect work;
    Rect screen;
  } const cases[] = {
      {"no taskbar", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {100, 50, 700, 450}},
      {"at the bottom", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {100, 50, 700, 450}},
      {"on the right", {0, 0, 1920, 1080}, {0, 0, 1860, 1080}, {100, 50, 700, 450}},
      {"at the top", {0, 0, 1920, 1080}, {0, 40, 1920, 1080}, {100, 90, 700, 490}},
      {"on the left", {0, 0, 1920, 1080}, {60, 0, 1920, 1080}, {160, 50, 760, 450}},
      {"at the top of a monitor left of the primary", {-1920, -200, 0, 880}, {-1920, -160, 0, 880},
       {100, 90, 700, 490}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WorkspaceToScreen(normal, c.monitor, c.work), c.screen);
  }
}

}  // namespace
}  // namespace qnt::platform::win32
