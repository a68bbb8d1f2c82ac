#include "window_search.h"

#include <cwchar>

#include "console_text.h"

namespace qntpair {
namespace {

template <typename Function>
Function Lookup(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) handle = LoadLibraryW(module);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

std::wstring Upper(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::wstring TitleOf(HWND window) {
  // GetWindowTextW reads another process's window text without sending it a
  // message, so a hung window cannot stall the search.
  wchar_t text[512];
  const int length = GetWindowTextW(window, text, 512);
  return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256];
  const int length = GetClassNameW(window, name, 256);
  return length > 0 ? std::wstring(name, static_cast<std::size_t>(length)) : std::wstring();
}

HANDLE OpenWindowProcess(HWND window, DWORD* processId = nullptr) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (processId != nullptr) *processId = process;
  return OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
}

// The awareness the window was created with (Windows 10 1607 and later).
std::wstring DpiAwarenessOf(HWND window) {
  using ContextOfWindowFn = HANDLE(WINAPI*)(HWND);
  using AwarenessFn = int(WINAPI*)(HANDLE);
  using EqualFn = BOOL(WINAPI*)(HANDLE, HANDLE);
  static const auto contextOf = Lookup<ContextOfWindowFn>(L"user32.dll", "GetWindowDpiAwarenessContext");
  static const auto awarenessOf = Lookup<AwarenessFn>(L"user32.dll", "GetAwarenessFromDpiAwarenessContext");
  static const auto equal = Lookup<EqualFn>(L"user32.dll", "AreDpiAwarenessContextsEqual");
  if (contextOf == nullptr || awarenessOf == nullptr) return L"?";
  HANDLE context = contextOf(window);
  if (context == nullptr) return L"?";
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and _UNAWARE_GDISCALED are
  // the handle values -4 and -5.
  if (equal != nullptr && equal(context, reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)))) {
    return L"per-monitor v2";
  }
  if (equal != nullptr && equal(context, reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-5)))) {
    return L"unaware (GDI)";
  }
  switch (awarenessOf(context)) {
    case 0: return L"unaware";
    case 1: return L"system";
    case 2: return L"per-monitor";
    default: return L"?";
  }
}

// Windows 8 and later keep some shown windows off the screen ("cloaked").
bool IsCloaked(HWND window) {
  using AttributeFn = HRESULT(WINAPI*)(HWND, DWORD, void*, DWORD);
  static const auto attribute = Lookup<AttributeFn>(L"dwmapi.dll", "DwmGetWindowAttribute");
  DWORD cloaked = 0;
  constexpr DWORD kCloaked = 14;  // DWMWA_CLOAKED
  return attribute != nullptr && SUCCEEDED(attribute(window, kCloaked, &cloaked, sizeof(cloaked))) && cloaked != 0;
}

bool IsImeWindow(HWND window) {
  const std::wstring name = ClassOf(window);
  return name == L"IME" || name == L"MSCTFIME UI";
}

bool ParseHandle(const std::wstring& text, HWND& window) {
  if (text.size() < 3 || text[0] != L'0' || (text[1] != L'x' && text[1] != L'X')) return false;
  wchar_t* end = nullptr;
  const unsigned long long value = std::wcstoull(text.c_str() + 2, &end, 16);
  if (end == nullptr || *end != L'\0') return false;
  window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
  return true;
}

// How a name given on the command line picks windows.
struct Name {
  enum Kind { Title, Substring, Image } kind = Title;
  std::wstring text;  // without its prefix
};

Name ParseName(const std::wstring& spec) {
  if (!spec.empty() && spec[0] == L'~') return {Name::Substring, spec.substr(1)};
  if (spec.size() > 4 && Upper(spec.substr(0, 4)) == L"EXE:") return {Name::Image, spec.substr(4)};
  return {Name::Title, spec};
}

bool Matches(const Name& name, HWND window) {
  switch (name.kind) {
    case Name::Title:
      return TitleOf(window) == name.text;
    case Name::Substring:
      return Upper(TitleOf(window)).find(Upper(name.text)) != std::wstring::npos;
    case Name::Image: {
      const std::wstring image = Upper(ImageName(window));
      return !image.empty() && (image == Upper(name.text) || image == Upper(name.text + L".exe"));
    }
  }
  return false;
}

std::wstring WhatMatches(const Name& name) {
  switch (name.kind) {
    case Name::Title: return L"titled " + Quoted(name.text);
    case Name::Substring: return L"whose title contains " + Quoted(name.text);
    case Name::Image: return L"of the program " + Quoted(name.text);
  }
  return {};
}

// A function of its own, not a lambda: 32-bit callbacks are stdcall.
BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  return TRUE;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

}  // namespace

std::wstring ImageName(HWND window) {
  HANDLE process = OpenWindowProcess(window);
  if (process == nullptr) return {};
  wchar_t path[MAX_PATH];
  DWORD length = MAX_PATH;
  const BOOL known = QueryFullProcessImageNameW(process, 0, path, &length);
  CloseHandle(process);
  if (!known) return {};
  const std::wstring full(path, length);
  const std::size_t slash = full.find_last_of(L"\\/");
  return slash == std::wstring::npos ? full : full.substr(slash + 1);
}

int ProcessBits(HWND window) {
  HANDLE process = OpenWindowProcess(window);
  if (process == nullptr) return 0;
  BOOL wow64 = FALSE;
  const BOOL known = IsWow64Process(process, &wow64);
  CloseHandle(process);
  if (!known) return 0;
  if (wow64) return 32;
  // Not under WOW64: native, which is 64-bit when this program runs on a
  // 64-bit system (as a 64-bit program, or as a 32-bit one under WOW64).
  BOOL selfWow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &selfWow64);
  return (sizeof(void*) == 8 || selfWow64) ? 64 : 32;
}

std::wstring BitsOf(HWND window) {
  const int bits = ProcessBits(window);
  return bits == 0 ? L"?" : std::to_wstring(bits) + L"-bit";
}

WindowFacts DescribeWindow(HWND window) {
  WindowFacts facts;
  facts.window = window;
  GetWindowThreadProcessId(window, &facts.processId);
  facts.image = ImageName(window);
  if (facts.image.empty()) facts.image = L"?";
  facts.bits = BitsOf(window);
  facts.dpi = DpiAwarenessOf(window);
  facts.className = ClassOf(window);
  facts.title = TitleOf(window);
  return facts;
}

std::wstring FactsHeader() {
  wchar_t line[256];
  std::swprintf(line, 256, L"%-10ls %7ls  %-6ls  %-14ls  %-20ls  %-24ls  %ls", L"handle", L"pid", L"bits",
                L"DPI awareness", L"image", L"class", L"title");
  return line;
}

std::wstring FactsLine(const WindowFacts& facts) {
  wchar_t line[512];
  std::swprintf(line, 512, L"%-10ls %7lu  %-6ls  %-14ls  %-20ls  %-24ls  ", Hex(facts.window).c_str(),
                static_cast<unsigned long>(facts.processId), facts.bits.c_str(), facts.dpi.c_str(),
                facts.image.c_str(), facts.className.c_str());
  return line + Quoted(facts.title);
}

bool IsPairable(HWND window) {
  return IsWindow(window) && GetAncestor(window, GA_ROOT) == window && IsWindowVisible(window) &&
         (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0 && !IsImeWindow(window) &&
         !IsCloaked(window);
}

std::vector<HWND> PairableWindows() {
  std::vector<HWND> pairable;
  for (HWND window : TopLevelWindows()) {
    if (IsPairable(window)) pairable.push_back(window);
  }
  return pairable;
}

// A hexadecimal handle that names a window wins; otherwise the text names
// windows, of which exactly one pairable window must match.
bool FindWindowFor(const wchar_t* which, const std::wstring& spec, HWND& window) {
  HWND byHandle = nullptr;
  if (ParseHandle(spec, byHandle) && IsWindow(byHandle)) {
    if (GetAncestor(byHandle, GA_ROOT) != byHandle) {
      Complain(std::wstring(L"the ") + which + L" window " + spec + L" is a child window; give a top-level window");
      return false;
    }
    if (!IsWindowVisible(byHandle)) {
      Complain(std::wstring(L"the ") + which + L" window " + spec +
               L" is hidden; qntpair pairs only windows that are shown (qntpair --list lists them)");
      return false;
    }
    window = byHandle;
    return true;
  }
  const Name name = ParseName(spec);
  std::vector<HWND> found;
  int leftAlone = 0;
  for (HWND candidate : TopLevelWindows()) {
    if (!Matches(name, candidate)) continue;
    if (IsPairable(candidate)) found.push_back(candidate);
    else ++leftAlone;
  }
  if (found.size() == 1) {
    window = found.front();
    return true;
  }
  if (found.empty()) {
    std::wstring line;
    if (byHandle != nullptr) {
      line = L"there is no window with the handle " + spec + L" (" + which + L" window), nor one with that title";
    } else {
      line = L"no window " + WhatMatches(name) + L" was found (" + which + L" window)";
    }
    if (leftAlone > 0) {
      line += L"; " + std::to_wstring(leftAlone) +
              (leftAlone == 1 ? L" hidden, tool or IME window matches, which qntpair leaves alone"
                              : L" hidden, tool or IME windows match, which qntpair leaves alone");
    }
    Complain(line + L" (qntpair --list lists the windows it can pair)");
    return false;
  }
  Complain(std::to_wstring(found.size()) + L" windows " + WhatMatches(name) + L" were found (" + which +
           L" window); name one of them by its handle, for example --" + which + L" " + Hex(found.front()) + L":");
  std::fputs(Utf8(L"  " + FactsHeader() + L"\n").c_str(), stderr);
  for (HWND candidate : found) std::fputs(Utf8(L"  " + FactsLine(DescribeWindow(candidate)) + L"\n").c_str(), stderr);
  std::fflush(stderr);
  return false;
}

}  // namespace qntpair
