#!/usr/bin/env bash
# Builds the package for host authors, build/mingw/QNTLib-<version>-win64.zip:
# QNTLib.dll and qntpair.exe, QNTLib32.dll with the two helpers for windows of
# the other bitness, the headers, the import libraries for the MinGW and the
# MSVC linker, the CMake package and the README. Prints its path.
#
#   scripts/package.sh            (QNT_JOBS=<n> to build with n jobs)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 -j "${QNT_JOBS:-$(nproc)}" >/dev/null
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "${QNT_JOBS:-$(nproc)}" >/dev/null
(cd build/mingw && cpack --config CPackConfig.cmake >/dev/null)
ls "$PWD"/build/mingw/QNTLib-*-win64.zip
