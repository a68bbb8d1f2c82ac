#!/usr/bin/env bash
# The host author's documents agree with the code: the README quotes the
# sample minimal host as it is built and run, its table of causes lists
# every cause qntlib.h defines with its value, and CHANGELOG.md has an entry
# for the version qntlib.h holds.
#   check_docs.sh <source-dir>
set -u
source="$1"
status=0
fail() { echo "check_docs: $1"; status=1; }

readme="$(cat "$source/README.md")"
sample="$(cat "$source/tests/package/consumer/minimal_host.c")"
[[ "$readme" == *"$sample"* ]] || fail "README.md does not quote tests/package/consumer/minimal_host.c as it is"

causes=0
while read -r name value; do
  causes=$((causes + 1))
  grep -qF "| $value | \`${name#QNT_CAUSE_}\` |" "$source/README.md" ||
    fail "README.md's table of causes lacks $name ($value)"
done < <(sed -n 's/^#define \(QNT_CAUSE_[A-Z_0-9]*\) \([0-9][0-9]*\).*/\1 \2/p' "$source/include/qntlib.h")
[ "$causes" -gt 0 ] || fail "no causes read from qntlib.h"
rows="$(grep -cE '^\| [0-9]+ \| `[A-Z_0-9]+` \|' "$source/README.md")"
[ "$rows" -eq "$causes" ] || fail "README.md lists $rows causes, qntlib.h defines $causes"

version="$(sed -n 's/^#define QNT_PRODUCT_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' "$source/include/qntlib.h" | paste -sd.)"
grep -qx "## $version" "$source/CHANGELOG.md" || fail "CHANGELOG.md has no entry for $version"
[ $status -eq 0 ] && echo "check_docs: the README's minimal host and its $causes causes, and CHANGELOG.md's $version, agree with the code"
exit $status
