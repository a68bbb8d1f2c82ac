// qntpair: pairs two top-level windows with QNTLib.dll (qntpair32: with
// QNTLib32.dll) from the command line.
//
// A host like any other, written on qntlib.hpp: it loads the library,
// creates its own (hidden) host window on its main thread, pairs, and pumps
// messages on that thread until Ctrl+C, until the pairing ends, or until
// either window is gone.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "console_text.h"
#include "qntlib.hpp"
#include "window_pick.h"
#include "window_search.h"

namespace {

using qntpair::Complain;
using qntpair::Hex;
using qntpair::Say;

constexpr UINT kStopRequest = WM_APP + 1;  // posted by the Ctrl+C handler
constexpr UINT_PTR kWatchTimer = 1;
constexpr UINT kWatchIntervalMs = 250;

// Exit statuses.
constexpr int kExitClean = 0;     // ended by Ctrl+C, by the pairing's end, or a window closing
constexpr int kExitFailed = 1;    // the pairing could not start or the library is unusable
constexpr int kExitUsage = 2;     // the command line is wrong
constexpr int kExitCancelled = 3; // --pick was cancelled

// This program's bitness is its library's: QNTLib.dll for qntpair.exe,
// QNTLib32.dll for qntpair32.exe. A window of the other bitness is reached
// through the helper of that bitness and the other library, beside ours.
constexpr int kOwnBits = sizeof(void*) == 8 ? 64 : 32;
constexpr const wchar_t* kLibraryName = kOwnBits == 64 ? L"QNTLib.dll" : L"QNTLib32.dll";
constexpr const wchar_t* kHelperName = kOwnBits == 64 ? L"qnthook32.exe" : L"qnthook64.exe";
constexpr const wchar_t* kOtherLibraryName = kOwnBits == 64 ? L"QNTLib32.dll" : L"QNTLib.dll";

std::wstring libraryPath;  // the library loaded (its full path)
HWND hostWindow = nullptr;
qntlib::Library library;
qntlib::Pairing pairing;
HWND firstWindow = nullptr;
HWND secondWindow = nullptr;
int exitStatus = kExitClean;

std::wstring SystemText(DWORD code) {
  LPWSTR buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::wstring text = length != 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  wchar_t number[32];
  std::swprintf(number, 32, L"error %lu", static_cast<unsigned long>(code));
  return text.empty() ? std::wstring(number) : text + L" (" + number + L")";
}

void PrintHelp() {
  const std::wstring self = kOwnBits == 64 ? L"qntpair" : L"qntpair32";
  Say(L"Usage: " + self + L" --first <window> --second <window> [--dll <path>]\n"
      L"       " + self + L" --pick [--dll <path>]\n"
      L"       " + self + L" --list\n"
      L"       " + self + L" --version [--dll <path>]\n"
      L"\n"
      L"Pairs two top-level windows with " + kLibraryName + L" so that they behave as one layout:\n"
      L"they are placed side by side in the first window's work area; moving or sizing\n"
      L"one makes the other follow, activating one brings the other along behind it,\n"
      L"they minimize and restore together, and maximizing one maximizes both.\n"
      L"\n"
      L"  --first, --second  the window, as one of:\n"
      L"                       0x1A2B3C     its handle in hexadecimal\n"
      L"                       ~text        a title that contains text (any case)\n"
      L"                       exe:name     a window of the program name (notepad.exe)\n"
      L"                       title        its exact title\n"
      L"                     Names match only shown top-level windows that are not\n"
      L"                     tool or IME windows; when several match, qntpair lists\n"
      L"                     them and pairs nothing.\n"
      L"  --pick             click the first window, then the second (Esc or Ctrl+C\n"
      L"                     cancels)\n"
      L"  --list             list the windows that can be paired: handle, process id,\n"
      L"                     32/64-bit, DPI awareness, program, class and title\n"
      L"  --dll <path>       the library to load (default: " + kLibraryName + L" next to " + self + L")\n"
      L"  --version          the versions of " + self + L" and of the library\n"
      L"  --help             this text\n"
      L"\n"
      + self + L" keeps the pairing until Ctrl+C, until the library ends it, or until\n"
      L"either window is closed, then exits. The windows may belong to 32-bit and\n"
      L"64-bit processes that are not elevated above it; for a window of the other\n"
      L"bitness the library starts " + kHelperName + L", which loads " + kOtherLibraryName + L":\n"
      L"both must be beside the library.\n"
      L"\n"
      L"Exit status: 0 after a clean end (and after --list and --version), 1 when the\n"
      L"pairing could not start or the library is unusable, 2 when the command line is\n"
      L"wrong, 3 when --pick was cancelled.");
}

void ListWindows() {
  Say(qntpair::FactsHeader());
  for (HWND window : qntpair::PairableWindows()) Say(qntpair::FactsLine(qntpair::DescribeWindow(window)));
}

// Wine counts every process as DPI-aware; on Windows the manifest does it.
// This covers a copy of qntpair run without its manifest.
void BecomeDpiAware() {
  if (IsProcessDPIAware()) return;
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto setContext = reinterpret_cast<SetContextFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 is the handle value -4.
  if (setContext == nullptr || !setContext(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)))) {
    SetProcessDPIAware();
  }
}

std::wstring DirectoryOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Why a window of the other bitness could not be paired: a file missing
// beside the library, or a helper that failed.
std::wstring ExplainOtherBitness(const wchar_t* which, int bits) {
  const std::wstring directory = DirectoryOf(libraryPath);
  const std::wstring reached = std::wstring(L"the ") + which + L" window belongs to a " + std::to_wstring(bits) +
                               L"-bit process, which " + kLibraryName + L" reaches through " + kHelperName +
                               L" and " + kOtherLibraryName;
  for (const wchar_t* needed : {kHelperName, kOtherLibraryName}) {
    if (GetFileAttributesW((directory + needed).c_str()) == INVALID_FILE_ATTRIBUTES) {
      return reached + L", and " + needed + L" is not beside " + libraryPath;
    }
  }
  return reached + L", and that helper did not start, failed or did not answer in time";
}

bool CanOpenProcess(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (handle == nullptr) return GetLastError() != ERROR_ACCESS_DENIED;
  CloseHandle(handle);
  return true;
}

// What qntpair can tell about a refusal that the library cannot: the
// library sees only that a hook failed, not why.
std::wstring RefusalHint() {
  if (!IsProcessDPIAware()) return L"qntpair could not make itself DPI-aware, which the library requires";
  if (const int bits = qntpair::ProcessBits(firstWindow); bits != 0 && bits != kOwnBits) {
    return ExplainOtherBitness(L"first", bits);
  }
  if (const int bits = qntpair::ProcessBits(secondWindow); bits != 0 && bits != kOwnBits) {
    return ExplainOtherBitness(L"second", bits);
  }
  if (!CanOpenProcess(firstWindow) || !CanOpenProcess(secondWindow)) {
    return L"a window belongs to an elevated process; run qntpair elevated as well";
  }
  return {};
}

// The library's reason (GetLastErrorTextQNT), on one line where it has several.
std::wstring LibraryReason() {
  std::wstring text = library.LastErrorText();
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  std::wstring line;
  for (wchar_t c : text) {
    if (c == L'\r') continue;
    if (c == L'\n') {
      if (!line.empty() && line.back() != L' ') line += L' ';
    } else {
      line += c;
    }
  }
  return line;
}

// Result code 3 covers several causes: the library names which one; a
// library without GetLastCauseQNT (before 1.1.0) leaves qntpair to guess.
std::wstring ExplainRefusal() {
  const std::wstring reason = LibraryReason();
  if (library.LastCause().cause != QNT_CAUSE_NONE) return reason;
  const std::wstring hint = RefusalHint();
  if (!reason.empty()) return hint.empty() ? reason : reason + L" (" + hint + L")";
  if (!hint.empty()) return hint;
  if (!IsWindow(firstWindow)) return L"the first window no longer exists";
  if (!IsWindow(secondWindow)) return L"the second window no longer exists";
  if (firstWindow == secondWindow) return L"the first and the second window are the same";
  return L"the library could not install its hooks on the windows' threads, or a window was closed "
         L"while they were being paired";
}

// The result code, its meaning, and for a refusal the reason.
std::wstring StartResultText(qntlib::StartResult result) {
  std::wstring text = L"StartPairing returned " + std::to_wstring(static_cast<int32_t>(result)) + L": " +
                      qntlib::Text(result);
  if (result == qntlib::StartResult::Paired) return text;
  if (result != qntlib::StartResult::Refused) {
    const std::wstring reason = LibraryReason();
    return reason.empty() ? text : text + L": " + reason;
  }
  return text + L": " + ExplainRefusal();
}

void EndPairing(const std::wstring& reason, int status) {
  KillTimer(hostWindow, kWatchTimer);
  if (pairing.IsRunning()) {
    const qntlib::StopResult stopped = pairing.Stop();
    Say(L"qntpair: " + reason + L"; " + qntlib::Text(stopped) + L".");
  } else {
    Say(L"qntpair: " + reason + L".");
  }
  exitStatus = status;
  PostQuitMessage(0);
}

// An end the library announced, in qntpair's words.
std::wstring EndText(const qntlib::PairingEnd& end) {
  const std::uint32_t value = qntlib::HandleValue(end.window);
  const std::wstring which = value == qntlib::HandleValue(firstWindow)    ? L"first"
                             : value == qntlib::HandleValue(secondWindow) ? L"second"
                                                                          : L"";
  switch (end.cause) {
    case QNT_CAUSE_FIRST_WINDOW_DESTROYED:
      return L"the first window no longer exists";
    case QNT_CAUSE_SECOND_WINDOW_DESTROYED:
      return L"the second window no longer exists";
    case QNT_CAUSE_TARGET_ENDED:
      if (!which.empty()) return L"the " + which + L" window no longer exists: its process ended";
      break;
    case QNT_CAUSE_HOST_WINDOW_GONE:
      return L"qntpair's window was destroyed";
    default:
      break;
  }
  return L"the pairing ended (cause " + std::to_wstring(end.cause) + L")";
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (const qntlib::PairingEnd end = qntlib::PairingEndedBy(message, wParam, lParam)) {
    EndPairing(EndText(end), kExitClean);
    return 0;
  }
  switch (message) {
    case kStopRequest:
      EndPairing(L"interrupted", kExitClean);
      return 0;
    case WM_TIMER:
      if (wParam == kWatchTimer) {
        // The library announces the end (above); one older than 1.2.0 does
        // not, and a killed process sends no destruction notice: watch both.
        if (!IsWindow(firstWindow)) {
          EndPairing(L"the first window no longer exists", kExitClean);
        } else if (!IsWindow(secondWindow)) {
          EndPairing(L"the second window no longer exists", kExitClean);
        } else if (!pairing.IsRunning()) {
          EndPairing(L"the pairing ended", kExitClean);
        }
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Runs on a thread of its own: it only asks the host thread to stop.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    PostMessageW(hostWindow, kStopRequest, 0, 0);
    return TRUE;
  }
  return FALSE;
}

// The library given, else the one of this bitness beside qntpair (the
// wrapper's default: the program's folder, never the current directory or
// PATH). Names the file in its complaint when it is not usable.
bool LoadLibraryFrom(const std::wstring& dllPath) {
  library = dllPath.empty() ? qntlib::Library::Load() : qntlib::Library::Load(dllPath.c_str());
  libraryPath = library.fileName();
  if (library.loaded()) return true;
  if (library.status() == qntlib::LoadStatus::CannotLoad) {
    Complain(L"cannot load " + libraryPath + L": " + SystemText(library.systemError()));
  } else {
    Complain(library.StatusText());
  }
  return false;
}

std::wstring VersionText(std::uint32_t version) {
  return std::to_wstring(version / 1000000) + L"." + std::to_wstring(version / 1000 % 1000) + L"." +
         std::to_wstring(version % 1000);
}

// qntpair's own version, and the library's when it loads.
int PrintVersion(const std::wstring& dllPath) {
  const std::wstring self = kOwnBits == 64 ? L"qntpair" : L"qntpair32";
  Say(self + L" " + VersionText(QNT_PRODUCT_VERSION) + L" (interface version " + std::to_wstring(QNT_VERSION) + L")");
  if (!LoadLibraryFrom(dllPath)) return kExitFailed;
  const std::uint32_t version = library.productVersion();
  Say(libraryPath + L" " + (version != 0 ? VersionText(version) : std::wstring(L"1.0.x")) +
      L" (interface version " + std::to_wstring(library.version()) + L")");
  library = qntlib::Library();
  return kExitClean;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);  // the messages are written as UTF-8
  std::wstring firstSpec, secondSpec, dllPath;
  bool haveFirst = false, haveSecond = false, pick = false, list = false, version = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
      PrintHelp();
      return kExitClean;
    }
    if ((arg == L"--first" || arg == L"--second" || arg == L"--dll") && i + 1 < argc) {
      const std::wstring value = argv[++i];
      if (arg == L"--first") { firstSpec = value; haveFirst = true; }
      else if (arg == L"--second") { secondSpec = value; haveSecond = true; }
      else dllPath = value;
      continue;
    }
    if (arg == L"--pick" || arg == L"--list" || arg == L"--version") {
      (arg == L"--pick" ? pick : arg == L"--list" ? list : version) = true;
      continue;
    }
    Complain(L"unexpected argument \u201C" + arg + L"\u201D (try --help)");
    return kExitUsage;
  }
  if (version) {
    if (list || pick || haveFirst || haveSecond) {
      Complain(L"--version takes no other option but --dll (try --help)");
      return kExitUsage;
    }
    return PrintVersion(dllPath);
  }
  if (list && (pick || haveFirst || haveSecond)) {
    Complain(L"--list takes no other option (try --help)");
    return kExitUsage;
  }
  if (pick && (haveFirst || haveSecond)) {
    Complain(L"--pick picks both windows: give it without --first and --second (try --help)");
    return kExitUsage;
  }
  if (!list && !pick && (!haveFirst || !haveSecond)) {
    Complain(L"both --first and --second are needed, or --pick (try --help)");
    return kExitUsage;
  }

  BecomeDpiAware();
  if (list) {
    ListWindows();
    return kExitClean;
  }
  if (pick) {
    const qntpair::PickOutcome picked = qntpair::PickWindows(firstWindow, secondWindow);
    if (picked == qntpair::PickOutcome::Cancelled) {
      Say(L"qntpair: cancelled; nothing was paired.");
      return kExitCancelled;
    }
    if (picked == qntpair::PickOutcome::Failed) return kExitFailed;
  } else if (!qntpair::FindWindowFor(L"first", firstSpec, firstWindow) ||
             !qntpair::FindWindowFor(L"second", secondSpec, secondWindow)) {
    return kExitFailed;
  }
  if (firstWindow == secondWindow) {
    Complain(L"the first and the second window are the same (" + Hex(firstWindow) + L")");
    return kExitFailed;
  }

  if (!LoadLibraryFrom(dllPath)) return kExitFailed;

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"QNTLib.qntpair.Host";
  RegisterClassExW(&windowClass);
  // Never shown: it only receives the clients' reports and the stop request.
  hostWindow = CreateWindowExW(0, windowClass.lpszClassName, L"qntpair host", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                               nullptr, windowClass.hInstance, nullptr);
  if (hostWindow == nullptr) {
    Complain(L"cannot create the host window: " + SystemText(GetLastError()));
    return kExitFailed;
  }

  pairing = library.Start(hostWindow, firstWindow, secondWindow);
  if (!pairing) {
    Complain(StartResultText(pairing.result()) + L".");
    DestroyWindow(hostWindow);
    return kExitFailed;
  }
  Say(L"qntpair: " + Hex(firstWindow) + L" and " + Hex(secondWindow) + L" are paired; press Ctrl+C to end.");

  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  SetTimer(hostWindow, kWatchTimer, kWatchIntervalMs, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  (void)pairing.Stop();
  DestroyWindow(hostWindow);
  library = qntlib::Library();
  return exitStatus;
}
