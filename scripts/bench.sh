#!/usr/bin/env bash
# Runs the four benchmarks and prints their tables:
#   1. sends per event on the simulated desktop (also written to bench/sends_per_event.md),
#   2. follow latency under Wine, direct and through the client, against a bare MoveWindow,
#   3. a sustained drag under Wine,
#   4. QNTLib.dll's size and imports, and the time from StartPairing to both clients attached.
#
#   scripts/bench.sh [--runs N] [--moves N] [--no-wine] [--compare REVISION]
#
# --compare also builds QNTLib.dll as of REVISION (a git revision of this
# repository) and runs, with both libraries in turn, the follow latency of
# both paths and the sustained drag through the client at 250 and 500 moves
# per second.
#
# Builds what it needs in build/bench-native and build/bench-mingw; installs
# nothing beyond scripts/install-deps.sh. The whole report also goes to
# build/bench-results.md.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

runs=5
moves=300
wine=1
compare=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --moves) moves="$2"; shift 2 ;;
    --no-wine) wine=0; shift ;;
    --compare) compare="$2"; shift 2 ;;
    *) echo "usage: scripts/bench.sh [--runs N] [--moves N] [--no-wine] [--compare REVISION]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
jobs=$(nproc)
results="$root/build/bench-results.md"
mkdir -p "$root/build"
exec > >(tee "$results") 2>&1

echo "# QNTLib benchmarks"
echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(uname -sr)$( [ $wine -eq 1 ] && echo ", $(wine --version 2>/dev/null)")."
echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC')."

echo
echo "## 1. Sends per event (simulated desktop)"
echo
cmake -S bench -B build/bench-native -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench-native -j "$jobs" --target sends_per_event_bench >/dev/null
build/bench-native/sends_per_event_bench --table bench/sends_per_event.md \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 2>&1 \
  | grep -v 'Library was built as DEBUG'

echo
echo "## 4a. QNTLib.dll"
echo
cmake -S bench -B build/bench-mingw -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build build/bench-mingw -j "$jobs" --target bench_host >/dev/null
dll="build/bench-mingw/bin/QNTLib.dll"
bytes=$(stat -c %s "$dll")
imports=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/.*DLL Name: //p' | tr '\n' ' ')
system_only=yes
for name in $imports; do
  case "${name,,}" in
    kernel32.dll|user32.dll|dwmapi.dll|msvcrt.dll|ntdll.dll|advapi32.dll|api-ms-win-*) ;;
    *) system_only="no ($name)" ;;
  esac
done
echo "| size | KiB | target | imports | only system DLLs |"
echo "|---:|---:|---|---|---|"
echo "| $bytes bytes | $((bytes / 1024)) | <= 200 KiB | $imports| $system_only |"

if [ -n "$compare" ]; then
  old="$root/build/bench-compare"
  rm -rf "$old/src"
  mkdir -p "$old/src"
  git -C "$root" archive "$compare" | tar -x -C "$old/src"
  cmake -S "$old/src" -B "$old/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
  cmake --build "$old/build" -j "$jobs" --target QNTLib >/dev/null
  cp "$old/build/bin/QNTLib.dll" build/bench-mingw/bin/QNTLib-compare.dll
fi

if [ $wine -eq 0 ]; then
  echo
  echo "(Wine benchmarks skipped: --no-wine)"
  exit 0
fi

echo
echo "## 2-4. Under Wine: follow latency, sustained drag, StartPairing"
# shellcheck source=wine_session.sh
source "$root/scripts/wine_session.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/qnt-bench.XXXXXX")"
trap 'qnt_session_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
qnt_session_start "$work"
# Each run takes about 20 s (two paths); the bound leaves room for a slow machine.
qnt_wine $((120 + runs * 60)) build/bench-mingw/bin/bench_host.exe --runs "$runs" --moves "$moves" 2>&1 \
  | tr -d '\r'
if [ -n "$compare" ]; then
  echo
  echo "## 3b. Follow latency and sustained drag: this library against $compare (QNTLib-compare.dll)"
  qnt_wine $((120 + runs * 150)) build/bench-mingw/bin/bench_host.exe --runs "$runs" --moves "$moves" \
    --compare-dll QNTLib-compare.dll 2>&1 | tr -d '\r'
fi
echo
echo "(report saved to build/bench-results.md)"
