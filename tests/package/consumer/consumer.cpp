// A C++ host on qntlib.hpp, linked with QNTLib through its import library.
//
//   consumer_cppNN linked|load <first window title> <second window title>
//
// linked: the library the program was linked with (Library::Linked);
// load: the library of this bitness next to the program, loaded at run time
// (Library::Load()). Checks that a refusal comes with the library's cause
// and reason, pairs the two windows, checks that they stand side by side,
// and checks that the pairing ends when its Pairing object goes out of scope.
#include "qntlib.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

void PumpFor(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (GetTickCount64() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

bool Near(LONG a, LONG b) { return std::labs(a - b) <= 3; }

bool SideBySide(HWND first, HWND second) {
  RECT a{}, b{};
  GetWindowRect(first, &a);
  GetWindowRect(second, &b);
  return Near(b.left, a.right) && Near(b.top, a.top) && Near(b.bottom - b.top, a.bottom - a.top);
}

int Fail(const std::wstring& line) {
  std::fwprintf(stderr, L"consumer_cpp: %ls\n", line.c_str());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return Fail(L"usage: consumer_cppNN linked|load <first window title> <second window title>");
  SetProcessDPIAware();
  const std::wstring mode = argv[1];
  HWND first = FindWindowW(nullptr, argv[2]);
  HWND second = FindWindowW(nullptr, argv[3]);
  if (first == nullptr || second == nullptr) return Fail(L"a window was not found");

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"QNTLib.consumer.Host";
  RegisterClassExW(&windowClass);
  HWND host = CreateWindowExW(0, windowClass.lpszClassName, L"consumer host", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                              nullptr, windowClass.hInstance, nullptr);

  qntlib::Library library = mode == L"linked" ? qntlib::Library::Linked() : qntlib::Library::Load();
  if (!library) return Fail(L"the library: " + library.StatusText());
  if (library.productVersion() != QNT_PRODUCT_VERSION) return Fail(L"the library is not of this package's version");
  {
    const qntlib::Pairing refused = library.Start(host, first, first);
    if (refused || refused.result() != qntlib::StartResult::Refused || library.LastErrorText().empty() ||
        library.LastCause().cause != QNT_CAUSE_SAME_WINDOW) {
      return Fail(L"pairing a window with itself was not refused with its cause and a reason");
    }
  }
  {
    qntlib::Pairing pairing = library.Start(host, first, second);
    if (!pairing) return Fail(std::wstring(L"Start: ") + qntlib::Text(pairing.result()));
    bool arranged = false;
    for (int i = 0; i < 150 && !arranged; ++i) {
      arranged = SideBySide(first, second);
      PumpFor(20);
    }
    if (!arranged) return Fail(L"paired, but the windows are not side by side");
    if (!pairing.IsRunning() || !library.IsRunning()) return Fail(L"the pairing does not run");
    qntlib::Pairing moved = std::move(pairing);  // the moved-from object no longer owns it
    if (pairing.IsRunning() || !moved.IsRunning()) return Fail(L"the move did not hand the pairing over");
  }
  if (library.IsRunning()) return Fail(L"the pairing outlived its Pairing object");
  DestroyWindow(host);
  std::wprintf(L"consumer_cpp (C++%ld, %ls, %ls): refused with a reason, then paired; the pairing ended with its "
               L"Pairing object\n",
               static_cast<long>(__cplusplus / 100 % 100), mode.c_str(), library.fileName().c_str());
  return 0;
}
