#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# nemivar-cli against wrestool (icoutils) on Wine's shell32.dll, in one
# session: hyperfine medians and their ratio, and peak memory (/usr/bin/time -v)
# on shell32.dll and on a copy of it with 400 MB appended.
#
#   bench/cli.sh [path/to/nemivar-cli]    (default: build/linux/bin/nemivar-cli)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/linux/bin/nemivar-cli}"
dll=/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll
. "$here/bench/lib/common.sh"
require hyperfine wrestool /usr/bin/time python3 cc
[ -x "$cli" ] || { echo "missing: $cli (build the linux preset first)" >&2; exit 1; }

work="$(mktemp -d /tmp/nemivar-bench-XXXXXX)"
shm="$(mktemp -d /dev/shm/nemivar-bench-XXXXXX)"
trap 'rm -rf "$work" "$shm"' EXIT
mkdir "$work/out" "$work/kept"

# Each run of nemivar-cli writes its 184 files into a fresh folder (the usual
# batch case); replacing existing files costs more on ext4, whose rename over
# an existing file starts writing the new data back at once. The second line
# writes to tmpfs, which shows what the file system's share is; --list takes
# every icon as the others do but writes no file.
hyperfine --warmup 3 --min-runs 20 --export-json "$work/times.json" \
  --prepare "rm -rf $work/out $shm/out && mkdir $work/out $shm/out" \
  -n nemivar-cli "$cli --output-dir $work/out $dll" \
  -n "nemivar-cli (tmpfs)" "$cli --output-dir $shm/out $dll" \
  -n "nemivar-cli (replacing)" "$cli --output-dir $work/kept $dll" \
  -n "nemivar-cli --list" "$cli --list $dll" \
  -n wrestool "wrestool -x -t14 $dll"

python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
w = r["wrestool"]
print(f"median wrestool -x -t14: {w*1000:.2f} ms")
for name in ("nemivar-cli", "nemivar-cli (tmpfs)", "nemivar-cli (replacing)", "nemivar-cli --list"):
    print(f"median {name}: {r[name]*1000:.2f} ms, {w/r[name]:.1f}x faster than wrestool")
PY

rm -rf "$work/out" && mkdir "$work/out"
echo "peak memory, nemivar-cli on shell32.dll: $(peak "$cli" --output-dir "$work/out" "$dll") KiB"
echo "icon files written: $(ls "$work/out" | wc -l)"

# The large file: the same DLL with 400 MB after it; only the pages that the
# resources live in may be read.
big="$work/shell32-big.dll"
cp "$dll" "$big"
head -c $((400 * 1024 * 1024)) /dev/zero >>"$big"
rm -rf "$work/out" && mkdir "$work/out"
echo "peak memory, nemivar-cli on shell32.dll + 400 MB: $(peak "$cli" --output-dir "$work/out" "$big") KiB"
echo "icon files written: $(ls "$work/out" | wc -l)"
hyperfine --warmup 2 --min-runs 10 -n "nemivar-cli (+400 MB)" "$cli --output-dir $work/out $big"

# One process per small file, as a script that loops over files runs it:
# Wine's programs and DLLs that hold icon groups, each by a process of its
# own, the 16-colour icons and --format group, against wrestool -x -t14 the
# same way; beside them the start of a process (`--version`, an empty C
# program). Interleaved rounds (bench/lib/common.sh), medians.
wine=/usr/lib/i386-linux-gnu/wine/i386-windows
for f in "$wine"/*.dll "$wine"/*.exe; do
  [ -n "$(wrestool -l -t14 "$f" 2>/dev/null | head -1)" ] && echo "$f"
done >"$work/with-icons"
mapfile -t small <"$work/with-icons"
printf '#!/bin/sh\nfor f in %s; do "$@" "$f"; done\n' "${small[*]}" >"$work/each.sh"
chmod +x "$work/each.sh"
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
cc -O2 -o "$work/empty" "$work/empty.c"
prep() { echo "sh -c 'rm -rf $work/$1 && mkdir $work/$1'"; }
echo "== one process per file, ${#small[@]} files"
interleaved "$work" "${ROUNDS:-5}" "${RUNS:-5}" \
  "16-colour per file|$(prep e16)|$work/each.sh $cli -q --output-dir $work/e16" \
  "group per file|$(prep eg)|$work/each.sh $cli -q --format group --output-dir $work/eg" \
  "wrestool per file|$(prep ew)|$work/each.sh wrestool -x -t14 -o $work/ew/" \
  "version per file|true|$work/each.sh $cli --version" \
  "empty C program per file|true|$work/each.sh $work/empty"
ratio "$work" "one process per file (16-colour): wrestool / ours" "wrestool per file" "16-colour per file"
ratio "$work" "one process per file (--format group): wrestool / ours" "wrestool per file" "group per file"
ratio "$work" "--version / empty C program, each in the same loop" "version per file" "empty C program per file"
