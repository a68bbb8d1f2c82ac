// A stranger's program that forges what the library's clients send to a host
// window: the registered messages' names are fixed strings, so any program
// can register them, and Windows tells the receiver nothing about the sender.
//
//   qnt_host_forger <host> destroyed <window>      SysTargetDestroyed about window, sent
//   qnt_host_forger <host> placed <window>         SysPlacedByHost about window, sent
//   qnt_host_forger <host> report <code> <window>  a FunctionMessage report about window, posted
//   qnt_host_forger <host> flood <window> <ms>     for ms, monitor replies for window's monitor,
//                                                  sent one after another: positions far off it
//                                                  (-30000, -30000) and sizes of no scale (32767, 32767)
//
// Windows are given as 0x hex handles. Prints what it sent ("flood: N replies
// taken"), exits 0, or 2 for a wrong command line.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "e2e_protocol.h"

namespace {

HWND HandleOf(const wchar_t* text) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoull(text, nullptr, 16)));
}

UINT Registered(const wchar_t* name) { return RegisterWindowMessageW(name); }

// Sent as a client sends it: bounded, so that a host that does not answer
// does not hold the forger.
bool SendBounded(HWND host, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(host, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG, 100, &result) != 0;
}

LPARAM PackPair(int a, int b) { return static_cast<LPARAM>(qnt_e2e::Pack(a, b)); }

int Flood(HWND host, HWND window, DWORD milliseconds) {
  const UINT replyPos = Registered(L"VORANTH_LayoutManagerMonitorInfoReplyPosMessage");
  const UINT replySize = Registered(L"VORANTH_LayoutManagerMonitorInfoReplySizeMessage");
  // The key is the monitor handle's low 32 bits: anyone can ask which
  // monitor a window is on.
  const WPARAM key = static_cast<std::uint32_t>(
      reinterpret_cast<UINT_PTR>(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)));
  const ULONGLONG end = GetTickCount64() + milliseconds;
  long taken = 0;
  while (GetTickCount64() < end) {
    if (SendBounded(host, replyPos, key, PackPair(-30000, -30000))) ++taken;
    if (SendBounded(host, replySize, key, PackPair(32767, 32767))) ++taken;
  }
  std::printf("flood: %ld replies taken\n", taken);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fputs("usage: qnt_host_forger <host> destroyed|placed|report|flood ...\n", stderr);
    return 2;
  }
  const HWND host = HandleOf(argv[1]);
  const std::wstring what = argv[2];
  const UINT system = Registered(qnt_e2e::kSystemMessageName);
  if (what == L"destroyed" || what == L"placed") {
    const WPARAM code = what == L"destroyed" ? 10 : 3;  // SysTargetDestroyed, SysPlacedByHost
    const bool taken = SendBounded(host, system, code, reinterpret_cast<LPARAM>(HandleOf(argv[3])));
    std::printf("%ls: %s\n", what.c_str(), taken ? "taken" : "not taken");
    return 0;
  }
  if (what == L"report" && argc >= 5) {
    const UINT function = Registered(qnt_e2e::kFunctionMessageName);
    const bool posted =
        PostMessageW(host, function, static_cast<WPARAM>(std::wcstoul(argv[3], nullptr, 10)),
                     reinterpret_cast<LPARAM>(HandleOf(argv[4]))) != 0;
    std::printf("report: %s\n", posted ? "posted" : "not posted");
    return 0;
  }
  if (what == L"flood" && argc >= 5) return Flood(host, HandleOf(argv[3]), std::wcstoul(argv[4], nullptr, 10));
  std::fputs("qnt_host_forger: wrong arguments\n", stderr);
  return 2;
}
