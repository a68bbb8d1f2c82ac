// The wrapper's promises, checked against the real library (not shipped
// with the samples). Built with exceptions disabled.
//
//   wrapper_rules lifetimes <first window title> <second window title>
//       two Library objects on one DLL: destroying one leaves the other's
//       Pairing in charge; a failed Start assigned over a live Pairing leaves
//       it running, as the C interface does, and keeps the reason; a Pairing
//       outlives its Library and still stops its pairing.
//   wrapper_rules planted
//       run from a folder without the library, with a current directory that
//       holds a file of the library's name: Library::Load() must not load it.
#include "qntlib.hpp"

#include <cstdio>
#include <string>

namespace {

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateHost() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"QNTLib.wrapper_rules.Host";
  RegisterClassExW(&windowClass);
  return CreateWindowExW(0, windowClass.lpszClassName, L"wrapper rules host", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                         nullptr, windowClass.hInstance, nullptr);
}

int failures = 0;
void Check(bool held, const wchar_t* what) {
  std::wprintf(L"wrapper_rules: %ls: %ls\n", held ? L"ok" : L"FAILED", what);
  if (!held) ++failures;
}

int Lifetimes(HWND first, HWND second) {
  const HWND host = CreateHost();
  {
    qntlib::Library one = qntlib::Library::Load();
    qntlib::Library two = qntlib::Library::Load();
    if (!one || !two) {
      std::wprintf(L"wrapper_rules: %ls\n", one.StatusText().c_str());
      return 1;
    }
    qntlib::Pairing pairing = two.Start(host, first, second);
    Check(static_cast<bool>(pairing), L"paired through the second Library");
    one = qntlib::Library();  // the DLL stays loaded: the other Library holds it
    Check(pairing.IsRunning(), L"the Pairing still runs after the other Library on that DLL is gone");
    Check(pairing.Stop() == qntlib::StopResult::Stopped && !two.IsRunning(), L"and its Stop ends the pairing");
  }
  {
    qntlib::Library library = qntlib::Library::Load();
    qntlib::Pairing pairing = library.Start(host, first, second);
    Check(static_cast<bool>(pairing), L"paired");
    pairing = library.Start(host, nullptr, second);
    Check(pairing.result() == qntlib::StartResult::ZeroWindow, L"the failed start's result is the Pairing's");
    Check(library.IsRunning() && pairing.IsRunning(), L"the earlier pairing still runs, as the C interface leaves it");
    Check(library.LastErrorText() == L"The first window is 0\n" &&
              library.LastCause().cause == QNT_CAUSE_FIRST_WINDOW_ZERO,
          L"and the failed start's reason is kept");
    Check(pairing.Stop() == qntlib::StopResult::Stopped && !library.IsRunning(), L"the Pairing still stops it");
  }
  {
    qntlib::Pairing pairing;
    {
      qntlib::Library library = qntlib::Library::Load();
      pairing = library.Start(host, first, second);
    }
    Check(pairing.IsRunning(), L"a Pairing keeps its library, and its pairing, after the Library is gone");
    Check(pairing.Stop() == qntlib::StopResult::Stopped, L"and then stops it");
  }
  {
    qntlib::Library library = qntlib::Library::Load();
    qntlib::Pairing earlier = library.Start(host, first, second);
    qntlib::Pairing later = library.Start(host, first, second);
    Check(!earlier.IsRunning() && later.IsRunning(), L"a later start makes the earlier Pairing inert");
    Check(earlier.Stop() == qntlib::StopResult::NotRunning && library.IsRunning(),
          L"and stopping the earlier one leaves the later one alone");
  }
  DestroyWindow(host);
  return failures == 0 ? 0 : 1;
}

int Planted() {
  const qntlib::Library library = qntlib::Library::Load();
  std::wprintf(L"wrapper_rules: %ls\n", library.StatusText().c_str());
  Check(library.status() == qntlib::LoadStatus::CannotLoad,
        L"the library's name in the current directory is not what Library::Load() loads");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetProcessDPIAware();
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"planted" && argc == 2) return Planted();
  if (mode == L"lifetimes" && argc == 4) {
    HWND first = FindWindowW(nullptr, argv[2]);
    HWND second = FindWindowW(nullptr, argv[3]);
    if (first == nullptr || second == nullptr) {
      std::fputs("wrapper_rules: a window was not found\n", stderr);
      return 1;
    }
    return Lifetimes(first, second);
  }
  std::fputs("usage: wrapper_rules lifetimes <first> <second> | planted\n", stderr);
  return 2;
}
