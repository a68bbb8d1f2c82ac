/*
 * qntlib.hpp - a header-only C++17 wrapper of qntlib.h.
 *
 *     qntlib::Library library = qntlib::Library::Load(L"QNTLib.dll");
 *     if (!library) { ... qntlib::Text(library.status()) ... }
 *     qntlib::Pairing pairing = library.Start(host, first, second);
 *     if (!pairing) {
 *       ... qntlib::Text(pairing.result()) and library.LastErrorText() ...
 *     }
 *     ... pump messages on this thread; pairing.IsRunning() tells when it ended ...
 *   // the pairing stops when `pairing` goes out of scope
 *
 * Library::Linked() takes the library through its import library instead
 * (link QNTLib::QNTLib, or libQNTLib.dll.a / QNTLib.lib); Library::Load needs
 * no import library.
 *
 * Nothing here throws: every function is noexcept and reports by its result.
 * The thread rule of qntlib.h holds: start, poll and stop on the thread that
 * owns the host window, and keep it pumping messages while paired.
 *
 * One pairing at a time per process: the library ends an active pairing
 * when a new one starts, and a Pairing object that a later Start has
 * replaced is inert (stopping or destroying it leaves the new one alone).
 * Keep the Library alive longer than its Pairing objects; once the Library
 * that loaded the DLL is destroyed, its Pairing objects are inert as well.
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
  CannotLoad,    // LoadLibraryW failed; systemError() says why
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
    case StartResult::NoLibrary: return L"QNTLib.dll is not loaded";
  }
  return L"unknown result code";
}

inline const wchar_t* Text(StopResult result) noexcept {
  switch (result) {
    case StopResult::Stopped: return L"the pairing was ended";
    case StopResult::NotRunning: return L"no pairing was active";
    case StopResult::NoLibrary: return L"QNTLib.dll is not loaded";
  }
  return L"unknown result code";
}

inline const wchar_t* Text(LoadStatus status) noexcept {
  switch (status) {
    case LoadStatus::Loaded: return L"loaded";
    case LoadStatus::NotLoaded: return L"not loaded";
    case LoadStatus::CannotLoad: return L"the DLL cannot be loaded";
    case LoadStatus::NotQNTLib: return L"the DLL is not QNTLib.dll: it lacks GetModuleQNT_V1 or GetVersionQNT";
    case LoadStatus::WrongVersion: return L"the DLL has another interface version";
  }
  return L"unknown status";
}

// The 32-bit value a window handle crosses the table as (its low 32 bits,
// all that is significant on 64-bit Windows).
inline std::uint32_t HandleValue(HWND window) noexcept {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
}

namespace detail {

// Counts the successful starts and the unloads of this program: a Pairing
// acts only while the count is the one it was started at.
inline std::uint64_t& Generation() noexcept {
  static std::uint64_t generation = 0;
  return generation;
}

template <typename Function>
Function Export(HMODULE module, const char* name) noexcept {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace detail

class Pairing;

// The loaded library: its table, and GetLastErrorTextQNT when it has one.
class Library {
 public:
  Library() noexcept = default;

  // Loads the DLL at path (LoadLibraryW) and checks its exports and version.
  static Library Load(const wchar_t* path = L"QNTLib.dll") noexcept {
    Library library;
    HMODULE module = LoadLibraryW(path);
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

  // StartPairing(host, first, second); host nullptr lets the library find one.
  // The Pairing stops the pairing when it goes out of scope.
  Pairing Start(HWND host, HWND first, HWND second) noexcept;

  // StopPairing: ends whatever pairing this process has.
  StopResult Stop() noexcept {
    if (!loaded()) return StopResult::NoLibrary;
    return static_cast<StopResult>(table_->StopPairing());
  }

  // IsRunning: a pairing is active.
  bool IsRunning() const noexcept {
    std::int32_t running = 0;
    return loaded() && table_->IsRunning(&running) == QNT_ISRUNNING_OK && running == 1;
  }

  // GetLastErrorTextQNT: why this thread's last Start or Stop failed, empty
  // after a success, and empty from a library without that export.
  std::wstring LastErrorText() const noexcept {
    if (lastErrorText_ == nullptr) return std::wstring();
    try {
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
    } catch (...) {
      return std::wstring();  // out of memory: no text rather than an exception
    }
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
    other.status_ = LoadStatus::NotLoaded;
    other.module_ = nullptr;
    other.owned_ = nullptr;
    other.table_ = nullptr;
    other.lastErrorText_ = nullptr;
  }

  void Release() noexcept {
    if (owned_ != nullptr) {
      // The unload ends an active pairing (the library does that itself);
      // the Pairing objects must not call into the unloaded code.
      ++detail::Generation();
      FreeLibrary(owned_);
    }
    status_ = LoadStatus::NotLoaded;
    module_ = nullptr;
    owned_ = nullptr;
    table_ = nullptr;
    lastErrorText_ = nullptr;
  }

  LoadStatus status_ = LoadStatus::NotLoaded;
  DWORD systemError_ = 0;
  std::int32_t version_ = 0;
  HMODULE module_ = nullptr;
  HMODULE owned_ = nullptr;  // loaded here: freed with this object
  const ModuleTableV1* table_ = nullptr;
  QNT_GetLastErrorTextFn lastErrorText_ = nullptr;
};

// One started pairing. Movable, not copyable; stops the pairing when it goes
// out of scope, unless the pairing was replaced by a later Start.
class Pairing {
 public:
  Pairing() noexcept = default;
  Pairing(const Pairing&) = delete;
  Pairing& operator=(const Pairing&) = delete;
  Pairing(Pairing&& other) noexcept { Take(other); }
  Pairing& operator=(Pairing&& other) noexcept {
    if (this != &other) {
      (void)Stop();
      Take(other);
    }
    return *this;
  }
  ~Pairing() { (void)Stop(); }

  StartResult result() const noexcept { return result_; }
  // Started with result Paired (it may have ended since: see IsRunning).
  explicit operator bool() const noexcept { return result_ == StartResult::Paired; }

  // This pairing is still the library's active one.
  bool IsRunning() const noexcept {
    std::int32_t running = 0;
    return Current() && table_->IsRunning(&running) == QNT_ISRUNNING_OK && running == 1;
  }

  // Ends this pairing. NotRunning when it already ended, was replaced, or
  // never started; a replaced pairing's successor is left alone.
  StopResult Stop() noexcept {
    if (!Current()) {
      table_ = nullptr;
      return StopResult::NotRunning;
    }
    const ModuleTableV1* table = table_;
    table_ = nullptr;
    return static_cast<StopResult>(table->StopPairing());
  }

 private:
  friend class Library;
  Pairing(StartResult result, const ModuleTableV1* table, std::uint64_t generation) noexcept
      : result_(result), table_(table), generation_(generation) {}

  bool Current() const noexcept { return table_ != nullptr && generation_ == detail::Generation(); }

  void Take(Pairing& other) noexcept {
    result_ = other.result_;
    table_ = other.table_;
    generation_ = other.generation_;
    other.table_ = nullptr;
  }

  StartResult result_ = StartResult::NoLibrary;
  const ModuleTableV1* table_ = nullptr;  // set while this pairing may be active
  std::uint64_t generation_ = 0;
};

inline Pairing Library::Start(HWND host, HWND first, HWND second) noexcept {
  if (!loaded()) return Pairing();
  const auto result = static_cast<StartResult>(
      table_->StartPairing(HandleValue(host), HandleValue(first), HandleValue(second)));
  if (result == StartResult::Paired) return Pairing(result, table_, ++detail::Generation());
  // A start that got as far as ending the active pairing has replaced it
  // even though it failed; one that stopped at its first checks has not
  // (qntlib.h: ZeroWindow and NoHost leave an active pairing running).
  if (result != StartResult::ZeroWindow && result != StartResult::NoHost) ++detail::Generation();
  return Pairing(result, nullptr, 0);
}

}  // namespace qntlib

#endif /* QNTLIB_HPP */
