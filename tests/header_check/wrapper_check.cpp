// The C++ wrapper compiles as C++17 and as C++20 (built once for each), and
// keeps its promises: nothing throws, pairings and libraries move but do not copy.
#include "qntlib.hpp"

#include <type_traits>
#include <utility>

namespace {

using qntlib::Library;
using qntlib::Pairing;

static_assert(!std::is_copy_constructible_v<Library> && !std::is_copy_assignable_v<Library>);
static_assert(std::is_nothrow_move_constructible_v<Library> && std::is_nothrow_move_assignable_v<Library>);
static_assert(!std::is_copy_constructible_v<Pairing> && !std::is_copy_assignable_v<Pairing>);
static_assert(std::is_nothrow_move_constructible_v<Pairing> && std::is_nothrow_move_assignable_v<Pairing>);
static_assert(std::is_nothrow_destructible_v<Library> && std::is_nothrow_destructible_v<Pairing>);

static_assert(noexcept(Library::Load(L"QNTLib.dll")));
static_assert(noexcept(Library::Linked()));
static_assert(noexcept(std::declval<Library&>().Start(nullptr, nullptr, nullptr)));
static_assert(noexcept(std::declval<Library&>().Stop()));
static_assert(noexcept(std::declval<const Library&>().IsRunning()));
static_assert(noexcept(std::declval<const Library&>().LastErrorText()));
static_assert(noexcept(std::declval<const Library&>().LastCause()));
static_assert(noexcept(std::declval<const Library&>().StatusText()));
static_assert(noexcept(std::declval<const Library&>().fileName()));
static_assert(noexcept(std::declval<const Library&>().productVersion()));
static_assert(noexcept(Library::Load()));
static_assert(noexcept(std::declval<Pairing&>().Stop()));
static_assert(noexcept(std::declval<const Pairing&>().IsRunning()));
static_assert(noexcept(qntlib::Text(qntlib::StartResult::Refused)));

// The enumerations carry the C header's codes.
static_assert(static_cast<int32_t>(qntlib::StartResult::Paired) == QNT_START_OK);
static_assert(static_cast<int32_t>(qntlib::StartResult::Refused) == QNT_START_REFUSED);
static_assert(static_cast<int32_t>(qntlib::StopResult::NotRunning) == QNT_STOP_NOT_RUNNING);
static_assert(!std::is_convertible_v<qntlib::StartResult, int32_t>);

}  // namespace
