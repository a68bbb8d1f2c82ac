/*
 * qntlib.hpp - a header-only C++17 wrapper of qntlib.h.
 *
 *     qntlib::Library library = qntlib::Library::Load();  // QNTLib.dll or QNTLib32.dll, beside the program
 *     if (!library) { ... library.StatusText() ... }
 *     qntlib::Pairing pairing = library.Start(host, first, second);
 *     if (!pairing) {
 *       ... qntlib::Text(pairing.result()), library.LastCause() and library.LastErrorText() ...
 *     }
 *     ... pump messages on this thread; the host window receives
 *         qntlib::PairingEndedMessage() when it ends by itself:
 *         if (auto end = qntlib::PairingEndedBy(message, wParam, lParam)) { ... end.cause ... }
 *   // the pairing stops when `pairing` goes out of scope
 *
 * Library::Load() loads the library of the program's bitness (QNT_LIBRARY_FILE)
 * from the program's own folder, then System32, never from the current
 * directory or PATH (LoadLibraryExW with LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
 * LOAD_LIBRARY_SEARCH_SYSTEM32; where the system has no such flags, Windows 7
 * without KB2533623, it loads the file by its full path in the program's
 * folder instead). Library::Linked() takes the library through its import
 * library instead (link QNTLib::QNTLib, or QNTLib.lib / libQNTLib.dll.a and
 * their 32-bit twins).
 *
 * Nothing here throws: every function is noexcept and reports by its result.
 * Built with exceptions disabled, it compiles as it is (an allocation that
 * fails then ends the program, as it does everywhere in such a program).
 * The rules of qntlib.h hold: start on the thread that owns the host window,
 * and keep it pumping messages while paired (a stop from another thread is
 * handed to that thread, which must pump to take it).
 *
 * One pairing at a time per library: a Start that replaced the active
 * pairing (Paired or Refused) makes the earlier Pairing object inert
 * (stopping or destroying it leaves the new one alone); a Start refused with
 * ZeroWindow or NoHost, or with the cause QNT_CAUSE_WRONG_THREAD, leaves it
 * running, as the C interface does. Pairings
 * are told apart per loaded library, and a Pairing keeps its library loaded
 * until it is stopped or destroyed, so the Library objects may go first.
 * Start every pairing of a library through the wrapper: a pairing started
 * through the C interface directly is not known to it.
 */
#ifndef QNTLIB_HPP
#define QNTLIB_HPP

#if __cplusplus < 201703L && (!defined(_MSVC_LANG) || _MSVC_LANG < 201703L)
#error "qntlib.hpp needs C++17 or later; from C, include qntlib.h"
#endif

#include <windows.h>

#include <cstdint>
#include <string>

#include "qntlib.h"

namespace qntlib {

// StartPairing's result codes, and one of the wrapper's own.
enum class StartResult : std::int32_t {
  Paired = QNT_START_OK,
  ZeroWindow = QNT_START_ZERO_WINDOW,
  NoHost = QNT_START_NO_HOST,
  Refused = QNT_START_REFUSED,
  NoLibrary = -1,  // the wrapper's own: the Library was not loaded; nothing was called
};

// StopPairing's result codes, and one of the wrapper's own.
enum class StopResult : std::int32_t {
  Stopped = QNT_STOP_OK,
  NotRunning = QNT_STOP_NOT_RUNNING,
  NoLibrary = -1,  // the wrapper's own: the Library was not loaded; nothing was called
};

// What Library::Load or Library::Linked found.
enum class LoadStatus : std::int32_t {
  Loaded = 0,
  NotLoaded,     // a default-constructed or moved-from Library
  CannotLoad,    // LoadLibraryExW failed; systemError() says why
  NotQNTLib,     // the DLL lacks GetModuleQNT_V1 or GetVersionQNT
  WrongVersion,  // GetVersionQNT is not QNT_VERSION; version() says which
};

// A readable text for each code; codes a newer library may add read as unknown.
inline const wchar_t* Text(StartResult result) noexcept {
  switch (result) {
    case StartResult::Paired: return L"the windows are paired";
    case StartResult::ZeroWindow: return L"the first or the second window is 0";
    case StartResult::NoHost: return L"no host window: host 0, and this process has no visible, unowned top-level window";
    case StartResult::Refused: return L"the windows cannot be paired";
    case StartResult::NoLibrary: return QNT_LIBRARY_FILE L" is not loaded";
  }
  return L"unknown result code";
}

inline const wchar_t* Text(StopResult result) noexcept {
  switch (result) {
    case StopResult::Stopped: return L"the pairing was ended";
    case StopResult::NotRunning: return L"no pairing was active";
    case StopResult::NoLibrary: return QNT_LIBRARY_FILE L" is not loaded";
  }
  return L"unknown result code";
}

inline const wchar_t* Text(LoadStatus status) noexcept {
  switch (status) {
    case LoadStatus::Loaded: return L"loaded";
    case LoadStatus::NotLoaded: return L"not loaded";
    case LoadStatus::CannotLoad: return L"the DLL cannot be loaded";
    case LoadStatus::NotQNTLib: return L"the DLL is not " QNT_LIBRARY_FILE L": it lacks GetModuleQNT_V1 or GetVersionQNT";
    case LoadStatus::WrongVersion: return L"the DLL has another interface version";
  }
  return L"unknown status";
}

// The 32-bit value a window handle crosses the table as (its low 32 bits,
// all that is significant on 64-bit Windows).
inline std::uint32_t HandleValue(HWND window) noexcept {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
}

// The registered message the library posts to the host window when a
// pairing ends by itself (qntlib.h, "The end of a pairing"): its identifier
// in this process, 0 when it could not be registered.
inline UINT PairingEndedMessage() noexcept {
  static const UINT id = RegisterWindowMessageW(QNT_PAIRING_ENDED_MESSAGE);
  return id;
}

// What an end message says: why the pairing ended (QNT_CAUSE_*), and the
// window that concerns. False for any other message.
struct PairingEnd {
  bool ended = false;
  std::int32_t cause = QNT_CAUSE_NONE;
  HWND window = nullptr;
  explicit operator bool() const noexcept { return ended; }
};

// The end a message of the host window announces, if it is the end message.
// For the host window's procedure, or its message loop.
inline PairingEnd PairingEndedBy(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  PairingEnd end;
  const UINT id = PairingEndedMessage();
  if (id == 0 || message != id) return end;
  end.ended = true;
  end.cause = static_cast<std::int32_t>(static_cast<std::uint32_t>(wParam));
  // The window crosses as the table takes it: its low 32 bits, widened.
  end.window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(lParam)));
  return end;
}

// What is paired (GetPairingQNT).
struct PairingInfo {
  bool running = false;
  HWND host = nullptr;
  HWND first = nullptr;
  HWND second = nullptr;
  bool jointlyMaximized = false;
};

namespace detail {

inline HWND WindowOf(std::uint32_t value) noexcept {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}

// make()'s result, or an empty one where it threw (it only allocates).
template <typename Make>
auto OrEmpty(Make make) noexcept -> decltype(make()) {
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
  try {
    return make();
  } catch (...) {
    return {};
  }
#else
  return make();
#endif
}

// The cast through void (*)(void), which stands for any function, keeps
// -Wcast-function-type quiet.
template <typename Function>
Function Export(HMODULE module, const char* name) noexcept {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
}

// The start that is each loaded library's latest, by the library's table:
// a Pairing acts only while it is the latest start of its library. A
// Pairing keeps its library loaded, so a table stays its library's as long
// as a Pairing holds it.
struct LatestStart {
  const ModuleTableV1* table;
  std::uint64_t start;
};

inline std::uint64_t& LatestStartOf(const ModuleTableV1* table) noexcept {
  static LatestStart starts[8] = {};
  static std::uint64_t shared = 0;  // for a ninth library at once, shared by all beyond eight
  for (LatestStart& entry : starts) {
    if (entry.table == table) return entry.start;
  }
  for (LatestStart& entry : starts) {
    if (entry.table == nullptr) {
      entry.table = table;
      return entry.start;
    }
  }
  return shared;
}

inline std::uint64_t NextStart() noexcept {
  static std::uint64_t count = 0;
  return ++count;
}

// The library's file: its module's path when loaded, else the name asked for.
inline std::wstring ModulePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return std::wstring();  // longer than any path: not to be trusted
    path.resize(path.size() * 2);
  }
}

// Loads name from the program's folder, then System32, and nowhere else.
inline HMODULE LoadBesideProgram(const wchar_t* name) {
  HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A system without those flags: the full path, which is not searched for.
  const std::wstring program = ModulePath(nullptr);
  const std::size_t slash = program.find_last_of(L"\\/");
  if (slash == std::wstring::npos) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  return LoadLibraryW((program.substr(0, slash + 1) + name).c_str());
}

}  // namespace detail

class Pairing;

// The loaded library: its table, and the later exports when it has them.
class Library {
 public:
  Library() noexcept = default;

  // Loads the library. A bare file name (the default is the program's
  // bitness's, QNT_LIBRARY_FILE) is looked for in the program's folder and
  // System32 only; a path with a folder is loaded as it is. Checks the
  // exports and the interface version.
  static Library Load(const wchar_t* path = QNT_LIBRARY_FILE) noexcept {
    Library library;
    library.name_ = detail::OrEmpty([&] { return std::wstring(path); });
    const bool bare = library.name_.find_first_of(L"\\/") == std::wstring::npos;
    HMODULE module = detail::OrEmpty([&] {
      return bare ? detail::LoadBesideProgram(path) : LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    });
    if (module == nullptr) {
      library.status_ = LoadStatus::CannotLoad;
      library.systemError_ = GetLastError();
      return library;
    }
    library.owned_ = module;
    library.Bind(module, detail::Export<QNT_GetModuleFn>(module, QNT_GET_MODULE_EXPORT),
                 detail::Export<QNT_GetVersionFn>(module, QNT_GET_VERSION_EXPORT));
    return library;
  }

  // The library the program was linked with through its import library.
  static Library Linked() noexcept {
    Library library;
    const ModuleTableV1* table = GetModuleQNT_V1();
    HMODULE module = nullptr;
    // The table lives in the DLL: its address names the module.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(table), &module);
    library.Bind(module, &GetModuleQNT_V1, &GetVersionQNT);
    return library;
  }

  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  Library(Library&& other) noexcept { Take(other); }
  Library& operator=(Library&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }
  ~Library() { Release(); }

  bool loaded() const noexcept { return status_ == LoadStatus::Loaded; }
  explicit operator bool() const noexcept { return loaded(); }
  LoadStatus status() const noexcept { return status_; }
  DWORD systemError() const noexcept { return systemError_; }  // after CannotLoad
  std::int32_t version() const noexcept { return version_; }   // 0 unless the DLL answered
  HMODULE module() const noexcept { return module_; }
  const ModuleTableV1* table() const noexcept { return table_; }  // nullptr unless loaded
  // GetProductVersionQNT (QNT_PRODUCT_VERSION's form); 0 from a library
  // older than 1.1.0, which has no such export.
  std::uint32_t productVersion() const noexcept { return productVersion_ != nullptr ? productVersion_() : 0; }

  // The file: the loaded module's full path, else the name Load was given.
  std::wstring fileName() const noexcept {
    if (module_ != nullptr) {
      std::wstring path = detail::OrEmpty([&] { return detail::ModulePath(module_); });
      if (!path.empty()) return path;
    }
    return detail::OrEmpty([&] { return name_; });
  }

  // The status as a line that names the file: "C:\...\QNTLib32.dll cannot be
  // loaded (system error 193)".
  std::wstring StatusText() const noexcept {
    return detail::OrEmpty([&] {
      std::wstring file = fileName();
      if (file.empty()) file = QNT_LIBRARY_FILE;
      switch (status_) {
        case LoadStatus::Loaded: return file + L": loaded";
        case LoadStatus::NotLoaded: return file + L": not loaded";
        case LoadStatus::CannotLoad:
          return file + L" cannot be loaded (system error " + std::to_wstring(systemError_) + L")";
        case LoadStatus::NotQNTLib: return file + L" lacks GetModuleQNT_V1 or GetVersionQNT: it is not QNTLib";
        case LoadStatus::WrongVersion:
          return file + L" has interface version " + std::to_wstring(version_) + L", not " +
                 std::to_wstring(QNT_VERSION);
      }
      return file + L": unknown status";
    });
  }

  // StartPairing(host, first, second); host nullptr lets the library find one.
  // The Pairing stops the pairing when it goes out of scope.
  Pairing Start(HWND host, HWND first, HWND second) noexcept;

  // StopPairing: ends whatever pairing this library has.
  StopResult Stop() noexcept {
    if (!loaded()) return StopResult::NoLibrary;
    return static_cast<StopResult>(table_->StopPairing());
  }

  // IsRunning: a pairing is active.
  bool IsRunning() const noexcept {
    std::int32_t running = 0;
    return loaded() && table_->IsRunning(&running) == QNT_ISRUNNING_OK && running == 1;
  }

  // GetPairingQNT: what is paired. From a library older than 1.2.0, which
  // has no such export, only whether a pairing runs.
  PairingInfo Query() const noexcept {
    PairingInfo info;
    if (!loaded()) return info;
    QNT_Pairing record{};
    record.size = sizeof(record);
    if (pairing_ == nullptr || pairing_(&record) != QNT_GETPAIRING_OK) {
      info.running = IsRunning();
      return info;
    }
    info.running = record.running == 1;
    info.host = detail::WindowOf(record.host);
    info.first = detail::WindowOf(record.first);
    info.second = detail::WindowOf(record.second);
    info.jointlyMaximized = record.jointlyMaximized == 1;
    return info;
  }

  // GetLastCauseQNT: why this thread's last Start or Stop failed (cause
  // QNT_CAUSE_NONE after a success, and from a library without that export).
  QNT_Cause LastCause() const noexcept {
    QNT_Cause cause{};
    cause.size = sizeof(cause);
    if (lastCause_ == nullptr || lastCause_(&cause) != QNT_GETCAUSE_OK) {
      cause = QNT_Cause{};
      cause.size = sizeof(cause);
    }
    return cause;
  }

  // GetLastErrorTextQNT: the same as one line of text; empty after a
  // success, and from a library without that export.
  std::wstring LastErrorText() const noexcept {
    if (lastErrorText_ == nullptr) return std::wstring();
    return detail::OrEmpty([&] {
      std::wstring text(static_cast<std::size_t>(128), L'\0');
      for (;;) {
        const std::int32_t length = lastErrorText_(&text[0], static_cast<std::int32_t>(text.size()));
        if (length < 0) return std::wstring();
        if (static_cast<std::size_t>(length) < text.size()) {
          text.resize(static_cast<std::size_t>(length));
          return text;
        }
        text.assign(static_cast<std::size_t>(length) + 1, L'\0');
      }
    });
  }

 private:
  void Bind(HMODULE module, QNT_GetModuleFn getModule, QNT_GetVersionFn getVersion) noexcept {
    module_ = module;
    if (getModule == nullptr || getVersion == nullptr) {
      status_ = LoadStatus::NotQNTLib;
      return;
    }
    version_ = getVersion();
    if (version_ != QNT_VERSION) {
      status_ = LoadStatus::WrongVersion;
      return;
    }
    table_ = getModule();
    if (table_ == nullptr) {
      status_ = LoadStatus::NotQNTLib;
      return;
    }
    if (module != nullptr) {
      lastErrorText_ = detail::Export<QNT_GetLastErrorTextFn>(module, QNT_GET_LAST_ERROR_TEXT_EXPORT);
      lastCause_ = detail::Export<QNT_GetLastCauseFn>(module, QNT_GET_LAST_CAUSE_EXPORT);
      productVersion_ = detail::Export<QNT_GetProductVersionFn>(module, QNT_GET_PRODUCT_VERSION_EXPORT);
      pairing_ = detail::Export<QNT_GetPairingFn>(module, QNT_GET_PAIRING_EXPORT);
    }
    status_ = LoadStatus::Loaded;
  }

  void Take(Library& other) noexcept {
    status_ = other.status_;
    systemError_ = other.systemError_;
    version_ = other.version_;
    module_ = other.module_;
    owned_ = other.owned_;
    table_ = other.table_;
    lastErrorText_ = other.lastErrorText_;
    lastCause_ = other.lastCause_;
    productVersion_ = other.productVersion_;
    pairing_ = other.pairing_;
    name_.swap(other.name_);
    other.Forget();
  }

  void Release() noexcept {
    // The unload ends an active pairing (the library does that itself) unless
    // a Pairing still holds the library.
    if (owned_ != nullptr) FreeLibrary(owned_);
    Forget();
    name_.clear();
  }

  void Forget() noexcept {
    status_ = LoadStatus::NotLoaded;
    module_ = nullptr;
    owned_ = nullptr;
    table_ = nullptr;
    lastErrorText_ = nullptr;
    lastCause_ = nullptr;
    productVersion_ = nullptr;
    pairing_ = nullptr;
  }

  LoadStatus status_ = LoadStatus::NotLoaded;
  DWORD systemError_ = 0;
  std::int32_t version_ = 0;
  HMODULE module_ = nullptr;
  HMODULE owned_ = nullptr;  // loaded here: freed with this object
  const ModuleTableV1* table_ = nullptr;
  QNT_GetLastErrorTextFn lastErrorText_ = nullptr;
  QNT_GetLastCauseFn lastCause_ = nullptr;
  QNT_GetProductVersionFn productVersion_ = nullptr;
  QNT_GetPairingFn pairing_ = nullptr;
  std::wstring name_;  // what Load was given
};

// One started pairing. Movable, not copyable; stops the pairing when it goes
// out of scope, unless the pairing was replaced by a later Start.
class Pairing {
 public:
  Pairing() noexcept = default;
  Pairing(const Pairing&) = delete;
  Pairing& operator=(const Pairing&) = delete;
  Pairing(Pairing&& other) noexcept { Take(other); }
  // Takes other's pairing and ends this one, as a new start would; but the
  // result of a Start that left the active pairing running (ZeroWindow,
  // NoHost) leaves this one running and held here, with that result.
  Pairing& operator=(Pairing&& other) noexcept {
    if (this == &other) return *this;
    if (other.leftActive_) {
      result_ = other.result_;
      other.result_ = StartResult::NoLibrary;
      other.leftActive_ = false;
      return *this;
    }
    (void)Stop();
    Take(other);
    return *this;
  }
  ~Pairing() { (void)Stop(); }

  StartResult result() const noexcept { return result_; }
  // Started with result Paired (it may have ended since: see IsRunning).
  explicit operator bool() const noexcept { return result_ == StartResult::Paired; }

  // This pairing is still its library's active one.
  bool IsRunning() const noexcept {
    std::int32_t running = 0;
    return Current() && table_->IsRunning(&running) == QNT_ISRUNNING_OK && running == 1;
  }

  // Ends this pairing. NotRunning when it already ended, was replaced, or
  // never started; a replaced pairing's successor is left alone.
  StopResult Stop() noexcept {
    if (table_ == nullptr) return StopResult::NotRunning;
    const StopResult stopped =
        Current() ? static_cast<StopResult>(table_->StopPairing()) : StopResult::NotRunning;
    table_ = nullptr;
    if (module_ != nullptr) FreeLibrary(module_);  // the hold on the library
    module_ = nullptr;
    return stopped;
  }

 private:
  friend class Library;
  // A start that ended as result: a live one when table is set.
  Pairing(StartResult result, const ModuleTableV1* table, std::uint64_t start, bool leftActive) noexcept
      : result_(result), table_(table), start_(start), leftActive_(leftActive) {
    // Holds the library the table lives in, so that neither a Library's end
    // nor another's FreeLibrary can unload it under this pairing.
    if (table_ != nullptr &&
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(table_), &module_)) {
      module_ = nullptr;
    }
  }

  bool Current() const noexcept { return table_ != nullptr && detail::LatestStartOf(table_) == start_; }

  void Take(Pairing& other) noexcept {
    result_ = other.result_;
    table_ = other.table_;
    module_ = other.module_;
    start_ = other.start_;
    leftActive_ = other.leftActive_;
    other.table_ = nullptr;
    other.module_ = nullptr;
    other.leftActive_ = false;
  }

  StartResult result_ = StartResult::NoLibrary;
  const ModuleTableV1* table_ = nullptr;  // set while this pairing may be active
  HMODULE module_ = nullptr;              // the hold on the library, while table_ is set
  std::uint64_t start_ = 0;
  bool leftActive_ = false;  // a Start refused before it touched the active pairing
};

inline Pairing Library::Start(HWND host, HWND first, HWND second) noexcept {
  if (!loaded()) return Pairing();
  const auto result = static_cast<StartResult>(
      table_->StartPairing(HandleValue(host), HandleValue(first), HandleValue(second)));
  // ZeroWindow and NoHost leave an active pairing running (qntlib.h), and so
  // does a refusal because the pairing's own thread did not take the call
  // over; any other result has ended it.
  if (result == StartResult::ZeroWindow || result == StartResult::NoHost ||
      (result == StartResult::Refused && LastCause().cause == QNT_CAUSE_WRONG_THREAD)) {
    return Pairing(result, nullptr, 0, true);
  }
  const std::uint64_t start = detail::NextStart();
  detail::LatestStartOf(table_) = start;
  return Pairing(result, result == StartResult::Paired ? table_ : nullptr, start, false);
}

}  // namespace qntlib

#endif /* QNTLIB_HPP */
