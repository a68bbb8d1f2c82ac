#!/usr/bin/env bash
# Checks the shipped DLL's shape: small, system imports only, the three exports
# at their ordinals.
#   check_dll.sh <QNTLib.dll> <objdump>
set -u
dll="$1"
objdump="$2"
status=0
size=$(stat -c %s "$dll")
if [ "$size" -gt 204800 ]; then echo "QNTLib.dll is $size bytes, more than 200 KiB"; status=1; fi
dump="$("$objdump" -p "$dll")"
while read -r name; do
  case "${name,,}" in
    kernel32.dll | user32.dll | msvcrt.dll | dwmapi.dll) ;;
    *) echo "QNTLib.dll imports $name, which is not a system DLL"; status=1 ;;
  esac
done < <(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p')
exports="$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')"
# The number is the ordinal less the base (1).
for expected in "\[   0\] GetModuleQNT_V1" "\[   1\] GetVersionQNT" "\[   2\] GetLastErrorTextQNT"; do
  printf '%s\n' "$exports" | grep -q "$expected" || { echo "export missing: $expected"; status=1; }
done
count=$(printf '%s\n' "$exports" | grep -c '^\s*\[ *[0-9]')
[ "$count" -eq 3 ] || { echo "QNTLib.dll exports $count names, expected 3"; status=1; }
printf '%s\n' "$dump" | grep -q "Ordinal Base[[:space:]]*1" || { echo "ordinal base is not 1"; status=1; }
[ $status -eq 0 ] && echo "QNTLib.dll: $size bytes, system imports only, GetModuleQNT_V1 @1, GetVersionQNT @2 and GetLastErrorTextQNT @3"
exit $status
