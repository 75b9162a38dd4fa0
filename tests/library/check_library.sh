#!/bin/bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# libnemivar as a program outside the tree sees it: installed into a fresh
# prefix with cmake --install, then
#   groups        a C program built through pkg-config --cflags --libs nemivar
#                 (tests/library/groups.c) writes every icon's 16-colour file
#                 and every group's file of FILE...; the batch program writes
#                 the same of each (--name-rule full: the default format,
#                 --format group, --cursors); the two folders must be equal,
#                 byte for byte, name for name. The program must need
#                 libnemivar.so.1 (the SONAME, not the file) and take every
#                 nemivar_* symbol at version NEMIVAR_1, so that a rebuilt
#                 library serves it: it is run again against the build tree's
#                 library.
#   symbols       nm -D --defined-only of the installed library lists only
#                 nemivar_* (and the version NEMIVAR_1); readelf -d gives
#                 SONAME libnemivar.so.1.
#   find_package  a small CMake project (tests/library/find_package) finds
#                 the library with find_package(Nemivar 1) and runs.
#
# check_library.sh MODE BUILD_DIR SOURCE_DIR SANITIZE(ON|OFF) [NEMIVAR_CLI FILE...]
set -euo pipefail
mode=$1 build=$2 source=$3 sanitize=$4
shift 4

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$prefix/lib/libnemivar.so.1
[ -f "$prefix/include/nemivar/nemivar.h" ] || fail "no include/nemivar/nemivar.h in the prefix"
[ -L "$lib" ] || fail "no lib/libnemivar.so.1 link in the prefix"

# The library of a sanitized build needs the sanitizers' runtime first.
flags=()
if [ "$sanitize" = ON ]; then flags=(-fsanitize=address,undefined -fno-omit-frame-pointer); fi

case $mode in
groups)
  cli=$1
  shift
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  pkg-config --exists nemivar || fail "pkg-config does not find nemivar"
  [ "$(pkg-config --modversion nemivar)" = 1.0.0 ] || fail "pkg-config version $(pkg-config --modversion nemivar)"
  libdir=$(pkg-config --variable=libdir nemivar)
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror "${flags[@]}" -o "$work/groups" "$source/tests/library/groups.c" \
    $(pkg-config --cflags --libs nemivar) -Wl,-rpath,"$libdir"
  needed=$(readelf -d "$work/groups" | sed -n 's/.*(NEEDED).*\[\(libnemivar[^]]*\)\].*/\1/p')
  [ "$needed" = libnemivar.so.1 ] || fail "the program needs '$needed', not libnemivar.so.1"
  unversioned=$(nm -D --undefined-only "$work/groups" | awk '$2 ~ /^nemivar_/ && $2 !~ /@NEMIVAR_1$/ {print $2}')
  [ -z "$unversioned" ] || fail "symbols taken without version NEMIVAR_1: $unversioned"

  mkdir "$work/library" "$work/rebuilt" "$work/cli"
  "$work/groups" "$work/library" "$@" 2>"$work/library.err" || { cat "$work/library.err" >&2; fail "groups failed"; }
  (cd "$work/cli" && "$cli" --name-rule full -q "$@" 2>/dev/null || true)
  (cd "$work/cli" && "$cli" --format group --name-rule full -q "$@" 2>/dev/null || true)
  (cd "$work/cli" && "$cli" --cursors --name-rule full -q "$@" 2>/dev/null || true)
  diff -r "$work/cli" "$work/library" >&2 || fail "the library's files differ from the batch program's"
  written=$(find "$work/library" -type f | wc -l)
  [ "$written" -gt 0 ] || fail "nothing written"
  icons=$(find "$work/library" -name '*.group.ico' | wc -l)
  cursors=$(find "$work/library" -name '*.cur' | wc -l)
  echo "equal: $written files ($icons icon groups, $cursors cursor groups)"
  # The same program against the library of the build tree, which each
  # build links anew.
  LD_LIBRARY_PATH=$build/lib "$work/groups" "$work/rebuilt" "$@" 2>/dev/null || fail "groups failed against the build tree"
  diff -r "$work/library" "$work/rebuilt" >&2 || fail "the build tree's library writes other files"
  ;;
symbols)
  defined=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort)
  [ -n "$defined" ] || fail "no symbols"
  others=$(grep -vE '^(nemivar_[a-z0-9_]+|NEMIVAR_1)$' <<<"$defined" || true)
  [ -z "$others" ] || fail "exported besides the API: $(head -20 <<<"$others")"
  for name in nemivar_version nemivar_open_path nemivar_open_memory nemivar_close nemivar_count \
              nemivar_group_info_get nemivar_group_info_free nemivar_ico16 nemivar_group_file nemivar_png \
              nemivar_bytes_free nemivar_error_status nemivar_error_number nemivar_error_description \
              nemivar_error_free nemivar_write_theme nemivar_paths_free nemivar_version_info_get \
              nemivar_version_info_free nemivar_origin nemivar_origin_free; do
    grep -qx "$name" <<<"$defined" || fail "$name is not exported"
  done
  soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
  [ "$soname" = libnemivar.so.1 ] || fail "SONAME '$soname'"
  [ "$(readlink "$lib")" = libnemivar.so.1.0.0 ] || fail "libnemivar.so.1 -> $(readlink "$lib")"
  echo "exported: $(wc -l <<<"$defined") symbols, SONAME $soname"
  ;;
find_package)
  cmake -S "$source/tests/library/find_package" -B "$work/project" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="${flags[*]}" >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure"; }
  cmake --build "$work/project" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "build"; }
  out=$("$work/project/version")
  [ "$out" = "nemivar 1.0.0" ] || fail "the program says '$out'"
  echo "$out"
  ;;
*) fail "unknown mode $mode" ;;
esac
