#!/usr/bin/env bash
# Runs every test: the native unit and simulated-desktop tests under
# AddressSanitizer and UBSan, then the cross-built DLL and its programs
# end to end under Wine on a private X display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

echo "== native build (ASan + UBSan)"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
echo "== native tests"
ctest --preset native -j "$jobs"
echo "== fuzzing (bounded)" && scripts/fuzz.sh --ci

echo "== Windows x86 build (mingw-w64 i686), copied beside the x64 one"
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 -j "$jobs"
echo "== Windows build (mingw-w64)"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
if [ -n "$(ctest --test-dir build/mingw -N -L e2e 2>/dev/null | grep -E '^ +Test +#')" ]; then
  echo "== end-to-end tests under Wine (one entry per case, each on a fresh desktop)"
  e2e_status=0
  ctest --test-dir build/mingw -L e2e --output-on-failure || e2e_status=$?
  retried=build/mingw/tests/e2e/retried.txt
  if [ -s "$retried" ]; then
    echo "e2e: $(wc -l <"$retried") case(s) failed their first try and ran again (the [ RETRY] lines above): $(tr '\n' ' ' <"$retried")"
  else
    echo "e2e: no case needed a second try"
  fi
  exit $e2e_status
fi
