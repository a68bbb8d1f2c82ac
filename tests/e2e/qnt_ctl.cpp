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
// A title of the form 0x1A2B names the window by its handle.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

HWND Find(const wchar_t* title) {
  if (title[0] == L'0' && (title[1] == L'x' || title[1] == L'X')) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoull(title + 2, nullptr, 16)));
  }
  return FindWindowW(nullptr, title);
}

// The middle of the caption button that answers WM_NCHITTEST with hit, found
// along the caption's middle row (the buttons' places depend on the theme and
// on which boxes the window has).
int CaptionButton(HWND window, LRESULT hit) {
  RECT r;
  if (!GetWindowRect(window, &r)) return 1;
  POINT client{0, 0};
  ClientToScreen(window, &client);
  const long y = (r.top + client.y) / 2;
  long from = -1, to = -1;
  for (long x = r.right - 1; x > r.left; --x) {
    const LRESULT at = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
    if (at == hit) {
      if (to < 0) to = x;
      from = x;
    } else if (to >= 0) {
      break;
    }
  }
  if (to < 0) return 1;
  std::wprintf(L"%ld %ld\n", (from + to) / 2, y);
  return 0;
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
  if (verb == L"caption" || verb == L"edge") {
    RECT r;
    GetWindowRect(window, &r);
    POINT client{0, 0};
    ClientToScreen(window, &client);
    // The caption lies between the window's top and its client area's top.
    if (verb == L"caption") std::wprintf(L"%ld %ld\n", (r.left + r.right) / 2, (r.top + client.y) / 2 + 2);
    else std::wprintf(L"%ld %ld\n", r.right - 2, (r.top + r.bottom) / 2);
    return 0;
  }
  if (verb == L"button" && argc > 3) {
    const std::wstring what = argv[3];
    if (what == L"minimize") return CaptionButton(window, HTMINBUTTON);
    if (what == L"maximize") return CaptionButton(window, HTMAXBUTTON);
    if (what == L"close") return CaptionButton(window, HTCLOSE);
    return 2;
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
