#!/usr/bin/env bash
# The package as a host author gets it, checked on its own: makes the zips
# with CPack and unpacks them outside the source tree; checks what they hold
# (the license, the changelog, the .def file, the samples, a version resource
# and a debug file for every binary); builds the sample hosts against the
# CMake package as a 64-bit project and as a 32-bit one (the latter with a
# toolchain that finds packages only under its root path, as the README
# says to handle); links a program with lld-link against QNTLib.lib and
# QNTLib32.lib, as the MSVC linker would; then runs all of them under Wine
# on target windows of both bitnesses in other processes.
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
status=0
problem() { echo "consumer: $*"; status=1; }

echo "== the package and its symbols"
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
zip="$(ls "$work"/package/QNTLib-*-win64.zip 2>/dev/null | head -n 1)"
symbols="$(ls "$work"/package/QNTLib-*-win64-symbols.zip 2>/dev/null | head -n 1)"
[ -n "$zip" ] || fail "cpack made no QNTLib-<version>-win64.zip"
[ -n "$symbols" ] || fail "cpack made no QNTLib-<version>-win64-symbols.zip"
mkdir -p "$work/unpacked" "$work/symbols"
(cd "$work/unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
(cd "$work/symbols" && cmake -E tar xf "$symbols") || fail "cannot unpack $symbols"
prefix="$(ls -d "$work"/unpacked/QNTLib-*-win64)"
version="$(basename "$prefix" | sed 's/^QNTLib-\(.*\)-win64$/\1/')"
echo "$(basename "$zip"): $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
echo "$(basename "$symbols"): $(cd "$work/symbols" && find . -type f | sort | tr '\n' ' ')"

for file in LICENSE THIRD-PARTY-NOTICES.md CHANGELOG.md README.md include/qntlib.h include/qntlib.hpp lib/QNTLib.def \
            lib/QNTLib.lib lib/QNTLib32.lib lib/libQNTLib.dll.a lib/libQNTLib32.dll.a lib/cmake/QNTLib/QNTLibConfig.cmake \
            samples/CMakeLists.txt samples/consumer.c samples/consumer.cpp samples/minimal_host.c samples/host.manifest \
            samples/host.rc; do
  [ -f "$prefix/$file" ] || problem "the package lacks $file"
done
[ -f "$prefix/samples/wrapper_rules.cpp" ] && problem "the package's samples hold the test program wrapper_rules.cpp"
grep -q "^## $version\$" "$prefix/CHANGELOG.md" || problem "CHANGELOG.md has no entry for $version"
grep -q "MIT License" "$prefix/LICENSE" || problem "LICENSE is not the MIT License"
# Every binary: stripped, with its version resource, a CodeView entry and a
# debug link to its debug file, which the symbols hold.
for row in "QNTLib.dll x86_64" "qnthook64.exe x86_64" "qntpair.exe x86_64" \
           "QNTLib32.dll i686" "qnthook32.exe i686" "qntpair32.exe i686"; do
  read -r name arch <<<"$row"
  binary="$prefix/bin/$name"
  debug="$work/symbols/$(basename "$prefix")/bin/$name.debug"
  [ -f "$binary" ] || { problem "the package lacks bin/$name"; continue; }
  headers="$("$arch-w64-mingw32-objdump" -p "$binary")"
  printf '%s\n' "$headers" | grep -q "Entry: ID: 0x000010," || problem "$name has no version resource"
  printf '%s\n' "$headers" | grep -q "CodeView" || problem "$name has no CodeView debug directory entry"
  strings="$("$arch-w64-mingw32-strings" -el "$binary")"
  for value in "CompanyName" "LegalCopyright" "$version.0" "$name"; do
    printf '%s\n' "$strings" | grep -qxF "$value" || problem "$name's version resource lacks \"$value\""
  done
  "$arch-w64-mingw32-objdump" -h "$binary" | grep -q "\.debug_info" && problem "$name is not stripped"
  link="$("$arch-w64-mingw32-objdump" -s -j .gnu_debuglink "$binary" 2>/dev/null | grep -c "$(printf '%s' "$name.debug" | head -c 12)")"
  [ "$link" -gt 0 ] || problem "$name has no debug link to $name.debug"
  [ -f "$debug" ] || { problem "the symbols lack bin/$name.debug"; continue; }
  "$arch-w64-mingw32-objdump" -h "$debug" | grep -q "\.debug_info" || problem "$name.debug holds no debug information"
done

echo "== the sample hosts, configured against the unpacked package: 64-bit"
cp -r "$source/tests/package/consumer" "$work/consumer"
configure() {  # <build dir> <log> <cmake arguments...>
  local dir="$1" log="$2"
  shift 2
  cmake -S "$work/consumer" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >"$log" 2>&1
}
bin="$work/consumer-64"
configure "$bin" "$work/configure-64.log" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" || { cat "$work/configure-64.log"; fail "the 64-bit consumer does not configure"; }
grep -- "-- QNTLib " "$work/configure-64.log"
cmake --build "$bin" -j 4 >"$work/build-64.log" 2>&1 || { cat "$work/build-64.log"; fail "the 64-bit consumer does not build"; }

echo "== 32-bit, with a toolchain that finds packages under its root path only"
toolchain32="$source/tests/package/mingw-w64-i686-package-only.cmake"
# There the documented -DCMAKE_PREFIX_PATH finds nothing, and -DQNTLib_DIR does.
configure "$work/consumer-32-prefix" "$work/configure-32-prefix.log" -DCMAKE_TOOLCHAIN_FILE="$toolchain32" \
  -DCMAKE_PREFIX_PATH="$prefix" && problem "CMAKE_PREFIX_PATH found the package although the toolchain confines it"
bin32="$work/consumer-32"
configure "$bin32" "$work/configure-32.log" -DCMAKE_TOOLCHAIN_FILE="$toolchain32" \
  -DQNTLib_DIR="$prefix/lib/cmake/QNTLib" || { cat "$work/configure-32.log"; fail "the 32-bit consumer does not configure"; }
grep -- "-- QNTLib " "$work/configure-32.log"
cmake --build "$bin32" -j 4 >"$work/build-32.log" 2>&1 || { cat "$work/build-32.log"; fail "the 32-bit consumer does not build"; }

for row in "$bin x86_64 QNTLib.dll" "$bin32 i686 QNTLib32.dll"; do
  read -r dir arch dll <<<"$row"
  for program in consumer_c consumer_cpp17 consumer_cpp20 consumer_cpp17_noexceptions minimal_host_c minimal_host_cpp \
                 wrapper_rules; do
    [ -f "$dir/$program.exe" ] || problem "$arch: $program.exe was not built"
  done
  # QNTLib_RUNTIME_FILES: all four, whatever the bitness.
  for file in QNTLib.dll QNTLib32.dll qnthook32.exe qnthook64.exe; do
    [ -f "$dir/$file" ] || problem "$arch: $file was not copied next to the consumers"
  done
  # Linked through the import library of its own bitness.
  "$arch-w64-mingw32-objdump" -p "$dir/consumer_c.exe" | grep -q "DLL Name: $dll" ||
    problem "$arch: consumer_c.exe does not import $dll"
done

echo "== programs linked by lld-link against QNTLib.lib and QNTLib32.lib, compiled with /Gz and /Gv"
# No Windows SDK here: kernel32 comes from MinGW's import libraries, which
# lld-link reads as well; no C runtime either (an entry point of its own).
# (MinGW's x86 import objects carry no SEH table: /safeseh:no.)
for row in "$bin x86_64 QNTLib.lib x64 /Gv" "$bin32 i686 QNTLib32.lib x86 /Gz /safeseh:no"; do
  read -r dir arch lib machine convention seh <<<"$row"
  clang-cl-14 --target="$arch-pc-windows-msvc" /nologo /W4 /WX /O2 /GS- /c "$convention" -Xclang -ffreestanding \
    /I"$prefix/include" /Tc "$source/tests/package/msvc_linked.c" /Fo"$work/msvc_linked-$arch.obj" ||
    { problem "msvc_linked.c does not compile for $arch with $convention"; continue; }
  lld-link-14 /nologo /nodefaultlib /entry:start /subsystem:console /machine:"$machine" ${seh:+"$seh"} /out:"$dir/msvc_linked.exe" \
    "$work/msvc_linked-$arch.obj" "$prefix/lib/$lib" "/usr/$arch-w64-mingw32/lib/libkernel32.a" ||
    problem "lld-link cannot link against $lib"
done

[ $status -eq 0 ] || exit $status

echo "== under Wine"
qnt_session_start "$work/session" || exit 1
qnt_has_wine32 || fail "32-bit programs need the 32-bit Wine (wine32:i386)"
[ -f "$build/bin/qnt_target32.exe" ] || fail "no qnt_target32.exe beside the x64 build: build the mingw32 preset first"
start_target() {  # <program> <title> <rect>
  qnt_wine 600 "$1" --title "$2" --rect "$3" >/dev/null 2>&1 &
  targets+=("$!")
  qnt_wine 60 "$build/bin/qnt_ctl.exe" wait "$2" 30 >/dev/null 2>&1 || fail "the target window \"$2\" did not appear"
}
a="QNT consumer A64 $$"
b="QNT consumer B64 $$"
c="QNT consumer C32 $$"
start_target "$build/bin/qnt_target.exe" "$a" 100,100,500,400
start_target "$build/bin/qnt_target.exe" "$b" 900,300,400,300
# Started directly under timeout, so that its PID is timeout's, which
# passes a TERM on to the target's process.
timeout --kill-after=5 600 wine "$build/bin/qnt_target32.exe" --title "$c" --rect 300,600,400,300 >/dev/null 2>&1 &
pid_c=$!
targets+=("$pid_c")
qnt_wine 60 "$build/bin/qnt_ctl.exe" wait "$c" 30 >/dev/null 2>&1 || fail "the target window \"$c\" did not appear"

run() {  # <folder> <program> [arguments]: runs it there, prints what it said
  local dir="$1" program="$2" output code
  shift 2
  output="$(cd "$dir" && qnt_wine 120 ./"$program".exe "$@" 2>&1)"
  code=$?
  echo "${output//$'\r'/}"
  [ $code -eq 0 ] || problem "$program ($dir) failed (exit status $code)"
}
echo "-- 64-bit hosts"
run "$bin" consumer_c "$a" "$c"
run "$bin" consumer_cpp17 load "$a" "$b"
run "$bin" consumer_cpp20 linked "$c" "$a"
run "$bin" consumer_cpp17_noexceptions load "$b" "$c"
run "$bin" wrapper_rules lifetimes "$a" "$b"
run "$bin" msvc_linked && echo "msvc_linked (x64, /Gv): every export and table function answered through QNTLib.lib"
echo "-- 32-bit hosts"
run "$bin32" consumer_c "$c" "$a"
run "$bin32" consumer_cpp17 load "$a" "$c"
run "$bin32" wrapper_rules lifetimes "$c" "$b"
run "$bin32" msvc_linked && echo "msvc_linked (x86, /Gz): every export and table function answered through QNTLib32.lib"

echo "-- a host shipped without the helpers"
mkdir -p "$work/lonely"
cp "$bin/consumer_c.exe" "$bin/QNTLib.dll" "$work/lonely/"
run "$work/lonely" consumer_c "$a" "$c" --expect-helper-missing

echo "-- a file of the library's name in the current directory, none beside the program"
mkdir -p "$work/planted/cwd" "$work/planted/bin"
cp "$bin/wrapper_rules.exe" "$work/planted/bin/"
cp "$build/bin/qnt_refusing_library.dll" "$work/planted/cwd/QNTLib.dll"
run "$work/planted/cwd" ../bin/wrapper_rules planted

echo "-- the minimal host in C, until a window's process is killed: the library tells it"
(cd "$bin" && qnt_wine 120 ./minimal_host_c.exe "$b" "$c" >"$work/minimal.log" 2>&1; echo "exit $?" >>"$work/minimal.log") &
minimal=$!
for _ in $(seq 1 100); do grep -q "paired" "$work/minimal.log" 2>/dev/null && break; sleep 0.1; done
if grep -q "minimal_host: paired" "$work/minimal.log"; then
  kill "$pid_c" 2>/dev/null
  for _ in $(seq 1 100); do grep -q "^exit" "$work/minimal.log" && break; sleep 0.1; done
fi
kill "$minimal" 2>/dev/null
wait "$minimal" 2>/dev/null
sed 's/\r$//' "$work/minimal.log"
grep -qx "exit 0" "$work/minimal.log" && grep -q "minimal_host: done" "$work/minimal.log" ||
  problem "the minimal host did not pair, or did not end cleanly when its partner's process was killed"
# QNT_CAUSE_TARGET_ENDED (38), for the killed window.
grep -q "minimal_host: the pairing ended (cause 38, window 0x" "$work/minimal.log" ||
  problem "the minimal host did not receive the end message with the killed process's cause"
exit $status
