// qntpair: pairs two top-level windows with QNTLib.dll from the command line.
//
// A host like any other: it loads the library, takes its table through
// GetModuleQNT_V1, creates its own (hidden) host window on its main thread,
// pairs, and pumps messages on that thread until Ctrl+C, until the pairing
// ends, or until either window is gone.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "qntlib.h"

namespace {

constexpr UINT kStopRequest = WM_APP + 1;  // posted by the Ctrl+C handler
constexpr UINT_PTR kWatchTimer = 1;
constexpr UINT kWatchIntervalMs = 250;

// Exit statuses.
constexpr int kExitClean = 0;     // ended by Ctrl+C, by the pairing's end, or a window closing
constexpr int kExitFailed = 1;    // the pairing could not start or the library is unusable
constexpr int kExitUsage = 2;     // the command line is wrong

// This program's bitness is its library's: QNTLib.dll for qntpair.exe,
// QNTLib32.dll for qntpair32.exe. A window of the other bitness is reached
// through the helper of that bitness and the other library, beside ours.
constexpr int kOwnBits = sizeof(void*) == 8 ? 64 : 32;
constexpr const wchar_t* kLibraryName = kOwnBits == 64 ? L"QNTLib.dll" : L"QNTLib32.dll";
constexpr const wchar_t* kHelperName = kOwnBits == 64 ? L"qnthook32.exe" : L"qnthook64.exe";
constexpr const wchar_t* kOtherLibraryName = kOwnBits == 64 ? L"QNTLib32.dll" : L"QNTLib.dll";

std::wstring libraryPath;  // the library loaded

HWND hostWindow = nullptr;
const ModuleTableV1* qnt = nullptr;
HWND firstWindow = nullptr;
HWND secondWindow = nullptr;
int exitStatus = kExitClean;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

void Say(const std::wstring& line) {
  std::fputs(Utf8(line + L"\n").c_str(), stdout);
  std::fflush(stdout);
}

void Complain(const std::wstring& line) {
  std::fputs(Utf8(L"qntpair: " + line + L"\n").c_str(), stderr);
  std::fflush(stderr);
}

std::wstring Hex(HWND window) {
  wchar_t text[32];
  std::swprintf(text, 32, L"0x%llX", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
  return text;
}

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
      L"\n"
      L"Pairs two top-level windows with " + kLibraryName + L" so that they behave as one layout:\n"
      L"they are placed side by side in the first window's work area; moving or sizing\n"
      L"one makes the other follow, activating one brings the other along behind it,\n"
      L"they minimize and restore together, and maximizing one maximizes both.\n"
      L"\n"
      L"  --first, --second  a window handle in hexadecimal (0x1A2B3C), or the exact\n"
      L"                     title of a top-level window (the topmost one if several)\n"
      L"  --dll <path>       the library to load (default: " + kLibraryName + L" next to " + self + L")\n"
      L"  --help             this text\n"
      L"\n"
      + self + L" keeps the pairing until Ctrl+C, until the library ends it, or until\n"
      L"either window is closed, then exits. The windows may belong to 32-bit and\n"
      L"64-bit processes that are not elevated above it; for a window of the other\n"
      L"bitness the library starts " + kHelperName + L", which loads " + kOtherLibraryName + L":\n"
      L"both must be beside the library.\n"
      L"\n"
      L"Exit status: 0 after a clean end, 1 when the pairing could not start,\n"
      L"2 when the command line is wrong.");
}

struct TitleSearch {
  const std::wstring* title;
  std::vector<HWND> found;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<TitleSearch*>(context);
  // GetWindowTextW reads another process's window text without sending it a
  // message, so a hung window cannot stall the search.
  wchar_t text[512];
  const int length = GetWindowTextW(window, text, 512);
  if (length >= 0 && search->title->compare(0, std::wstring::npos, text, static_cast<std::size_t>(length)) == 0) {
    search->found.push_back(window);
  }
  return TRUE;
}

bool ParseHandle(const std::wstring& text, HWND& window) {
  if (text.size() < 3 || text[0] != L'0' || (text[1] != L'x' && text[1] != L'X')) return false;
  wchar_t* end = nullptr;
  const unsigned long long value = std::wcstoull(text.c_str() + 2, &end, 16);
  if (end == nullptr || *end != L'\0') return false;
  window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
  return true;
}

// A hexadecimal handle that names a window wins; otherwise the text is a title.
bool FindWindowFor(const wchar_t* which, const std::wstring& spec, HWND& window) {
  HWND byHandle = nullptr;
  if (ParseHandle(spec, byHandle) && IsWindow(byHandle)) {
    if (GetAncestor(byHandle, GA_ROOT) != byHandle) {
      Complain(std::wstring(L"the ") + which + L" window " + spec + L" is a child window; give a top-level window");
      return false;
    }
    window = byHandle;
    return true;
  }
  TitleSearch search{&spec, {}};
  EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
  if (search.found.empty()) {
    if (byHandle != nullptr) {
      Complain(std::wstring(L"there is no window with the handle ") + spec + L" (" + which +
               L" window), nor one with that title");
    } else {
      Complain(std::wstring(L"no window titled \u201C") + spec + L"\u201D was found (" + which + L" window)");
    }
    return false;
  }
  if (search.found.size() > 1) {
    Say(std::wstring(L"qntpair: ") + std::to_wstring(search.found.size()) + L" windows are titled \u201C" + spec +
        L"\u201D; taking the topmost, " + Hex(search.found.front()));
  }
  window = search.found.front();
  return true;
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

// 32 or 64 for the window's process; 0 when it cannot be told.
int ProcessBits(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (handle == nullptr) return 0;
  BOOL wow64 = FALSE;
  const BOOL known = IsWow64Process(handle, &wow64);
  CloseHandle(handle);
  if (!known) return 0;
  if (wow64) return 32;
  // Not under WOW64: native, which is 64-bit when this program runs on a
  // 64-bit system (as a 64-bit program, or as a 32-bit one under WOW64).
  BOOL selfWow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &selfWow64);
  return (kOwnBits == 64 || selfWow64) ? 64 : 32;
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

// Result code 3 covers several causes; find out which one applies here.
std::wstring ExplainRefusal() {
  if (!IsWindow(firstWindow)) return L"the first window no longer exists";
  if (!IsWindow(secondWindow)) return L"the second window no longer exists";
  if (firstWindow == secondWindow) return L"the first and the second window are the same";
  if (!IsProcessDPIAware()) return L"qntpair could not make itself DPI-aware, which the library requires";
  if (const int bits = ProcessBits(firstWindow); bits != 0 && bits != kOwnBits) {
    return ExplainOtherBitness(L"first", bits);
  }
  if (const int bits = ProcessBits(secondWindow); bits != 0 && bits != kOwnBits) {
    return ExplainOtherBitness(L"second", bits);
  }
  if (!CanOpenProcess(firstWindow) || !CanOpenProcess(secondWindow)) {
    return L"a window belongs to an elevated process; run qntpair elevated as well";
  }
  return L"the library could not install its hooks on the windows' threads, or a window was closed "
         L"while they were being paired";
}

std::wstring StartResultText(int32_t code) {
  switch (code) {
    case QNT_START_OK: return L"the windows are paired";
    case QNT_START_ZERO_WINDOW: return L"the first or the second window handle is 0";
    case QNT_START_NO_HOST: return L"qntpair has no visible window to act as the host";
    case QNT_START_REFUSED: return L"the windows cannot be paired: " + ExplainRefusal();
    default: return L"the library answered with the unknown result code " + std::to_wstring(code);
  }
}

std::wstring StopResultText(int32_t code) {
  switch (code) {
    case QNT_STOP_OK: return L"the pairing was ended";
    case QNT_STOP_NOT_RUNNING: return L"no pairing was active any more";
    default: return L"the library answered with the unknown result code " + std::to_wstring(code);
  }
}

void EndPairing(const std::wstring& reason, int status) {
  KillTimer(hostWindow, kWatchTimer);
  int32_t running = 0;
  if (qnt->IsRunning(&running) == QNT_ISRUNNING_OK && running == 1) {
    const int32_t stopped = qnt->StopPairing();
    Say(L"qntpair: " + reason + L"; " + StopResultText(stopped) + L".");
  } else {
    Say(L"qntpair: " + reason + L".");
  }
  exitStatus = status;
  PostQuitMessage(0);
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kStopRequest:
      EndPairing(L"interrupted", kExitClean);
      return 0;
    case WM_TIMER:
      if (wParam == kWatchTimer) {
        // The library reports nothing by callback, and a killed process sends
        // no destruction notice: watch both.
        int32_t running = 0;
        if (!IsWindow(firstWindow)) {
          EndPairing(L"the first window no longer exists", kExitClean);
        } else if (!IsWindow(secondWindow)) {
          EndPairing(L"the second window no longer exists", kExitClean);
        } else if (qnt->IsRunning(&running) == QNT_ISRUNNING_OK && running == 0) {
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

std::wstring DefaultDllPath() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return DirectoryOf(std::wstring(path, length)) + kLibraryName;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);  // the messages are written as UTF-8
  std::wstring firstSpec, secondSpec, dllPath;
  bool haveFirst = false, haveSecond = false;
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
    Complain(L"unexpected argument \u201C" + arg + L"\u201D (try --help)");
    return kExitUsage;
  }
  if (!haveFirst || !haveSecond) {
    Complain(L"both --first and --second are needed (try --help)");
    return kExitUsage;
  }

  BecomeDpiAware();
  if (!FindWindowFor(L"first", firstSpec, firstWindow) || !FindWindowFor(L"second", secondSpec, secondWindow)) {
    return kExitFailed;
  }
  if (firstWindow == secondWindow) {
    Complain(L"the first and the second window are the same (" + Hex(firstWindow) + L")");
    return kExitFailed;
  }

  if (dllPath.empty()) dllPath = DefaultDllPath();
  libraryPath = dllPath;
  HMODULE dll = LoadLibraryW(dllPath.c_str());
  if (dll == nullptr) {
    Complain(L"cannot load " + dllPath + L": " + SystemText(GetLastError()));
    return kExitFailed;
  }
  auto getModule = reinterpret_cast<QNT_GetModuleFn>(reinterpret_cast<void*>(GetProcAddress(dll, QNT_GET_MODULE_EXPORT)));
  auto getVersion = reinterpret_cast<QNT_GetVersionFn>(reinterpret_cast<void*>(GetProcAddress(dll, QNT_GET_VERSION_EXPORT)));
  if (getModule == nullptr || getVersion == nullptr) {
    Complain(dllPath + L" is not " + kLibraryName + L": it lacks the export GetModuleQNT_V1 or GetVersionQNT");
    return kExitFailed;
  }
  if (getVersion() != QNT_VERSION) {
    Complain(dllPath + L" has interface version " + std::to_wstring(getVersion()) + L"; qntpair needs " +
             std::to_wstring(QNT_VERSION));
    return kExitFailed;
  }
  qnt = getModule();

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

  // Handles cross the table as 32-bit values; only their low 32 bits matter.
  const int32_t started = qnt->StartPairing(static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(hostWindow)),
                                            static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(firstWindow)),
                                            static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(secondWindow)));
  if (started != QNT_START_OK) {
    Complain(StartResultText(started) + L".");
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
  DestroyWindow(hostWindow);
  FreeLibrary(dll);
  return exitStatus;
}
