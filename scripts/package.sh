#!/usr/bin/env bash
# Builds the package for host authors and its symbols, and prints their paths:
#   build/mingw/QNTLib-<version>-win64.zip          both bitnesses: QNTLib.dll and
#       QNTLib32.dll with the helpers and qntpair builds, the headers, the import
#       libraries for the MinGW and the MSVC linker and the .def file, the CMake
#       package, the sample hosts, README, LICENSE, THIRD-PARTY-NOTICES and CHANGELOG
#   build/mingw/QNTLib-<version>-win64-symbols.zip  each binary's debug file
#       (unpacked over the package, beside its binary)
#
#   scripts/package.sh            (QNT_JOBS=<n> builds with n jobs; all cores by default)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 -j "${QNT_JOBS:-$(nproc)}" >/dev/null
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "${QNT_JOBS:-$(nproc)}" >/dev/null
(cd build/mingw && cpack --config CPackConfig.cmake >/dev/null)
ls "$PWD"/build/mingw/QNTLib-*-win64.zip "$PWD"/build/mingw/QNTLib-*-win64-symbols.zip
