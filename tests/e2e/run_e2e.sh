#!/usr/bin/env bash
# Runs one case of the e2e test program under Wine, on an X display of its
# own with the suite's Wine prefix, answering its xdotool requests; ends every
# Wine process and the display afterwards, so each case starts from a fresh
# desktop (no window, focus or z-order left by the case before).
#
#   run_e2e.sh --prefix <prefix-dir>               makes the suite's prefix anew
#   run_e2e.sh <bin-dir> <case> <prefix-dir>       runs one case in it
#
# Exit status: 0 passed, 77 skipped (the reason is printed), 1 failed (twice:
# a failing case is tried once more, and says so).
#
# QNT_E2E_TRIES=1 runs a case once only; QNT_E2E_TIMEOUT gives a case more than
# its 180 seconds (scripts/input_stress.sh sets both).
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/wine_session.sh
source "$here/../../scripts/wine_session.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/qnt-e2e.XXXXXX")"
cleanup() {
  qnt_session_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "${1:-}" = "--prefix" ]; then
  # A prefix left by an earlier Wine (or an earlier build of the suite) is
  # not trusted: every run of the suite starts from a new one.
  rm -rf "$(realpath -m "$2")"
  [ -n "${QNT_E2E_RETRIED:-}" ] && : >"$QNT_E2E_RETRIED"  # a new run counts its own retries
  export QNT_WINEPREFIX="$(realpath -m "$2")"
  qnt_session_start "$work" || exit 1
  echo "e2e: Wine prefix ready in $2"
  exit 0
fi

bin="$(cd "$1" && pwd)"
case_name="$2"
export QNT_WINEPREFIX="$(realpath -m "$3")"
[ -f "$QNT_WINEPREFIX/system.reg" ] || { echo "e2e: no Wine prefix in $QNT_WINEPREFIX (run the e2e_prefix test first)"; exit 1; }
# One try: a fresh display and wineserver, the case, and the end of both.
run_once() {
  qnt_session_start "$work" || return 1
  case "$case_name" in
    WithATaskbarAtTheTop*)
      # Wine takes the work area from the display's _NET_WORKAREA. A client
      # holds the display so that it keeps the property (Xvfb resets when its
      # last client leaves).
      xev -root >/dev/null 2>&1 &
      QNT_SESSION_PIDS+=("$!")
      sleep 0.3
      xprop -root -format _NET_WORKAREA 32c -set _NET_WORKAREA "0, 60, 1920, 1020"
      ;;
  esac
  ack="$work/ack"
  rm -rf "$ack"  # a second try starts its requests from 1 again
  mkdir -p "$ack"
  export QNT_E2E_ACK_DIR="$ack"

  summary=""
  # The test asks for real input with "@@XDO <id> <xdotool arguments>" and
  # waits for the file ack-<id>.
  while IFS= read -r line; do
    line="${line%$'\r'}"
    case "$line" in
      "@@XDO "*)
        rest="${line#@@XDO }"
        id="${rest%% *}"
        args="${rest#* }"
        # shellcheck disable=SC2086
        timeout 20 xdotool $args >/dev/null 2>&1 || echo "xdotool failed: $args"
        touch "$ack/ack-$id"
        ;;
      *)
        echo "$line"
        case "$line" in *" passed, "*" failed, "*" skipped") summary="$line" ;; esac
        ;;
    esac
  done < <(qnt_wine "${QNT_E2E_TIMEOUT:-180}" "$bin/e2e_host.exe" "$case_name" 2>&1)

  case "$summary" in
    "1 passed, 0 failed, 0 skipped") return 0 ;;
    "0 passed, 0 failed, 1 skipped") return 77 ;;
    "") echo "e2e: $case_name ended without its summary (crashed or timed out)"; return 1 ;;
    *) return 1 ;;
  esac
}

# A case that fails is tried once more on a fresh desktop, and says so: its
# first failure stays in the log, and its name goes to $QNT_E2E_RETRIED, which
# scripts/test.sh counts at the end.
run_once
status=$?
qnt_session_stop
if [ $status -eq 1 ] && [ "${QNT_E2E_TRIES:-2}" -gt 1 ]; then
  echo "[ RETRY] $case_name failed its first try (above); it runs once more on a fresh desktop"
  [ -n "${QNT_E2E_RETRIED:-}" ] && echo "$case_name" >>"$QNT_E2E_RETRIED"
  run_once
  status=$?
fi
exit $status
