#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-14, AddressSanitizer and UBSan) in
# build/fuzz and runs each for a bounded time from its seed corpus (new
# units go to build/fuzz/corpus/<target>; the committed seeds stay as they are).
#
#   scripts/fuzz.sh --ci              about 30 seconds per target (CI)
#   scripts/fuzz.sh --long [seconds]  longer, 600 seconds per target unless given
#   scripts/fuzz.sh --build           build only
#
# Options after the mode:
#   --jobs N         N fuzzing processes per target at once, sharing its corpus
#                    (each runs the whole time; the executions add up)
#   --target NAME    only that target (hook_procs, user_session or forgery)
#
# A crashing input is kept in build/fuzz/findings/<target>/; replay it with
# build/fuzz/<target>_fuzzer <file>, and QNT_FUZZ_TRACE=1 prints each step.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: $0 [--ci | --long [seconds] | --build] [--jobs N] [--target NAME]" >&2; exit 2; }
mode=${1:---ci}
[ $# -gt 0 ] && shift
case "$mode" in
  --ci) seconds=30 ;;
  --long)
    seconds=600
    if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi ;;
  --build) seconds=0 ;;
  *) usage ;;
esac
jobs=1
targets=(hook_procs user_session forgery)
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || usage; jobs=$2; shift 2 ;;
    --target)
      case "${2:-}" in hook_procs|user_session|forgery) targets=("$2") ;; *) usage ;; esac
      shift 2 ;;
    *) usage ;;
  esac
done

build=build/fuzz

CC=clang-14 CXX=clang++-14 cmake -S tests/fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQNT_ROOT="$PWD" >/dev/null
cmake --build "$build" -j "$(nproc)"
[ "$seconds" -eq 0 ] && exit 0

status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  echo "== fuzzing $target for ${seconds}s in $jobs process(es)"
  logs=()
  pids=()
  for ((job = 1; job <= jobs; job++)); do
    log="$build/$target.log"
    [ "$jobs" -gt 1 ] && log="$build/$target.$job.log"
    logs+=("$log")
    # A deadlock in the model aborts at once; -timeout only catches a true hang.
    "$build/${target}_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" \
      "$corpus" "tests/fuzz/corpus/$target" 2>"$log" &
    pids+=($!)
  done
  failed=0
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "fuzz.sh: $target found a failure; input in $findings/, log in ${logs[$i]}" >&2
      grep -E "simulated desktop:|invariant broken|ERROR:|SUMMARY:" -A3 "${logs[$i]}" | head -30 >&2 || true
      failed=1
    fi
  done
  [ "$failed" -eq 1 ] && status=1
  if [ "$jobs" -eq 1 ]; then
    grep -E "^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)" "${logs[0]}" || true
  else
    cat "${logs[@]}" | awk -v jobs="$jobs" '
      /^stat::number_of_executed_units:/ { units += $2 }
      /^stat::average_exec_per_sec:/ { rate += $2 }
      /^stat::new_units_added:/ { added += $2 }
      END { printf "stat::number_of_executed_units: %d (all %d processes)\nstat::average_exec_per_sec:     %d (all %d processes)\nstat::new_units_added:          %d\n", units, jobs, rate, jobs, added }'
  fi
done
exit "$status"
