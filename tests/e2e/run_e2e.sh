#!/usr/bin/env bash
# Runs the e2e test program under Wine on a private Xvfb display with a
# private Wine prefix, answering its xdotool requests, and cleans up
# everything it started.
#
#   run_e2e.sh <bin-dir> [test-name]
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="$(cd "$1" && pwd)"
only="${2:-}"
# shellcheck source=../../scripts/wine_session.sh
source "$here/../../scripts/wine_session.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/qnt-e2e.XXXXXX")"
ack="$work/ack"
mkdir -p "$ack"
cleanup() {
  qnt_session_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

qnt_session_start "$work" || exit 1
export QNT_E2E_ACK_DIR="$ack"

status=0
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
      case "$line" in *" passed, "*" failed, "*" skipped"*) summary="$line" ;; esac
      ;;
  esac
done < <(qnt_wine 480 "$bin/e2e_host.exe" $only 2>&1)

if [ -z "$summary" ]; then
  echo "e2e: the test program ended without its summary (crashed or timed out)"
  exit 1
fi
case "$summary" in
  *" 0 failed,"*) status=0 ;;
  *) status=1 ;;
esac
exit $status
