// Small window-control helper for the demo and the e2e runner.
//
//   qnt_ctl wait <title> [seconds]        waits for a top-level window; prints its handle
//   qnt_ctl frame <title>...              prints each window's frame and show state
//   qnt_ctl syscommand <title> minimize|maximize|restore|close
//                                         what a click on the caption button posts
//   qnt_ctl activate <title>              brings the window to the foreground
//   qnt_ctl caption <title>               prints "x y" of a point on the caption
//   qnt_ctl edge <title>                  prints "x y" of a point on the right border
//   qnt_ctl button <title> minimize|maximize|close
//                                         prints "x y" of the middle of that caption button
//   qnt_ctl visible <title>               prints "visible" or "hidden"
//   qnt_ctl foreground                    prints the foreground window's handle
//   qnt_ctl move <title> x y width height moves the window (MoveWindow)
// A title of the form 0x1A2B names the window by its handle.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "qntlib.h"
#include "win_test_support.h"

namespace {

HWND Find(const wchar_t* title) {
  if (title[0] == L'0' && (title[1] == L'x' || title[1] == L'X')) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoull(title + 2, nullptr, 16)));
  }
  return FindWindowW(nullptr, title);
}


const wchar_t* ShowState(HWND window) {
  if (IsIconic(window)) return L"minimized";
  if (IsZoomed(window)) return L"maximized";
  return L"normal";
}

int Frame(int count, wchar_t** titles) {
  int missing = 0;
  for (int i = 0; i < count; ++i) {
    HWND window = Find(titles[i]);
    RECT r;
    if (window == nullptr || !GetWindowRect(window, &r)) {
      std::wprintf(L"%-14ls gone\n", titles[i]);
      ++missing;
      continue;
    }
    std::wprintf(L"%-14ls left %5ld top %5ld right %5ld bottom %5ld  (%ld x %ld, %ls)\n", titles[i], r.left,
                 r.top, r.right, r.bottom, r.right - r.left, r.bottom - r.top, ShowState(window));
  }
  std::fflush(stdout);
  return missing == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"foreground") {
    std::wprintf(L"0x%llX\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(GetForegroundWindow())));
    return 0;
  }
  if (argc < 3) {
    std::fwprintf(stderr, L"usage: qnt_ctl wait|frame|syscommand|activate <title> ...\n");
    return 2;
  }
  const std::wstring verb = argv[1];
  if (verb == L"wait") {
    const int seconds = argc > 3 ? _wtoi(argv[3]) : 20;
    for (int i = 0; i < seconds * 20; ++i) {
      if (HWND window = Find(argv[2]); window != nullptr && IsWindowVisible(window)) {
        std::wprintf(L"0x%llX\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
        return 0;
      }
      Sleep(50);
    }
    return 1;
  }
  if (verb == L"frame") return Frame(argc - 2, argv + 2);
  HWND window = Find(argv[2]);
  if (window == nullptr) return 1;
  if (verb == L"activate") return SetForegroundWindow(window) ? 0 : 1;
  if (verb == L"caption") {
    const POINT p = qnt_win_test::CaptionDragPoint(window);
    std::wprintf(L"%ld %ld\n", p.x, p.y);
    return 0;
  }
  if (verb == L"edge") {
    RECT r;
    GetWindowRect(window, &r);
    std::wprintf(L"%ld %ld\n", r.right - 2, (r.top + r.bottom) / 2);
    return 0;
  }
  if (verb == L"button" && argc > 3) {
    const std::wstring what = argv[3];
    LRESULT hit = 0;
    if (what == L"minimize") hit = HTMINBUTTON;
    else if (what == L"maximize") hit = HTMAXBUTTON;
    else if (what == L"close") hit = HTCLOSE;
    else return 2;
    POINT p;
    if (!qnt_win_test::CaptionButtonPoint(window, hit, p)) return 1;
    std::wprintf(L"%ld %ld\n", p.x, p.y);
    return 0;
  }
  if (verb == L"move" && argc > 6) {
    return MoveWindow(window, _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]), _wtoi(argv[6]), TRUE) ? 0 : 1;
  }
  if (verb == L"visible") {
    std::wprintf(L"%ls\n", IsWindowVisible(window) ? L"visible" : L"hidden");
    return 0;
  }
  if (verb == L"syscommand" && argc > 3) {
    const std::wstring what = argv[3];
    WPARAM command = 0;
    if (what == L"minimize") command = SC_MINIMIZE;
    else if (what == L"maximize") command = SC_MAXIMIZE;
    else if (what == L"restore") command = SC_RESTORE;
    else if (what == L"close") command = SC_CLOSE;
    else return 2;
    return PostMessageW(window, WM_SYSCOMMAND, command, 0) ? 0 : 1;
  }
  return 2;
}
