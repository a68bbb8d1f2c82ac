#!/usr/bin/env bash
# Checks the four import libraries against the .def file the DLLs export by:
# each names exactly the .def's public exports (not the PRIVATE helper entry),
# for QNTLib.dll or QNTLib32.dll, and QNTLib.lib and QNTLib32.lib are in the
# format the MSVC linker reads (short import members of their machine; the
# x86 names decorated as __cdecl, imported by their undecorated names).
#   check_import_libs.sh <lib-dir> <QNTLib.def> <llvm-nm> <llvm-objdump> <llvm-readobj>
set -u
dir="$1" def="$2" nm="$3" objdump="$4" readobj="$5"
status=0
fail() { echo "$1"; status=1; }

public="$(grep -v PRIVATE "$def" | sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*@[0-9].*/\1/p' | sort)"
private="$(grep PRIVATE "$def" | sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*@[0-9].*/\1/p')"
[ -n "$public" ] || fail "no exports read from $def"
[ -n "$private" ] || fail "no PRIVATE entry read from $def"

# lib dll symbol-prefix format machine
for row in "libQNTLib.dll.a QNTLib.dll - gnu x86-64" "QNTLib.lib QNTLib.dll - msvc x86-64" \
           "libQNTLib32.dll.a QNTLib32.dll _ gnu i386" "QNTLib32.lib QNTLib32.dll _ msvc i386"; do
  read -r lib dll prefix format machine <<<"$row"
  [ "$prefix" = - ] && prefix=""
  [ -f "$dir/$lib" ] || { fail "$lib is missing from $dir"; continue; }
  expected="$(printf '%s\n' "$public" | sed "s/^/$prefix/" | sort)"
  symbols="$("$nm" "$dir/$lib" 2>&1)"
  # An import of a function: the thunk (T name) and the address slot (__imp_name).
  thunks="$(printf '%s\n' "$symbols" | awk 'NF >= 2 && $(NF-1) == "T" { print $NF }' | grep -v '^__imp_' | sort -u)"
  slots="$(printf '%s\n' "$symbols" | awk 'NF >= 2 && $(NF-1) ~ /^[TI]$/ && $NF ~ /^__imp_/ { sub(/^__imp_/, "", $NF); print $NF }' | sort -u)"
  [ "$thunks" = "$expected" ] || fail "$lib: functions $(echo $thunks), the .def exports $(echo $expected)"
  [ "$slots" = "$expected" ] || fail "$lib: import slots for $(echo $slots), the .def exports $(echo $expected)"
  printf '%s\n' "$symbols" | grep -q "$private" && fail "$lib names the PRIVATE entry $private"
  members="$("$readobj" "$dir/$lib" 2>&1)"
  printf '%s\n' "$members" | grep -q "$dll" || fail "$lib does not name $dll"
  if [ "$format" = msvc ]; then
    formats="$("$objdump" -a "$dir/$lib" 2>&1 | sed -n 's/.*file format //p')"
    count="$(echo "$public" | wc -l)"
    [ "$(printf '%s\n' "$formats" | grep -c '^COFF-import-file$')" -eq "$count" ] ||
      fail "$lib: not one short import member per export: $(echo $formats)"
    printf '%s\n' "$formats" | grep -v '^COFF-import-file$' | grep -qv "^coff-$machine$" &&
      fail "$lib: a member that is not $machine COFF: $(echo $formats)"
    printf '%s\n' "$members" | grep -q "^File: $dll$" || fail "$lib does not name $dll"
    if [ -n "$prefix" ]; then
      printf '%s\n' "$members" | grep -q '^Name type: noprefix$' || fail "$lib does not import by the undecorated name"
    else
      printf '%s\n' "$members" | grep -q '^Name type: name$' || fail "$lib does not import by name"
    fi
  fi
done
[ $status -eq 0 ] && echo "the four import libraries import $(echo $public) from QNTLib.dll and QNTLib32.dll, not $private"
exit $status
