# Sourced by the e2e runner, the demo and the benchmarks: a private X display
# and a private Wine prefix, and the clean-up of everything started here, by PID.
#
#   qnt_session_start <work-dir> [display-number]   sets DISPLAY and WINEPREFIX; the
#                                                    prefix is $QNT_WINEPREFIX when set,
#                                                    else <work-dir>/prefix, made if new
#   qnt_session_stop                                 ends the prefix's Wine processes
#                                                    and kills what was started
#   qnt_wine <timeout-seconds> <program.exe> [args]  runs one program under timeout
#   qnt_has_wine32                                   true when 32-bit programs can run

QNT_SESSION_PIDS=()

# The 32-bit Wine (Debian's wine32:i386) is installed: 32-bit programs run.
qnt_has_wine32() { [ -x /usr/lib/wine/wine ]; }

qnt_session_start() {
  local work="$1" number="${2:-}"
  mkdir -p "$work"
  if [ -z "$number" ]; then
    # The first display number with neither a lock file nor a socket.
    number=90
    while [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; do number=$((number + 1)); done
  fi
  export DISPLAY=":${number}"
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  QNT_SESSION_PIDS+=("$!")
  local i
  for i in $(seq 1 50); do
    xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; return 1; }

  export WINEPREFIX="${QNT_WINEPREFIX:-$work/prefix}"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  # A prefix made before the 32-bit Wine was installed has no 32-bit system
  # (its 32-bit programs fail with "could not load kernel32.dll"): make it anew.
  if [ -f "$WINEPREFIX/system.reg" ] && qnt_has_wine32 && [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
    rm -rf "$WINEPREFIX"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 120 wineboot -i >"$work/wineboot.log" 2>&1 || { echo "wineboot failed (see $work/wineboot.log)" >&2; return 1; }
  fi
  # Unmanaged windows: Wine draws the captions and runs its own move and size
  # loops (there is no window manager); monitors from the X screen itself.
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f >/dev/null 2>&1
  # A scaled view for DPI-unaware threads: 192 dpi (QNT_LOGPIXELS), twice the
  # unaware size.
  timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${QNT_LOGPIXELS:-192}" /f >/dev/null 2>&1
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
}

qnt_wine() {
  local seconds="$1"
  shift
  timeout --kill-after=5 "$seconds" wine "$@"
}

qnt_session_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    timeout 30 wineserver -w >/dev/null 2>&1 || true
  fi
  local pid
  for pid in "${QNT_SESSION_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${QNT_SESSION_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  QNT_SESSION_PIDS=()
}
