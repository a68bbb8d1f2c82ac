#include "module/cause_text.h"

#include <string>

#include "hooks/hook_set.h"
#include "platform/error_text.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "protocol/helper_command.h"
#include "server/start_refusals.h"
#include "qntlib.h"

namespace qnt {
namespace {

// The internal causes are the public ones.
static_assert(sizeof(QNT_Cause) == 16);
constexpr bool Same(CauseCode code, int value) { return static_cast<int>(code) == value; }
static_assert(Same(CauseCode::None, QNT_CAUSE_NONE));
static_assert(Same(CauseCode::FirstWindowZero, QNT_CAUSE_FIRST_WINDOW_ZERO));
static_assert(Same(CauseCode::SecondWindowZero, QNT_CAUSE_SECOND_WINDOW_ZERO));
static_assert(Same(CauseCode::NoHostWindow, QNT_CAUSE_NO_HOST_WINDOW));
static_assert(Same(CauseCode::HostWindowGone, QNT_CAUSE_HOST_WINDOW_GONE));
static_assert(Same(CauseCode::FirstWindowGone, QNT_CAUSE_FIRST_WINDOW_GONE));
static_assert(Same(CauseCode::SecondWindowGone, QNT_CAUSE_SECOND_WINDOW_GONE));
static_assert(Same(CauseCode::SameWindow, QNT_CAUSE_SAME_WINDOW));
static_assert(Same(CauseCode::HostOfOtherProcess, QNT_CAUSE_HOST_OF_OTHER_PROCESS));
static_assert(Same(CauseCode::HostOfOtherThread, QNT_CAUSE_HOST_OF_OTHER_THREAD));
static_assert(Same(CauseCode::NotDpiAware, QNT_CAUSE_NOT_DPI_AWARE));
static_assert(Same(CauseCode::PairingNotEnded, QNT_CAUSE_PAIRING_NOT_ENDED));
static_assert(Same(CauseCode::HostHooksFailed, QNT_CAUSE_HOST_HOOKS_FAILED));
static_assert(Same(CauseCode::FirstHooksFailed, QNT_CAUSE_FIRST_HOOKS_FAILED));
static_assert(Same(CauseCode::SecondHooksFailed, QNT_CAUSE_SECOND_HOOKS_FAILED));
static_assert(Same(CauseCode::HelperMissing, QNT_CAUSE_HELPER_MISSING));
static_assert(Same(CauseCode::HelperNotStarted, QNT_CAUSE_HELPER_NOT_STARTED));
static_assert(Same(CauseCode::HelperFailed, QNT_CAUSE_HELPER_FAILED));
static_assert(Same(CauseCode::HelperNoAnswer, QNT_CAUSE_HELPER_NO_ANSWER));
static_assert(Same(CauseCode::HelperChannelFailed, QNT_CAUSE_HELPER_CHANNEL_FAILED));
static_assert(Same(CauseCode::LibraryFolderUnknown, QNT_CAUSE_LIBRARY_FOLDER_UNKNOWN));
static_assert(Same(CauseCode::FirstNoClient, QNT_CAUSE_FIRST_NO_CLIENT));
static_assert(Same(CauseCode::SecondNoClient, QNT_CAUSE_SECOND_NO_CLIENT));
static_assert(Same(CauseCode::FirstNotResponding, QNT_CAUSE_FIRST_NOT_RESPONDING));
static_assert(Same(CauseCode::SecondNotResponding, QNT_CAUSE_SECOND_NOT_RESPONDING));
static_assert(Same(CauseCode::FirstWindowDestroyed, QNT_CAUSE_FIRST_WINDOW_DESTROYED));
static_assert(Same(CauseCode::SecondWindowDestroyed, QNT_CAUSE_SECOND_WINDOW_DESTROYED));
static_assert(Same(CauseCode::EndedDuringStart, QNT_CAUSE_ENDED_DURING_START));
static_assert(Same(CauseCode::NothingPaired, QNT_CAUSE_NOTHING_PAIRED));
static_assert(Same(CauseCode::AlreadyEnding, QNT_CAUSE_ALREADY_ENDING));
static_assert(Same(CauseCode::UnhookFailed, QNT_CAUSE_UNHOOK_FAILED));
static_assert(Same(CauseCode::InternalFailure, QNT_CAUSE_INTERNAL_FAILURE));
static_assert(Same(CauseCode::PairedByOtherHost, QNT_CAUSE_PAIRED_BY_OTHER_HOST));
static_assert(Same(CauseCode::UnsupportedArchitecture, QNT_CAUSE_UNSUPPORTED_ARCHITECTURE));
static_assert(Same(CauseCode::NotTopLevel, QNT_CAUSE_NOT_TOP_LEVEL));
static_assert(Same(CauseCode::BitnessUnknown, QNT_CAUSE_BITNESS_UNKNOWN));
static_assert(Same(CauseCode::WrongThread, QNT_CAUSE_WRONG_THREAD));
static_assert(Same(CauseCode::ReentrantCall, QNT_CAUSE_REENTRANT_CALL));
static_assert(Same(CauseCode::TargetEnded, QNT_CAUSE_TARGET_ENDED));
static_assert(Same(CauseCode::PairingReplaced, QNT_CAUSE_PAIRING_REPLACED));
static_assert(Same(CauseCode::LibraryUnloaded, QNT_CAUSE_LIBRARY_UNLOADED));
static_assert(Same(CauseCode::FirstHung, QNT_CAUSE_FIRST_HUNG));
static_assert(Same(CauseCode::SecondHung, QNT_CAUSE_SECOND_HUNG));
static_assert(Same(CauseCode::ClientLeft, QNT_CAUSE_CLIENT_LEFT));


std::u16string LibraryFileName(int bitness) { return bitness == 64 ? u"QNTLib.dll" : u"QNTLib32.dll"; }

// What a text about the helper names: the helper, this library, the folder
// they must share, the other library and the other bitness.
int OtherBits() { return platform::CurrentBitness() == 64 ? 32 : 64; }
std::u16string Helper() { return HelperProgramName(platform::CurrentBitness()); }
std::u16string Library() { return LibraryFileName(platform::CurrentBitness()); }
std::u16string OtherLibrary() { return LibraryFileName(OtherBits()); }
std::u16string Folder() {
  std::u16string folder = platform::ModuleDirectory(platform::LibraryModule());
  return folder.empty() ? std::u16string(u"its folder") : folder;
}

// text, and the system's message when a system error caused it.
std::u16string WithSystemError(const std::u16string& text, std::uint32_t code) {
  if (code == 0) return text;
  return text + u": " + SystemErrorLine(code);
}

std::u16string HooksFailed(const char16_t* which, const Cause& cause) {
  std::u16string text = WithSystemError(
      u"The thread of the " + std::u16string(which) + u" window " + HandleText(cause.window) + u" could not be hooked",
      cause.systemError);
  if (cause.systemError == kErrorAccessDenied) text += u"; a window of an elevated program needs an elevated host";
  return text;
}

// What kind of window a NotTopLevel cause names (its platform::WindowRank).
std::u16string RankText(std::uint32_t rank) {
  switch (static_cast<platform::WindowRank>(rank)) {
    case platform::WindowRank::Child:
      return u"it is a child window, placed inside its parent";
    case platform::WindowRank::MessageOnly:
      return u"it is a message-only window, never shown";
    case platform::WindowRank::Desktop:
      return u"it is the desktop window";
    case platform::WindowRank::Shell:
      return u"it is the shell's desktop window";
    case platform::WindowRank::TopLevel:
      break;
  }
  return u"it lies inside another window";
}

// "The first window 0x... " and what became of it.
std::u16string SideWindow(const char16_t* which, WindowHandle window, const char16_t* what) {
  return u"The " + std::u16string(which) + u" window " + HandleText(window) + what;
}

constexpr const char16_t* kNoClient =
    u" did not answer within half a second: its thread runs, but the library did not start in its "
    u"process, cannot reach the host window from there, or the window is paired by another program";
constexpr const char16_t* kNotResponding =
    u" did not answer within 4 seconds: its thread is busy and took nothing sent to it";
constexpr const char16_t* kHung = u" does not respond: the system counts its thread as hung";

// Why the helper ended before it had hooked the window: its exit code
// (detail) names the step that failed, and the system error behind it.
std::u16string HelperFailed(const Cause& cause) {
  const std::uint32_t exitCode = cause.detail;
  const HelperExit failure = exitCode < kHelperOwnExitCodes ? HelperExitFailure(exitCode) : HelperOk;
  switch (failure) {
    case HelperBadCommand:
      return Helper() + u" beside " + Library() + u" did not take its command line: it is of another release";
    case HelperOtherRelease:
      return Helper() + u" and " + OtherLibrary() +
             u" beside it are not of this library's release: ship the four files of one release together";
    case HelperHostGone:
      return WithSystemError(Helper() + u" could not wait on this process", cause.systemError);
    case HelperNoChannel:
      return WithSystemError(Helper() + u" did not receive its channel from this process", cause.systemError);
    case HelperInstallFailed:
      return WithSystemError(Helper() + u" could not hook the thread of the window " + HandleText(cause.window),
                             cause.systemError);
    case HelperNoLibrary:
      return WithSystemError(Helper() + u" could not load " + OtherLibrary() + u" beside it in " + Folder(),
                             cause.systemError);
    default:
      break;
  }
  return Helper() + u" ended before it had hooked the window " + HandleText(cause.window) + u", with exit code " +
         HandleText(exitCode);
}

std::u16string Line(const Cause& cause) {
  const std::u16string w = HandleText(cause.window);
  switch (cause.code) {
    case CauseCode::None:
      return u"";
    case CauseCode::FirstWindowZero:
      return u"The first window is 0";
    case CauseCode::SecondWindowZero:
      return u"The second window is 0";
    case CauseCode::NoHostWindow:
      return u"No host window: this process has no visible, unowned top-level window";
    case CauseCode::HostWindowGone:
      return u"The host window " + w + u" does not exist";
    case CauseCode::FirstWindowGone:
      return u"The first window " + w + u" does not exist";
    case CauseCode::SecondWindowGone:
      return u"The second window " + w + u" does not exist";
    case CauseCode::SameWindow:
      return u"The first and the second window are the same, " + w;
    case CauseCode::HostOfOtherProcess:
      return u"The host window " + w + u" belongs to another process";
    case CauseCode::HostOfOtherThread:
      return u"The host window " + w + u" belongs to another thread: call StartPairing on the thread that owns it";
    case CauseCode::NotDpiAware:
      return u"This process is not DPI-aware: declare per-monitor awareness in its manifest";
    case CauseCode::PairingNotEnded:
      return u"The active pairing could not be ended, so no new one can start";
    case CauseCode::HostHooksFailed:
      return WithSystemError(u"The library could not hook the host window's thread", cause.systemError);
    case CauseCode::FirstHooksFailed:
      return HooksFailed(u"first", cause);
    case CauseCode::SecondHooksFailed:
      return HooksFailed(u"second", cause);
    case CauseCode::HelperMissing:
      return Helper() + u" is missing beside " + Library() + u" in " + Folder() + u": it pairs the window " + w +
             u" of a " + DecimalText(static_cast<std::uint64_t>(OtherBits())) + u"-bit process";
    case CauseCode::HelperNotStarted:
      return WithSystemError(Helper() + u" beside " + Library() + u" in " + Folder() +
                                 u" could not be started for the window " + w,
                             cause.systemError);
    case CauseCode::HelperFailed:
      return HelperFailed(cause);
    case CauseCode::HelperNoAnswer:
      return Helper() + u" did not answer within 5 seconds for the window " + w + u", and was ended";
    case CauseCode::HelperChannelFailed:
      return WithSystemError(u"The library could not create the events it shares with " + Helper(),
                             cause.systemError);
    case CauseCode::LibraryFolderUnknown:
      return WithSystemError(u"The library cannot read its own folder, where " + Helper() + u" must be",
                             cause.systemError);
    case CauseCode::FirstNoClient:
      return SideWindow(u"first", cause.window, kNoClient);
    case CauseCode::SecondNoClient:
      return SideWindow(u"second", cause.window, kNoClient);
    case CauseCode::FirstNotResponding:
      return SideWindow(u"first", cause.window, kNotResponding);
    case CauseCode::SecondNotResponding:
      return SideWindow(u"second", cause.window, kNotResponding);
    case CauseCode::FirstHung:
      return SideWindow(u"first", cause.window, kHung);
    case CauseCode::SecondHung:
      return SideWindow(u"second", cause.window, kHung);
    case CauseCode::FirstWindowDestroyed:
      return u"The first window " + w + u" was destroyed while the pairing started";
    case CauseCode::SecondWindowDestroyed:
      return u"The second window " + w + u" was destroyed while the pairing started";
    case CauseCode::EndedDuringStart:
      return u"The pairing ended while it started: a paired window or the host window was destroyed, or a "
             u"StopPairing or a new start ended it";
    case CauseCode::NothingPaired:
      return u"No pairing is active";
    case CauseCode::AlreadyEnding:
      return u"The pairing is already ending: StopPairing was called from inside its end";
    case CauseCode::UnhookFailed:
      return WithSystemError(u"The pairing ended, but one of its hooks could not be removed", cause.systemError);
    case CauseCode::InternalFailure:
      return u"The call failed inside the library (out of memory)";
    case CauseCode::PairedByOtherHost:
      return u"The window " + w + u" is already paired by another program";
    case CauseCode::UnsupportedArchitecture:
      return u"The process of the window " + w + u" runs " + MachineName(static_cast<std::uint16_t>(cause.detail)) +
             u" code and cannot load this library, which serves x86 and x64 programs only";
    case CauseCode::NotTopLevel:
      return u"The window " + w + u" is not a top-level window: " + RankText(cause.detail);
    case CauseCode::BitnessUnknown:
      return WithSystemError(u"The architecture of the process of the window " + w + u" cannot be read",
                             cause.systemError);
    case CauseCode::WrongThread:
      return cause.detail == kWrongThreadStart
                 ? u"The active pairing belongs to another thread, which did not end it in time: it is busy or "
                   u"blocked (call StartPairing on the thread that owns the host window)"
                 : u"Called on a thread that does not own the host window, and the host thread did not take the "
                   u"stop in time: it is busy or blocked, and the pairing goes on";
    case CauseCode::ReentrantCall:
      return u"Called from inside the library's own work on a pairing (a message handled while it waits)";
    case CauseCode::TargetEnded:
      return u"The process of the window " + w + u" ended while the pairing started";
    case CauseCode::PairingReplaced:
      return u"A new StartPairing ended the pairing";
    case CauseCode::LibraryUnloaded:
      return u"The library was unloaded while paired";
    case CauseCode::ClientLeft:
      return u"The window " + w + u" is no longer served: its client left, or another program told it to detach";
  }
  return u"Cause " + DecimalText(static_cast<std::uint32_t>(cause.code));
}

}  // namespace

std::u16string CauseText(const Cause& cause) {
  if (!cause.Refused()) return u"";
  return Line(cause) + u"\n";
}

std::u16string HandleText(WindowHandle window) { return HexText(static_cast<std::uint64_t>(window)); }


}  // namespace qnt
