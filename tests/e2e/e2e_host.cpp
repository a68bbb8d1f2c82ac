// The e2e host: loads the real QNTLib.dll through qntlib.h as any host would,
// starts target programs in processes of their own, and checks what the
// pairing does to their windows. Run by run_e2e.sh on a private X display
// and Wine prefix; real mouse input comes from xdotool through the runner
// (a request line on stdout, an acknowledgement file back).
//
// Runs every case, or the one named on the command line. Ends with
// "N passed, N failed, N skipped"; the exit status is the number of failures
// (0 when none), 100 when the library cannot be loaded or no case has the
// name given. A skip names why Wine cannot show the behaviour.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e_protocol.h"
#include "qntlib.h"
#include "win_test_support.h"

namespace {

using namespace qnt_e2e;
using namespace qnt_win_test;

// ---- Test runner ------------------------------------------------------------

struct Failure {
  std::string text;
};
struct Skip {
  std::string reason;
};

#define E2E_CHECK(condition)                                                                 \
  do {                                                                                       \
    if (!(condition)) throw Failure{std::string(__FILE__ ":") + std::to_string(__LINE__) + \
                                    ": " #condition};                                        \
  } while (0)
#define E2E_CHECK_EQ(a, b)                                                                      \
  do {                                                                                          \
    const auto valueA = (a);                                                                    \
    const auto valueB = (b);                                                                    \
    if (!(valueA == valueB))                                                                    \
      throw Failure{std::string(__FILE__ ":") + std::to_string(__LINE__) + ": " #a " == " #b \
                    " (" + std::to_string(valueA) + " vs " + std::to_string(valueB) + ")"};     \
  } while (0)

struct TestCase {
  const char* name;
  std::function<void()> body;
};

std::vector<TestCase>& Tests() {
  static std::vector<TestCase> tests;
  return tests;
}

struct Register {
  Register(const char* name, std::function<void()> body) { Tests().push_back({name, std::move(body)}); }
};

#define E2E_TEST(name)                             \
  void name();                                     \
  const Register register_##name(#name, name);     \
  void name()

void Log(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// ---- The library, the host window, pumping -------------------------------------

std::wstring programDir;
HMODULE dll = nullptr;
const ModuleTableV1* qnt = nullptr;
HWND hostWindow = nullptr;
UINT functionMessage = 0;
int reportsSeen = 0;  // FunctionMessage reports that reached the host window

// Asked by another thread while the host thread starts a pairing (the slow
// helper's case): answers 1 when the host thread handled it during the
// helper's pause, 2 when after it.
const UINT kAskDuringStart = WM_APP + 7;
bool startRunning = false;          // the host thread is inside StartPairing
DWORD slowHelper = 0;               // the slow helper the asking thread found
bool SlowHelperAwake(DWORD process);

UINT systemMessage = 0;
int readySeen = 0;  // clients' SysPlacedByHost notices that reached the host window

// The ends of pairings the library announced to the host window.
struct EndSeen {
  int32_t cause = 0;
  uint32_t window = 0;
  ULONGLONG at = 0;       // GetTickCount64 when the host window took it
  bool runningThen = false;
};
std::vector<EndSeen> endsSeen;
bool Running();

// Asked by another thread while the host thread starts a pairing: answers 1
// when the host thread handled it inside StartPairing, 2 when after it.
const UINT kAskDuringWait = WM_APP + 8;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static const UINT ended = RegisterWindowMessageW(QNT_PAIRING_ENDED_MESSAGE);
  if (message == ended && ended != 0) {
    endsSeen.push_back({static_cast<int32_t>(wParam), static_cast<uint32_t>(lParam), GetTickCount64(),
                        qnt != nullptr && Running()});
  }
  if (message == functionMessage && functionMessage != 0) ++reportsSeen;
  if (message == systemMessage && systemMessage != 0 && wParam == 3 /* SysPlacedByHost */) ++readySeen;
  if (message == kAskDuringStart) return startRunning && !SlowHelperAwake(slowHelper) ? 1 : 2;
  if (message == kAskDuringWait) return startRunning ? 1 : 2;
  return DefWindowProcW(window, message, wParam, lParam);
}

void LoadLibraryUnderTest() {
  dll = LoadLibraryW((programDir + L"QNTLib.dll").c_str());
  if (dll == nullptr) throw Failure{"cannot load QNTLib.dll, error " + std::to_string(GetLastError())};
  qnt = GetModuleTable(dll);
  if (qnt == nullptr) throw Failure{"QNTLib.dll has no GetModuleQNT_V1"};
}

void UnloadLibraryUnderTest() {
  if (dll != nullptr) FreeLibrary(dll);
  dll = nullptr;
  qnt = nullptr;
}

// Handles this thread's messages (the library's host hooks run in here).
void PumpFor(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
}

bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds = 3000) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (GetTickCount64() < end) {
    if (condition()) return true;
    PumpFor(20);
  }
  return condition();
}

// Lets the layout settle: pumps until nothing moved for a while.
void Settle(const std::vector<HWND>& windows, DWORD quietMs = 300, DWORD maxMs = 3000) {
  auto snapshot = [&] {
    std::vector<RECT> rects;
    for (HWND w : windows) {
      RECT r{};
      GetWindowRect(w, &r);
      rects.push_back(r);
    }
    return rects;
  };
  const ULONGLONG end = GetTickCount64() + maxMs;
  auto last = snapshot();
  ULONGLONG quietSince = GetTickCount64();
  while (GetTickCount64() < end) {
    PumpFor(40);
    auto now = snapshot();
    bool same = true;
    for (std::size_t i = 0; i < now.size(); ++i) same = same && EqualRect(&now[i], &last[i]);
    if (!same) {
      last = now;
      quietSince = GetTickCount64();
    } else if (GetTickCount64() - quietSince >= quietMs) {
      return;
    }
  }
}

uint32_t Value(HWND window) { return static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(window)); }

RECT Frame(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// The visible top-level windows from the top, by title: what a z-order
// failure needs to show.
std::string ZOrder() {
  std::string order;
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsWindowVisible(w)) continue;
    wchar_t title[64] = L"";
    GetWindowTextW(w, title, 64);
    order += (order.empty() ? "" : " > ") + std::string("\"") + Narrow(title) + "\"";
  }
  return order;
}

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

bool Near(long a, long b, long tolerance = 3) { return std::labs(a - b) <= tolerance; }

// Side by side: the second's left on the first's right, same top and height.
bool SideBySide(HWND first, HWND second, long tolerance = 3) {
  const RECT a = Frame(first), b = Frame(second);
  return Near(b.left, a.right, tolerance) && Near(b.top, a.top, tolerance) &&
         Near(b.bottom - b.top, a.bottom - a.top, tolerance);
}

#define E2E_CHECK_SIDE_BY_SIDE(a, b)                                                              \
  do {                                                                                            \
    if (!WaitUntil([&] { return SideBySide(a, b); }))                                             \
      throw Failure{std::string(__FILE__ ":") + std::to_string(__LINE__) + ": not side by side: " + \
                    Describe(Frame(a)) + " and " + Describe(Frame(b))};                           \
  } while (0)

bool Running() {
  int32_t running = -1;
  if (qnt->IsRunning(&running) != QNT_ISRUNNING_OK) return false;
  return running == 1;
}

// ---- Target processes ------------------------------------------------------------

int targetCounter = 0;
const wchar_t* const kTarget64 = L"qnt_target.exe";
const wchar_t* const kTarget32 = L"qnt_target32.exe";

// A target a case starts: its role (in its title), its window's rectangle,
// and how its program runs (see Target).
struct TargetSpec {
  std::wstring role;
  RECT rect;
  bool unaware = false;
  std::wstring program = kTarget64;
  std::wstring options = L"";
};

class Target {
 public:
  // program: qnt_target.exe, its x86 build (kTarget32, a 32-bit process), or a
  // copy under another name, for an image name of its own. secondThread: the
  // program also opens a window on a second thread (second()). options: more
  // of its command line (--fixed-size, --resize-when-maximized).
  Target(const std::wstring& role, RECT rect, bool unaware = false, const std::wstring& program = kTarget64,
         bool secondThread = false, const std::wstring& options = L"") {
    title_ = L"QNT " + role + L" " + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++targetCounter);
    std::wstring command = TargetCommandLine(programDir + program, title_, rect, unaware, secondThread, options);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
      throw Failure{"cannot start " + Narrow(program) + ", error " + std::to_string(GetLastError())};
    }
    CloseHandle(process_.hThread);
    process_.hThread = nullptr;
    if (!WaitUntil([&] {
          window_ = FindWindowW(nullptr, title_.c_str());
          return window_ != nullptr && IsWindowVisible(window_);
        }, 10000)) {
      throw Failure{"the target window " + Narrow(title_) + " did not appear"};
    }
    if (secondThread) {
      const std::wstring secondTitle = SecondWindowTitle(title_);
      if (!WaitUntil([&] {
            second_ = FindWindowW(nullptr, secondTitle.c_str());
            return second_ != nullptr && IsWindowVisible(second_);
          }, 10000)) {
        throw Failure{"the second window " + Narrow(secondTitle) + " did not appear"};
      }
    }
    PumpFor(100);
  }
  explicit Target(const TargetSpec& spec)
      : Target(spec.role, spec.rect, spec.unaware, spec.program, false, spec.options) {}
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target() {
    if (process_.hProcess == nullptr) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      PostMessageW(window_, WM_CLOSE, 0, 0);
      const ULONGLONG end = GetTickCount64() + 2000;
      while (GetTickCount64() < end && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) PumpFor(20);
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 9);
    }
    CloseHandle(process_.hProcess);
  }

  HWND window() const { return window_; }
  HWND second() const { return second_; }  // the window of the second thread, if asked for
  const std::wstring& title() const { return title_; }
  LRESULT Command(UINT command, LPARAM lParam = 0, WPARAM wParam = 0) const {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window_, command, wParam, lParam, SMTO_NORMAL, 5000, &result);
    return static_cast<LRESULT>(result);
  }
  void MoveBy(int dx, int dy) const {
    const LRESULT pos = Command(kCmdReportPos);
    Command(kCmdMoveSelf, Pack(UnpackA(pos) + dx, UnpackB(pos) + dy));
  }
  void Kill() { TerminateProcess(process_.hProcess, 9), WaitForSingleObject(process_.hProcess, 5000); }
  bool Exited() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }

 private:
  std::wstring title_;
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
  HWND second_ = nullptr;
};

RECT At(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

// Pairs a with b under the test's host window, and lets the arrangement settle.
void Pair(const Target& a, const Target& b) {
  E2E_CHECK_EQ(qnt->StartPairing(Value(hostWindow), Value(a.window()), Value(b.window())), QNT_START_OK);
  Settle({a.window(), b.window()});
}

// Stops whatever pairing a test left behind.
struct PairingGuard {
  ~PairingGuard() {
    if (qnt != nullptr && Running()) qnt->StopPairing();
  }
};

// The opening most cases share: two targets in processes of their own (A and
// B where the case does not say), and whatever pairing the case leaves
// stopped when it ends, however it ends (the guard is the base, so it runs
// after both targets have gone). A case names the two as it binds them:
//   auto [a, b] = TwoTargets();
struct TwoTargets : PairingGuard {
  explicit TwoTargets(const TargetSpec& first = {L"A", At(100, 100, 500, 400)},
                      const TargetSpec& second = {L"B", At(700, 300, 500, 400)})
      : a(first), b(second) {}
  Target a;
  Target b;
};

// The same, paired under the test's host window, the arrangement settled:
//   auto [a, b] = PairedTargets();
struct PairedTargets : TwoTargets {
  explicit PairedTargets(const TargetSpec& first = {L"A", At(100, 100, 500, 400)},
                         const TargetSpec& second = {L"B", At(700, 300, 500, 400)})
      : TwoTargets(first, second) {
    Pair(a, b);
  }
};

// ---- Real input through the runner ------------------------------------------------

std::wstring AckDirectory() {
  wchar_t dir[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"QNT_E2E_ACK_DIR", dir, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::wstring path = L"Z:";
  for (DWORD i = 0; i < length; ++i) path.push_back(dir[i] == L'/' ? L'\\' : dir[i]);
  return path;
}

int xdoCounter = 0;

// Asks the runner to run xdotool with these arguments; pumps until it is done.
void Xdo(const std::string& arguments) {
  const std::wstring dir = AckDirectory();
  if (dir.empty()) throw Skip{"no xdotool bridge: run the suite through run_e2e.sh"};
  const int id = ++xdoCounter;
  Log("@@XDO " + std::to_string(id) + " " + arguments);
  const std::wstring ack = dir + L"\\ack-" + std::to_wstring(id);
  if (!WaitUntil([&] { return GetFileAttributesW(ack.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000)) {
    throw Failure{"xdotool request " + std::to_string(id) + " was not acknowledged"};
  }
}

// A point on the caption: between the window's top and its client area's top.
POINT CaptionPoint(HWND window) {
  const RECT r = Frame(window);
  POINT client{0, 0};
  ClientToScreen(window, &client);
  return POINT{(r.left + r.right) / 2, (r.top + client.y) / 2 + 2};
}

std::string DragSteps(POINT from, int dx, int dy) {
  // Approach the point first: Wine picks the hit-test area from pointer motion.
  std::string steps = "mousemove " + std::to_string(from.x - 6) + " " + std::to_string(from.y) + " sleep 0.2 " +
                      "mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) +
                      " sleep 0.2 mousedown 1 sleep 0.2";
  const int count = 8;
  for (int i = 1; i <= count; ++i) {
    steps += " mousemove " + std::to_string(from.x + dx * i / count) + " " + std::to_string(from.y + dy * i / count) +
             " sleep 0.05";
  }
  return steps + " sleep 0.2 mouseup 1 sleep 0.2";
}

// ---- The tests ------------------------------------------------------------------------

E2E_TEST(ExportsAndTable) {
  auto byName = GetProcAddress(dll, "GetModuleQNT_V1");
  auto byOrdinal = GetProcAddress(dll, MAKEINTRESOURCEA(1));
  E2E_CHECK(byName != nullptr);
  E2E_CHECK(byName == byOrdinal);
  auto versionByName = GetProcAddress(dll, "GetVersionQNT");
  E2E_CHECK(versionByName != nullptr);
  E2E_CHECK(versionByName == GetProcAddress(dll, MAKEINTRESOURCEA(2)));
  E2E_CHECK_EQ(reinterpret_cast<QNT_GetVersionFn>(reinterpret_cast<void*>(versionByName))(), QNT_VERSION);
  auto get = reinterpret_cast<QNT_GetModuleFn>(reinterpret_cast<void*>(byName));
  E2E_CHECK(get() == get());
  E2E_CHECK(get()->IsRunning != nullptr && get()->StartPairing != nullptr && get()->StopPairing != nullptr);
  E2E_CHECK_EQ(qnt->IsRunning(nullptr), QNT_ISRUNNING_NULL_POINTER);
  int32_t running = 7;
  E2E_CHECK_EQ(qnt->IsRunning(&running), QNT_ISRUNNING_OK);
  E2E_CHECK_EQ(running, 0);
}

HWND CreateWindowOnOtherThread(HANDLE& thread, DWORD& threadId, HANDLE& quit) {
  struct Shared {
    HWND window = nullptr;
    HANDLE ready = nullptr;
    HANDLE quit = nullptr;
  };
  auto* shared = new Shared;
  shared->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  shared->quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  quit = shared->quit;
  thread = CreateThread(
      nullptr, 0,
      [](LPVOID context) -> DWORD {
        auto* s = static_cast<Shared*>(context);
        s->window = CreateWindowExW(0, L"QNTLib.e2e.Host", L"other thread's host", WS_OVERLAPPED, 0, 0, 0, 0,
                                    nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetEvent(s->ready);
        while (MsgWaitForMultipleObjects(1, &s->quit, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
        DestroyWindow(s->window);
        CloseHandle(s->ready);
        delete s;
        return 0;
      },
      shared, 0, &threadId);
  WaitForSingleObject(shared->ready, 5000);
  return shared->window;
}

E2E_TEST(ResultCodesForBadArguments) {
  auto [a, b] = TwoTargets({L"A", At(100, 100, 500, 400)}, {L"B", At(700, 100, 500, 400)});
  const uint32_t host = Value(hostWindow);
  const uint32_t first = Value(a.window());
  const uint32_t second = Value(b.window());
  HANDLE thread = nullptr, quit = nullptr;
  DWORD threadId = 0;
  const uint32_t otherThreadHost = Value(CreateWindowOnOtherThread(thread, threadId, quit));
  E2E_CHECK(otherThreadHost != 0);
  // A window handle that names nothing: one that existed and was destroyed.
  HWND gone = CreateWindowExW(0, L"QNTLib.e2e.Host", L"gone", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  DestroyWindow(gone);

  struct Row {
    const char* what;
    uint32_t host, first, second;
    int32_t expected;
  };
  const Row rows[] = {
      {"first window 0", host, 0, second, QNT_START_ZERO_WINDOW},
      {"second window 0", host, first, 0, QNT_START_ZERO_WINDOW},
      {"both windows 0", host, 0, 0, QNT_START_ZERO_WINDOW},
      {"host 0, no visible window in this process", 0, first, second, QNT_START_NO_HOST},
      {"same window twice", host, first, first, QNT_START_REFUSED},
      {"second window does not exist", host, first, Value(gone), QNT_START_REFUSED},
      {"host window does not exist", Value(gone), first, second, QNT_START_REFUSED},
      {"host window of another process", first, first, second, QNT_START_REFUSED},
      {"host window of another thread of this process", otherThreadHost, first, second, QNT_START_REFUSED},
  };
  for (const Row& row : rows) {
    const int32_t got = qnt->StartPairing(row.host, row.first, row.second);
    if (got != row.expected) {
      throw Failure{std::string(row.what) + ": StartPairing returned " + std::to_string(got) + ", expected " +
                    std::to_string(row.expected)};
    }
    if (Running()) throw Failure{std::string(row.what) + ": a pairing is running after the refusal"};
  }
  SetEvent(quit);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  CloseHandle(quit);

  Pair(a, b);
  E2E_CHECK(Running());
  // Zero windows and a missing host leave an active pairing running.
  E2E_CHECK_EQ(qnt->StartPairing(host, 0, second), QNT_START_ZERO_WINDOW);
  E2E_CHECK(Running());
  E2E_CHECK_EQ(qnt->StartPairing(0, first, second), QNT_START_NO_HOST);
  E2E_CHECK(Running());
  E2E_CHECK_EQ(qnt->StopPairing(), QNT_STOP_OK);
  E2E_CHECK(!Running());
  E2E_CHECK_EQ(qnt->StopPairing(), QNT_STOP_NOT_RUNNING);
}

E2E_TEST(PairingArrangesTheBlockInTheWorkArea) {
  // The first window hangs off the left and bottom of the screen.
  auto [a, b] = PairedTargets({L"A", At(-150, 800, 500, 400)}, {L"B", At(1300, 50, 400, 300)});
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  const RECT fa = Frame(a.window()), fb = Frame(b.window());
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(a.window(), MONITOR_DEFAULTTONEAREST), &info);
  const RECT work = info.rcWork;
  E2E_CHECK(fa.left >= work.left - 3);
  E2E_CHECK(fa.bottom <= work.bottom + 3);
  E2E_CHECK(fa.top >= work.top - 3);
  E2E_CHECK_EQ(fa.right - fa.left, 500);  // sizes kept
  E2E_CHECK_EQ(fb.right - fb.left, 400);
}

E2E_TEST(MoveByProgramMakesThePartnerFollow) {
  auto [a, b] = PairedTargets();
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  const RECT before = Frame(a.window());
  a.MoveBy(60, 40);
  Settle({a.window(), b.window()});
  E2E_CHECK_EQ(Frame(a.window()).left, before.left + 60);
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  b.MoveBy(-30, 50);
  Settle({a.window(), b.window()});
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  E2E_CHECK_EQ(Frame(a.window()).top, before.top + 90);
}

// Drags window by its caption. While paired, Wine's move loop sometimes does
// not start on the first press (the window stays put; unpaired it always
// moves): one more attempt is made, and said so.
void CaptionDrag(HWND window, HWND partner, int dx, int dy) {
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const RECT before = Frame(window);
    Xdo(DragSteps(CaptionPoint(window), dx, dy));
    Settle({window, partner});
    if (!SameRect(before, Frame(window))) return;
    Log("[ NOTE ] caption drag attempt " + std::to_string(attempt) + " did not move the window");
  }
  throw Failure{"two caption drags did not move the window"};
}

E2E_TEST(CaptionDragMakesThePartnerFollow) {
  auto [a, b] = PairedTargets();
  CaptionDrag(a.window(), b.window(), 120, 80);
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  CaptionDrag(b.window(), a.window(), -60, 90);
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
}

// A program whose two windows run on two threads of one process: each has
// a client of its own, so each follows the other, by program and by caption drag.
E2E_TEST(TwoWindowsOnTwoThreadsOfOneProcessFollowEachOther) {
  PairingGuard guard;
  Target both(L"threads", At(100, 100, 500, 400), false, kTarget64, true);
  const HWND one = both.window();
  const HWND two = both.second();
  DWORD oneProcess = 0, twoProcess = 0;
  E2E_CHECK(GetWindowThreadProcessId(one, &oneProcess) != GetWindowThreadProcessId(two, &twoProcess));
  E2E_CHECK_EQ(oneProcess, twoProcess);
  E2E_CHECK_EQ(qnt->StartPairing(Value(hostWindow), Value(one), Value(two)), QNT_START_OK);
  Settle({one, two});
  E2E_CHECK_SIDE_BY_SIDE(one, two);

  // Each window moved by its own thread: the other follows.
  const RECT before = Frame(one);
  both.MoveBy(60, 40);
  Settle({one, two});
  E2E_CHECK_EQ(Frame(one).left, before.left + 60);
  E2E_CHECK_SIDE_BY_SIDE(one, two);
  DWORD_PTR answer = 0;
  const RECT second = Frame(two);
  SendMessageTimeoutW(two, kCmdMoveSelf, 0, Pack(second.left - 30, second.top + 50), SMTO_NORMAL, 5000, &answer);
  Settle({one, two});
  E2E_CHECK_SIDE_BY_SIDE(one, two);
  E2E_CHECK_EQ(Frame(one).top, before.top + 90);
  // And by the user's drags of either caption.
  CaptionDrag(one, two, 120, 80);
  E2E_CHECK_SIDE_BY_SIDE(one, two);
  CaptionDrag(two, one, -60, 90);
  E2E_CHECK_SIDE_BY_SIDE(one, two);
  E2E_CHECK(Running());
}

// A drag of the first window's right border (the shared edge) by 80 pixels.
void CheckSharedEdgeDrag(const Target& a, const Target& b) {
  const RECT fa = Frame(a.window()), fb = Frame(b.window());
  const POINT edge{fa.right - 2, (fa.top + fa.bottom) / 2};
  Xdo(DragSteps(edge, 80, 0));
  Settle({a.window(), b.window()});
  const RECT na = Frame(a.window()), nb = Frame(b.window());
  if (Near(na.right, fa.right, 0)) throw Failure{"the edge drag did not size the first window " + Describe(na)};
  const std::string frames =
      "before " + Describe(fa) + " and " + Describe(fb) + ", after " + Describe(na) + " and " + Describe(nb);
  // Only the shared edge moves: the first's left, the second's right stay,
  // and the partner's near edge ends exactly on the first's new right (the
  // client reports the last sizing step again at the release).
  if (!(Near(na.left, fa.left) && Near(nb.right, fb.right) && Near(nb.top, fb.top) && Near(nb.bottom, fb.bottom) &&
        nb.left == na.right)) {
    throw Failure{frames};
  }
}

E2E_TEST(DragOfTheSharedEdgeMovesOnlyThePartnersNearEdge) {
  auto [a, b] = PairedTargets();
  CheckSharedEdgeDrag(a, b);
}

// A click on the second window's caption activates it and puts the first
// directly behind it; then the same the other way.
void CheckActivationPutsThePartnerBehind(const Target& a, const Target& b) {
  auto behind = [](HWND top, HWND expected) { return GetWindow(top, GW_HWNDNEXT) == expected; };
  const POINT click = CaptionPoint(b.window());
  Xdo("mousemove " + std::to_string(click.x) + " " + std::to_string(click.y) + " sleep 0.1 click 1 sleep 0.3");
  if (!WaitUntil([&] { return GetForegroundWindow() == b.window(); })) {
    throw Skip{"Wine did not activate the clicked window"};
  }
  if (!WaitUntil([&] { return behind(b.window(), a.window()); })) {
    throw Failure{"after activating the second window, the first is not directly behind it: " + ZOrder()};
  }
  const POINT clickA = CaptionPoint(a.window());
  Xdo("mousemove " + std::to_string(clickA.x) + " " + std::to_string(clickA.y) + " sleep 0.1 click 1 sleep 0.3");
  E2E_CHECK(WaitUntil([&] { return GetForegroundWindow() == a.window(); }));
  if (!WaitUntil([&] { return behind(a.window(), b.window()); })) {
    throw Failure{"after activating the first window, the second is not directly behind it: " + ZOrder()};
  }
}

E2E_TEST(ActivationPutsThePartnerBehind) {
  auto [a, b] = TwoTargets();
  Target other(L"Other", At(300, 200, 500, 400));  // above both at first
  Pair(a, b);
  CheckActivationPutsThePartnerBehind(a, b);
}

// Minimizing which minimizes both; restoring it brings both back side by side.
void CheckMinimizeAndRestoreTogether(const Target& a, const Target& b, HWND which) {
  const RECT fa = Frame(a.window());
  PostMessageW(which, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  E2E_CHECK(WaitUntil([&] { return IsIconic(a.window()) && IsIconic(b.window()); }));
  Settle({a.window(), b.window()});
  PostMessageW(which, WM_SYSCOMMAND, SC_RESTORE, 0);
  E2E_CHECK(WaitUntil([&] { return !IsIconic(a.window()) && !IsIconic(b.window()); }));
  Settle({a.window(), b.window()});
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  E2E_CHECK(Near(Frame(a.window()).left, fa.left) && Near(Frame(a.window()).top, fa.top));
}

E2E_TEST(MinimizeAndRestoreTogether) {
  auto [a, b] = PairedTargets();
  CheckMinimizeAndRestoreTogether(a, b, a.window());
}

// Maximizing which maximizes the pair jointly, the first window twice the
// second's width; maximizing it again ends that and gives the sizes back.
void CheckJointMaximizeAndItsEnd(const Target& a, const Target& b, HWND which) {
  const RECT fa = Frame(a.window()), fb = Frame(b.window());
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(a.window(), MONITOR_DEFAULTTONEAREST), &info);
  const RECT work = info.rcWork;
  PostMessageW(which, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Settle({a.window(), b.window()}, 500);
  const RECT ma = Frame(a.window()), mb = Frame(b.window());
  // The two share the work area in the ratio of their widths (2:1); a
  // maximized window's borders may hang over the work area's edges.
  const long slack = 16;
  if (!(Near(ma.left, work.left, slack) && Near(mb.right, work.right, slack) && Near(ma.top, work.top, slack) &&
        Near(ma.bottom, work.bottom, slack) && Near(mb.top, work.top, slack) && Near(mb.bottom, work.bottom, slack))) {
    throw Failure{"not jointly maximized: " + Describe(ma) + " and " + Describe(mb) + " in " + Describe(work)};
  }
  E2E_CHECK(Near(mb.left, ma.right, slack));
  const double share = double(ma.right - ma.left) / double((ma.right - ma.left) + (mb.right - mb.left));
  if (share < 0.6 || share > 0.73) throw Failure{"the first window's share is " + std::to_string(share) + ", not 2/3"};

  // While jointly maximized both windows are shown normal; maximizing one
  // again (its maximize button) ends the joint maximize.
  PostMessageW(which, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Settle({a.window(), b.window()}, 500);
  E2E_CHECK(!IsZoomed(a.window()) && !IsZoomed(b.window()));
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  const RECT ra = Frame(a.window()), rb = Frame(b.window());
  if (!(Near(ra.right - ra.left, fa.right - fa.left) && Near(rb.right - rb.left, fb.right - fb.left))) {
    throw Failure{"the sizes before the maximize are not back: " + Describe(ra) + " and " + Describe(rb)};
  }
}

E2E_TEST(JointMaximizeAndItsEnd) {
  auto [a, b] = PairedTargets({L"A", At(100, 100, 600, 400)}, {L"B", At(700, 300, 300, 400)});
  CheckJointMaximizeAndItsEnd(a, b, a.window());
}

// A taskbar at the top of the (only) monitor: placements are then in
// workspace coordinates, offset from the screen by the taskbar. A window
// shown normal where it belongs is not snapped, so its partner follows when
// its program resizes it. Wine 8 accepts SPI_SETWORKAREA but keeps the
// monitor's work area as it is; it takes the work area from the display's
// _NET_WORKAREA, which the runner sets for this case.
class WorkAreaTop {
 public:
  explicit WorkAreaTop(LONG thickness) {
    work_ = PrimaryWork();
    if (work_.top >= thickness) return;  // the display has its taskbar already
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved_, 0);
    RECT smaller = saved_;
    smaller.top += thickness;
    if (!SystemParametersInfoW(SPI_SETWORKAREA, 0, &smaller, 0)) {
      throw Skip{"SystemParametersInfo(SPI_SETWORKAREA) failed, error " + std::to_string(GetLastError())};
    }
    changed_ = true;
    work_ = PrimaryWork();
    if (work_.top != smaller.top) throw Skip{"the work area stays " + Describe(work_) + " after SPI_SETWORKAREA"};
  }
  ~WorkAreaTop() {
    if (changed_) SystemParametersInfoW(SPI_SETWORKAREA, 0, &saved_, 0);
  }
  WorkAreaTop(const WorkAreaTop&) = delete;
  WorkAreaTop& operator=(const WorkAreaTop&) = delete;
  const RECT& work() const { return work_; }

 private:
  static RECT PrimaryWork() {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
  }

  RECT saved_{};
  RECT work_{};
  bool changed_ = false;
};

E2E_TEST(WithATaskbarAtTheTopPairingRestoreAndFollowingWork) {
  WorkAreaTop taskbar(60);
  auto [a, b] = PairedTargets({L"A", At(100, 20, 500, 400)});
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  const RECT fa = Frame(a.window());
  E2E_CHECK(fa.top >= taskbar.work().top - 3);
  // Its placement is in workspace coordinates: 60 above the screen's.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  E2E_CHECK(GetWindowPlacement(a.window(), &placement));
  Log("[ NOTE ] window " + Describe(Frame(a.window())) + ", normal position " + Describe(placement.rcNormalPosition));

  // Resized by its own program: the partner takes the new height.
  a.Command(kCmdSizeSelf, Pack(500, 450));
  Settle({a.window(), b.window()});
  E2E_CHECK_EQ(Frame(b.window()).bottom, Frame(a.window()).bottom);
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());

  CheckMinimizeAndRestoreTogether(a, b, a.window());

  // The joint maximize fills the work area below the taskbar.
  PostMessageW(a.window(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Settle({a.window(), b.window()}, 500);
  const long slack = 16;
  E2E_CHECK(Near(Frame(a.window()).top, taskbar.work().top, slack));
  E2E_CHECK(Near(Frame(b.window()).bottom, taskbar.work().bottom, slack));
  PostMessageW(a.window(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Settle({a.window(), b.window()}, 500);
  E2E_CHECK(!IsZoomed(a.window()) && !IsZoomed(b.window()));
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
}

bool PartnerFollows(const Target& a, const Target& b, int dx);
void ExpectNothingFollowsOnceUnloaded(const Target& a, const Target& b);

// A killed target's windows vanish without a word to anyone; the host,
// pumping and doing nothing else, learns of the end from the library within
// a second, with the cause, and the query then names no window.
E2E_TEST(AKilledTargetEndsThePairingWithinASecondAndTheHostIsTold) {
  auto [a, b] = PairedTargets();
  const auto getPairing = reinterpret_cast<QNT_GetPairingFn>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(dll, QNT_GET_PAIRING_EXPORT)));
  E2E_CHECK(getPairing != nullptr);
  E2E_CHECK(reinterpret_cast<void*>(getPairing) == reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(5))));
  QNT_Pairing pairing{};
  pairing.size = sizeof(pairing);
  E2E_CHECK_EQ(getPairing(&pairing), QNT_GETPAIRING_OK);
  E2E_CHECK_EQ(pairing.running, 1);
  E2E_CHECK_EQ(pairing.host, Value(hostWindow));
  E2E_CHECK_EQ(pairing.first, Value(a.window()));
  E2E_CHECK_EQ(pairing.second, Value(b.window()));
  endsSeen.clear();
  const ULONGLONG killed = GetTickCount64();
  b.Kill();
  WaitUntil([&] { return !endsSeen.empty(); }, 3000);
  if (endsSeen.empty()) throw Failure{"no end message reached the host window"};
  Log("the end message came " + std::to_string(endsSeen.front().at - killed) + " ms after the kill");
  E2E_CHECK_EQ(endsSeen.size(), std::size_t{1});
  E2E_CHECK_EQ(endsSeen.front().cause, QNT_CAUSE_TARGET_ENDED);
  E2E_CHECK_EQ(endsSeen.front().window, Value(b.window()));
  E2E_CHECK(!endsSeen.front().runningThen);
  E2E_CHECK(endsSeen.front().at - killed < 1000);
  E2E_CHECK(!Running());
  E2E_CHECK_EQ(getPairing(&pairing), QNT_GETPAIRING_OK);
  E2E_CHECK_EQ(pairing.running, 0);
  E2E_CHECK_EQ(pairing.second, uint32_t{0});
  // The survivor is alone: nothing follows it, and it pairs anew.
  Target c(L"C", At(700, 300, 500, 400));
  Pair(a, c);
  E2E_CHECK_SIDE_BY_SIDE(a.window(), c.window());
}

// Another thread stops the pairing, a hundred times, while the host thread
// starts it again and again: each stop is done by the host thread or
// refused, nothing is left half-stopped, and a fresh start works.
E2E_TEST(StopsRacingFromAnotherThreadLeaveTheLibraryUsable) {
  auto [a, b] = TwoTargets();
  struct Racer {
    HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    volatile LONG quit = 0;
    int stopped = 0, refused = 0, nothing = 0, other = 0;
    QNT_GetLastCauseFn lastCause = reinterpret_cast<QNT_GetLastCauseFn>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(dll, QNT_GET_LAST_CAUSE_EXPORT)));
  } racer;
  E2E_CHECK(racer.lastCause != nullptr);
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* context) -> DWORD {
        auto& r = *static_cast<Racer*>(context);
        while (WaitForSingleObject(r.go, 30000) == WAIT_OBJECT_0 && r.quit == 0) {
          const int32_t rc = qnt->StopPairing();
          QNT_Cause cause{};
          cause.size = sizeof(cause);
          r.lastCause(&cause);
          if (rc == QNT_STOP_OK) ++r.stopped;
          else if (cause.cause == QNT_CAUSE_WRONG_THREAD) ++r.refused;
          else if (cause.cause == QNT_CAUSE_NOTHING_PAIRED) ++r.nothing;
          else ++r.other;
          SetEvent(r.done);
        }
        return 0;
      },
      &racer, 0, nullptr);
  E2E_CHECK(thread != nullptr);
  int paired = 0;
  for (int round = 0; round < 100; ++round) {
    SetEvent(racer.go);  // the stop races this start
    if (qnt->StartPairing(Value(hostWindow), Value(a.window()), Value(b.window())) == QNT_START_OK) ++paired;
    // The host thread pumps, so that a stop handed to it is taken.
    if (!WaitUntil([&] { return WaitForSingleObject(racer.done, 0) == WAIT_OBJECT_0; }, 15000)) {
      throw Failure{"round " + std::to_string(round) + ": the other thread's stop did not return"};
    }
  }
  racer.quit = 1;
  SetEvent(racer.go);
  WaitForSingleObject(thread, 10000);
  CloseHandle(thread);
  CloseHandle(racer.go);
  CloseHandle(racer.done);
  Log("100 racing stops: " + std::to_string(racer.stopped) + " done by the host thread, " +
      std::to_string(racer.refused) + " refused while it was busy, " + std::to_string(racer.nothing) +
      " found nothing paired; " + std::to_string(paired) + " starts paired");
  E2E_CHECK_EQ(racer.other, 0);
  E2E_CHECK_EQ(racer.stopped + racer.refused + racer.nothing, 100);
  if (Running()) E2E_CHECK_EQ(qnt->StopPairing(), QNT_STOP_OK);
  PumpFor(300);
  // Usable: a fresh pairing follows and stops cleanly.
  Pair(a, b);
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  E2E_CHECK(PartnerFollows(a, b, 40));
  E2E_CHECK_EQ(qnt->StopPairing(), QNT_STOP_OK);
  E2E_CHECK(!PartnerFollows(a, b, 40));
}

// FreeLibrary on another thread while paired: the host thread ends the
// pairing from its loop, and nothing follows afterwards.
E2E_TEST(FreeLibraryOnAnotherThreadEndsThePairingThroughTheHostThread) {
  auto [a, b] = PairedTargets();
  endsSeen.clear();
  HMODULE held = dll;
  dll = nullptr;
  qnt = nullptr;
  struct Freer {
    HMODULE module;
    volatile LONG done = 0;
  } freer{held};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* context) -> DWORD {
        auto& f = *static_cast<Freer*>(context);
        FreeLibrary(f.module);
        f.done = 1;
        return 0;
      },
      &freer, 0, nullptr);
  E2E_CHECK(thread != nullptr);
  // The unload waits for this thread's loop to take the end.
  const ULONGLONG began = GetTickCount64();
  const bool freed = WaitUntil([&] { return freer.done != 0; }, 15000);
  Log("FreeLibrary on the other thread returned after " + std::to_string(GetTickCount64() - began) + " ms");
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  E2E_CHECK(freed);
  PumpFor(300);
  E2E_CHECK_EQ(endsSeen.size(), std::size_t{1});
  E2E_CHECK_EQ(endsSeen.front().cause, QNT_CAUSE_LIBRARY_UNLOADED);
  ExpectNothingFollowsOnceUnloaded(a, b);
}

E2E_TEST(DestroyingAPairedWindowEndsThePairing) {
  auto [a, b] = PairedTargets();
  E2E_CHECK(Running());
  PostMessageW(b.window(), kCmdDestroySelf, 0, 0);
  if (!WaitUntil([&] { return !Running(); })) throw Failure{"the pairing still runs after the second window's destruction"};
  // The survivor drives nothing and can be paired anew.
  Target c(L"C", At(700, 300, 500, 400));
  Pair(a, c);
  E2E_CHECK_SIDE_BY_SIDE(a.window(), c.window());
}

// Moves the first window by its program and reports whether the second followed.
bool PartnerFollows(const Target& a, const Target& b, int dx) {
  const RECT before = Frame(b.window());
  a.MoveBy(dx, 0);
  Settle({a.window(), b.window()});
  return !SameRect(before, Frame(b.window()));
}

// Once the library is unloaded neither window follows the other and no client
// reports; the library is loaded again for whatever the case does next.
void ExpectNothingFollowsOnceUnloaded(const Target& a, const Target& b) {
  reportsSeen = 0;
  const bool followed = PartnerFollows(a, b, 50) || PartnerFollows(b, a, -50);
  PumpFor(300);
  const int reports = reportsSeen;
  LoadLibraryUnderTest();
  E2E_CHECK(!Running());
  E2E_CHECK(!followed);
  E2E_CHECK_EQ(reports, 0);
}

E2E_TEST(AfterStopPairingNothingFollowsAndTheClientsDetached) {
  auto [a, b] = PairedTargets();
  reportsSeen = 0;
  E2E_CHECK(PartnerFollows(a, b, 40));
  E2E_CHECK(reportsSeen > 0);  // proves that the count below can see reports
  E2E_CHECK_EQ(qnt->StopPairing(), QNT_STOP_OK);
  PumpFor(200);
  reportsSeen = 0;
  E2E_CHECK(!PartnerFollows(a, b, 40));
  E2E_CHECK(!PartnerFollows(b, a, -40));
  PostMessageW(a.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  WaitUntil([&] { return IsIconic(a.window()); });
  PumpFor(300);
  E2E_CHECK(!IsIconic(b.window()));
  E2E_CHECK_EQ(reportsSeen, 0);  // detached clients report nothing
}

E2E_TEST(AfterFreeLibraryWhilePairedNothingFollows) {
  auto [a, b] = PairedTargets();
  UnloadLibraryUnderTest();  // while paired: the unload ends the pairing
  ExpectNothingFollowsOnceUnloaded(a, b);
}

E2E_TEST(AReportFromAnUnpairedProcessChangesNothing) {
  auto [a, b] = TwoTargets();
  Target stranger(L"Stranger", At(400, 600, 300, 200));
  Pair(a, b);
  const RECT fa = Frame(a.window()), fb = Frame(b.window());
  // FnMoved, FnSizing, FnActivated, FnMinimized, FnMaximized, FnMoveStarted.
  for (int code : {1, 2, 3, 5, 6, 9}) {
    PostMessageW(stranger.window(), kCmdPostReport, reinterpret_cast<WPARAM>(hostWindow), code);
  }
  stranger.MoveBy(100, -100);
  Settle({a.window(), b.window(), stranger.window()}, 400);
  E2E_CHECK(Running());
  E2E_CHECK(SameRect(fa, Frame(a.window())));
  E2E_CHECK(SameRect(fb, Frame(b.window())));
  E2E_CHECK(!IsIconic(a.window()) && !IsZoomed(a.window()) && !IsIconic(b.window()) && !IsZoomed(b.window()));
}

// qnt_host_forger.exe run against the host window. The host thread pumps
// while it runs: the forger sends to the host window.
class ForgerRun {
 public:
  explicit ForgerRun(const std::wstring& arguments) {
    std::wstring command = L"\"" + programDir + L"qnt_host_forger.exe\" " + Hex(hostWindow) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process_)) {
      throw Failure{"cannot start qnt_host_forger.exe, error " + std::to_string(GetLastError())};
    }
    CloseHandle(process_.hThread);
  }
  ForgerRun(const ForgerRun&) = delete;
  ForgerRun& operator=(const ForgerRun&) = delete;
  ~ForgerRun() {
    if (!Done()) TerminateProcess(process_.hProcess, 9);
    CloseHandle(process_.hProcess);
  }
  bool Done() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }
  // Pumps until the forger has ended; its exit code.
  DWORD Finish(DWORD milliseconds = 10000) const {
    if (!WaitUntil([&] { return Done(); }, milliseconds)) throw Failure{"qnt_host_forger.exe did not end"};
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  static std::wstring Hex(HWND window) {
    wchar_t text[24];
    std::swprintf(text, 24, L"0x%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
  }

 private:
  PROCESS_INFORMATION process_{};
};

void Forge(const std::wstring& arguments) { E2E_CHECK_EQ(ForgerRun(arguments).Finish(), 0ul); }

// A stranger's program forges what the clients send, against a live pairing
// of an aware window with an unaware one (placed through its client, with
// the monitor replies): a flood of replies far off the monitor while the
// aware window moves, destruction notices about both windows, the notice
// that the host places the unaware one, and an activation of the window
// behind. The pair stays where it belongs, in its order, and paired.
E2E_TEST(AStrangersForgeriesAgainstALivePairingMoveAndEndNothing) {
  auto [a, b] = TwoTargets({L"A", At(100, 100, 600, 400)}, {L"Unaware", At(350, 150, 250, 200), true});
  if (b.Command(kCmdIsDpiAware) != 0) throw Skip{"Wine gave the target's UI thread no unaware view"};
  Pair(a, b);
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  {
    const ForgerRun flood(L"flood " + ForgerRun::Hex(b.window()) + L" 3000");
    for (int i = 0; i < 6; ++i) {
      a.MoveBy(i % 2 == 0 ? 40 : -30, i % 2 == 0 ? 30 : -20);
      Settle({a.window(), b.window()});
      E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
    }
    E2E_CHECK(!flood.Done());  // the moves ran inside the flood
    E2E_CHECK_EQ(flood.Finish(), 0ul);
  }
  Settle({a.window(), b.window()});
  const RECT fa = Frame(a.window()), fb = Frame(b.window());
  Forge(L"destroyed " + ForgerRun::Hex(a.window()));
  Forge(L"destroyed " + ForgerRun::Hex(b.window()));
  Forge(L"placed " + ForgerRun::Hex(b.window()));
  PumpFor(300);
  E2E_CHECK(Running());
  E2E_CHECK(SameRect(fa, Frame(a.window())));
  E2E_CHECK(SameRect(fb, Frame(b.window())));
  a.MoveBy(50, 40);
  Settle({a.window(), b.window()});
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());

  // Activated by program: a click would land on the unaware window's X
  // window, which Wine places at its scaled coordinates.
  SetForegroundWindow(a.window());
  if (!WaitUntil([&] { return GetForegroundWindow() == a.window(); })) throw Skip{"Wine did not activate the window"};
  E2E_CHECK(WaitUntil([&] { return GetWindow(a.window(), GW_HWNDNEXT) == b.window(); }));
  Forge(L"report 3 " + ForgerRun::Hex(b.window()));  // FnActivated
  PumpFor(500);
  if (GetWindow(a.window(), GW_HWNDNEXT) != b.window()) {
    throw Failure{"a forged activation reordered the pair: " + ZOrder()};
  }
  E2E_CHECK(Running());
}

// What the host checks the clients' messages against can be read under
// Wine as on Windows: a window's DPI awareness (an aware target's is not
// unaware, an unaware one's is), a monitor's DPI, and the integrity level
// of a process's token (the host's and a target's, equal here). Logged, so
// that a run shows what Wine gives.
E2E_TEST(TheSystemStateTheHostChecksAgainstIsReadable) {
  auto [aware, unaware] = TwoTargets({L"A", At(100, 100, 600, 400)}, {L"Unaware", At(350, 150, 250, 200), true});
  if (unaware.Command(kCmdIsDpiAware) != 0) throw Skip{"Wine gave the target's UI thread no unaware view"};
  using ContextOf = void*(WINAPI*)(HWND);
  using AwarenessOf = int(WINAPI*)(void*);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto contextOf = reinterpret_cast<ContextOf>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
  const auto awarenessOf = reinterpret_cast<AwarenessOf>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  E2E_CHECK(contextOf != nullptr && awarenessOf != nullptr);
  const int awareness = awarenessOf(contextOf(aware.window()));
  const int unawareness = awarenessOf(contextOf(unaware.window()));
  using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  const HMODULE shcore = LoadLibraryW(L"shcore.dll");
  const auto dpiFor = shcore == nullptr ? nullptr
                                        : reinterpret_cast<DpiForMonitor>(
                                              reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
  UINT dpiX = 0, dpiY = 0;
  const HRESULT dpiResult = dpiFor == nullptr
                                ? E_NOTIMPL
                                : dpiFor(MonitorFromWindow(aware.window(), MONITOR_DEFAULTTONEAREST), 0, &dpiX, &dpiY);
  auto integrityOf = [](DWORD process) -> DWORD {
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle == nullptr) return 0;
    HANDLE token = nullptr;
    DWORD level = 0;
    if (OpenProcessToken(handle, TOKEN_QUERY, &token)) {
      alignas(TOKEN_MANDATORY_LABEL) unsigned char buffer[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
      DWORD written = 0;
      if (GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof buffer, &written)) {
        const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer);
        level = *GetSidSubAuthority(label->Label.Sid, *GetSidSubAuthorityCount(label->Label.Sid) - 1);
      }
      CloseHandle(token);
    }
    CloseHandle(handle);
    return level;
  };
  DWORD targetProcess = 0;
  GetWindowThreadProcessId(aware.window(), &targetProcess);
  const DWORD hostLevel = integrityOf(GetCurrentProcessId());
  const DWORD targetLevel = integrityOf(targetProcess);
  char line[200];
  std::snprintf(line, sizeof line,
                "[ NOTE ] window awareness: aware %d, unaware %d; monitor DPI %u (0x%08lx); integrity: host 0x%lx, "
                "target 0x%lx",
                awareness, unawareness, dpiX, static_cast<unsigned long>(dpiResult),
                static_cast<unsigned long>(hostLevel), static_cast<unsigned long>(targetLevel));
  Log(line);
  E2E_CHECK(awareness != 0);  // DPI_AWARENESS_UNAWARE
  E2E_CHECK_EQ(unawareness, 0);
  E2E_CHECK(SUCCEEDED(dpiResult) && dpiX >= 96);
  E2E_CHECK_EQ(hostLevel, targetLevel);
}

// An unaware partner (of the x86 build with bits32) is placed through its
// client in its own, halved view.
void CheckUnawarePartnerFollows(bool bits32) {
  // The second in its own (halved) view: 350,150 and 250 x 200.
  auto [a, b] = TwoTargets({L"A", At(100, 100, 600, 400)},
                           {L"Unaware", At(350, 150, 250, 200), true, bits32 ? kTarget32 : kTarget64});
  if (b.Command(kCmdIsDpiAware) != 0) throw Skip{"Wine gave the target's UI thread no unaware view"};
  const LRESULT size = b.Command(kCmdReportSize);
  const RECT physical = Frame(b.window());
  if (UnpackA(size) == physical.right - physical.left) {
    throw Skip{"Wine does not scale the unaware view (LogPixels is not 192 in this prefix)"};
  }
  Pair(a, b);
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  a.MoveBy(80, 60);
  Settle({a.window(), b.window()});
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  a.MoveBy(-40, 100);
  Settle({a.window(), b.window()});
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
}

E2E_TEST(DpiUnawareTargetIsMovedThroughItsClient) { CheckUnawarePartnerFollows(false); }

// The partner's thread stops pumping for a while (aware: the host moves it
// itself; unaware: through its client). The host handles every report of
// the other window meanwhile, and once the partner answers again it follows.
E2E_TEST(AHungPartnerFreezesNobodyAndFollowsAgainAfterwards) {
  for (bool unaware : {false, true}) {
    auto [a, b] = PairedTargets({L"A", At(100, 100, 500, 400)},
                                {unaware ? L"Unaware" : L"B", At(700, 300, 400, 400), unaware});
    E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
    auto answers = [&] {
      DWORD_PTR ignored = 0;
      return SendMessageTimeoutW(b.window(), WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 50, &ignored) != 0;
    };
    // The first is the active one; the partner must not take that over.
    SetForegroundWindow(a.window());
    const bool firstActive = WaitUntil([&] { return GetForegroundWindow() == a.window(); });
    Settle({a.window(), b.window()});
    const RECT stays = Frame(b.window());
    PostMessageW(b.window(), kCmdHang, 0, 8000);
    E2E_CHECK(WaitUntil([&] { return !answers(); }));
    const int reportsBefore = reportsSeen;
    for (int i = 0; i < 10; ++i) {
      a.MoveBy(15, 5);
      PumpFor(50);
    }
    E2E_CHECK(reportsSeen >= reportsBefore + 10);
    // All of that was handled while the partner still did not answer: a host
    // that waited for it would have got here only after it woke up.
    E2E_CHECK(!answers());
    E2E_CHECK(SameRect(Frame(b.window()), stays));
    E2E_CHECK(WaitUntil(answers, 15000));
    // Back against its partner soon after it answers again, with nobody
    // moving anything, and not activated.
    E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
    PumpFor(300);
    if (firstActive) E2E_CHECK(GetForegroundWindow() == a.window());
    a.MoveBy(20, 10);
    Settle({a.window(), b.window()});
    E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  }
}

RECT WorkAreaOf(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

// Restoring one window of a minimized pair: it stays active (Wine activates
// the window restored), and its partner comes back directly behind it
// without taking the activation.
E2E_TEST(RestoringOneWindowKeepsItActiveWithThePartnerBehind) {
  auto [a, b] = PairedTargets();
  PostMessageW(a.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  E2E_CHECK(WaitUntil([&] { return IsIconic(a.window()) && IsIconic(b.window()); }));
  Settle({a.window(), b.window()});
  PostMessageW(a.window(), WM_SYSCOMMAND, SC_RESTORE, 0);
  E2E_CHECK(WaitUntil([&] { return !IsIconic(a.window()) && !IsIconic(b.window()); }));
  Settle({a.window(), b.window()}, 500);
  PumpFor(500);  // foreground changes take a moment
  if (GetForegroundWindow() != a.window()) {
    throw Failure{GetForegroundWindow() == b.window() ? "the partner took the activation"
                                                      : "the restored window is not active"};
  }
  E2E_CHECK(WaitUntil([&] { return GetWindow(a.window(), GW_HWNDNEXT) == b.window(); }));
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
}

// A window without a sizing border (winemine has none) keeps its size: it is
// only moved, beside its partner, in the arrangement, the follow and the
// joint maximize.
E2E_TEST(AFixedSizeTargetKeepsItsSize) {
  auto [a, b] = TwoTargets({L"A", At(100, 100, 600, 500)},
                           {L"Fixed", At(800, 300, 300, 250), false, kTarget64, L"--fixed-size"});
  const RECT size = Frame(b.window());
  auto keepsItsSize = [&] {
    const RECT r = Frame(b.window());
    return r.right - r.left == size.right - size.left && r.bottom - r.top == size.bottom - size.top;
  };
  auto besideIt = [&] {
    const RECT ra = Frame(a.window()), rb = Frame(b.window());
    return rb.left == ra.right && rb.top == ra.top;
  };
  Pair(a, b);
  if (!keepsItsSize() || !besideIt()) {
    throw Failure{"arranged: " + Describe(Frame(a.window())) + " and " + Describe(Frame(b.window()))};
  }
  a.MoveBy(60, 40);
  Settle({a.window(), b.window()});
  E2E_CHECK(WaitUntil([&] { return keepsItsSize() && besideIt(); }));
  const RECT work = WorkAreaOf(a.window());
  PostMessageW(a.window(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Settle({a.window(), b.window()}, 500);
  const RECT ma = Frame(a.window()), mb = Frame(b.window());
  if (!keepsItsSize() || !besideIt() || IsZoomed(a.window()) || !Near(mb.right, work.right, 16) ||
      !Near(ma.left, work.left, 16)) {
    throw Failure{"jointly maximized: " + Describe(ma) + " and " + Describe(mb) + " in " + Describe(work)};
  }
  PostMessageW(a.window(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Settle({a.window(), b.window()}, 500);
  E2E_CHECK(!IsZoomed(a.window()));
  E2E_CHECK(keepsItsSize() && besideIt());
}

// A program that sizes itself inside WM_SIZE SIZE_MAXIMIZED (the console
// snaps to its character cells) reports one maximize several times: the pair
// enters the joint layout once, and a second maximize leaves it once, for
// good.
E2E_TEST(ATargetThatResizesItselfWhenMaximizedEntersAndLeavesOnce) {
  auto [a, b] = PairedTargets({L"A", At(100, 100, 600, 400)},
                              {L"Console", At(700, 300, 300, 400), false, kTarget64, L"--resize-when-maximized"});
  const RECT fa = Frame(a.window()), fb = Frame(b.window());
  const RECT work = WorkAreaOf(a.window());
  auto joint = [&] {
    const RECT ra = Frame(a.window()), rb = Frame(b.window());
    return Near(ra.left, work.left, 16) && Near(rb.right, work.right, 16) && Near(ra.bottom, work.bottom, 16) &&
           Near(rb.left, ra.right, 16);
  };
  PostMessageW(b.window(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Settle({a.window(), b.window()}, 800);
  if (!joint() || IsZoomed(b.window())) {
    throw Failure{"not jointly maximized: " + Describe(Frame(a.window())) + " and " + Describe(Frame(b.window()))};
  }
  const RECT ja = Frame(a.window()), jb = Frame(b.window());
  PumpFor(1000);
  E2E_CHECK(SameRect(Frame(a.window()), ja) && SameRect(Frame(b.window()), jb));  // split once

  PostMessageW(b.window(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Settle({a.window(), b.window()}, 800);
  PumpFor(1000);
  Settle({a.window(), b.window()}, 500);
  if (joint() || IsZoomed(b.window())) {
    throw Failure{"the joint layout was entered again: " + Describe(Frame(a.window())) + " and " +
                  Describe(Frame(b.window()))};
  }
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  const RECT ra = Frame(a.window());
  E2E_CHECK(Near(ra.right - ra.left, fa.right - fa.left, 8));
  E2E_CHECK(Near(Frame(b.window()).top, fb.top, 8));
}

std::vector<std::string>* probeEvents = nullptr;

E2E_TEST(RuntimeCallsDllMainBeforeStaticDestructors) {
  std::vector<std::string> events;
  probeEvents = &events;
  HMODULE probe = LoadLibraryW((programDir + L"crt_order_probe.dll").c_str());
  E2E_CHECK(probe != nullptr);
  using SetRecorderFn = void (*)(void (*)(const char*));
  auto set = reinterpret_cast<SetRecorderFn>(reinterpret_cast<void*>(GetProcAddress(probe, "SetProbeRecorder")));
  E2E_CHECK(set != nullptr);
  set([](const char* event) { probeEvents->push_back(event); });
  FreeLibrary(probe);
  probeEvents = nullptr;
  E2E_CHECK_EQ(events.size(), std::size_t{2});
  E2E_CHECK(events[0] == "DllMain detach");
  E2E_CHECK(events[1] == "static destructor");
}

// ---- qntpair.exe ------------------------------------------------------------------------

struct ProgramRun {
  DWORD exitCode = 0;
  std::string output;
  bool finished = false;
};

// Runs qntpair with the arguments; optionally acts while it runs.
// Where RunQntpair collects qntpair's output.
std::wstring QntpairOutputPath() {
  return programDir + L"qntpair-output-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
}

// What qntpair has written so far (up to 8 KiB).
std::string ReadQntpairOutput() {
  HANDLE in = CreateFileW(QntpairOutputPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return {};
  char buffer[8192];
  DWORD read = 0;
  std::string text;
  if (ReadFile(in, buffer, sizeof(buffer), &read, nullptr)) text.assign(buffer, read);
  CloseHandle(in);
  return text;
}

ProgramRun RunQntpair(const std::wstring& arguments, const std::function<void()>& whileRunning = {},
                      DWORD timeoutMs = 15000, const wchar_t* program = L"qntpair.exe") {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  const std::wstring outPath = QntpairOutputPath();
  HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring command = L"\"" + programDir + program + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(out);
    throw Failure{"cannot start " + Narrow(program)};
  }
  CloseHandle(process.hThread);
  if (whileRunning) whileRunning();
  ProgramRun run;
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (GetTickCount64() < end && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) PumpFor(20);
  run.finished = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
  if (!run.finished) TerminateProcess(process.hProcess, 99), WaitForSingleObject(process.hProcess, 5000);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(out);
  run.output = ReadQntpairOutput();
  DeleteFileW(outPath.c_str());
  return run;
}

void ExpectOutput(const ProgramRun& run, const std::string& part) {
  if (run.output.find(part) == std::string::npos) {
    throw Failure{"qntpair's output lacks \"" + part + "\": " + run.output};
  }
}

// ---- A stranger's commands ----------------------------------------------------------

std::wstring Hex(unsigned long long value) {
  wchar_t text[32];
  std::swprintf(text, 32, L"0x%llX", value);
  return text;
}
std::wstring Hex(HWND window) { return Hex(static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window))); }

// Runs qnt_stranger.exe, a third process, pumping meanwhile (a client may
// send to the host window while it acts); optionally acts while it runs.
ProgramRun RunStranger(const std::wstring& arguments, const std::function<void()>& whileRunning = {}) {
  const ProgramRun run = RunQntpair(arguments, whileRunning, 15000, L"qnt_stranger.exe");
  if (!run.finished) throw Failure{"qnt_stranger " + Narrow(arguments) + " did not end"};
  return run;
}
void StrangerSends(HWND to, int code, std::intptr_t lParam = 0) {
  const ProgramRun run =
      RunStranger(L"system " + Hex(to) + L" " + std::to_wstring(code) + L" " + Hex(static_cast<unsigned long long>(lParam)));
  if (run.exitCode != 0) throw Failure{"qnt_stranger's send of " + std::to_string(code) + " did not arrive"};
}

constexpr int kSysDetachClient = 2;
constexpr int kSysBeginHostMove = 4;
constexpr int kSysMoveTo = 8;
constexpr int kSysResizeTo = 9;

// Another program sends the host's commands to a paired window, to a child
// of it and to an unpaired window of its thread: a move far off and a size,
// outside any bracket of the host's; an attach naming the stranger's own
// window; a bracket that nobody closes; a detach. Nothing moves, no client
// reports to the stranger, the bracket silences its client for a second at
// most, and the detach ends the pairing instead of leaving it half working.
E2E_TEST(AStrangersCommandsMoveNothingAndEndThePairingOnlyVisibly) {
  auto [a, b] = TwoTargets({L"A", At(100, 100, 500, 400), false, kTarget64, L"--extra-windows"});
  const HWND child = GetWindow(a.window(), GW_CHILD);
  const HWND sibling = FindWindowW(nullptr, SiblingWindowTitle(a.title()).c_str());
  E2E_CHECK(child != nullptr);
  E2E_CHECK(sibling != nullptr);
  Pair(a, b);
  const std::vector<HWND> windows = {a.window(), b.window(), child, sibling};
  std::vector<RECT> before;
  for (HWND w : windows) before.push_back(Frame(w));
  for (HWND w : windows) {
    StrangerSends(w, kSysMoveTo, Pack(-32768, -32768));
    StrangerSends(w, kSysResizeTo, Pack(200, 100));
  }
  Settle(windows);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (!SameRect(before[i], Frame(windows[i]))) {
      throw Failure{"window " + std::to_string(i) + " moved from " + Describe(before[i]) + " to " +
                    Describe(Frame(windows[i]))};
    }
  }
  E2E_CHECK(Running());

  // An attach naming the stranger's window, while A moves.
  const ProgramRun listened = RunStranger(L"listen " + Hex(a.window()) + L" 1500", [&] {
    PumpFor(300);
    a.MoveBy(40, 0);
  });
  E2E_CHECK_EQ(listened.exitCode, 0u);
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());

  // A bracket nobody closes: after its bound the partner follows again.
  StrangerSends(a.window(), kSysBeginHostMove);
  PumpFor(1300);
  E2E_CHECK(PartnerFollows(a, b, 40));
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());

  StrangerSends(b.window(), kSysDetachClient);
  if (!WaitUntil([&] { return !Running(); })) throw Failure{"the pairing still runs after a stranger's detach"};
  E2E_CHECK(!PartnerFollows(a, b, 40));
  E2E_CHECK(!PartnerFollows(b, a, -40));
}

// A bracket a stranger opened does not hide the window's destruction.
E2E_TEST(APairedWindowDestroyedInsideAStrangersBracketEndsThePairing) {
  auto [a, b] = PairedTargets();
  StrangerSends(b.window(), kSysBeginHostMove);
  PostMessageW(b.window(), kCmdDestroySelf, 0, 0);
  if (!WaitUntil([&] { return !Running(); })) throw Failure{"the pairing still runs after the window's destruction"};
}

E2E_TEST(QntpairCommandLine) {
  const ProgramRun help = RunQntpair(L"--help");
  E2E_CHECK(help.finished);
  E2E_CHECK_EQ(help.exitCode, DWORD{0});
  ExpectOutput(help, "--first");
  const ProgramRun wrong = RunQntpair(L"--frist x");
  E2E_CHECK_EQ(wrong.exitCode, DWORD{2});
  const ProgramRun missing = RunQntpair(L"--first \"no such window 42\" --second x");
  E2E_CHECK_EQ(missing.exitCode, DWORD{1});
  ExpectOutput(missing, "no window titled");
  Target a(L"A", At(100, 100, 500, 400));
  const ProgramRun same = RunQntpair(L"--first \"" + a.title() + L"\" --second " + [&] {
    wchar_t hex[32];
    std::swprintf(hex, 32, L"0x%X", Value(a.window()));
    return std::wstring(hex);
  }());
  E2E_CHECK_EQ(same.exitCode, DWORD{1});
  ExpectOutput(same, "are the same");
}

E2E_TEST(QntpairPairsAndEndsWhenAWindowsProcessIsKilled) {
  Target a(L"A", At(100, 100, 500, 400));
  Target b(L"B", At(900, 300, 400, 400));
  bool paired = false;
  const ProgramRun run = RunQntpair(L"--first \"" + a.title() + L"\" --second \"" + b.title() + L"\"", [&] {
    // The windows stand side by side before StartPairing has returned; a
    // window lost before then makes the start no success, so wait for the word.
    paired = WaitUntil([&] {
      return SideBySide(a.window(), b.window()) && ReadQntpairOutput().find("are paired") != std::string::npos;
    }, 8000);
    b.Kill();  // no destruction notice reaches anyone
  });
  if (!paired) throw Failure{"qntpair did not arrange the windows: " + run.output};
  E2E_CHECK(run.finished);
  E2E_CHECK_EQ(run.exitCode, DWORD{0});
  ExpectOutput(run, "no longer exists");
}

// ---- qntpair: finding and picking windows ---------------------------------------------

std::wstring HexOf(HWND window) {
  wchar_t hex[32];
  std::swprintf(hex, 32, L"0x%llX", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
  return hex;
}

DWORD ProcessOf(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process;
}

// The line of qntpair's output that names window, or "".
std::string LineFor(const ProgramRun& run, HWND window) {
  const std::string handle = Narrow(HexOf(window)) + " ";
  std::size_t start = 0;
  while (start < run.output.size()) {
    std::size_t end = run.output.find('\n', start);
    if (end == std::string::npos) end = run.output.size();
    const std::string line = run.output.substr(start, end - start);
    if (line.find(handle) != std::string::npos) return line;
    start = end + 1;
  }
  return {};
}

// A visible tool window of this process, which qntpair must leave alone.
struct ToolWindow {
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, L"QNTLib.e2e.Host", L"QNT e2e tool window",
                                WS_OVERLAPPED | WS_CAPTION, 50, 700, 200, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ToolWindow() { ShowWindow(window, SW_SHOWNOACTIVATE); }
  ~ToolWindow() { DestroyWindow(window); }
};

E2E_TEST(QntpairListsThePairableWindows) {
  Target a(L"Listed", At(100, 100, 500, 400));
  Target b(L"Listed unaware", At(700, 100, 300, 200), true);
  ToolWindow tool;
  E2E_CHECK(IsWindowVisible(tool.window));
  const ProgramRun list = RunQntpair(L"--list");
  E2E_CHECK(list.finished);
  E2E_CHECK_EQ(list.exitCode, DWORD{0});
  for (const Target* target : {&a, &b}) {
    const std::string line = LineFor(list, target->window());
    if (line.empty()) throw Failure{"--list does not list " + Narrow(target->title()) + ": " + list.output};
    for (const std::string& part : {" " + std::to_string(ProcessOf(target->window())) + " ", std::string("64-bit"),
                                    std::string("qnt_target.exe"), std::string("QNTLib.e2e.Target"),
                                    Narrow(target->title())}) {
      if (line.find(part) == std::string::npos) throw Failure{"--list line lacks \"" + part + "\": " + line};
    }
  }
  if (b.Command(kCmdIsDpiAware) == 0 && LineFor(list, b.window()).find(" unaware ") == std::string::npos) {
    throw Failure{"--list does not call the unaware window unaware: " + LineFor(list, b.window())};
  }
  // Hidden, tool and IME windows are left out.
  E2E_CHECK(LineFor(list, hostWindow).empty());
  E2E_CHECK(LineFor(list, tool.window).empty());
  E2E_CHECK(list.output.find("Default IME") == std::string::npos);
}

E2E_TEST(QntpairNamesWindowsByTitleSubstringAndImageName) {
  PairingGuard guard;
  const std::wstring solo = L"qnt_solo_" + std::to_wstring(GetCurrentProcessId()) + L".exe";
  E2E_CHECK(CopyFileW((programDir + L"qnt_target.exe").c_str(), (programDir + solo).c_str(), FALSE));
  struct RemoveCopy {
    std::wstring path;
    ~RemoveCopy() { DeleteFileW(path.c_str()); }
  } removeCopy{programDir + solo};
  const std::wstring pid = std::to_wstring(GetCurrentProcessId());
  Target twin1(L"Twin", At(100, 100, 400, 300));
  Target twin2(L"Twin", At(100, 500, 400, 300));
  ToolWindow tool;
  // Two shown windows of this process with one exact title: once the topmost
  // of them was taken without a word.
  const std::wstring sameTitle = L"QNT same title " + pid;
  struct ShownWindow {
    HWND window;
    explicit ShownWindow(const std::wstring& title, int y)
        : window(CreateWindowExW(0, L"QNTLib.e2e.Host", title.c_str(), WS_OVERLAPPEDWINDOW, 1300, y, 300, 200,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {
      ShowWindow(window, SW_SHOWNOACTIVATE);
    }
    ~ShownWindow() { DestroyWindow(window); }
  } same1(sameTitle, 50), same2(sameTitle, 300);
  const std::string hidden = Narrow(HexOf(hostWindow));
  {
    Target single(L"Solo", At(900, 300, 400, 300), false, solo);
    const RECT stays = Frame(single.window());
    struct Row {
      std::wstring first;
      std::vector<std::string> says;
    };
    const Row rows[] = {
        // Several matches are listed, and nothing is paired.
        {L"\"~qnt twin " + pid + L"-\"",
         {"2 windows whose title contains", Narrow(HexOf(twin1.window())), Narrow(HexOf(twin2.window()))}},
        {L"exe:qnt_target.exe", {"windows of the program", Narrow(HexOf(twin1.window()))}},
        {L"\"" + sameTitle + L"\"",
         {"2 windows titled", Narrow(HexOf(same1.window)), Narrow(HexOf(same2.window))}},
        // No match; the hidden, tool and IME windows that match are not taken.
        {L"\"Default IME\"", {"no window titled \xE2\x80\x9C" "Default IME", "hidden, tool or IME window"}},
        {L"\"QNT e2e tool window\"", {"no window titled", "1 hidden, tool or IME window matches"}},
        {L"\"~no such window " + pid + L"\"", {"no window whose title contains"}},
        {L"exe:no_such_program.exe", {"no window of the program"}},
        // A hidden window given by its handle is refused.
        {HexOf(hostWindow), {hidden + " is hidden"}},
    };
    for (const Row& row : rows) {
      const ProgramRun run = RunQntpair(L"--first " + row.first + L" --second \"" + single.title() + L"\"");
      if (run.exitCode != 1 || run.output.find("are paired") != std::string::npos) {
        throw Failure{"--first " + Narrow(row.first) + ": exit status " + std::to_string(run.exitCode) + ": " +
                      run.output};
      }
      for (const std::string& part : row.says) {
        if (run.output.find(part) == std::string::npos) {
          throw Failure{"--first " + Narrow(row.first) + ": the output lacks \"" + part + "\": " + run.output};
        }
      }
      E2E_CHECK(SameRect(Frame(single.window()), stays));
    }

    // One match each: a title substring in another case, and an image name.
    bool paired = false;
    const std::wstring part = twin2.title().substr(twin2.title().find(L' ', 4));  // " <pid>-<n>"
    const ProgramRun run = RunQntpair(L"--first \"~TWIN" + part + L"\" --second exe:" + solo, [&] {
      paired = WaitUntil([&] {
        return SideBySide(twin2.window(), single.window()) &&
               ReadQntpairOutput().find("are paired") != std::string::npos;
      }, 8000);
      PostMessageW(single.window(), kCmdDestroySelf, 0, 0);
    });
    if (!paired) throw Failure{"qntpair did not pair the windows it was given by name: " + run.output};
    E2E_CHECK_EQ(run.exitCode, DWORD{0});
    ExpectOutput(run, Narrow(HexOf(twin2.window())) + " and ");
  }
}

// The runner's xdotool clicks the middle of window's client area.
void ClickInto(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  POINT middle{client.right / 2, client.bottom / 2};
  ClientToScreen(window, &middle);
  Xdo("mousemove " + std::to_string(middle.x) + " " + std::to_string(middle.y) + " sleep 0.2 click 1 sleep 0.2");
}

bool WaitForOutput(const std::string& part, DWORD milliseconds = 8000) {
  return WaitUntil([&] { return ReadQntpairOutput().find(part) != std::string::npos; }, milliseconds);
}

E2E_TEST(QntpairPicksTheClickedWindows) {
  Target a(L"Picked A", At(100, 100, 500, 400));
  Target b(L"Picked B", At(900, 500, 400, 300));
  bool paired = false;
  std::string step = "the prompt";
  const ProgramRun run = RunQntpair(L"--pick", [&] {
    if (!WaitForOutput("click the first window")) return;
    ClickInto(a.window());
    step = "the first click";
    if (!WaitForOutput("Now click the second window")) return;
    ClickInto(a.window());  // the same window again is not taken
    step = "the repeated click";
    if (!WaitForOutput("the first window again")) return;
    ClickInto(b.window());
    step = "the second click";
    paired = WaitUntil([&] {
      return SideBySide(a.window(), b.window()) && ReadQntpairOutput().find("are paired") != std::string::npos;
    }, 8000);
    b.Kill();
  });
  if (!paired) throw Failure{"qntpair --pick did not get past " + step + ": " + run.output};
  ExpectOutput(run, "first window: " + Narrow(HexOf(a.window())));
  ExpectOutput(run, "second window: " + Narrow(HexOf(b.window())));
  E2E_CHECK_EQ(run.exitCode, DWORD{0});
}

E2E_TEST(QntpairPickIsCancelledByEscapeAndCtrlC) {
  Target a(L"Not picked", At(100, 100, 500, 400));
  // The keys go to the focused window: the target's, where Wine sees them.
  for (const char* keys : {"Escape", "ctrl+c"}) {
    const RECT stays = Frame(a.window());
    const ProgramRun run = RunQntpair(L"--pick", [&] {
      if (!WaitForOutput("click the first window")) return;
      SetForegroundWindow(a.window());
      WaitUntil([&] { return GetForegroundWindow() == a.window(); }, 2000);
      Xdo(std::string("key ") + keys + " sleep 0.2");
    });
    if (!run.finished || run.exitCode != 3) {
      throw Failure{std::string(keys) + " did not cancel --pick (exit status " + std::to_string(run.exitCode) +
                    "): " + run.output};
    }
    ExpectOutput(run, "cancelled; nothing was paired");
    E2E_CHECK(SameRect(Frame(a.window()), stays));
  }
}

E2E_TEST(QntpairPrintsTheLibrarysReasonNextToTheResultCode) {
  Target a(L"A", At(100, 100, 500, 400));
  Target b(L"B", At(900, 300, 400, 300));
  const ProgramRun run = RunQntpair(L"--first \"" + a.title() + L"\" --second \"" + b.title() + L"\" --dll \"" +
                                    programDir + L"qnt_refusing_library.dll\"");
  E2E_CHECK_EQ(run.exitCode, DWORD{1});
  ExpectOutput(run, "StartPairing returned 3: the windows cannot be paired: "
                    "The stand-in library refuses every pairing (a second line)");
}

// ---- Why a call failed: GetLastErrorTextQNT -------------------------------------------

// The calling thread's reason, as a host reads it (ASCII for the checks).
std::string LastErrorText() {
  auto get = reinterpret_cast<QNT_GetLastErrorTextFn>(
      reinterpret_cast<void*>(GetProcAddress(dll, QNT_GET_LAST_ERROR_TEXT_EXPORT)));
  if (get == nullptr) throw Failure{"QNTLib.dll has no GetLastErrorTextQNT"};
  wchar_t buffer[1024];
  const int32_t length = get(buffer, 1024);
  if (length < 0 || length >= 1024) throw Failure{"GetLastErrorTextQNT gave the length " + std::to_string(length)};
  return Narrow(std::wstring(buffer, static_cast<std::size_t>(length)));
}

E2E_TEST(LastErrorTextNamesTheCauseOfEachRefusal) {
  auto byName = GetProcAddress(dll, QNT_GET_LAST_ERROR_TEXT_EXPORT);
  E2E_CHECK(byName != nullptr);
  E2E_CHECK(byName == GetProcAddress(dll, MAKEINTRESOURCEA(3)));
  auto [a, b] = TwoTargets({L"A", At(100, 100, 500, 400)}, {L"B", At(700, 100, 500, 400)});
  const uint32_t host = Value(hostWindow), first = Value(a.window()), second = Value(b.window());
  HANDLE thread = nullptr, quit = nullptr;
  DWORD threadId = 0;
  const uint32_t otherThreadHost = Value(CreateWindowOnOtherThread(thread, threadId, quit));
  HWND gone = CreateWindowExW(0, L"QNTLib.e2e.Host", L"gone", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  DestroyWindow(gone);
  const std::string goneHex = Narrow(HexOf(gone));

  E2E_CHECK_EQ(qnt->StopPairing(), QNT_STOP_NOT_RUNNING);
  E2E_CHECK(LastErrorText() == "No pairing is active\n");
  struct Row {
    const char* what;
    uint32_t host, first, second;
    int32_t expected;
    std::string says;
  };
  const Row rows[] = {
      {"first window 0", host, 0, second, QNT_START_ZERO_WINDOW, "The first window is 0"},
      {"second window 0", host, first, 0, QNT_START_ZERO_WINDOW, "The second window is 0"},
      {"host 0, no visible window in this process", 0, first, second, QNT_START_NO_HOST, "No host window"},
      {"same window twice", host, first, first, QNT_START_REFUSED,
       "the same, " + Narrow(HexOf(a.window()))},
      {"second window does not exist", host, first, Value(gone), QNT_START_REFUSED,
       "The second window " + goneHex + " does not exist"},
      {"host window does not exist", Value(gone), first, second, QNT_START_REFUSED,
       "The host window " + goneHex + " does not exist"},
      {"host window of another process", first, first, second, QNT_START_REFUSED, "belongs to another process"},
      {"host window of another thread of this process", otherThreadHost, first, second, QNT_START_REFUSED,
       "belongs to another thread"},
  };
  for (const Row& row : rows) {
    const int32_t got = qnt->StartPairing(row.host, row.first, row.second);
    const std::string text = LastErrorText();
    if (got != row.expected || text.find(row.says) == std::string::npos) {
      throw Failure{std::string(row.what) + ": StartPairing returned " + std::to_string(got) + " with the text \"" +
                    text + "\""};
    }
  }
  SetEvent(quit);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  CloseHandle(quit);
  // A success leaves the text empty; so does a stop that ended a pairing.
  E2E_CHECK_EQ(qnt->StartPairing(host, first, second), QNT_START_OK);
  E2E_CHECK(LastErrorText().empty());
  E2E_CHECK_EQ(qnt->StopPairing(), QNT_STOP_OK);
  E2E_CHECK(LastErrorText().empty());
}

// ---- 32-bit windows ----------------------------------------------------------------

// The x86 build's products beside this one's, as a host author ships them.
void Require32BitBuild() {
  for (const wchar_t* file : {L"QNTLib32.dll", L"qnthook32.exe", L"qnthook64.exe", L"qnt_target32.exe",
                              L"qntpair32.exe"}) {
    if (GetFileAttributesW((programDir + file).c_str()) == INVALID_FILE_ATTRIBUTES) {
      throw Skip{"no " + Narrow(file) + " beside the x64 build: build the mingw32 preset first"};
    }
  }
}

// The processes of the prefix whose program file is name, by identifier.
std::vector<DWORD> ProcessesNamed(const wchar_t* name) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) throw Failure{"no process snapshot"};
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, name) == 0) found.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return found;
}

bool NoHelperRuns() {
  return WaitUntil([] { return ProcessesNamed(L"qnthook32.exe").empty() && ProcessesNamed(L"qnthook64.exe").empty(); },
                   5000);
}

#define E2E_CHECK_NO_HELPER()                                                                     \
  do {                                                                                            \
    if (!NoHelperRuns()) {                                                                        \
      throw Failure{std::string(__FILE__ ":") + std::to_string(__LINE__) + ": a helper still runs"}; \
    }                                                                                             \
  } while (0)

// After the pairing's end neither window follows the other and no client
// reports: the clients have removed their hooks.
void CheckDetached(const Target& a, const Target& b) {
  PumpFor(200);
  reportsSeen = 0;
  E2E_CHECK(!PartnerFollows(a, b, 40));
  E2E_CHECK(!PartnerFollows(b, a, -40));
  E2E_CHECK_EQ(reportsSeen, 0);
}

E2E_TEST(A32BitWindowPairsWithA64BitOneAndFollowsBothWays) {
  Require32BitBuild();
  for (bool firstIs32 : {false, true}) {
    auto [a, b] = TwoTargets({L"A", At(100, 100, 500, 400), false, firstIs32 ? kTarget32 : kTarget64},
                             {L"B", At(700, 300, 500, 400), false, firstIs32 ? kTarget64 : kTarget32});
    const ULONGLONG before = GetTickCount64();
    E2E_CHECK_EQ(qnt->StartPairing(Value(hostWindow), Value(a.window()), Value(b.window())), QNT_START_OK);
    // What the helper's start costs, for the record (not a check).
    Log("[ NOTE ] StartPairing with the helper took " + std::to_string(GetTickCount64() - before) + " ms");
    Settle({a.window(), b.window()});
    E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
    // The helper only places the attach hook: it ended once the client answered.
    E2E_CHECK_NO_HELPER();
    CheckSharedEdgeDrag(a, b);
    reportsSeen = 0;
    a.MoveBy(60, 40);
    Settle({a.window(), b.window()});
    E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
    b.MoveBy(-30, 50);
    Settle({a.window(), b.window()});
    E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
    E2E_CHECK(reportsSeen > 0);  // both clients report: the detach check below can see reports
    CaptionDrag(a.window(), b.window(), 120, 80);
    E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
    CaptionDrag(b.window(), a.window(), -60, 90);
    E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
    E2E_CHECK_EQ(qnt->StopPairing(), QNT_STOP_OK);
    E2E_CHECK_NO_HELPER();
    CheckDetached(a, b);
  }
}

E2E_TEST(A32BitWindowActivatesMinimizesRestoresAndMaximizesWithItsPartner) {
  Require32BitBuild();
  auto [a, b] = PairedTargets({L"A", At(100, 100, 600, 400)}, {L"B32", At(700, 300, 300, 400), false, kTarget32});
  CheckMinimizeAndRestoreTogether(a, b, b.window());
  CheckMinimizeAndRestoreTogether(a, b, a.window());
  CheckJointMaximizeAndItsEnd(a, b, b.window());
  CheckJointMaximizeAndItsEnd(a, b, a.window());
  CheckActivationPutsThePartnerBehind(a, b);
}

E2E_TEST(AnUnaware32BitTargetIsMovedThroughItsClient) {
  Require32BitBuild();
  CheckUnawarePartnerFollows(true);
}

E2E_TEST(ClosingThe32BitWindowEndsThePairingAndTheHelper) {
  Require32BitBuild();
  auto [a, b] = PairedTargets({L"A", At(100, 100, 500, 400)}, {L"B32", At(700, 300, 500, 400), false, kTarget32});
  PostMessageW(b.window(), kCmdDestroySelf, 0, 0);
  if (!WaitUntil([&] { return !Running(); })) throw Failure{"the pairing still runs after the 32-bit window's end"};
  E2E_CHECK_NO_HELPER();
}

// Anyone can start the helper program; without a host's inherited channel it
// hooks nothing for anyone, whatever its command line says.
E2E_TEST(AHelperStartedByAStrangerHooksNothing) {
  Require32BitBuild();
  Target b(L"B32", At(700, 300, 500, 400), false, kTarget32);
  const DWORD thread = GetWindowThreadProcessId(b.window(), nullptr);
  const std::wstring threadWord = L"--thread " + std::to_wstring(thread);
  // A channel of the stranger's own, by name, as one could once be given.
  const std::wstring channel = L"Local\\QNT.e2e.Stranger." + std::to_wstring(GetCurrentProcessId());
  HANDLE named[] = {CreateEventW(nullptr, TRUE, FALSE, (channel + L".Ready").c_str()),
                    CreateEventW(nullptr, TRUE, FALSE, (channel + L".Stop").c_str())};
  const struct {
    const char* name;
    std::wstring line;
    DWORD failure;  // the exit code's low byte: HelperBadCommand, HelperHostGone
  } cases[] = {
      {"only a thread", threadWord, 2},
      {"a named channel of its own",
       L"--host " + std::to_wstring(GetCurrentProcessId()) + L" --channel " + channel + L" " + threadWord, 2},
      // A new process holds handles of its own at small values (under Wine 4
      // is one that cannot be waited on).
      {"guessed handle values",
       L"--release " + std::to_wstring(QNT_RELEASE) + L" --host 4 --ready 8 --stop 12 " + threadWord, 3},
  };
  for (const auto& c : cases) {
    std::wstring command = L"\"" + programDir + L"qnthook32.exe\" " + c.line;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    E2E_CHECK(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    CloseHandle(process.hThread);
    const bool ended = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 9);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (!ended) throw Failure{std::string(c.name) + ": the helper did not end by itself"};
    if ((code & 0xFF) != c.failure || code >= 0x01000000) {
      throw Failure{std::string(c.name) + ": exit code " + std::to_string(code) + ", expected the failure " +
                    std::to_string(c.failure)};
    }
    // An attach sent to the window reaches an attach procedure only if the
    // helper hooked its thread; a client there would answer this window.
    readySeen = 0;
    SendMessageTimeoutW(b.window(), systemMessage, 1 /* SysAttachClient */, reinterpret_cast<LPARAM>(hostWindow),
                        SMTO_NORMAL, 2000, nullptr);
    PumpFor(300);
    if (readySeen != 0) throw Failure{std::string(c.name) + ": the target attached to this window"};
  }
  for (HANDLE event : named) CloseHandle(event);
}

// The library under test, loaded from a folder of its own for the case's
// length, with the files a host ships beside it (each copied from this
// build's folder under the name it is shipped as).
class LibraryFrom {
 public:
  explicit LibraryFrom(const std::vector<std::pair<std::wstring, std::wstring>>& files)
      : directory_(programDir + L"shipped-" + std::to_wstring(GetCurrentProcessId()) + L"\\") {
    CreateDirectoryW(directory_.c_str(), nullptr);
    for (const auto& [from, to] : files) {
      if (!CopyFileW((programDir + from).c_str(), (directory_ + to).c_str(), FALSE)) {
        throw Failure{"cannot copy " + Narrow(from)};
      }
      copied_.push_back(directory_ + to);
    }
    UnloadLibraryUnderTest();
    dll = LoadLibraryW((directory_ + L"QNTLib.dll").c_str());
    qnt = dll == nullptr ? nullptr : GetModuleTable(dll);
    if (qnt == nullptr) throw Failure{"cannot load the shipped QNTLib.dll"};
  }
  LibraryFrom(const LibraryFrom&) = delete;
  LibraryFrom& operator=(const LibraryFrom&) = delete;
  // After the targets have ended (one of them holds the other library).
  ~LibraryFrom() {
    if (Running()) qnt->StopPairing();
    UnloadLibraryUnderTest();
    for (const std::wstring& file : copied_) {
      for (int i = 0; i < 50 && !DeleteFileW(file.c_str()); ++i) Sleep(100);
    }
    RemoveDirectoryW(directory_.c_str());
    try {
      LoadLibraryUnderTest();
    } catch (const Failure&) {
      // The runner's next case loads it afresh.
    }
  }

 private:
  std::wstring directory_;
  std::vector<std::wstring> copied_;
};

bool SlowHelperAwake(DWORD process) {
  HANDLE awake = OpenEventW(SYNCHRONIZE, FALSE, (kSlowHelperAwakeEvent + std::to_wstring(process)).c_str());
  if (awake == nullptr) return false;
  CloseHandle(awake);
  return true;
}

// A helper that takes its time to start (a busy machine, a virus scan) holds
// the start for seconds: meanwhile the host thread handles what other threads
// send it, and the start pairs once the helper answers.
E2E_TEST(The32BitStartHandlesASentMessageFromAnotherThreadWhileTheHelperStarts) {
  Require32BitBuild();
  if (GetFileAttributesW((programDir + L"qnt_slow_hook32.exe").c_str()) == INVALID_FILE_ATTRIBUTES) {
    throw Skip{"no qnt_slow_hook32.exe beside the x64 build: build the mingw32 preset first"};
  }
  LibraryFrom shipped({{L"QNTLib.dll", L"QNTLib.dll"}, {L"QNTLib32.dll", L"QNTLib32.dll"},
                       {L"qnt_slow_hook32.exe", L"qnthook32.exe"}});
  Target a(L"A", At(100, 100, 500, 400));
  Target b(L"B32", At(700, 300, 500, 400), false, kTarget32);
  // Another thread asks the host window as soon as the helper runs: its send
  // waits until the host thread handles it.
  struct Asker {
    DWORD_PTR answer = 0;
    bool sent = false;
  } asker;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* context) -> DWORD {
        auto& asked = *static_cast<Asker*>(context);
        for (int i = 0; i < 1000 && slowHelper == 0; ++i) {
          const std::vector<DWORD> found = ProcessesNamed(L"qnthook32.exe");
          if (!found.empty()) slowHelper = found.front();
          else Sleep(5);
        }
        if (slowHelper == 0) return 1;
        asked.sent = SendMessageTimeoutW(hostWindow, kAskDuringStart, 0, 0, SMTO_NORMAL, 20000, &asked.answer) != 0;
        return 0;
      },
      &asker, 0, nullptr);
  E2E_CHECK(thread != nullptr);
  startRunning = true;
  const int32_t started = qnt->StartPairing(Value(hostWindow), Value(a.window()), Value(b.window()));
  startRunning = false;
  WaitForSingleObject(thread, 30000);
  CloseHandle(thread);
  if (started != QNT_START_OK) throw Failure{"StartPairing returned " + std::to_string(started) + ": " + LastErrorText()};
  if (!asker.sent) throw Failure{"the other thread's send was not answered (helper found: " + std::to_string(slowHelper) + ")"};
  if (asker.answer != 1) throw Failure{"the host thread handled the other thread's send only after the helper's pause"};
  Settle({a.window(), b.window()});
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  E2E_CHECK_EQ(qnt->StopPairing(), QNT_STOP_OK);
  E2E_CHECK_NO_HELPER();
}

// What qntpair says and does for windows of the other bitness.
std::wstring PairArguments(const Target& a, const Target& b) {
  return L"--first \"" + a.title() + L"\" --second \"" + b.title() + L"\"";
}

// Paired (a window of the other bitness only ever is through the helper),
// and the helper, its attach hook placed and answered, has ended.
bool PairedBy(const std::string& helper, const Target& a, const Target& b) {
  std::wstring wide(helper.begin(), helper.end());
  return WaitUntil([&] {
    return SideBySide(a.window(), b.window()) && ReadQntpairOutput().find("are paired") != std::string::npos &&
           ProcessesNamed(wide.c_str()).empty();
  }, 10000);
}

// qntpair pairs a 64-bit window with a 32-bit one through qnthook32; act
// runs once it says so, while it still runs.
ProgramRun RunQntpairOn64And32BitWindows(const std::function<void(Target& second)>& act) {
  Target a(L"A", At(100, 100, 500, 400));
  Target b(L"B32", At(900, 300, 400, 400), false, kTarget32);
  bool paired = false;
  const ProgramRun run = RunQntpair(PairArguments(a, b), [&] {
    paired = PairedBy("qnthook32.exe", a, b);
    act(b);
  });
  if (!paired) throw Failure{"qntpair did not pair through the helper: " + run.output};
  E2E_CHECK(run.finished);
  return run;
}

E2E_TEST(QntpairEndsWhenThe32BitWindowsProcessIsKilledAndNoHelperStays) {
  Require32BitBuild();
  const ProgramRun run = RunQntpairOn64And32BitWindows([](Target& second) { second.Kill(); });
  E2E_CHECK_EQ(run.exitCode, DWORD{0});
  ExpectOutput(run, "no longer exists");
  E2E_CHECK_NO_HELPER();
}

E2E_TEST(AKilledHostLeavesNoHelperRunning) {
  Require32BitBuild();
  const ProgramRun run = RunQntpairOn64And32BitWindows([](Target&) {
    for (DWORD id : ProcessesNamed(L"qntpair.exe")) {
      HANDLE host = OpenProcess(PROCESS_TERMINATE, FALSE, id);
      if (host != nullptr) TerminateProcess(host, 9), CloseHandle(host);
    }
  });
  E2E_CHECK_EQ(run.exitCode, DWORD{9});
  E2E_CHECK_NO_HELPER();
}

E2E_TEST(Qntpair32PairsTwo64BitWindows) {
  Require32BitBuild();
  Target a(L"A", At(100, 100, 500, 400));
  Target b(L"B", At(900, 300, 400, 400));
  bool paired = false, followed = false;
  const ProgramRun run = RunQntpair(PairArguments(a, b), [&] {
    paired = PairedBy("qnthook64.exe", a, b);
    if (paired) {
      a.MoveBy(50, 30);
      Settle({a.window(), b.window()});
      followed = SideBySide(a.window(), b.window());
      b.MoveBy(-20, 40);
      Settle({a.window(), b.window()});
      followed = followed && SideBySide(a.window(), b.window());
    }
    b.Kill();
  }, 15000, L"qntpair32.exe");
  if (!paired) throw Failure{"qntpair32 did not pair through qnthook64: " + run.output};
  E2E_CHECK(followed);
  E2E_CHECK(run.finished);
  E2E_CHECK_EQ(run.exitCode, DWORD{0});
  ExpectOutput(run, "no longer exists");
  E2E_CHECK_NO_HELPER();
}

// A library shipped without the helper: the 32-bit window is refused with
// 3, and qntpair names the missing file.
E2E_TEST(QntpairNamesTheHelperALibraryWasShippedWithout) {
  Require32BitBuild();
  const std::wstring lonely = programDir + L"lonely-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(lonely.c_str(), nullptr);
  E2E_CHECK(CopyFileW((programDir + L"QNTLib.dll").c_str(), (lonely + L"QNTLib.dll").c_str(), FALSE));
  Target a(L"A", At(100, 100, 500, 400));
  Target b(L"B32", At(900, 300, 400, 400), false, kTarget32);
  const ProgramRun run = RunQntpair(PairArguments(a, b) + L" --dll \"" + lonely + L"QNTLib.dll\"");
  DeleteFileW((lonely + L"QNTLib.dll").c_str());
  RemoveDirectoryW(lonely.c_str());
  E2E_CHECK_EQ(run.exitCode, DWORD{1});
  ExpectOutput(run, "32-bit process");
  ExpectOutput(run, "qnthook32.exe is missing beside QNTLib.dll");
  E2E_CHECK(ProcessesNamed(L"qnthook32.exe").empty());
}

// ---- Wine's own programs, paired through qntpair, driven by real input ----------------

// A program that ships with Wine, started from the prefix's system folders,
// and its first shown top-level window.
class WineProgram {
 public:
  explicit WineProgram(const std::wstring& path) {
    std::wstring command = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
      throw Skip{"cannot start " + Narrow(path) + ", error " + std::to_string(GetLastError())};
    }
    CloseHandle(process_.hThread);
    if (!WaitUntil([&] { return (window_ = ShownWindowOf(process_.dwProcessId)) != nullptr; }, 15000)) {
      throw Failure{Narrow(path) + " opened no window"};
    }
    Settle({window_});
  }
  WineProgram(const WineProgram&) = delete;
  WineProgram& operator=(const WineProgram&) = delete;
  ~WineProgram() { Kill(); }

  HWND window() const { return window_; }
  void Kill() {
    if (process_.hProcess == nullptr) return;
    TerminateProcess(process_.hProcess, 9);
    WaitForSingleObject(process_.hProcess, 5000);
    CloseHandle(process_.hProcess);
    process_.hProcess = nullptr;
  }

 private:
  static HWND ShownWindowOf(DWORD process) {
    for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == process && IsWindowVisible(w) && GetWindow(w, GW_OWNER) == nullptr) return w;
    }
    return nullptr;
  }

  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

// A click of the primary button at point, approached from the side first
// (Wine picks the hit-test area from pointer motion).
void ClickAt(POINT point) {
  Xdo("mousemove " + std::to_string(point.x - 6) + " " + std::to_string(point.y) + " sleep 0.2 mousemove " +
      std::to_string(point.x) + " " + std::to_string(point.y) + " sleep 0.2 click 1 sleep 0.3");
}

void ClickButton(HWND window, LRESULT hit) {
  POINT point;
  if (!CaptionButtonPoint(window, hit, point)) throw Failure{"no caption button " + std::to_string(hit) + " found"};
  ClickAt(point);
}

// Activates window with a click on its caption.
void ClickCaption(HWND window) {
  ClickAt(CaptionDragPoint(window));
  if (!WaitUntil([&] { return GetForegroundWindow() == window; })) {
    throw Failure{"the caption click did not activate the window: " + ZOrder()};
  }
}

// Wine's notepad (notepadPath: the 64-bit or the 32-bit one) first and
// winemine (no sizing border, no maximize box) second, paired by qntpair:
// the buttons of the window that is not active take the pair along, and a
// drag of winemine moves notepad without resizing it.
void CheckWinesProgramsPairedByQntpair(const std::wstring& notepadPath) {
  WineProgram notepad(notepadPath);
  WineProgram winemine(L"C:\\windows\\system32\\winemine.exe");
  const HWND a = notepad.window();
  const HWND b = winemine.window();
  std::string failure;
  const ProgramRun run = RunQntpair(L"--first " + HexOf(a) + L" --second " + HexOf(b), [&] {
    try {
      if (!WaitUntil([&] { return ReadQntpairOutput().find("are paired") != std::string::npos; }, 8000)) {
        throw Failure{"qntpair did not pair the windows"};
      }
      Settle({a, b});
      const RECT fa = Frame(a), fb = Frame(b);
      const RECT work = WorkAreaOf(a);

      // The maximize button of notepad while winemine is active: the pair
      // shares the work area, winemine at its own size.
      ClickCaption(b);
      ClickButton(a, HTMAXBUTTON);
      if (!WaitUntil([&] { return !IsZoomed(a) && Near(Frame(a).left, work.left, 16); }, 3000)) {
        throw Failure{"notepad's maximize button did not take winemine along: " + Describe(Frame(a)) + " and " +
                      Describe(Frame(b))};
      }
      Settle({a, b});
      const RECT ja = Frame(a), jb = Frame(b);
      if (!(Near(jb.left, ja.right) && Near(jb.right, work.right, 16) && Near(jb.right - jb.left, fb.right - fb.left))) {
        throw Failure{"not jointly maximized: " + Describe(ja) + " and " + Describe(jb) + " in " + Describe(work)};
      }
      // Its maximize button again (notepad active now) ends the joint layout.
      ClickButton(a, HTMAXBUTTON);
      if (!WaitUntil([&] { return Near(Frame(a).right - Frame(a).left, fa.right - fa.left); }, 3000)) {
        throw Failure{"the joint maximize did not end: " + Describe(Frame(a))};
      }
      Settle({a, b});

      // The minimize button of winemine while notepad is active.
      ClickCaption(a);
      ClickButton(b, HTMINBUTTON);
      if (!WaitUntil([&] { return IsIconic(a) && IsIconic(b); }, 3000)) {
        throw Failure{std::string("winemine's minimize button did not take notepad along: notepad ") +
                      (IsIconic(a) ? "minimized" : "not minimized")};
      }
      PostMessageW(a, WM_SYSCOMMAND, SC_RESTORE, 0);
      if (!WaitUntil([&] { return !IsIconic(a) && !IsIconic(b); }, 3000)) throw Failure{"the pair did not restore"};
      Settle({a, b});

      // A drag of winemine: notepad follows at its own size.
      const RECT sa = Frame(a);
      Xdo(DragSteps(CaptionDragPoint(b), -100, -80));
      Settle({a, b});
      const RECT na = Frame(a), nb = Frame(b);
      if (!(Near(na.right - na.left, sa.right - sa.left, 0) && Near(na.bottom - na.top, sa.bottom - sa.top, 0))) {
        throw Failure{"dragging winemine resized notepad from " + Describe(sa) + " to " + Describe(na)};
      }
      if (!(Near(nb.left, na.right) && Near(nb.top, na.top) && nb.left != sa.right)) {
        throw Failure{"notepad did not follow winemine: " + Describe(na) + " and " + Describe(nb)};
      }
    } catch (const Failure& f) {
      failure = f.text;
    }
    winemine.Kill();  // qntpair ends with it
  }, 60000);
  if (!failure.empty()) throw Failure{failure + "; qntpair said: " + run.output};
  E2E_CHECK(run.finished);
}

E2E_TEST(QntpairTakesWinesNotepadAndWinemineAlongOnEveryButton) {
  CheckWinesProgramsPairedByQntpair(L"C:\\windows\\system32\\notepad.exe");
}

E2E_TEST(QntpairTakesWinesNotepad32AndWinemineAlongOnEveryButton) {
  Require32BitBuild();
  if (GetFileAttributesW(L"C:\\windows\\syswow64\\notepad.exe") == INVALID_FILE_ATTRIBUTES) {
    throw Skip{"no 32-bit Wine in the prefix"};
  }
  CheckWinesProgramsPairedByQntpair(L"C:\\windows\\syswow64\\notepad.exe");
}

// Input to a paired window is never lost: caption drags and maximize-button
// clicks of the two windows in turn, with real X input. Every drag moves its
// window by what the pointer moved, with the partner beside it; every click
// enters or leaves the joint layout. QNT_E2E_STRESS sets how many of each
// (scripts/input_stress.sh runs 200); the suite runs a few.
E2E_TEST(RealInputToAPairIsNeverLost) {
  wchar_t count[16] = L"";
  const int rounds = GetEnvironmentVariableW(L"QNT_E2E_STRESS", count, 16) > 0 ? _wtoi(count) : 6;
  PairingGuard guard;
  WineProgram notepad(L"C:\\windows\\system32\\notepad.exe");
  WineProgram regedit(L"C:\\windows\\regedit.exe");
  const HWND windows[2] = {notepad.window(), regedit.window()};
  MoveWindow(windows[0], 200, 150, 600, 450, TRUE);
  MoveWindow(windows[1], 900, 200, 500, 450, TRUE);
  E2E_CHECK_EQ(qnt->StartPairing(Value(hostWindow), Value(windows[0]), Value(windows[1])), QNT_START_OK);
  Settle({windows[0], windows[1]});
  int lostDrags = 0, lostClicks = 0;
  std::string lost;
  for (int i = 0; i < rounds; ++i) {
    const HWND mover = windows[i % 2];
    const HWND partner = windows[1 - i % 2];
    // Back and forth, so that the pair stays on the screen.
    const int dx = (i / 2) % 2 == 0 ? 60 : -60;
    const int dy = (i / 2) % 2 == 0 ? 40 : -40;
    const RECT before = Frame(mover);
    Xdo(DragSteps(CaptionDragPoint(mover), dx, dy));
    Settle({windows[0], windows[1]}, 200);
    const RECT after = Frame(mover);
    if (!Near(after.left - before.left, dx) || !Near(after.top - before.top, dy) ||
        !SideBySide(windows[0], windows[1])) {
      ++lostDrags;
      lost += " drag " + std::to_string(i) + ": " + Describe(before) + " to " + Describe(after) + ", partner " +
              Describe(Frame(partner)) + ";";
    }
  }
  for (int i = 0; i < rounds; ++i) {
    // Each click is on the window that is not active: the first click of a
    // pair of clicks enters the joint layout, the second (on the other
    // window, inactive again) leaves it.
    const HWND clicked = windows[i % 2];
    const bool entering = i % 2 == 0;
    ClickButton(clicked, HTMAXBUTTON);
    const bool acted = WaitUntil([&] {
      const RECT a = Frame(windows[0]), b = Frame(windows[1]);
      const bool joint = !IsZoomed(windows[0]) && !IsZoomed(windows[1]) && Near(a.left, WorkAreaOf(windows[0]).left, 16) &&
                         Near(b.right, WorkAreaOf(windows[0]).right, 16);
      return entering ? joint : !IsZoomed(clicked) && !joint;
    }, 3000);
    Settle({windows[0], windows[1]}, 200);
    if (!acted) {
      ++lostClicks;
      lost += std::string(" click ") + std::to_string(i) + (entering ? " (entering)" : " (leaving)") + ": " +
              Describe(Frame(windows[0])) + (IsZoomed(windows[0]) ? " maximized" : "") + " and " +
              Describe(Frame(windows[1])) + (IsZoomed(windows[1]) ? " maximized" : "") + ";";
      // Back to the side-by-side pair for the next round.
      if (IsZoomed(clicked)) PostMessageW(clicked, WM_SYSCOMMAND, SC_RESTORE, 0);
      Settle({windows[0], windows[1]}, 300);
    }
  }
  Log("input: " + std::to_string(rounds - lostDrags) + " of " + std::to_string(rounds) + " drags and " +
      std::to_string(rounds - lostClicks) + " of " + std::to_string(rounds) + " clicks acted");
  if (lostDrags + lostClicks > 0) throw Failure{"input lost:" + lost};
}

// A target whose UI thread sleeps 2 s in its attach, before the library's
// hook runs there (as a virus scan of the library's first load holds a
// thread on Windows): the start waits for it, handling what other threads
// send to the host meanwhile, and pairs once it wakes.
E2E_TEST(ATargetThatSleepsInItsAttachPairsOnceItWakes) {
  auto [a, b] = TwoTargets({L"A", At(100, 100, 500, 400)},
                           {L"Sleeper", At(700, 300, 400, 400), false, kTarget64, L"--sleep-at-attach 2000"});
  DWORD sleeper = 0;
  GetWindowThreadProcessId(b.window(), &sleeper);
  // Another thread asks the host window once the target sleeps.
  struct Asker {
    std::wstring sleepingEvent;
    DWORD_PTR answer = 0;
    bool sent = false;
  } asker{kSleepingAtAttachEvent + std::to_wstring(sleeper)};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* context) -> DWORD {
        auto& asked = *static_cast<Asker*>(context);
        HANDLE sleeping = nullptr;
        for (int i = 0; i < 2000 && sleeping == nullptr; ++i) {
          sleeping = OpenEventW(SYNCHRONIZE, FALSE, asked.sleepingEvent.c_str());
          if (sleeping == nullptr) Sleep(5);
        }
        if (sleeping == nullptr) return 1;
        CloseHandle(sleeping);
        asked.sent = SendMessageTimeoutW(hostWindow, kAskDuringWait, 0, 0, SMTO_NORMAL, 20000, &asked.answer) != 0;
        return 0;
      },
      &asker, 0, nullptr);
  E2E_CHECK(thread != nullptr);
  startRunning = true;
  const ULONGLONG before = GetTickCount64();
  const int32_t started = qnt->StartPairing(Value(hostWindow), Value(a.window()), Value(b.window()));
  const ULONGLONG took = GetTickCount64() - before;
  startRunning = false;
  WaitForSingleObject(thread, 30000);
  CloseHandle(thread);
  Log("StartPairing returned " + std::to_string(started) + " after " + std::to_string(took) +
      " ms for a target asleep 2 s in its attach");
  if (started != QNT_START_OK) throw Failure{"StartPairing returned " + std::to_string(started) + ": " + LastErrorText()};
  E2E_CHECK_EQ(b.Command(kCmdAttachSleeps), 1);
  if (!asker.sent) throw Failure{"the other thread's send was not answered"};
  if (asker.answer != 1) throw Failure{"the host thread handled the other thread's send only after the start"};
  Settle({a.window(), b.window()});
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
  a.MoveBy(40, 30);
  Settle({a.window(), b.window()});
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
}

// A window whose caption is a child of its own (a hosted title bar that
// hands the press on to the system's move loop), jointly maximized with its
// partner and dragged out by that title bar with real X input: the drag
// leaves the joint layout, and both windows get their sizes back.
E2E_TEST(AWindowWithAChildOverItsCaptionDragsOutOfTheJointMaximize) {
  auto [a, b] = TwoTargets({L"A", At(100, 100, 600, 400), false, kTarget64, L"--child-over-caption"},
                           {L"B", At(700, 300, 300, 400)});
  const HWND titleBar = FindWindowExW(a.window(), nullptr, kTitleBarClass, nullptr);
  E2E_CHECK(titleBar != nullptr);
  Pair(a, b);
  const RECT fa = Frame(a.window()), fb = Frame(b.window());
  PostMessageW(a.window(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Settle({a.window(), b.window()}, 500);
  const RECT work = WorkAreaOf(a.window());
  const RECT ma = Frame(a.window()), mb = Frame(b.window());
  const long slack = 16;
  if (!(Near(ma.left, work.left, slack) && Near(mb.right, work.right, slack) && Near(ma.top, work.top, slack))) {
    throw Failure{"not jointly maximized: " + Describe(ma) + " and " + Describe(mb) + " in " + Describe(work)};
  }
  const RECT bar = Frame(titleBar);
  const POINT press{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
  E2E_CHECK(WindowFromPoint(press) == titleBar);
  Xdo(DragSteps(press, 0, 80));
  Settle({a.window(), b.window()}, 500);
  const RECT ra = Frame(a.window()), rb = Frame(b.window());
  if (!(Near(ra.right - ra.left, fa.right - fa.left) && Near(rb.right - rb.left, fb.right - fb.left))) {
    throw Failure{"the drag by the title bar did not leave the joint maximize: " + Describe(ra) + " and " +
                  Describe(rb) + ", before it " + Describe(fa) + " and " + Describe(fb)};
  }
  E2E_CHECK_SIDE_BY_SIDE(a.window(), b.window());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  programDir = ProgramDirectory();
  const std::wstring only = argc > 1 ? argv[1] : L"";

  functionMessage = RegisterWindowMessageW(kFunctionMessageName);
  systemMessage = RegisterWindowMessageW(kSystemMessageName);
  // Never shown: with no visible window in this process, host 0 must give 2.
  hostWindow = CreateHostWindow(HostProc, L"QNTLib.e2e.Host", L"e2e host", WS_OVERLAPPED, 0, 0, 0, 0);

  int passed = 0, failed = 0, skipped = 0;
  try {
    LoadLibraryUnderTest();
  } catch (const Failure& failure) {
    Log("FATAL " + failure.text);
    return 100;
  }
  for (const TestCase& test : Tests()) {
    if (!only.empty() && Narrow(only) != test.name) continue;
    Log(std::string("[ RUN  ] ") + test.name);
    try {
      test.body();
      Log(std::string("[  OK  ] ") + test.name);
      ++passed;
    } catch (const Skip& skip) {
      Log(std::string("[ SKIP ] ") + test.name + ": " + skip.reason);
      ++skipped;
    } catch (const Failure& failure) {
      Log(std::string("[ FAIL ] ") + test.name + ": " + failure.text);
      ++failed;
    } catch (...) {
      Log(std::string("[ FAIL ] ") + test.name + ": unexpected exception");
      ++failed;
    }
    if (qnt != nullptr && Running()) qnt->StopPairing();
    PumpFor(100);
  }
  Log(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed, " + std::to_string(skipped) +
      " skipped");
  if (passed + failed + skipped == 0) {
    Log("FATAL no case is named " + Narrow(only));
    failed = 100;
  }
  UnloadLibraryUnderTest();
  DestroyWindow(hostWindow);
  return failed;
}
