// The Win32 binding's own decisions, which only Wine runs otherwise: the
// classification of a send's outcome, the placement fallback, the
// conversion from workspace to screen coordinates, the machine of a process
// and when a process counts as ended.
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

// The unload holds the loader lock: a send made then must not run the
// messages other threads send to this one (their code, under our lock).
TEST(BindingRules, ABoundedSendRunsNobodysCodeDuringTheUnload) {
  EXPECT_EQ(SendTimeoutFlags(false), kSmtoNormal | kSmtoAbortIfHung);
  EXPECT_EQ(SendTimeoutFlags(true), kSmtoBlock | kSmtoAbortIfHung);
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

// The machine read from IsWow64Process2 (Windows 10 1511 to 11) and from
// IsWow64Process (before), where GetProcessInformation's machine query is
// missing or failed.
TEST(BindingRules, AProcesssMachineIsReadFromTheWow64AnswersWithoutGuessingOnArm64) {
  struct Case {
    const char* name;
    std::uint16_t processMachine;
    std::uint16_t nativeMachine;
    bool x64MayBeEmulated;
    std::uint16_t machine;
  } const cases[] = {
      {"x86 under WOW64 on x64", kMachineX86, kMachineX64, false, kMachineX86},
      {"native x64", kMachineUnknown, kMachineX64, false, kMachineX64},
      {"x86 under WOW64 on ARM64", kMachineX86, kMachineArm64, true, kMachineX86},
      {"32-bit ARM under WOW64", kMachineArm, kMachineArm64, false, kMachineArm},
      {"native on ARM64 without x64 emulation: ARM64", kMachineUnknown, kMachineArm64, false, kMachineArm64},
      {"native on ARM64 with x64 emulation: ARM64 or x64, unknown", kMachineUnknown, kMachineArm64, true,
       kMachineUnknown},
      {"native x86 (32-bit Windows)", kMachineUnknown, kMachineX86, false, kMachineX86},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MachineFromWow64Process2(c.processMachine, c.nativeMachine, c.x64MayBeEmulated), c.machine);
  }
  EXPECT_EQ(MachineFromWow64Process(true, kMachineX64), kMachineX86);
  EXPECT_EQ(MachineFromWow64Process(false, kMachineX64), kMachineX64);
  EXPECT_EQ(MachineFromWow64Process(false, kMachineX86), kMachineX86);
  EXPECT_EQ(MachineOfProcessorArchitecture(9), kMachineX64);    // PROCESSOR_ARCHITECTURE_AMD64
  EXPECT_EQ(MachineOfProcessorArchitecture(0), kMachineX86);    // PROCESSOR_ARCHITECTURE_INTEL
  EXPECT_EQ(MachineOfProcessorArchitecture(12), kMachineArm64);  // PROCESSOR_ARCHITECTURE_ARM64
  EXPECT_EQ(MachineOfProcessorArchitecture(0xFFFF), kMachineUnknown);
}

// A process that cannot be opened has ended only when there is none of that
// identifier: one that refuses access (elevated, another user's) still runs.
TEST(BindingRules, AProcessThatCannotBeOpenedHasEndedOnlyWhenThereIsNone) {
  EXPECT_TRUE(EndedWhenNotOpened(87));  // ERROR_INVALID_PARAMETER
  EXPECT_FALSE(EndedWhenNotOpened(kErrorAccessDenied));
  EXPECT_FALSE(EndedWhenNotOpened(kErrorSuccess));
}

}  // namespace
}  // namespace qnt::platform::win32
