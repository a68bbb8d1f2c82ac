// The minimal host compiled as C++: the same source must build warning-free
// in both languages.
#include "minimal_host.c"
