// libstdc++ reports a misused container (a length past max_size(), an index
// out of range) by throwing std::length_error and its siblings. Those classes
// carry a copy-on-write std::string, which drags both string implementations,
// the exception classes and a printf into the DLL: about 70 KB, in every
// process we are loaded into. Defining the throw helpers here keeps their
// archive member out of the link. They still throw, so every boundary's
// catch (...) still stops them: allocation failures as std::bad_alloc, the
// rest as a small exception of our own.
#include <exception>
#include <new>

namespace qnt {
namespace {

struct ContainerMisuse : std::exception {
  const char* what() const noexcept override { return "container misuse"; }
};

}  // namespace
}  // namespace qnt

namespace std {

[[noreturn]] void __throw_bad_alloc() { throw std::bad_alloc(); }
[[noreturn]] void __throw_bad_array_new_length() { throw std::bad_alloc(); }
[[noreturn]] void __throw_length_error(const char*) { throw std::bad_alloc(); }
[[noreturn]] void __throw_logic_error(const char*) { throw qnt::ContainerMisuse(); }
[[noreturn]] void __throw_out_of_range(const char*) { throw qnt::ContainerMisuse(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { throw qnt::ContainerMisuse(); }
[[noreturn]] void __throw_invalid_argument(const char*) { throw qnt::ContainerMisuse(); }

}  // namespace std
