// A seeded generator of user sessions on the simulated desktop, and the
// invariants checked after each settled step. One Session owns one fresh
// desktop: a host process, two target windows (DPI-aware or not, per seed;
// one of them may be the host window) and a bystander window of another
// process.
//
// After each settled step the invariants of invariants.h hold (the pairing
// runs exactly when the session's own account says it should, with the
// windows it paired; brackets closed; hooks and clients where they belong;
// placements by the processes' DPI awareness; the pair frame against frame
// while both windows are shown normal and answer; no window far off the
// desktop; windows without a sizing border keep their sizes, an aware one
// the frame its program gave it at a DPI change), and each step does what it
// is for:
// - StartPairing and StopPairing return the codes that follow from the
//   session's account, and a pairing arranges the block in the work area with
//   the first directly behind the second;
// - sizing a window leaves its partner's far edge where it was (a partner
//   without a sizing border is moved whole instead, and so is one whose
//   mover took another DPI on the way);
// - jointly maximized, the pair fills the work area between them, a window
//   without a sizing border at its end with its own size;
// - activation, minimize, restore and maximize bring the partner along.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "sim/desktop.h"
#include "unit/reliability/invariants.h"

namespace qnt::reliability {

// SplitMix64: the same sequence for a seed on every platform and standard
// library (the <random> distributions are not specified bit for bit).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state(seed) {}
  std::uint64_t Next();
  // Uniform in [lo, hi], both included.
  std::int32_t Between(std::int32_t lo, std::int32_t hi);
  bool Chance(int percent) { return Between(1, 100) <= percent; }

 private:
  std::uint64_t state;
};

struct SessionOptions {
  int steps = 40;
  // Threads that stop answering and recover. Needs every protocol send to
  // be bounded: an unbounded send to a hung thread is a deadlock, which the
  // simulated desktop reports by aborting.
  bool hangSteps = true;
  bool verbose = false;  // print each step as it runs, and the two frames after it
  int traceStep = 0;     // print the sends, posts and commands of this step (1-based)
};

class Session {
 public:
  Session(std::uint64_t seed, SessionOptions options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs every step and the final stop; false once an invariant failed
  // (the session stops at that step).
  bool Run();
  // The seed, the set-up and the steps run so far, one per line.
  std::string Describe() const;
  std::uint64_t Seed() const { return seed; }
  // The kind of every step taken ("drag", "hang", "StartPairing", ...).
  std::vector<std::string> StepKinds() const;

 private:
  struct Slot {
    sim::ProcessId process = 0;
    sim::ThreadId thread = 0;
    WindowHandle window = 0;
    std::vector<WindowHandle> deadWindows{};  // closed or killed, for refused starts
    bool aware = true;
    bool systemAware = false;  // aware, but only of the system DPI
    bool isHost = false;  // the slot's window is the host window
    bool hung = false;    // its thread stopped answering
    bool takesSendsLate = false;  // and takes the sends that timed out when it answers again
    // It answered again but has not reported since: the host may still be
    // sparing itself the wait (a bounded back-off from resumedAt).
    bool silentToHost = false;
    std::uint64_t resumedAt = 0;
    Point minTrack{136, 39};
    Point maxTrack{0, 0};  // 0: no limit
    // WS_THICKFRAME: without it the user cannot size the window by its
    // edges, and the library only moves it.
    bool sizable = true;
    // The visible frame's size of a window without a sizing border, kept
    // from its start (or from the last DPI change its program sized it for,
    // or a track size held it at).
    Point fixedSize{0, 0};
    std::optional<Point> sizeBefore{};  // its window's size before the step, when shown normal
    WindowHandle sizedBefore = 0;       // that window
    sim::Borders borders{};
    const char* name = "";
  };

  void BuildDesktop();
  WindowHandle NewWindow(Slot& slot);
  // Gives the host window the slot's limits and border, its size within them.
  void FitHostWindow(Slot& slot);
  void ReplaceIfGone(Slot& slot);
  void Step();
  void FinalStop();
  void PrintWindows() const;

  // Steps.
  void Drag(Slot& slot);
  void Size(Slot& slot);
  void Snap(Slot& slot);
  void Maximize(Slot& slot);
  void Minimize(Slot& slot);
  void Restore(Slot& slot);
  void Activate(WindowHandle window, const char* name);
  void Close(Slot& slot);
  void KillTarget(Slot& slot);
  void KillHost();
  void ReloadInHost();
  void Hang(Slot& slot);
  void Resume(Slot& slot);
  void HangHost();
  void ResumeHost();
  void Pause();
  void StartStep();
  void StopStep();

  // Model and invariants.
  bool Actionable(const Slot& slot) const;  // alive, answering
  bool AnyHung() const;
  bool Heard(const Slot& slot) const;  // the host tries it again
  void Reported(Slot& slot);
  bool IsPaired(WindowHandle window) const;
  WindowHandle PartnerOf(WindowHandle window) const;  // 0 when not paired
  Slot* SlotOf(WindowHandle window);
  bool Clean() const;  // paired, both alive, answering, shown normal, not apart
  bool Checkable() const;  // Clean, and both placements are well defined
  const Slot& SlotFor(WindowHandle window) const;  // a paired window's slot
  bool RefusesWidth(WindowHandle window) const;
  bool RefusesHeight(WindowHandle window) const;
  // How much the window's borders across (left and right), else top and
  // bottom, may have grown in the step, with the DPI changes it was told of
  // (0 when none).
  int DpiBorderGrowth(WindowHandle window, bool across) const;
  bool Fixed(WindowHandle window) const;  // no sizing border
  int Tolerance() const;
  std::int32_t CallStart(WindowHandle first, WindowHandle second);
  std::int32_t CallStop();
  bool HostRunning();
  invariants::Subject Subject();
  invariants::Claims Claims() const;
  // What an aware window without a sizing border keeps after the step (its
  // slot's fixedSize), with what its program did at a DPI change.
  void FollowFixedSizes();
  void CheckInvariants();
  void CheckJointLayout(const Rect& work);
  void Fail(const std::string& what);
  void Log(std::string line);
  std::string Name(WindowHandle window) const;
  Rect Seen(WindowHandle window) const;
  Rect HostRect() const;  // where a host window starts

  std::uint64_t seed;
  SessionOptions options;
  std::uint32_t systemMessage = 0;  // the library's command message, the same in every process
  Rng rng;
  std::optional<sim::Desktop> desk{};
  struct Screen {
    Rect rect{};
    Rect work{};
    double scale = 1.0;
    MonitorHandle handle = 0;
  };
  std::vector<Screen> screens{};  // the primary first
  Rect desktopBounds{};           // the union of the monitors
  bool noFrameBounds = false;  // GetExtendedFrameBounds fails everywhere
  bool hostSystemAware = false;
  sim::ProcessId hostProcess = 0;
  sim::ThreadId hostThread = 0;
  WindowHandle host = 0;
  std::vector<sim::ProcessId> deadHosts{};
  bool hostHung = false;
  // The host answered again at hostResumedAt: the clients may spare
  // themselves waiting for it for a while (their own back-off).
  bool hostWasHung = false;
  std::uint64_t hostResumedAt = 0;
  WindowHandle bystander = 0;
  Slot a{};
  Slot b{};
  // What the session expects of the library.
  bool paired = false;
  WindowHandle pairedFirst = 0;
  WindowHandle pairedSecond = 0;
  bool apart = false;  // the partner may be left where it was (a hang interrupted following)
  // Apart for a reason a target's wake-up does not mend: the user snapped a
  // window, or the host itself did not answer for a while.
  bool hostApart = false;
  std::vector<std::string> setup{};
  std::vector<std::string> steps{};
  bool failed = false;
};

}  // namespace qnt::reliability
