// What the e2e host test, the demo helper and the target program agree on.
// Test programs only: windows.h is included by each program before this.
#pragma once

#include <cstdint>

namespace qnt_e2e {

// Commands sent to a target window (SendMessageW unless noted).
constexpr unsigned kCmdMoveSelf = 0x8000 + 1;    // lParam: x, y (16 bits each, signed), own view
constexpr unsigned kCmdSizeSelf = 0x8000 + 2;    // lParam: width, height, own view
constexpr unsigned kCmdDestroySelf = 0x8000 + 3; // post: DestroyWindow, then the program ends
constexpr unsigned kCmdHang = 0x8000 + 4;        // post: stop pumping for lParam ms
constexpr unsigned kCmdReportPos = 0x8000 + 5;   // returns left, top of its rectangle, own view
constexpr unsigned kCmdReportSize = 0x8000 + 6;  // returns width, height, own view
constexpr unsigned kCmdIsDpiAware = 0x8000 + 7;  // returns IsProcessDPIAware() on the UI thread
constexpr unsigned kCmdPostReport = 0x8000 + 8;  // post: posts a FunctionMessage report about
                                                 // itself to the window wParam, code lParam
constexpr unsigned kCmdAttachSleeps = 0x8000 + 9;  // returns how often it slept at an attach

// A target started with --sleep-at-attach creates this event, with its
// process id after the name, when it begins to sleep in an attach.
constexpr const wchar_t* kSleepingAtAttachEvent = L"QNT.e2e.SleepingAtAttach.";
// The window class of the title bar a target started with
// --child-over-caption puts over its caption.
constexpr const wchar_t* kTitleBarClass = L"QNTLib.e2e.TitleBar";

constexpr std::intptr_t Pack(int a, int b) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(a) & 0xFFFF) |
                                    ((static_cast<std::uint32_t>(b) & 0xFFFF) << 16));
}
constexpr int UnpackA(std::intptr_t v) { return static_cast<std::int16_t>(v & 0xFFFF); }
constexpr int UnpackB(std::intptr_t v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFF); }

constexpr const wchar_t* kFunctionMessageName = L"VORANTH_LayoutManagerFunctionMessage";
constexpr const wchar_t* kSystemMessageName = L"VORANTH_LayoutManagerSystemMessage";

// The slow helper (qnt_slow_hook.cpp): how long it pauses before it runs as
// the helper, and the event it creates, with its process id after the
// name, once the pause is over.
constexpr unsigned kSlowHelperPauseMs = 2000;
constexpr const wchar_t* kSlowHelperAwakeEvent = L"QNT.e2e.SlowHelperAwake.";

}  // namespace qnt_e2e
