// A stranger's program for the e2e tests: it sends the library's registered
// messages to other programs' windows, as any program on the desktop can.
//
//   qnt_stranger system <window> <code> [lParam]
//        sends SystemMessage with the code in wParam (SendMessageTimeoutW, 2 s)
//   qnt_stranger listen <window> <milliseconds>
//        sends SystemMessage SysAttachClient naming a window of its own as the
//        host to window, then pumps for that long; its exit code is the number
//        of the library's messages that reached its window meanwhile
//
// Windows and numbers are decimal or 0x-prefixed hexadecimal.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "e2e_protocol.h"
#include "qntlib.h"
#include "win_test_support.h"

namespace {

constexpr const wchar_t* kReplyPosName = L"VORANTH_LayoutManagerMonitorInfoReplyPosMessage";
constexpr const wchar_t* kReplySizeName = L"VORANTH_LayoutManagerMonitorInfoReplySizeMessage";
constexpr WPARAM kSysAttachClient = 1;

UINT libraryMessages[4] = {};
int received = 0;

LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  for (UINT id : libraryMessages) {
    if (id != 0 && message == id) ++received;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

unsigned long long Number(const wchar_t* text) { return std::wcstoull(text, nullptr, 0); }
HWND WindowOf(const wchar_t* text) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(Number(text))); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const UINT system = RegisterWindowMessageW(qnt_e2e::kSystemMessageName);
  if (argc >= 4 && std::wstring(argv[1]) == L"system") {
    const auto lParam = static_cast<LPARAM>(argc > 4 ? Number(argv[4]) : 0);
    DWORD_PTR result = 0;
    const LRESULT sent =
        SendMessageTimeoutW(WindowOf(argv[2]), system, static_cast<WPARAM>(Number(argv[3])), lParam, SMTO_NORMAL, 2000,
                            &result);
    return sent != 0 ? 0 : 1;
  }
  if (argc == 4 && std::wstring(argv[1]) == L"listen") {
    libraryMessages[0] = system;
    libraryMessages[1] = RegisterWindowMessageW(qnt_e2e::kFunctionMessageName);
    libraryMessages[2] = RegisterWindowMessageW(kReplyPosName);
    libraryMessages[3] = RegisterWindowMessageW(kReplySizeName);
    HWND own = qnt_win_test::CreateHostWindow(ListenerProc, L"QNTLib.e2e.Stranger", L"stranger", WS_OVERLAPPEDWINDOW,
                                              0, 0, 200, 100);
    if (own == nullptr) return 200;
    DWORD_PTR result = 0;
    SendMessageTimeoutW(WindowOf(argv[2]), system, kSysAttachClient, reinterpret_cast<LPARAM>(own), SMTO_NORMAL, 2000,
                        &result);
    const ULONGLONG end = GetTickCount64() + Number(argv[3]);
    while (GetTickCount64() < end) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    DestroyWindow(own);
    return received;
  }
  std::fwprintf(stderr, L"usage: qnt_stranger system <window> <code> [lParam] | listen <window> <milliseconds>\n");
  return 2;
}
