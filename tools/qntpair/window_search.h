// Finding windows as people name them: by handle, exact title, title
// substring (~text) or program image name (exe:name), and the list of the
// windows that can be paired.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qntpair {

// What --list shows of a window.
struct WindowFacts {
  HWND window = nullptr;
  DWORD processId = 0;
  std::wstring image;      // the program's file name; "?" when its process cannot be opened
  std::wstring bits;       // "64-bit", "32-bit" or "?"
  std::wstring dpi;        // the window's DPI awareness: "unaware", "system", "per-monitor", ... or "?"
  std::wstring className;
  std::wstring title;
};

WindowFacts DescribeWindow(HWND window);
// One line of --list (and of a list of several matches).
std::wstring FactsLine(const WindowFacts& facts);
std::wstring FactsHeader();

// A window people mean when they name one: visible, top-level, not a tool
// window, not an IME window, not cloaked.
bool IsPairable(HWND window);
// The pairable windows in z-order from the top.
std::vector<HWND> PairableWindows();

// Finds the window that spec names, for the "first" or "second" window:
// a handle (0x...), ~substring of the title, exe:image name, or the exact
// title. Prints why not when it cannot name exactly one pairable window.
bool FindWindowFor(const wchar_t* which, const std::wstring& spec, HWND& window);

// The image file name of the process that owns window, or "" when unknown.
std::wstring ImageName(HWND window);
// "64-bit" or "32-bit" for the process that owns window, "?" when unknown.
// 32 or 64 for the window's process; 0 when it cannot be told.
int ProcessBits(HWND window);
std::wstring BitsOf(HWND window);

}  // namespace qntpair
