#!/usr/bin/env bash
# Compiles qntlib.h and qntlib.hpp as a host built with the MSVC toolchain
# would (clang-cl: the MSVC driver, its language rules and its ABI), for x64
# and x86, with the default __cdecl and with /Gz (__stdcall) and /Gv
# (__vectorcall, x64 as well) as the default convention, with and without
# exceptions. (clang-cl 14 takes /Gr but still makes its functions __cdecl,
# so /Gr would prove nothing.) No MSVC headers or libraries are needed: the C check
# takes only the compiler's own freestanding headers, the C++ check the
# stand-ins in msvc/, and nothing is linked (run_consumer.sh links a
# program with lld-link against the import libraries).
#   msvc_check.sh <include-dir> <work-dir> [clang-cl]
set -u
include="$(cd "$1" && pwd)"
work="$2"
clang_cl="${3:-clang-cl-14}"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$work"
status=0
count=0
for target in x86_64-pc-windows-msvc i686-pc-windows-msvc; do
  for convention in "" /Gz /Gv; do
    flags=(--target="$target" /nologo /W4 /WX /c -Xclang -ffreestanding -fms-extensions /I"$include")
    [ -n "$convention" ] && flags+=("$convention")
    name="${target%%-*}${convention//\//-}"
    if ! "$clang_cl" "${flags[@]}" /std:c11 /Tc "$here/msvc/header_check.c" /Fo"$work/header-$name.obj"; then
      echo "msvc_check: qntlib.h does not compile for $target ${convention:-(cdecl)}"
      status=1
    fi
    count=$((count + 1))
    for exceptions in /EHsc /EHs-c-; do
      if ! "$clang_cl" "${flags[@]}" /std:c++17 /X /I"$here/msvc" "$exceptions" \
          /Tp "$here/msvc/wrapper_check.cpp" /Fo"$work/wrapper-$name${exceptions//\//-}.obj"; then
        echo "msvc_check: qntlib.hpp does not compile for $target ${convention:-(cdecl)} $exceptions"
        status=1
      fi
      count=$((count + 1))
    done
  done
done
[ $status -eq 0 ] && echo "msvc_check: qntlib.h and qntlib.hpp compile in MSVC mode ($count variants, /Gz and /Gv among them)"
exit $status
