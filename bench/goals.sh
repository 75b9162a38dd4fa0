#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# Every speed goal of the batch program and the thumbnailer, side by side in
# one run on Wine's DLLs: ROUNDS rounds of interleaved hyperfine sessions
# (bench/lib/common.sh), medians over every run, and a RATIO line per goal
# (bench/README lists them with the last measured values).
#
#   bench/goals.sh [BUILD_DIR]          (default: build/linux, the non-sanitized preset)
#   ROUNDS=5 RUNS=5 LOAD=0 bench/goals.sh
# LOAD=N runs N busy loops beside the measurements (the loaded run).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/linux}"
rounds="${ROUNDS:-5}"
runs="${RUNS:-5}"
load="${LOAD:-0}"
cli="$build/bin/nemivar-cli"
thumbnailer="$build/bin/nemivar-thumbnailer"
floor="$build/bin/floor-writer"
wine=/usr/lib/i386-linux-gnu/wine/i386-windows
dll=$wine/shell32.dll
. "$here/bench/lib/common.sh"
require hyperfine wrestool icotool python3 cc
for program in "$cli" "$thumbnailer" "$floor"; do
  [ -x "$program" ] || { echo "missing: $program (build the linux preset first)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/nemivar-goals-XXXXXX")"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 1 "$load"); do (while :; do :; done) & pids+=($!); done
echo "$(nproc) processors, $load busy loops beside; $rounds rounds of $runs runs; $(df -T "$work" | awk 'NR == 2 {print $2}') at $work"

# Wine's DLLs that hold icon groups, and the first 50 of them for the
# thumbnails and the one-process-per-file runs.
for f in "$wine"/*.dll "$wine"/*.exe; do
  [ -n "$(wrestool -l -t14 "$f" 2>/dev/null | head -1)" ] && echo "$f"
done >"$work/with-icons"
mapfile -t files <"$work/with-icons"
mapfile -t fifty < <(head -50 "$work/with-icons")
echo "files with icon groups: ${#files[@]}"

fresh() { echo "rm -rf $work/$1 && mkdir $work/$1"; }
prep() { echo "sh -c '$(fresh "$1")'"; }

echo "== PNG export over ${#files[@]} files, against wrestool -x -t14 + icotool -x"
cat >"$work/pipeline.sh" <<SH
#!/bin/sh
# the peers' pipeline: every group to an .ico file, every image to a PNG
set -e
rm -rf $work/pipe && mkdir $work/pipe $work/pipe/ico
for f in ${files[*]}; do wrestool -x -t14 -o $work/pipe/ico/ "\$f" 2>/dev/null || true; done
icotool -x -o $work/pipe/ $work/pipe/ico/*.ico 2>/dev/null || true
SH
chmod +x "$work/pipeline.sh"
interleaved "$work" "$rounds" "$runs" \
  "png largest|$(prep png)|$cli -q --format png --output-dir $work/png ${files[*]}" \
  "png --size all|$(prep all)|$cli -q --format png --size all --output-dir $work/all ${files[*]}" \
  "pipeline|true|$work/pipeline.sh"
ratio "$work" "--format png (largest): pipeline / ours" pipeline "png largest" "at least 5"
ratio "$work" "--format png --size all: pipeline / ours" pipeline "png --size all" "at least 5"
bytes() { find "$1" -maxdepth 1 -name '*.png' -printf '%s\n' | awk '{s += $1} END {print s + 0}'; }
python3 - "$(bytes "$work/all")" "$(bytes "$work/png")" "$(bytes "$work/pipe")" <<'PY'
import sys
all_, largest, icotool = map(int, sys.argv[1:])
print(f"RATIO PNG bytes, --size all / icotool's: {all_ / icotool:.3f}   (goal: at most 1; {all_} and {icotool} bytes)")
print(f"  (--format png, the largest only: {largest} bytes)")
PY

echo "== start-up: --version against an empty C program"
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
cc -O2 -o "$work/empty" "$work/empty.c"
interleaved "$work" "$rounds" $((runs * 10)) \
  "nemivar-cli --version|true|$cli --version" \
  "empty C program|true|$work/empty"
ratio "$work" "--version / empty C program" "nemivar-cli --version" "empty C program" "at most 1.3"

echo "== one process per file over ${#fifty[@]} files (--format group) against wrestool -x -t14"
printf '#!/bin/sh\nfor f in %s; do "$@" "$f"; done\n' "${fifty[*]}" >"$work/each.sh"
chmod +x "$work/each.sh"
interleaved "$work" "$rounds" "$runs" \
  "nemivar-cli per file|$(prep each-ours)|$work/each.sh $cli -q --format group --output-dir $work/each-ours" \
  "wrestool per file|$(prep each-theirs)|$work/each.sh wrestool -x -t14 -o $work/each-theirs/"
ratio "$work" "one process per file: wrestool / ours" "wrestool per file" "nemivar-cli per file" "at least 1.5"

echo "== shell32.dll: --format group and the 16-colour batch against wrestool and the floor"
mkdir "$work/sizes"
"$cli" -q --format group --output-dir "$work/sizes" "$dll"
group_count=$(find "$work/sizes" -type f | wc -l)
group_size=$(find "$work/sizes" -type f -printf '%s\n' | awk '{s += $1} END {printf "%d", s / NR}')
interleaved "$work" "$rounds" "$runs" \
  "group|$(prep group)|$cli -q --format group --output-dir $work/group $dll" \
  "ico16|$(prep ico16)|$cli -q --output-dir $work/ico16 $dll" \
  "wrestool|$(prep wrestool)|wrestool -x -t14 -o $work/wrestool/ $dll" \
  "floor group|$(prep floor-group)|$floor --mode tmpfile --threads 4 --count $group_count --size $group_size $work/floor-group" \
  "floor ico16|$(prep floor-ico16)|$floor --mode tmpfile --threads 4 $work/floor-ico16"
ratio "$work" "--format group / floor for the same bytes" group "floor group" "at most 1.5"
ratio "$work" "--format group: wrestool / ours" wrestool group "at least 40"
ratio "$work" "16-colour batch / floor" ico16 "floor ico16" "at most 1.5"
ratio "$work" "16-colour batch: wrestool / ours" wrestool ico16 "at least 40"

echo "== thumbnails of ${#fifty[@]} files at 32, 128 and 256 pixels against wrestool -x + icotool -x, file by file"
cat >"$work/pipe-thumb.sh" <<SH
#!/bin/sh
# FILE SIZE K: the shell-script thumbnailer's way, every group to one stream,
# icotool takes the first icon's image of that width, else its first image
wrestool -x -t14 "\$1" >$work/p-\$3.ico 2>/dev/null
icotool -x -w "\$2" -o $work/p-\$3-\$2.png $work/p-\$3.ico 2>/dev/null ||
  icotool -x -i 1 -o $work/p-\$3-\$2.png $work/p-\$3.ico 2>/dev/null || true
SH
chmod +x "$work/pipe-thumb.sh"
thumbs=()
k=0
for f in "${fifty[@]}"; do
  for size in 32 128 256; do
    thumbs+=("ours $k $size|true|$thumbnailer -s $size $f $work/t-$k-$size.png")
    thumbs+=("pipe $k $size|true|$work/pipe-thumb.sh $f $size $k")
  done
  k=$((k + 1))
done
interleaved "$work" "$rounds" "$runs" "${thumbs[@]}" | tail -n 3
python3 - "$work/medians.json" "${#fifty[@]}" <<'PY'
import json, sys
m = json.load(open(sys.argv[1]))
n = int(sys.argv[2])
for size in (32, 128, 256):
    ratios = sorted(m[f"pipe {k} {size}"] / m[f"ours {k} {size}"] for k in range(n))
    faster = sum(r > 1 for r in ratios)
    print(f"RATIO thumbnailer -s {size}: pipeline / ours, slowest file {ratios[0]:.2f}, median {ratios[n // 2]:.2f}; "
          f"faster on {faster} of {n}   (goal: faster on every one)")
PY
if /usr/bin/python3 -c 'import icoextract.scripts.thumbnailer, PIL' 2>/dev/null; then
  printf '#!/bin/sh\nfor f in %s; do "$@" "$f" %s/x.png; done\n' "${fifty[*]}" "$work" >"$work/thumb-each.sh"
  chmod +x "$work/thumb-each.sh"
  # Beside them the same loop over an empty C program: the most that any
  # program started once per file can reach.
  interleaved "$work" 1 3 \
    "ours -s 128|true|$work/thumb-each.sh $thumbnailer -s 128" \
    "icoextract|true|$work/thumb-each.sh /usr/bin/python3 -m icoextract.scripts.thumbnailer -s 128" \
    "empty C program|true|$work/thumb-each.sh $work/empty"
  ratio "$work" "thumbnailer: icoextract's / ours" icoextract "ours -s 128" "at least 50"
  ratio "$work" "  (the same loop over an empty C program: icoextract's / empty)" icoextract "empty C program"
else
  echo "RATIO thumbnailer: icoextract's / ours: not measured (icoextract's thumbnailer needs Python's PIL, python3-pil)"
fi
