#!/bin/bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# nemivar.dll as a Windows program outside the tree sees it, under Wine: the
# C program tests/library/groups.c built by the MinGW compiler against the
# header and the import library libnemivar.dll.a, beside a copy of
# nemivar.dll, writes every icon's 16-colour file and every group's file of
# FILE...; nemivar-cli.exe writes the same (--name-rule full: the default
# format, --format group, --cursors); the two folders must be equal, byte
# for byte, name for name.
#
# check_library_windows.sh BUILD_DIR SOURCE_DIR CC FILE...
set -euo pipefail
build=$1 source=$2 cc=$3
shift 3
run=$source/scripts/wine-run

fail() { echo "FAIL: $*" >&2; exit 1; }
# A path as Wine's programs see it: drive Z: is the root.
windows_path() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/program" "$work/library" "$work/cli"
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$source/include" -o "$work/program/groups.exe" \
  "$source/tests/library/groups.c" -L"$build/lib" -lnemivar
imports=$(i686-w64-mingw32-objdump -p "$work/program/groups.exe")
grep -q "DLL Name: nemivar.dll" <<<"$imports" || fail "groups.exe does not import nemivar.dll"
cp "$build/bin/nemivar.dll" "$work/program/"

windows=()
for file in "$@"; do windows+=("$(windows_path "$file")"); done
"$run" "$work/program/groups.exe" "$(windows_path "$work/library")" "${windows[@]}" \
  2>"$work/library.err" || { cat "$work/library.err" >&2; fail "groups.exe failed"; }
cli_out=$(windows_path "$work/cli")
for options in "" "--format group" "--cursors"; do
  # shellcheck disable=SC2086
  "$run" "$build/bin/nemivar-cli.exe" $options --name-rule full -q --output-dir "$cli_out" "${windows[@]}" \
    >/dev/null 2>&1 || true
done
diff -r "$work/cli" "$work/library" >&2 || fail "the library's files differ from nemivar-cli.exe's"
written=$(find "$work/library" -type f | wc -l)
[ "$(find "$work/library" -name '*.group.ico' | wc -l)" -gt 0 ] || fail "no group written"
[ "$(find "$work/library" -name '*.cur' | wc -l)" -gt 0 ] || fail "no cursor written"
echo "equal: $written files"
