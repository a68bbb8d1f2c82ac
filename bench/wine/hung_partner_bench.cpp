// What a partner that stops pumping costs the host, under Wine with the real
// library: the host's time inside the reports of the other window, before
// the hang, while the partner does not answer (first the few seconds before
// the system calls it hung, then after), and once it answers again. Prints a
// Markdown table.
//
//   hung_partner_bench [--reports N] [--hang-ms MS]
//
// The mover and the partner are qnt_target.exe processes (the e2e target);
// the partner is made to sleep in its window procedure. A report's cost is
// the PeekMessageW that took it off the host's queue: the library's
// WH_GETMESSAGE hook handles it inside that call.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "e2e_protocol.h"
#include "qntlib.h"
#include "win_test_support.h"

namespace {

using namespace qnt_e2e;
using namespace qnt_win_test;
using namespace qnt_bench_clock;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "hung_partner_bench: %s (error %lu)\n", what, GetLastError());
  std::exit(1);
}

HWND hostWindow = nullptr;
UINT functionMessage = 0;
const ModuleTableV1* qnt = nullptr;
std::wstring programDir;

// The reports handled by the last Drain, and the host's time inside them.
struct Cost {
  int reports = 0;
  double totalMs = 0;
  double maxMs = 0;
};

// Handles everything queued for the host thread now, timing each report.
void Drain(Cost& cost) {
  MSG msg;
  for (;;) {
    const LONGLONG before = Now();
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return;
    if (msg.message == functionMessage) {
      const double ms = Ms(Now() - before);
      ++cost.reports;
      cost.totalMs += ms;
      cost.maxMs = std::max(cost.maxMs, ms);
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void PumpFor(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  Cost ignored;
  for (;;) {
    Drain(ignored);
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
}

int targetCounter = 0;

class Target {
 public:
  Target(const wchar_t* role, RECT rect, bool unaware) {
    title_ = std::wstring(L"QNT hung bench ") + role + L" " + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++targetCounter);
    std::wstring command = TargetCommandLine(programDir + L"qnt_target.exe", title_, rect, unaware);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
      Fail("cannot start qnt_target.exe");
    }
    CloseHandle(process_.hThread);
    const ULONGLONG end = GetTickCount64() + 10000;
    while ((window_ = FindWindowW(nullptr, title_.c_str())) == nullptr || !IsWindowVisible(window_)) {
      if (GetTickCount64() > end) Fail("the target window did not appear");
      PumpFor(20);
    }
    PumpFor(100);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target() {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 5000);
    CloseHandle(process_.hProcess);
  }

  HWND window() const { return window_; }
  LRESULT Command(UINT command, LPARAM lParam = 0) const {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window_, command, 0, lParam, SMTO_NORMAL, 5000, &result);
    return static_cast<LRESULT>(result);
  }
  bool Answers() const {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 50, &ignored) != 0;
  }

 private:
  std::wstring title_;
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

bool SideBySide(HWND first, HWND second) {
  RECT a{}, b{};
  GetWindowRect(first, &a);
  GetWindowRect(second, &b);
  return std::labs(b.left - a.right) <= 3 && std::labs(b.top - a.top) <= 3;
}

// reports moves of the mover, each drained at once; spaced so that a phase
// spans a stretch of time as a drag would.
Cost MoveMover(const Target& mover, int reports, DWORD spacingMs) {
  Cost cost;
  for (int i = 0; i < reports; ++i) {
    const LRESULT pos = mover.Command(kCmdReportPos);
    const int dx = (i / 10) % 2 == 0 ? 7 : -7;
    // Returns after the mover's WM_MOVE, whose report is then queued for us.
    mover.Command(kCmdMoveSelf, Pack(UnpackA(pos) + dx, UnpackB(pos) + 3 * (dx > 0 ? 1 : -1)));
    Drain(cost);
    if (spacingMs > 0) PumpFor(spacingMs);
  }
  return cost;
}

struct Row {
  const char* partner;
  const char* phase;
  Cost cost;
  const char* followed;
};

void PrintRow(const Row& row) {
  std::printf("| %s | %s | %d | %.1f | %.1f | %s |\n", row.partner, row.phase, row.cost.reports, row.cost.totalMs,
              row.cost.maxMs, row.followed);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int reports = 40;
  DWORD hangMs = 9000;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--reports" && i + 1 < argc) {
      reports = std::max(1, _wtoi(argv[++i]));
    } else if (arg == L"--hang-ms" && i + 1 < argc) {
      hangMs = static_cast<DWORD>(std::max(7000, _wtoi(argv[++i])));
    } else {
      std::fwprintf(stderr, L"usage: hung_partner_bench [--reports N] [--hang-ms MS (>= 7000)]\n");
      return 2;
    }
  }
  frequency = Frequency();

  programDir = ProgramDirectory();

  hostWindow =
      CreateHostWindow(DefWindowProcW, L"QNTLib.bench.HungHost", L"hung bench host", WS_OVERLAPPED, 0, 0, 0, 0);
  functionMessage = RegisterWindowMessageW(kFunctionMessageName);
  HMODULE dll = LoadLibraryW((programDir + L"QNTLib.dll").c_str());
  if (dll == nullptr) Fail("cannot load QNTLib.dll");
  qnt = GetModuleTable(dll);
  if (qnt == nullptr) Fail("QNTLib.dll has no GetModuleQNT_V1");

  std::printf("Host's time inside the mover's reports (%d per phase) while the partner sleeps %lu ms in its\n"
              "window procedure. Before the hang it is the follow itself; while the partner does not answer\n"
              "the host skips it, but for the one bounded send that finds it silent.\n\n",
              reports, static_cast<unsigned long>(hangMs));
  std::printf("| partner | phase | reports | host total (ms) | worst report (ms) | partner followed |\n");
  std::printf("|---|---|---:|---:|---:|---|\n");
  for (bool unaware : {false, true}) {
    const char* partnerName = unaware ? "unaware (through its client)" : "aware (moved by the host)";
    Target mover(L"mover", RECT{100, 100, 600, 500}, false);
    Target partner(L"partner", RECT{700, 300, 1100, 700}, unaware);
    if (qnt->StartPairing(static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(hostWindow)),
                          static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(mover.window())),
                          static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(partner.window()))) != QNT_START_OK) {
      Fail("StartPairing failed");
    }
    PumpFor(500);

    Cost healthy = MoveMover(mover, reports, 10);
    PumpFor(200);
    PrintRow({partnerName, "both answer", healthy, SideBySide(mover.window(), partner.window()) ? "yes" : "no"});

    PostMessageW(partner.window(), kCmdHang, 0, static_cast<LPARAM>(hangMs));
    while (partner.Answers()) PumpFor(10);
    const ULONGLONG hangStart = GetTickCount64();
    // Spread over about 2 s: well inside the 5 s before the system calls it hung.
    Cost early = MoveMover(mover, reports, 2000 / static_cast<DWORD>(reports));
    PrintRow({partnerName, "partner silent, first 2 s", early, "-"});
    while (GetTickCount64() - hangStart < 5500) PumpFor(50);
    Cost late = MoveMover(mover, reports, 10);
    const bool stillSilent = !partner.Answers();
    PrintRow({partnerName, stillSilent ? "partner silent, hung to the system" : "partner silent (woke during it)", late,
              "-"});
    PrintRow({partnerName, "whole hang", Cost{early.reports + late.reports, early.totalMs + late.totalMs,
                                              std::max(early.maxMs, late.maxMs)},
              "-"});

    while (!partner.Answers()) PumpFor(50);
    PumpFor(300);
    Cost after = MoveMover(mover, reports, 10);
    PumpFor(300);
    PrintRow({partnerName, "answers again", after, SideBySide(mover.window(), partner.window()) ? "yes" : "no"});
    qnt->StopPairing();
    PumpFor(200);
  }
  FreeLibrary(dll);
  DestroyWindow(hostWindow);
  return 0;
}
