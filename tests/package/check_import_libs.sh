#!/usr/bin/env bash
# Checks the two import libraries against the .def file the DLL exports by:
# each names exactly the .def's exports, for QNTLib.dll, and QNTLib.lib is in
# the format the MSVC linker reads (short import members, x86-64).
#   check_import_libs.sh <lib-dir> <QNTLib.def> <llvm-nm> <llvm-objdump> <llvm-readobj>
set -u
dir="$1" def="$2" nm="$3" objdump="$4" readobj="$5"
status=0
fail() { echo "$1"; status=1; }

expected="$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*@[0-9].*/\1/p' "$def" | sort)"
[ -n "$expected" ] || fail "no exports read from $def"

for lib in libQNTLib.dll.a QNTLib.lib; do
  [ -f "$dir/$lib" ] || { fail "$lib is missing from $dir"; continue; }
  symbols="$("$nm" "$dir/$lib" 2>&1)"
  # An import of a function: the thunk (T name) and the address slot (__imp_name).
  thunks="$(printf '%s\n' "$symbols" | awk 'NF >= 2 && $(NF-1) == "T" { print $NF }' | grep -v '^__imp_' | sort -u)"
  slots="$(printf '%s\n' "$symbols" | awk 'NF >= 2 && $(NF-1) ~ /^[TI]$/ && $NF ~ /^__imp_/ { sub(/^__imp_/, "", $NF); print $NF }' | sort -u)"
  [ "$thunks" = "$expected" ] || fail "$lib: functions $(echo $thunks), the .def exports $(echo $expected)"
  [ "$slots" = "$expected" ] || fail "$lib: import slots for $(echo $slots), the .def exports $(echo $expected)"
done

if [ -f "$dir/QNTLib.lib" ]; then
  formats="$("$objdump" -a "$dir/QNTLib.lib" 2>&1 | sed -n 's/.*file format //p')"
  count="$(echo "$expected" | wc -l)"
  [ "$(printf '%s\n' "$formats" | grep -c '^COFF-import-file$')" -eq "$count" ] ||
    fail "QNTLib.lib: not one short import member per export: $(echo $formats)"
  printf '%s\n' "$formats" | grep -v '^COFF-import-file$' | grep -qv '^coff-x86-64$' &&
    fail "QNTLib.lib: a member that is not x86-64 COFF: $(echo $formats)"
  members="$("$readobj" "$dir/QNTLib.lib" 2>&1)"
  printf '%s\n' "$members" | grep -q '^File: QNTLib.dll$' || fail "QNTLib.lib does not name QNTLib.dll"
  printf '%s\n' "$members" | grep -q '^Name type: name$' || fail "QNTLib.lib does not import by name"
fi
[ $status -eq 0 ] && echo "libQNTLib.dll.a and QNTLib.lib import $(echo $expected) from QNTLib.dll"
exit $status
