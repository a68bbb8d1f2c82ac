// libstdc++'s default terminate handler prints the exception's demangled type
// to stderr, which drags the whole demangler (about 50 KB) into the DLL. A
// process we are loaded into has no use for that text, so the default handler
// is replaced by one that only aborts, as the verbose one ends up doing.
// Defining the symbol here keeps the archive member that holds it out of the
// link.
#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler();

[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
