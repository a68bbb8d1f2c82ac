#!/usr/bin/env bash
# Fails unless every object of the library references the AddressSanitizer
# runtime and the objects together reference UBSan's handlers.
#   check_instrumented.sh "<object>;<object>;..."
set -u
IFS=';' read -r -a objects <<<"$1"
[ ${#objects[@]} -gt 0 ] || { echo "no objects given"; exit 1; }
status=0
ubsan=0
for object in "${objects[@]}"; do
  symbols="$(nm -u "$object")" || { echo "cannot read $object"; status=1; continue; }
  grep -q '__asan_' <<<"$symbols" || { echo "not instrumented by AddressSanitizer: $object"; status=1; }
  grep -q '__ubsan_handle_' <<<"$symbols" && ubsan=$((ubsan + 1))
done
[ $ubsan -gt 0 ] || { echo "no object references UBSan's handlers"; status=1; }
[ $status -eq 0 ] && echo "${#objects[@]} library objects instrumented (AddressSanitizer in all, UBSan in $ubsan)"
exit $status
