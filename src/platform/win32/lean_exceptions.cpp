// libstdc++ reports a misused container (a length past max_size(), an index
// out of range) by throwing std::length_error and its siblings. Those classes
// carry a copy-on-write std::string, which drags both string implementations,
// the exception classes and a printf into the DLL: about 70 KB, in every
// process we are loaded into. Defining the throw helpers here keeps their
// archive member (functexcept.o) out of the link. They still throw, so every
// boundary's catch (...) still stops them: allocation failures as
// std::bad_alloc, casts as the standard's own small classes, the rest as a
// small exception of our own.
//
// Every helper that member defines is defined here, so that no call can ever
// pull it in: one that did would bring the member's copies of the others
// beside these (no multiple-definition error: link-time optimization keeps
// both, and which one runs depends on the call site), and the size with it.
// The build's link-map check fails if the member is linked all the same.
#include <exception>
#include <new>
#include <typeinfo>

namespace qnt {
namespace {

struct ContainerMisuse : std::exception {
  const char* what() const noexcept override { return "container misuse"; }
};

}  // namespace
}  // namespace qnt

namespace std {

[[noreturn]] void __throw_bad_exception() { throw std::bad_exception(); }
[[noreturn]] void __throw_bad_alloc() { throw std::bad_alloc(); }
[[noreturn]] void __throw_bad_array_new_length() { throw std::bad_alloc(); }
[[noreturn]] void __throw_bad_cast() { throw std::bad_cast(); }
[[noreturn]] void __throw_bad_typeid() { throw std::bad_typeid(); }
[[noreturn]] void __throw_length_error(const char*) { throw std::bad_alloc(); }
[[noreturn]] void __throw_logic_error(const char*) { throw qnt::ContainerMisuse(); }
[[noreturn]] void __throw_domain_error(const char*) { throw qnt::ContainerMisuse(); }
[[noreturn]] void __throw_invalid_argument(const char*) { throw qnt::ContainerMisuse(); }
[[noreturn]] void __throw_out_of_range(const char*) { throw qnt::ContainerMisuse(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { throw qnt::ContainerMisuse(); }
[[noreturn]] void __throw_runtime_error(const char*) { throw qnt::ContainerMisuse(); }
[[noreturn]] void __throw_range_error(const char*) { throw qnt::ContainerMisuse(); }
[[noreturn]] void __throw_overflow_error(const char*) { throw qnt::ContainerMisuse(); }
[[noreturn]] void __throw_underflow_error(const char*) { throw qnt::ContainerMisuse(); }

}  // namespace std
