// Window and process plumbing the Windows test and bench programs share: the
// directory of the running program, the library's module table, a target
// program's command line and arguments, window classes and windows, the
// message loop, a DPI-unaware UI thread. Windows programs only: windows.h and
// qntlib.h are included by each program first.
#pragma once

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace qnt_win_test {

// The directory this program's executable is in, with its trailing separator.
inline std::wstring ProgramDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path, length);
  directory.erase(directory.find_last_of(L"\\/") + 1);
  return directory;
}

// The module table of a loaded QNTLib.dll; nullptr when it has no such export.
inline const ModuleTableV1* GetModuleTable(HMODULE dll) {
  auto get = reinterpret_cast<QNT_GetModuleFn>(reinterpret_cast<void*>(GetProcAddress(dll, QNT_GET_MODULE_EXPORT)));
  return get == nullptr ? nullptr : get();
}

// The command line that starts a target program with --title and --rect
// (x,y,width,height), --unaware and --second-thread when asked, and any
// further options.
inline std::wstring TargetCommandLine(const std::wstring& program, const std::wstring& title, const RECT& rect,
                                      bool unaware, bool secondThread = false, const std::wstring& options = L"") {
  std::wstring command = L"\"" + program + L"\" --title \"" + title + L"\" --rect " + std::to_wstring(rect.left) +
                         L"," + std::to_wstring(rect.top) + L"," + std::to_wstring(rect.right - rect.left) + L"," +
                         std::to_wstring(rect.bottom - rect.top);
  if (unaware) command += L" --unaware";
  if (secondThread) command += L" --second-thread";
  if (!options.empty()) command += L" " + options;
  return command;
}

// The title of the window a target program started with --second-thread
// opens on its second thread.
inline std::wstring SecondWindowTitle(const std::wstring& title) { return title + L" 2"; }

// The title of the unpaired window a target program started with
// --extra-windows opens beside its first one, on the same thread.
inline std::wstring SiblingWindowTitle(const std::wstring& title) { return title + L" sibling"; }

// What a target program is started with; see TargetCommandLine.
struct TargetArguments {
  std::wstring title;
  int x = 100, y = 100, width = 480, height = 360;
  bool unaware = false;
  bool secondThread = false;  // --second-thread: a second window, on a thread of its own
  std::wstring log;  // --log NAME, where the program takes it
  // Where the program takes them: --fixed-size (no sizing border, as
  // winemine), --resize-when-maximized (sizes itself inside WM_SIZE
  // SIZE_MAXIMIZED, as the console does), and the two below.
  bool fixedSize = false;
  bool resizeWhenMaximized = false;
  // --extra-windows: a child of the first window, and an unpaired window
  // below it (SiblingWindowTitle), both on its thread.
  bool extraWindows = false;
  // --sleep-at-attach MS: the UI thread sleeps that long in the window
  // procedure of the first attach message, before the library's hook runs
  // (a busy thread, or the library's load held up by a virus scan).
  unsigned sleepAtAttachMs = 0;
  // --child-over-caption: the caption is a child window (a hosted title bar)
  // that hands a press on to the system's move loop on its top-level window.
  bool childOverCaption = false;
};

// Reads --title, --rect, --unaware, --second-thread, with takesLog --log,
// and with takesBehaviours the behaviour options into arguments.
// False on a --rect it cannot read, or on an argument it does not know (named
// on stderr after program).
inline bool ParseTargetArguments(int argc, wchar_t** argv, const wchar_t* program, bool takesLog,
                                 TargetArguments& arguments, bool takesBehaviours = false) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--title" && i + 1 < argc) {
      arguments.title = argv[++i];
    } else if (arg == L"--rect" && i + 1 < argc) {
      if (std::swscanf(argv[++i], L"%d,%d,%d,%d", &arguments.x, &arguments.y, &arguments.width,
                       &arguments.height) != 4) {
        return false;
      }
    } else if (takesLog && arg == L"--log" && i + 1 < argc) {
      arguments.log = argv[++i];
    } else if (arg == L"--unaware") {
      arguments.unaware = true;
    } else if (takesBehaviours && arg == L"--fixed-size") {
      arguments.fixedSize = true;
    } else if (takesBehaviours && arg == L"--resize-when-maximized") {
      arguments.resizeWhenMaximized = true;
    } else if (takesBehaviours && arg == L"--extra-windows") {
      arguments.extraWindows = true;
    } else if (takesBehaviours && arg == L"--sleep-at-attach" && i + 1 < argc) {
      if (std::swscanf(argv[++i], L"%u", &arguments.sleepAtAttachMs) != 1) return false;
    } else if (takesBehaviours && arg == L"--child-over-caption") {
      arguments.childOverCaption = true;
    } else if (arg == L"--second-thread") {
      arguments.secondThread = true;
    } else {
      std::fwprintf(stderr, L"%ls: unexpected argument %ls\n", program, argv[i]);
      return false;
    }
  }
  return true;
}

// Registers a window class of this name and creates a window of it, not shown.
inline HWND CreateHostWindow(WNDPROC procedure, const wchar_t* className, const wchar_t* title, DWORD style, int x,
                             int y, int width, int height) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className;
  RegisterClassExW(&windowClass);
  return CreateWindowExW(0, windowClass.lpszClassName, title, style, x, y, width, height, nullptr, nullptr,
                         windowClass.hInstance, nullptr);
}

// Registers a window class of this name with the arrow cursor; the
// program's instance, which its windows are created with.
inline HINSTANCE RegisterArrowClass(WNDPROC procedure, const wchar_t* className, HBRUSH background = nullptr) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = className;
  RegisterClassExW(&windowClass);
  return windowClass.hInstance;
}

// A target program's overlapped window with the arrow cursor, shown and
// painted once; nullptr when it cannot be created.
inline HWND CreateTargetWindow(WNDPROC procedure, const wchar_t* className, const wchar_t* title, int x, int y,
                               int width, int height, HBRUSH background = nullptr,
                               DWORD style = WS_OVERLAPPEDWINDOW) {
  const HINSTANCE instance = RegisterArrowClass(procedure, className, background);
  HWND window = CreateWindowExW(0, className, title, style, x, y, width, height, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return nullptr;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return window;
}

// Handles this thread's messages until WM_QUIT.
inline void RunMessageLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The middle of the caption button that answers WM_NCHITTEST with hit
// (HTMINBUTTON, HTMAXBUTTON, HTCLOSE), found along the caption's middle row:
// the buttons' places depend on the theme and on which boxes the window has.
inline bool CaptionButtonPoint(HWND window, LRESULT hit, POINT& point) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  POINT client{0, 0};
  ClientToScreen(window, &client);
  const long y = (r.top + client.y) / 2;
  long from = -1, to = -1;
  for (long x = r.right - 1; x > r.left; --x) {
    if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == hit) {
      if (to < 0) to = x;
      from = x;
    } else if (to >= 0) {
      break;
    }
  }
  if (to < 0) return false;
  point = POINT{(from + to) / 2, y};
  return true;
}

// A point to drag the window by: the middle of the widest stretch that
// answers HTCAPTION, in the middle of the caption's rows. The caption lies
// above the menu bar of a window that has one, and its buttons may take much
// of a small window's width. The caption's middle when nothing answers.
inline POINT CaptionDragPoint(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  POINT client{0, 0};
  ClientToScreen(window, &client);
  std::vector<POINT> runs;  // per caption row: the widest run's middle x, and y
  for (long y = r.top; y < client.y; y += 2) {
    long start = -1, from = 0, to = -1;
    for (long x = r.left; x <= r.right; x += 2) {
      const bool caption = x < r.right && SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCAPTION;
      if (caption && start < 0) start = x;
      if (!caption && start >= 0) {
        if (x - 2 - start > to - from) from = start, to = x - 2;
        start = -1;
      }
    }
    if (to >= from) runs.push_back(POINT{(from + to) / 2, y});
  }
  if (runs.empty()) return POINT{(r.left + r.right) / 2, (r.top + client.y) / 2 + 2};
  return runs[runs.size() / 2];
}

// Makes the calling (UI) thread DPI-unaware, the only unaware view Wine has.
inline bool MakeThreadUnaware() {
  using SetThreadContextFn = HANDLE(WINAPI*)(HANDLE);
  auto set = reinterpret_cast<SetThreadContextFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
  // DPI_AWARENESS_CONTEXT_UNAWARE is the handle value -1.
  return set != nullptr && set(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1))) != nullptr;
}

}  // namespace qnt_win_test
