// The Wine benchmarks of the real library, in real processes: the follow
// latency (direct and through the client) against a bare cross-process
// MoveWindow, a sustained drag at a fixed rate, and the time from
// StartPairing to both clients attached. Prints Markdown tables.
//
//   bench_host [--runs N] [--moves N] [--drag-rate PER_SECOND] [--drag-seconds S]
//
// Each run starts a mover (DPI-aware) and a partner (aware, then unaware) in
// processes of their own, measures the baseline before pairing, pairs them
// (mover first) and measures. Times come from QueryPerformanceCounter, which
// all processes of the prefix share; the partner stamps its own WM_MOVE.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <dwmapi.h>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "bench_shared.h"
#include "qntlib.h"
#include "win_test_support.h"

namespace {

using namespace qnt_bench;
using namespace qnt_win_test;
using namespace qnt_bench_clock;

// ---- Statistics ---------------------------------------------------------

// Nearest rank: the smallest value with at least q of the samples at or below it.
double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  std::size_t rank = static_cast<std::size_t>(q * static_cast<double>(values.size()) + 0.999999);
  rank = std::clamp<std::size_t>(rank, 1, values.size());
  return values[rank - 1];
}
double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

// ---- The host window and pumping --------------------------------------------------------

const ModuleTableV1* qnt = nullptr;
HWND hostWindow = nullptr;
UINT functionMessage = 0;
HWND watchedMover = nullptr;
TargetLog* watchedLog = nullptr;

// Every report the library took off the queue reaches the window afterwards.
struct ReportSample {
  LONGLONG time;
  LONG movesSoFar;
};
std::vector<ReportSample> movedReports;
bool sampling = false;
// The PeekMessageW that took the last FnMoved report of the mover off the
// queue: the library's hook handled it inside that call.
LONGLONG reportPeekStart = 0;
LONGLONG reportPeekEnd = 0;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == functionMessage && functionMessage != 0 && sampling && (wParam & 0xFFFF) == kFnMoved &&
      reinterpret_cast<HWND>(lParam) == watchedMover) {
    movedReports.push_back({Now(), watchedLog->moves});
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Handles this thread's messages for a while, waking as a message loop does.
void PumpFor(double milliseconds) {
  const LONGLONG end = Now() + static_cast<LONGLONG>(milliseconds * static_cast<double>(frequency) / 1000.0);
  for (;;) {
    MSG msg;
    for (;;) {
      const LONGLONG before = Now();
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) break;
      if (msg.message == functionMessage && functionMessage != 0 && (msg.wParam & 0xFFFF) == kFnMoved &&
          reinterpret_cast<HWND>(msg.lParam) == watchedMover) {
        reportPeekStart = before;
        reportPeekEnd = Now();
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const LONGLONG left = end - Now();
    if (left <= 0) return;
    const DWORD wait = static_cast<DWORD>(std::max<LONGLONG>(1, left * 1000 / frequency));
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

template <class F>
bool PumpUntil(F condition, double milliseconds) {
  const LONGLONG end = Now() + static_cast<LONGLONG>(milliseconds * static_cast<double>(frequency) / 1000.0);
  while (Now() < end) {
    if (condition()) return true;
    PumpFor(5);
  }
  return condition();
}

// ---- Target processes --------------------------------------------------------------------

std::wstring programDir;
int targetCounter = 0;

class Target {
 public:
  Target(const wchar_t* role, int x, int y, int width, int height, bool unaware) {
    const std::wstring id = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++targetCounter);
    title_ = std::wstring(L"QNT bench ") + role + L" " + id;
    const std::wstring logName = L"QNTBench." + id;
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(TargetLog), logName.c_str());
    if (mapping_ == nullptr) Fail("cannot create the shared log");
    log_ = static_cast<TargetLog*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(TargetLog)));
    if (log_ == nullptr) Fail("cannot map the shared log");
    ZeroMemory(log_, sizeof(TargetLog));
    std::wstring command = L"\"" + programDir + L"bench_target.exe\" --title \"" + title_ + L"\" --log " + logName +
                           L" --rect " + std::to_wstring(x) + L"," + std::to_wstring(y) + L"," +
                           std::to_wstring(width) + L"," + std::to_wstring(height);
    if (unaware) command += L" --unaware";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
      Fail("cannot start bench_target.exe");
    }
    CloseHandle(process_.hThread);
    if (!PumpUntil(
            [&] {
              window_ = FindWindowW(nullptr, title_.c_str());
              return window_ != nullptr && IsWindowVisible(window_);
            },
            15000)) {
      Fail("the target window did not appear");
    }
    PumpFor(200);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target() {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      PostMessageW(window_, WM_CLOSE, 0, 0);
      const LONGLONG end = Now() + 2 * frequency;
      while (Now() < end && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) PumpFor(20);
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 9);
    }
    CloseHandle(process_.hProcess);
    UnmapViewOfFile(log_);
    CloseHandle(mapping_);
  }

  HWND window() const { return window_; }
  TargetLog& log() const { return *log_; }
  // Its window rectangle's origin in its own view.
  POINT Origin() const {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window_, kCmdReportRect, 0, 0, SMTO_NORMAL, 5000, &result);
    return POINT{UnpackA(static_cast<std::intptr_t>(result)), UnpackB(static_cast<std::intptr_t>(result))};
  }
  // The first WM_MOVE at or after since that put the window at position; -1 if none.
  LONGLONG FirstMoveTo(LONGLONG since, POINT position) const {
    const LONG n = std::min<LONG>(static_cast<LONG>(log_->wmMoves), kMaxWmMoves);
    for (LONG i = 0; i < n; ++i) {
      if (log_->wmMoveTime[i] >= since && log_->wmMoveX[i] == position.x && log_->wmMoveY[i] == position.y) {
        return log_->wmMoveTime[i];
      }
    }
    return -1;
  }
  // The first WM_MOVE at or after since; -1 if none.
  LONGLONG FirstMoveAfter(LONGLONG since) const {
    const LONG n = std::min<LONG>(static_cast<LONG>(log_->wmMoves), kMaxWmMoves);
    for (LONG i = 0; i < n; ++i) {
      if (log_->wmMoveTime[i] >= since) return log_->wmMoveTime[i];
    }
    return -1;
  }

  [[noreturn]] static void Fail(const char* what) {
    std::printf("bench_host: %s (error %lu)\n", what, GetLastError());
    std::fflush(stdout);
    std::exit(2);
  }

 private:
  std::wstring title_;
  HANDLE mapping_ = nullptr;
  TargetLog* log_ = nullptr;
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

std::uint32_t Value(HWND window) { return static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(window)); }

// ---- One run -----------------------------------------------------------------------------------

struct RunResult {
  bool unaware = false;
  double baselineMedian = -1;      // host MoveWindow to the partner's WM_MOVE, before and after
  double baselineCallMedian = -1;  // the MoveWindow call itself
  // The same MoveWindow while paired, inside a bracket of the host's own (so
  // the client reports nothing): what the client's and the library's hooks on
  // the partner's thread add to a move.
  double hookedMedian = -1;
  double startReturn = -1;         // StartPairing's own duration
  double attached = -1;            // StartPairing called to both attach procedures done
  std::vector<double> follow;      // each move to the partner's matching final position
  std::vector<double> fromMoverWmMove;  // the mover's own WM_MOVE to the partner's
  std::vector<double> toHost;      // each move to the host's PeekMessageW that took its report
  std::vector<double> handling;    // that PeekMessageW, the library's whole handling of the report
  std::vector<double> hostToPartner;  // its start to the partner's matching WM_MOVE
  int followMisses = 0;            // moves the partner never matched
  // The sustained drag.
  int dragMoves = 0;
  double dragSeconds = 0;
  double dragPartnerLag = -1;  // last move to the partner's final position
  double dragHostLag = -1;     // last move to the host's handling of its report
  int reportsHandled = 0;
  int backlogMax = 0;
  double backlogFirstQuarter = 0;  // mean of (moves so far - reports handled) per quarter
  double backlogLastQuarter = 0;
  int backlogAtEnd = 0;  // when the last move was made
  // What one platform call on the partner costs the host, median microseconds.
  std::vector<std::pair<const char*, double>> costs;
};

// The host's platform calls on another process's window, one kind at a time.
std::vector<std::pair<const char*, double>> CallCosts(HWND window) {
  std::vector<std::pair<const char*, double>> costs;
  auto measure = [&](const char* name, auto call) {
    std::vector<double> samples;
    for (int i = 0; i < 200; ++i) {
      const LONGLONG t0 = Now();
      call();
      samples.push_back(Ms(Now() - t0) * 1000.0);
    }
    costs.emplace_back(name, Median(samples));
  };
  RECT r;
  measure("IsWindow", [&] { (void)IsWindow(window); });
  measure("GetWindowRect", [&] { GetWindowRect(window, &r); });
  measure("DwmGetWindowAttribute (frame bounds)",
          [&] { (void)DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &r, sizeof r); });
  measure("GetWindowPlacement", [&] {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window, &placement);
  });
  measure("MonitorFromRect", [&] { (void)MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST); });
  measure("GetMonitorInfoW", [&] {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info);
  });
  measure("SendMessageW (WM_NULL round trip)", [&] { SendMessageW(window, WM_NULL, 0, 0); });
  measure("SetWindowPos (z-order only)",
          [&] { SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); });
  return costs;
}

constexpr int kMoverX = 160, kMoverY = 200, kMoverW = 640, kMoverH = 480;

RunResult RunOnce(bool unaware, int moves, int dragRate, double dragSeconds, double spacingMs) {
  RunResult result;
  result.unaware = unaware;
  Target mover(L"mover", kMoverX, kMoverY, kMoverW, kMoverH, false);
  // The unaware partner's rectangle is in its own, halved view.
  Target partner(L"partner", unaware ? 500 : 1000, unaware ? 100 : 200, unaware ? 240 : 480,
                 unaware ? 180 : 360, unaware);

  result.costs = CallCosts(partner.window());
  // Moves the partner by the host's own MoveWindow, 8 pixels back and forth;
  // median of each move to the partner's WM_MOVE, and of the call.
  const UINT systemMessage = RegisterWindowMessageW(kSystemMessageName);
  auto bareMoves = [&](bool bracketed, std::vector<double>& arrive, std::vector<double>& call) {
    for (int i = 0; i < 100; ++i) {
      const int dx = (i % 2 == 0) ? 8 : -8;
      RECT r;
      GetWindowRect(partner.window(), &r);
      if (bracketed) SendMessageW(partner.window(), systemMessage, kSysBeginHostMove, 0);
      const LONGLONG t0 = Now();
      MoveWindow(partner.window(), r.left + dx, r.top, r.right - r.left, r.bottom - r.top, TRUE);
      const LONGLONG t1 = Now();
      if (bracketed) SendMessageW(partner.window(), systemMessage, kSysEndHostMove, 0);
      PumpFor(spacingMs / 2);
      const LONGLONG seen = partner.FirstMoveAfter(t0);
      call.push_back(Ms(t1 - t0));
      if (seen >= 0) arrive.push_back(Ms(seen - t0));
    }
  };
  // Baseline: the host moves the partner itself, before the pairing and again
  // after it (the hooks gone), so that it brackets the follows in time.
  std::vector<double> bareArrive, bareCall;
  bareMoves(false, bareArrive, bareCall);

  // Pairing, and the time until both attach procedures have run.
  const LONGLONG startCall = Now();
  const int32_t started = qnt->StartPairing(Value(hostWindow), Value(mover.window()), Value(partner.window()));
  const LONGLONG startReturn = Now();
  if (started != QNT_START_OK) {
    std::printf("bench_host: StartPairing returned %d\n", started);
    return result;
  }
  result.startReturn = Ms(startReturn - startCall);
  if (PumpUntil([&] { return mover.log().attachedTime != 0 && partner.log().attachedTime != 0; }, 5000)) {
    result.attached = Ms(std::max(mover.log().attachedTime, partner.log().attachedTime) - startCall);
  }
  PumpFor(500);

  // Follow latency: one move at a time, the partner left to settle in between.
  watchedMover = mover.window();
  watchedLog = &mover.log();
  for (int i = 0; i < moves; ++i) {
    const LONG before = mover.log().moves;
    PostMessageW(mover.window(), kCmdMoveBy, 0, Pack((i % 2 == 0) ? 8 : -8, 0));
    if (!PumpUntil([&] { return mover.log().moves > before; }, 2000)) continue;
    PumpFor(spacingMs);
    const LONGLONG t0 = mover.log().moveTime[before];
    const LONGLONG matched = partner.FirstMoveTo(t0, partner.Origin());
    if (matched < 0) {
      ++result.followMisses;
    } else {
      result.follow.push_back(Ms(matched - t0));
      const LONGLONG moverSaw = mover.FirstMoveAfter(t0);
      if (moverSaw >= 0 && moverSaw <= matched) result.fromMoverWmMove.push_back(Ms(matched - moverSaw));
      if (reportPeekStart >= t0) {
        result.toHost.push_back(Ms(reportPeekStart - t0));
        result.handling.push_back(Ms(reportPeekEnd - reportPeekStart));
        result.hostToPartner.push_back(Ms(matched - reportPeekStart));
      }
    }
  }

  {
    std::vector<double> arrive, call;
    bareMoves(true, arrive, call);
    result.hookedMedian = Median(arrive);
  }

  // Sustained drag.
  const int count = std::min(static_cast<int>(kMaxMoves - mover.log().moves - 1), static_cast<int>(dragRate * dragSeconds));
  const LONG firstMove = mover.log().moves;
  movedReports.clear();
  sampling = true;
  PostMessageW(mover.window(), kCmdDrag, static_cast<WPARAM>(1000000 / dragRate), Pack(count, 2));
  PumpUntil([&] { return mover.log().dragDone != 0; }, dragSeconds * 1000 + 10000);
  const LONG lastMove = mover.log().moves - 1;
  // Let the host catch up: until no report came for 300 ms.
  for (;;) {
    const std::size_t seen = movedReports.size();
    PumpFor(300);
    if (movedReports.size() == seen) break;
  }
  sampling = false;
  result.dragMoves = lastMove - firstMove + 1;
  const LONGLONG dragStart = mover.log().moveTime[firstMove];
  const LONGLONG dragEnd = mover.log().moveTime[lastMove];
  result.dragSeconds = Ms(dragEnd - dragStart) / 1000.0;
  const LONGLONG settled = partner.FirstMoveTo(dragEnd, partner.Origin());
  if (settled >= 0) result.dragPartnerLag = Ms(settled - dragEnd);
  result.reportsHandled = static_cast<int>(movedReports.size());
  if (!movedReports.empty()) result.dragHostLag = Ms(movedReports.back().time - dragEnd);
  double sumFirst = 0, sumLast = 0;
  int nFirst = 0, nLast = 0;
  const LONGLONG quarter = (dragEnd - dragStart) / 4;
  for (std::size_t i = 0; i < movedReports.size(); ++i) {
    const ReportSample& s = movedReports[i];
    const int backlog = static_cast<int>(s.movesSoFar - firstMove) - static_cast<int>(i + 1);
    result.backlogMax = std::max(result.backlogMax, backlog);
    if (s.time <= dragStart + quarter) {
      sumFirst += backlog;
      ++nFirst;
    } else if (s.time >= dragEnd - quarter && s.time <= dragEnd) {
      sumLast += backlog;
      ++nLast;
    }
    if (s.time <= dragEnd) result.backlogAtEnd = backlog;
  }
  result.backlogFirstQuarter = nFirst > 0 ? sumFirst / nFirst : 0;
  result.backlogLastQuarter = nLast > 0 ? sumLast / nLast : 0;

  qnt->StopPairing();
  PumpFor(300);
  bareMoves(false, bareArrive, bareCall);
  result.baselineMedian = Median(bareArrive);
  result.baselineCallMedian = Median(bareCall);
  return result;
}

// ---- Output ---------------------------------------------------------------------------------------

std::vector<double> Field(const std::vector<RunResult>& runs, double RunResult::*field) {
  std::vector<double> values;
  for (const RunResult& r : runs) values.push_back(r.*field);
  return values;
}

void PrintTables(const std::vector<RunResult>& aware, const std::vector<RunResult>& unaware, int moves, int rate,
                 double seconds) {
  std::printf("\n### Follow latency (%d moves per run, %zu runs per path)\n\n", moves, aware.size());
  std::printf("Each move by the mover's own program, to the partner's WM_MOVE at its final position. The baseline\n"
              "is the host's bare MoveWindow of the same partner, to its WM_MOVE, in the same run (100 before the\n"
              "pairing, 100 after it).\n\n");
  std::printf("| path | run | follow median ms | follow p99 ms | follow max ms | misses | baseline median ms | "
              "MoveWindow call ms | median / baseline |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::vector<double> ratios[2], medians[2], p99s[2], baselines[2];
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<RunResult>& runs = kind == 0 ? aware : unaware;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const RunResult& r = runs[i];
      const double median = Median(r.follow);
      const double p99 = Quantile(r.follow, 0.99);
      const double ratio = r.baselineMedian > 0 ? median / r.baselineMedian : -1;
      ratios[kind].push_back(ratio);
      medians[kind].push_back(median);
      p99s[kind].push_back(p99);
      baselines[kind].push_back(r.baselineMedian);
      std::printf("| %s | %zu | %.3f | %.3f | %.3f | %d | %.3f | %.3f | %.2f |\n",
                  kind == 0 ? "direct (aware partner)" : "client (unaware partner)", i + 1, median, p99,
                  Quantile(r.follow, 1.0), r.followMisses, r.baselineMedian, r.baselineCallMedian, ratio);
    }
  }
  std::vector<double> fromWm[2], fromWmRatio[2];
  for (int kind = 0; kind < 2; ++kind) {
    for (const RunResult& r : kind == 0 ? aware : unaware) {
      fromWm[kind].push_back(Median(r.fromMoverWmMove));
      fromWmRatio[kind].push_back(r.baselineMedian > 0 ? Median(r.fromMoverWmMove) / r.baselineMedian : -1);
    }
  }
  // The client path against the aware partner's baseline of the same round, too.
  std::vector<double> clientVsAware;
  for (std::size_t i = 0; i < std::min(aware.size(), unaware.size()); ++i) {
    clientVsAware.push_back(aware[i].baselineMedian > 0 ? Median(unaware[i].follow) / aware[i].baselineMedian : -1);
  }
  std::printf("\n| path | follow median ms | follow p99 ms | baseline ms | ratio | from the mover's WM_MOVE, "
              "median ms | its ratio | target |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---|\n");
  std::printf("| direct | %.3f | %.3f | %.3f | %.2f | %.3f | %.2f | ratio <= 2.0, p99 < 16.7 ms |\n",
              Median(medians[0]), Median(p99s[0]), Median(baselines[0]), Median(ratios[0]), Median(fromWm[0]),
              Median(fromWmRatio[0]));
  std::printf("| client | %.3f | %.3f | %.3f | %.2f (%.2f against the aware partner's baseline) | %.3f | %.2f | "
              "ratio <= 3.0, p99 < 16.7 ms |\n",
              Median(medians[1]), Median(p99s[1]), Median(baselines[1]), Median(ratios[1]), Median(clientVsAware),
              Median(fromWm[1]), Median(fromWmRatio[1]));
  std::printf("\nMedians over the runs of each run's figure; each ratio is taken within its run first.\n");
  std::vector<double> hooked[2], hookedRatio[2];
  for (int kind = 0; kind < 2; ++kind) {
    for (const RunResult& r : kind == 0 ? aware : unaware) {
      hooked[kind].push_back(r.hookedMedian);
      hookedRatio[kind].push_back(r.hookedMedian > 0 ? Median(r.follow) / r.hookedMedian : -1);
    }
  }
  std::printf("\nThe same bare MoveWindow while paired (inside a bracket the bench host opens itself, so the\n"
              "client stays silent), to the partner's WM_MOVE: the floor with the hooks on the partner's thread.\n\n");
  std::printf("| path | paired MoveWindow median ms | / bare baseline | follow / paired MoveWindow |\n");
  std::printf("|---|---:|---:|---:|\n");
  for (int kind = 0; kind < 2; ++kind) {
    std::printf("| %s | %.3f | %.2f | %.2f |\n", kind == 0 ? "direct" : "client", Median(hooked[kind]),
                Median(baselines[kind]) > 0 ? Median(hooked[kind]) / Median(baselines[kind]) : -1,
                Median(hookedRatio[kind]));
  }
  std::printf("\n### Where the follow's time goes (medians of the run medians, ms)\n\n");
  std::printf("| path | move to the host taking its report | host's handling of the report | "
              "host taking it to the partner's WM_MOVE | follow |\n|---|---:|---:|---:|---:|\n");
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<RunResult>& runs = kind == 0 ? aware : unaware;
    std::vector<double> a, b, c, d;
    for (const RunResult& r : runs) {
      a.push_back(Median(r.toHost));
      b.push_back(Median(r.handling));
      c.push_back(Median(r.hostToPartner));
      d.push_back(Median(r.follow));
    }
    std::printf("| %s | %.3f | %.3f | %.3f | %.3f |\n", kind == 0 ? "direct" : "client", Median(a), Median(b),
                Median(c), Median(d));
  }
  std::printf("\n### One platform call of the host on the partner's window (median microseconds)\n\n");
  std::printf("| call | aware partner | unaware partner |\n|---|---:|---:|\n");
  if (!aware.empty() && !unaware.empty()) {
    for (std::size_t i = 0; i < aware.front().costs.size(); ++i) {
      std::vector<double> x, y;
      for (const RunResult& r : aware) x.push_back(r.costs[i].second);
      for (const RunResult& r : unaware) y.push_back(r.costs[i].second);
      std::printf("| %s | %.1f | %.1f |\n", aware.front().costs[i].first, Median(x), Median(y));
    }
  }

  std::printf("\n### Sustained drag (%d moves per second for %.1f s)\n\n", rate, seconds);
  std::printf("Backlog: moves made minus FnMoved reports the host has handled, sampled at each report.\n\n");
  std::printf("| path | run | moves | over s | reports handled | partner lag after last move ms | host lag ms | "
              "backlog first quarter | backlog last quarter | backlog max | backlog at last move |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<RunResult>& runs = kind == 0 ? aware : unaware;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const RunResult& r = runs[i];
      std::printf("| %s | %zu | %d | %.2f | %d | %.3f | %.3f | %.1f | %.1f | %d | %d |\n", kind == 0 ? "direct" : "client",
                  i + 1, r.dragMoves, r.dragSeconds, r.reportsHandled, r.dragPartnerLag, r.dragHostLag,
                  r.backlogFirstQuarter, r.backlogLastQuarter, r.backlogMax, r.backlogAtEnd);
    }
  }

  std::printf("\n### StartPairing\n\n");
  std::printf("| partner | StartPairing returns ms (median) | both clients attached ms (median) | runs |\n");
  std::printf("|---|---:|---:|---:|\n");
  std::printf("| aware | %.3f | %.3f | %zu |\n", Median(Field(aware, &RunResult::startReturn)),
              Median(Field(aware, &RunResult::attached)), aware.size());
  std::printf("| unaware | %.3f | %.3f | %zu |\n", Median(Field(unaware, &RunResult::startReturn)),
              Median(Field(unaware, &RunResult::attached)), unaware.size());
  std::fflush(stdout);
}

}  // namespace

HMODULE LoadQnt(const std::wstring& name) {
  HMODULE dll = LoadLibraryW((programDir + name).c_str());
  if (dll == nullptr) Target::Fail("cannot load the library");
  qnt = GetModuleTable(dll);
  if (qnt == nullptr) Target::Fail("the library has no GetModuleQNT_V1");
  return dll;
}

// The sustained drag through the client with two builds of the library, run
// after run in turn, at the given rates: what a change to the report handling
// bought, measured under the same load.
void CompareDrags(const std::wstring& other, int runs, const std::vector<int>& rates, double seconds) {
  const std::wstring names[2] = {L"QNTLib.dll", other};
  struct Row {
    std::vector<double> partnerLag, hostLag, backlogLast, backlogMax, backlogEnd;
  };
  std::vector<Row> rows(rates.size() * 2);
  for (int run = 0; run < runs; ++run) {
    for (std::size_t r = 0; r < rates.size(); ++r) {
      for (int which = 0; which < 2; ++which) {
        HMODULE dll = LoadQnt(names[which]);
        const RunResult result = RunOnce(true, 0, rates[r], seconds, 20);
        FreeLibrary(dll);
        Row& row = rows[r * 2 + which];
        row.partnerLag.push_back(result.dragPartnerLag);
        row.hostLag.push_back(result.dragHostLag);
        row.backlogLast.push_back(result.backlogLastQuarter);
        row.backlogMax.push_back(result.backlogMax);
        row.backlogEnd.push_back(result.backlogAtEnd);
      }
    }
    std::printf("bench_host: comparison run %d done\n", run + 1);
    std::fflush(stdout);
  }
  std::printf("\n### Sustained drag through the client, two builds in turn (medians of %d runs)\n\n", runs);
  std::printf("| library | moves per second | partner lag after last move ms | host lag ms | backlog last quarter | "
              "backlog max | backlog at last move |\n|---|---:|---:|---:|---:|---:|---:|\n");
  for (std::size_t r = 0; r < rates.size(); ++r) {
    for (int which = 0; which < 2; ++which) {
      const Row& row = rows[r * 2 + which];
      std::printf("| %ls | %d | %.3f | %.3f | %.1f | %.0f | %.0f |\n", names[which].c_str(), rates[r],
                  Median(row.partnerLag), Median(row.hostLag), Median(row.backlogLast), Median(row.backlogMax),
                  Median(row.backlogEnd));
    }
  }
  std::fflush(stdout);
}

// The follow latency of both paths with two builds of the library, run after
// run in turn: whether a change made following slower, under the same load.
void CompareFollows(const std::wstring& other, int runs, int moves) {
  const std::wstring names[2] = {L"QNTLib.dll", other};
  struct Row {
    std::vector<double> median, p99, ratio;
  };
  Row rows[2][2];  // [path: direct, client][library]
  for (int run = 0; run < runs; ++run) {
    for (int path = 0; path < 2; ++path) {
      for (int which = 0; which < 2; ++which) {
        HMODULE dll = LoadQnt(names[which]);
        const RunResult result = RunOnce(path == 1, moves, 250, 0.2, 20);  // a short drag: not measured here
        FreeLibrary(dll);
        if (result.follow.empty() || result.baselineMedian <= 0) continue;
        Row& row = rows[path][which];
        row.median.push_back(Median(result.follow));
        row.p99.push_back(Quantile(result.follow, 0.99));
        row.ratio.push_back(Median(result.follow) / result.baselineMedian);
      }
    }
    std::printf("bench_host: follow comparison run %d done\n", run + 1);
    std::fflush(stdout);
  }
  std::printf("\n### Follow latency, two builds in turn (%d moves per run, medians of %d runs)\n\n", moves, runs);
  std::printf("| path | library | follow median ms | follow p99 ms | median / baseline |\n|---|---|---:|---:|---:|\n");
  for (int path = 0; path < 2; ++path) {
    for (int which = 0; which < 2; ++which) {
      const Row& row = rows[path][which];
      std::printf("| %s | %ls | %.3f | %.3f | %.2f |\n", path == 0 ? "direct" : "client", names[which].c_str(),
                  Median(row.median), Median(row.p99), Median(row.ratio));
    }
  }
  std::fflush(stdout);
}

int wmain(int argc, wchar_t** argv) {
  int runs = 3, moves = 300, rate = 250;
  double seconds = 2.0;
  std::wstring compare;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring arg = argv[i];
    if (arg == L"--runs") runs = _wtoi(argv[i + 1]);
    else if (arg == L"--moves") moves = _wtoi(argv[i + 1]);
    else if (arg == L"--drag-rate") rate = _wtoi(argv[i + 1]);
    else if (arg == L"--drag-seconds") seconds = _wtof(argv[i + 1]);
    else if (arg == L"--compare-dll") compare = argv[i + 1];  // a file beside this program
  }
  SetProcessDPIAware();
  frequency = Frequency();

  programDir = ProgramDirectory();
  functionMessage = RegisterWindowMessageW(kFunctionMessageName);

  hostWindow = CreateHostWindow(HostProc, L"QNTLib.bench.Host", L"QNT bench host", WS_OVERLAPPEDWINDOW, 1400, 800, 300,
                                200);
  ShowWindow(hostWindow, SW_SHOWNOACTIVATE);

  if (!compare.empty()) {
    CompareFollows(compare, runs, moves);
    CompareDrags(compare, runs, {rate, rate * 2}, seconds);
    DestroyWindow(hostWindow);
    return 0;
  }
  HMODULE dll = LoadQnt(L"QNTLib.dll");
  std::vector<RunResult> aware, unaware;
  for (int run = 0; run < runs; ++run) {
    // The two paths alternate, so that both see the machine's same moods.
    aware.push_back(RunOnce(false, moves, rate, seconds, 20));
    std::printf("bench_host: run %d, direct path done\n", run + 1);
    std::fflush(stdout);
    unaware.push_back(RunOnce(true, moves, rate, seconds, 20));
    std::printf("bench_host: run %d, client path done\n", run + 1);
    std::fflush(stdout);
  }
  PrintTables(aware, unaware, moves, rate, seconds);
  DestroyWindow(hostWindow);
  FreeLibrary(dll);
  return 0;
}
