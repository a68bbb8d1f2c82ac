# The x86 cross toolchain as many cross builds set it up: packages, too, are
# found only under the root path. There -DCMAKE_PREFIX_PATH=<folder> finds
# nothing outside it, and a package is named by -D<Package>_DIR instead.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/mingw-w64-i686.cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
