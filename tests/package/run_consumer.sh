#!/usr/bin/env bash
# The package as a host author gets it: makes the zip with CPack, unpacks it
# outside the source tree, configures and builds the consumer project against
# its CMake package (find_package(QNTLib CONFIG), MinGW), then runs each
# consumer under Wine on two target windows of two other processes. Also
# links a program with lld-link against QNTLib.lib, as the MSVC linker would,
# and runs it.
#
#   run_consumer.sh <mingw-build-dir> <source-dir>
set -u
build="$(cd "$1" && pwd)"
source="$(cd "$2" && pwd)"
# shellcheck source=../../scripts/wine_session.sh
source "$source/scripts/wine_session.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/qnt-consumer.XXXXXX")"
targets=()
cleanup() {
  local pid
  for pid in "${targets[@]}"; do kill "$pid" 2>/dev/null || true; done
  qnt_session_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() { echo "consumer: $*"; exit 1; }

echo "== the package"
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
zip="$(ls "$work"/package/QNTLib-*-win64.zip 2>/dev/null | head -n 1)"
[ -n "$zip" ] || fail "cpack made no QNTLib-<version>-win64.zip"
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
prefix="$(ls -d "$work"/unpacked/QNTLib-*-win64)"
echo "$(basename "$zip"): $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"

echo "== the consumer project, configured against the unpacked package"
cp -r "$source/tests/package/consumer" "$work/consumer"
cmake -S "$work/consumer" -B "$work/consumer-build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "the consumer does not configure"; }
grep -- "-- QNTLib " "$work/configure.log"
cmake --build "$work/consumer-build" -j 4 >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the consumer does not build"; }
bin="$work/consumer-build"
for program in consumer_c consumer_cpp17 consumer_cpp20; do
  [ -f "$bin/$program.exe" ] || fail "$program.exe was not built"
done
[ -f "$bin/QNTLib.dll" ] || fail "QNTLib.dll was not copied next to the consumers"
# Linked through the import library: QNTLib.dll is in the import table.
x86_64-w64-mingw32-objdump -p "$bin/consumer_c.exe" | grep -q "DLL Name: QNTLib.dll" ||
  fail "consumer_c.exe does not import QNTLib.dll"

echo "== a program linked by lld-link against QNTLib.lib"
# No Windows SDK here: kernel32 comes from MinGW's import library, which
# lld-link reads as well.
clang-14 --target=x86_64-pc-windows-msvc -ffreestanding -O1 -Wall -Werror -I"$prefix/include" \
  -c "$source/tests/package/msvc_linked.c" -o "$work/msvc_linked.obj" || fail "msvc_linked.c does not compile"
lld-link-14 /nologo /nodefaultlib /entry:start /subsystem:console /out:"$bin/msvc_linked.exe" \
  "$work/msvc_linked.obj" "$prefix/lib/QNTLib.lib" /usr/x86_64-w64-mingw32/lib/libkernel32.a ||
  fail "lld-link cannot link against QNTLib.lib"

echo "== under Wine"
qnt_session_start "$work/session" || exit 1
first="QNT consumer first $$"
second="QNT consumer second $$"
qnt_wine 300 "$build/bin/qnt_target.exe" --title "$first" --rect 100,100,500,400 >/dev/null 2>&1 &
targets+=("$!")
qnt_wine 300 "$build/bin/qnt_target.exe" --title "$second" --rect 900,300,400,300 >/dev/null 2>&1 &
targets+=("$!")
for title in "$first" "$second"; do
  qnt_wine 60 "$build/bin/qnt_ctl.exe" wait "$title" 30 >/dev/null 2>&1 || fail "the target window \"$title\" did not appear"
done

status=0
run() {
  local output code
  output="$(cd "$bin" && qnt_wine 60 ./"$1".exe "${@:2}" 2>&1)"
  code=$?
  echo "${output//$'\r'/}"
  [ $code -eq 0 ] || { echo "consumer: $1 failed (exit status $code)"; status=1; }
}
run consumer_c "$first" "$second"
run consumer_cpp17 load "$first" "$second"
run consumer_cpp20 linked "$first" "$second"
run msvc_linked && echo "msvc_linked: the three exports answered through QNTLib.lib"
exit $status
