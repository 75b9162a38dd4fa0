#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# Peak memory of nemivar-cli (GNU time's maximum resident set size) on Wine's
# shell32.dll, on the 64-bit shell32.dll (about 14 MiB), and on a copy of
# shell32.dll with 512 MiB of zeros after its end (a sparse file: the same
# resources in a file 200 times the size), each saving every icon into a
# fresh folder and listing them.
#
#   bench/memory.sh [BUILD_DIR]     (default: build/linux)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/linux}"
cli="$build/bin/nemivar-cli"
[ -x "$cli" ] || { echo "missing: $cli (build $build first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "missing: /usr/bin/time (Debian's time)" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/nemivar-memory-XXXXXX")"
trap 'rm -rf "$work"' EXIT
small=/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll
wide=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/shell32.dll
cp "$small" "$work/padded.dll"
truncate -s +512M "$work/padded.dll"
printf '%-50s %10s %12s %14s\n' file "size (MiB)" "save (KiB)" "--list (KiB)"
for file in "$small" "$wide" "$work/padded.dll"; do
  rm -rf "$work/out" && mkdir "$work/out"
  save=$(/usr/bin/time -f %M "$cli" -q --output-dir "$work/out" "$file" 2>&1 >/dev/null | tail -1)
  list=$(/usr/bin/time -f %M "$cli" --list "$file" 2>&1 >/dev/null | tail -1)
  size=$(( $(stat -c %s "$file") / 1048576 ))
  printf '%-50s %10s %12s %14s\n' "${file#/usr/lib/}" "$size" "$save" "$list"
done
