#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-14, AddressSanitizer and UBSan) in
# build/fuzz and runs each for a bounded time from its seed corpus (new
# units go to build/fuzz/corpus/<target>; the committed seeds stay as they are).
#
#   scripts/fuzz.sh --ci              about 30 seconds per target (CI)
#   scripts/fuzz.sh --long [seconds]  longer, 600 seconds per target unless given
#   scripts/fuzz.sh --build           build only
#
# A crashing input is kept in build/fuzz/findings/<target>/; replay it with
# build/fuzz/<target>_fuzzer <file>, and QNT_FUZZ_TRACE=1 prints each step.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:---ci}
case "$mode" in
  --ci) seconds=30 ;;
  --long) seconds=${2:-600} ;;
  --build) seconds=0 ;;
  *) echo "usage: $0 [--ci | --long [seconds] | --build]" >&2; exit 2 ;;
esac

build=build/fuzz
targets=(hook_procs user_session)

CC=clang-14 CXX=clang++-14 cmake -S tests/fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQNT_ROOT="$PWD" >/dev/null
cmake --build "$build" -j "$(nproc)"
[ "$seconds" -eq 0 ] && exit 0

status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  echo "== fuzzing $target for ${seconds}s"
  # A deadlock in the model aborts at once; -timeout only catches a true hang.
  if ! "$build/${target}_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" \
      "$corpus" "tests/fuzz/corpus/$target" 2>"$build/$target.log"; then
    echo "fuzz.sh: $target found a failure; input in $findings/, log in $build/$target.log" >&2
    grep -E "simulated desktop:|invariant broken|ERROR:|SUMMARY:" -A3 "$build/$target.log" | head -30 >&2 || true
    status=1
  fi
  grep -E "^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)" "$build/$target.log" || true
done
exit "$status"
