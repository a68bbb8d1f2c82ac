// qnthook32.exe / qnthook64.exe: the attach helper of one bitness.
//
// A host's library of the other bitness starts it (once per pairing that
// needs it) to hook the threads it cannot hook itself: it loads the library
// of its own bitness from its own directory and hands it the command line
// (the library's entry by ordinal, kHelperEntryOrdinal). It has no window
// and reads nothing else; see protocol/helper_command.h for what the line
// holds. Started any other way (by hand, or by a program that is no host's
// library) it has no channel, and the entry refuses to hook anything.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdint>
#include <string>

#include "protocol/helper_command.h"

namespace {

constexpr const wchar_t* kLibraryName = sizeof(void*) == 8 ? L"QNTLib.dll" : L"QNTLib32.dll";

std::wstring OwnDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::wstring directory(path, length);
  return directory.substr(0, directory.find_last_of(L"\\/") + 1);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
  const std::wstring directory = OwnDirectory();
  if (directory.empty()) return static_cast<int>(qnt::HelperExitCode(qnt::HelperNoLibrary, ERROR_FILENAME_EXCED_RANGE));
  // The full path: the library beside this program, never one found elsewhere.
  HMODULE library = LoadLibraryExW((directory + kLibraryName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) return static_cast<int>(qnt::HelperExitCode(qnt::HelperNoLibrary, GetLastError()));
  using EntryFn = std::int32_t (*)(const char16_t*);
  auto entry = reinterpret_cast<EntryFn>(
      reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(qnt::kHelperEntryOrdinal))));
  const int code = entry == nullptr ? static_cast<int>(qnt::HelperExitCode(qnt::HelperNoLibrary, GetLastError()))
                                    : entry(reinterpret_cast<const char16_t*>(arguments));
  FreeLibrary(library);
  return code;
}
