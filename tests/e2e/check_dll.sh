#!/usr/bin/env bash
# Checks a shipped DLL's shape: small, system imports only, the six named
# exports at their ordinals (1 to 6), and the attach helper's entry at
# ordinal 64, without a name.
#   check_dll.sh <QNTLib.dll|QNTLib32.dll> <objdump> [size limit in KiB, 200 by default]
set -u
dll="$1"
objdump="$2"
limit_kib="${3:-200}"
name="$(basename "$dll")"
status=0
size=$(stat -c %s "$dll")
if [ "$size" -gt $((limit_kib * 1024)) ]; then echo "$name is $size bytes, more than $limit_kib KiB"; status=1; fi
dump="$("$objdump" -p "$dll")"
while read -r import; do
  case "${import,,}" in
    kernel32.dll | user32.dll | msvcrt.dll | dwmapi.dll) ;;
    *) echo "$name imports $import, which is not a system DLL"; status=1 ;;
  esac
done < <(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p')
exports="$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')"
# The number is the ordinal less the base (1).
for expected in "\[   0\] GetModuleQNT_V1" "\[   1\] GetVersionQNT" "\[   2\] GetLastErrorTextQNT" \
                "\[   3\] GetLastCauseQNT" "\[   4\] GetPairingQNT" "\[   5\] GetProductVersionQNT"; do
  printf '%s\n' "$exports" | grep -q "$expected" || { echo "export missing: $expected"; status=1; }
done
count=$(printf '%s\n' "$exports" | grep -c '^\s*\[ *[0-9]')
[ "$count" -eq 6 ] || { echo "$name exports $count names, expected 6"; status=1; }
printf '%s\n' "$dump" | grep -q "Ordinal Base[[:space:]]*1" || { echo "ordinal base is not 1"; status=1; }
printf '%s\n' "$dump" | grep -q "Export Address Table[[:space:]]*00000040" &&
  printf '%s\n' "$dump" | grep -q "\[  63\] +base\[  64\] [0-9a-f]* Export RVA" ||
  { echo "$name has no helper entry at ordinal 64, or entries past it"; status=1; }
[ $status -eq 0 ] && echo "$name: $size bytes, system imports only, GetModuleQNT_V1 @1, GetVersionQNT @2, GetLastErrorTextQNT @3, GetLastCauseQNT @4, GetPairingQNT @5, GetProductVersionQNT @6, the helper entry @64"
exit $status
