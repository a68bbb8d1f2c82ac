#!/usr/bin/env bash
# Builds the hung-partner bench with the mingw toolchain and runs it under
# Wine on a private display and prefix; prints its table.
#
#   bench/wine/run_hung_partner_bench.sh [--reports N] [--hang-ms MS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
build="${QNT_BENCH_BUILD:-build/bench-mingw}"  # the build directory scripts/bench.sh uses
cmake -S bench -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$build" -j "$(nproc)" --target hung_partner_bench >/dev/null
# shellcheck source=../../scripts/wine_session.sh
source "$root/scripts/wine_session.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/qnt-hung-bench.XXXXXX")"
trap 'qnt_session_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
qnt_session_start "$work"
qnt_wine 300 "$build/bin/hung_partner_bench.exe" "$@" 2>&1 | tr -d '\r'
