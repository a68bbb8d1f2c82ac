#!/usr/bin/env bash
# The demo: on a fresh Debian machine, builds QNTLib.dll and qntpair.exe,
# starts a private Xvfb display and Wine prefix, opens two windows in two
# processes (the second not DPI-aware), pairs them with qntpair.exe, and acts
# on them as a user would. After each step it prints both frames and saves a
# screenshot; the folder is named at the end.
#
#   scripts/demo.sh [screenshot-folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build/demo-screenshots}"

# ---- Packages ---------------------------------------------------------------
"$root/scripts/install-deps.sh"

# ---- Build --------------------------------------------------------------------
cd "$root"
echo "demo: building the mingw preset"
cmake --preset mingw >/dev/null
cmake --build "$root/build/mingw" -j"$(nproc)" --target QNTLib qntpair qnt_target qnt_ctl >/dev/null
bin="$root/build/mingw/bin"

# ---- Session --------------------------------------------------------------------
# shellcheck source=wine_session.sh
source "$root/scripts/wine_session.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/qnt-demo.XXXXXX")"
pair_pid=""
targets=()
finish() {
  [ -n "$pair_pid" ] && kill "$pair_pid" 2>/dev/null || true
  for pid in "${targets[@]}"; do kill "$pid" 2>/dev/null || true; done
  qnt_session_stop
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM
echo "demo: starting Xvfb and Wine (a fresh prefix takes a few seconds)"
# Wine 8 places the X window of a DPI-unaware window at its scaled (unaware)
# coordinates, so at 192 dpi the picture would not show where Windows puts it.
# At 96 dpi the unaware window still takes the client path, unscaled.
export QNT_LOGPIXELS=96
qnt_session_start "$work"
mkdir -p "$out"
rm -f "$out"/*.png

left="Left (DPI-aware)"
right="Right (not DPI-aware)"
ctl() { qnt_wine 20 "$bin/qnt_ctl.exe" "$@" 2>/dev/null | tr -d '\r'; }

step_number=0
step() {
  step_number=$((step_number + 1))
  sleep 0.8  # let the partner's follow and the repaint land before the picture
  local name
  name="$(printf '%02d-%s' "$step_number" "$1")"
  echo
  echo "== $step_number. $2"
  ctl frame "$left" "$right" || true
  xwd -root -display "$DISPLAY" | /usr/bin/convert xwd:- "$out/$name.png"
}

# A caption or border drag with real X input, in small steps.
drag() {
  local x="$1" y="$2" dx="$3" dy="$4" i args
  # Approach the point first: Wine picks the hit-test area from pointer motion.
  args="mousemove $((x - 6)) $y sleep 0.2 mousemove $x $y sleep 0.2 mousedown 1 sleep 0.2"
  for i in 1 2 3 4 5 6 7 8 9 10; do
    args="$args mousemove $((x + dx * i / 10)) $((y + dy * i / 10)) sleep 0.05"
  done
  # shellcheck disable=SC2086
  timeout 20 xdotool $args sleep 0.3 mouseup 1
}

qnt_wine 600 "$bin/qnt_target.exe" --title "$left" --rect 120,160,640,480 >/dev/null 2>&1 &
targets+=("$!")
qnt_wine 600 "$bin/qnt_target.exe" --title "$right" --rect 1040,160,400,320 --unaware >/dev/null 2>&1 &
targets+=("$!")
ctl wait "$left" 30 >/dev/null
ctl wait "$right" 30 >/dev/null
step opened "two windows in two processes; the right one is not DPI-aware"

qnt_wine 600 "$bin/qntpair.exe" --first "$left" --second "$right" >"$work/qntpair.log" 2>&1 &
pair_pid="$!"
for _ in $(seq 1 50); do grep -q "paired" "$work/qntpair.log" 2>/dev/null && break; sleep 0.2; done
tr -d '\r' <"$work/qntpair.log"
step paired "qntpair paired them: one block, side by side"

before="$(ctl frame "$left")"
for _ in 1 2 3; do
  read -r cx cy <<<"$(ctl caption "$left")"
  drag "$cx" "$cy" 260 140
  sleep 0.5
  # While paired, Wine's move loop sometimes ignores the first press.
  [ "$(ctl frame "$left")" != "$before" ] && break
  echo "demo: the drag did not start; trying again"
done
step dragged "the left window dragged by its caption; the right one follows"

read -r ex ey <<<"$(ctl edge "$left")"
drag "$ex" "$ey" 120 0
step sized "the shared edge dragged to the right; only the partner's near edge moves"

ctl syscommand "$left" minimize
step minimized "the left window minimized; its partner goes with it"

ctl syscommand "$left" restore
step restored "the left window restored; its partner comes back beside it"

ctl syscommand "$left" maximize
step maximized "the left window maximized: the two share the screen in the ratio of their widths"

ctl syscommand "$left" maximize
step unmaximized "maximized again: the joint maximize ends, the block is back"

ctl syscommand "$right" close
for _ in $(seq 1 50); do kill -0 "$pair_pid" 2>/dev/null || break; sleep 0.2; done
step closed "the right window closed: the pairing ends"
echo
tr -d '\r' <"$work/qntpair.log"
wait "$pair_pid" 2>/dev/null && echo "demo: qntpair exited with status 0" || echo "demo: qntpair exited with status $?"
pair_pid=""

echo
echo "demo: screenshots of every step are in $out"
