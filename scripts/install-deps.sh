#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, then
# checks that every command they run is there and comes from one of these
# packages (so a package installed by hand cannot hide a missing line).
# Runs apt-get only when something is missing; as root or through sudo.
set -euo pipefail

packages=(
  cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev llvm-14 lld-14
  mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine64 libwine wine32:i386
  xvfb xserver-xephyr xdotool x11-utils x11-apps imagemagick imagemagick-6.q16
)

# Each command the scripts and the build run, by the path they call it by
# (the scripts call /usr/bin/convert: another convert may come first on PATH).
commands=(
  cmake make g++ clang-14 clang++-14 clang-cl-14 llvm-dlltool-14 llvm-nm-14 llvm-objdump-14 llvm-readobj-14 lld-link-14
  x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-objdump x86_64-w64-mingw32-objcopy x86_64-w64-mingw32-strings x86_64-w64-mingw32-windres
  i686-w64-mingw32-g++-posix i686-w64-mingw32-gcc-posix i686-w64-mingw32-objdump i686-w64-mingw32-objcopy i686-w64-mingw32-strings i686-w64-mingw32-windres
  wine wineboot wineserver
  Xvfb Xephyr xdotool xdpyinfo xprop xev xwd /usr/bin/convert
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
    sudo="sudo"
  fi
  # The 32-bit Wine (32-bit programs in the 64-bit prefix) comes from the
  # i386 architecture.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "install-deps: adding the i386 architecture"
    $sudo dpkg --add-architecture i386
  fi
  echo "install-deps: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The package that owns a path (g++, wineboot and convert are links: both
# the link and what it points to are asked).
owner() { dpkg -S "$1" 2>/dev/null | head -n 1 | cut -d: -f1; }

status=0
for command in "${commands[@]}"; do
  path=$(command -v "$command" 2>/dev/null) || {
    echo "install-deps: the command $command is missing: add its package to scripts/install-deps.sh" >&2
    status=1
    continue
  }
  owners="$(owner "$path") $(owner "$(readlink -f "$path")")"
  found=""
  for package in "${packages[@]}"; do
    case " $owners " in *" $package "*) found="$package" ;; esac
  done
  if [ -z "$found" ]; then
    echo "install-deps: $command ($path) comes from${owners:- no package}, which scripts/install-deps.sh does not name: add it" >&2
    status=1
  fi
done
exit $status
