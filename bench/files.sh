#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# Writing the 184 icon files of Wine's shell32.dll, against a peer and a floor:
#   - nemivar-cli into a fresh folder,
#   - wrestool -x -t14 (icoutils) on the same file, into a fresh folder,
#   - floor-writer (bench/floor): only creates 184 files of 766 bytes, each put
#     in place atomically, the fastest way (O_TMPFILE + linkat, THREADS
#     threads) and today's way (temporary file + rename, one thread),
#   - the replacing case: the same runs into folders that already hold the
#     files (nemivar-cli; floor-writer with rename, and with RENAME_EXCHANGE
#     and the old versions removed after all are in place, or by a child
#     process that the program does not wait for),
#   - nemivar-cli --list, which reads and decodes every icon (ExtractIconA)
#     but neither draws nor writes one.
# All of them run in one hyperfine invocation per round, ROUNDS rounds with
# the order of the commands turned round each time, so a busy spell of the
# machine falls on all of them; the medians are taken over every run of every
# round. Prints the medians and the ratios.
#
#   bench/files.sh [BUILD_DIR]     (default: build/linux; build it first)
#   ROUNDS=5 RUNS=10 THREADS=4 TMPDIR=... bench/files.sh
# The folders are made under TMPDIR (default /tmp): its file system is the one
# measured.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/linux}"
cli="$build/bin/nemivar-cli"
floor="$build/bin/floor-writer"
dll=/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll
rounds="${ROUNDS:-5}"
runs="${RUNS:-10}"
threads="${THREADS:-4}"
. "$here/bench/lib/common.sh"
require hyperfine wrestool python3
for program in "$cli" "$floor"; do
  [ -x "$program" ] || { echo "missing: $program (build $build first)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/nemivar-files-XXXXXX")"
# (a moment for the background removals of the last run to finish)
trap 'sleep 0.5; rm -rf "$work"' EXIT
echo "file system of $work: $(df -T "$work" | awk 'NR == 2 {print $2}'), $(nproc) processors"
# The replacing runs find their folders full.
mkdir "$work/cli-kept" "$work/floor-kept-rename" "$work/floor-kept-exchange" \
  "$work/floor-kept-background"
"$cli" --output-dir "$work/cli-kept" "$dll" >/dev/null
"$floor" "$work/floor-kept-rename"
"$floor" "$work/floor-kept-exchange"
"$floor" "$work/floor-kept-background"

fresh() { echo "sh -c 'rm -rf $work/$1 && mkdir $work/$1'"; }
# name | prepare | command
benchmarks=(
  "nemivar-cli|$(fresh cli)|$cli --output-dir $work/cli $dll"
  "wrestool -x -t14|$(fresh wrestool)|wrestool -x -t14 -o $work/wrestool/ $dll"
  "floor: O_TMPFILE + linkat, $threads threads|$(fresh floor)|$floor --mode tmpfile --threads $threads $work/floor"
  "floor: temporary file + rename|$(fresh floor-rename)|$floor --mode rename $work/floor-rename"
  "nemivar-cli (replacing)|true|$cli --output-dir $work/cli-kept $dll"
  "floor (replacing): rename|true|$floor --mode rename $work/floor-kept-rename"
  "floor (replacing): RENAME_EXCHANGE, $threads threads|true|$floor --mode exchange --threads $threads $work/floor-kept-exchange"
  "floor (replacing): RENAME_EXCHANGE, old versions removed in the background|true|$floor --mode exchange --unlink background --threads $threads $work/floor-kept-background"
  "nemivar-cli --list (icons read and decoded; not drawn, nothing written)|true|$cli --list $dll"
)

count=${#benchmarks[@]}
for entry in "${benchmarks[@]}"; do echo "${entry%%|*}"; done >"$work/names"
for round in $(seq 1 "$rounds"); do
  args=()
  for k in $(seq 0 $((count - 1))); do
    IFS='|' read -r name prepare command <<<"${benchmarks[$(((k + round) % count))]}"
    args+=(-n "$name" --prepare "$prepare" "$command")
  done
  echo "round $round of $rounds"
  # (hyperfine's warnings about outliers go to the log; the pooled medians
  # below are what counts)
  hyperfine -N --style none --warmup 2 --runs "$runs" --export-json "$work/round-$round.json" \
    "${args[@]}" >/dev/null 2>>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; exit 1; }
done

python3 - "$work/names" "$work"/round-*.json <<'PY'
import json, statistics, sys
names = open(sys.argv[1]).read().splitlines()
times = {name: [] for name in names}
for path in sys.argv[2:]:
    for result in json.load(open(path))["results"]:
        times[result["command"]].extend(result["times"])
median = {name: statistics.median(times[name]) for name in names}
width = max(map(len, median))
for name, value in median.items():
    print(f"median {name:<{width}}  {value * 1000:7.2f} ms  ({len(times[name])} runs)")
def ratio(label, a, b):
    print(f"{label}: {median[a] / median[b]:.2f}")
(cli, wrestool, floor_fast, floor_rename, cli_kept, floor_kept_rename, floor_kept_exchange,
 floor_kept_background, cli_list) = names
print()
ratio("wrestool -x -t14 / nemivar-cli (fresh)", wrestool, cli)
ratio("nemivar-cli (fresh) / fastest floor", cli, floor_fast)
ratio("nemivar-cli (fresh) / floor with today's rename", cli, floor_rename)
ratio("nemivar-cli replacing / fresh", cli_kept, cli)
print(f"nemivar-cli fresh less --list (drawing, colour matching and writing): "
      f"{(median[cli] - median[cli_list]) * 1000:.2f} ms")
ratio("floor replacing with rename / fresh with rename", floor_kept_rename, floor_rename)
ratio("floor replacing with RENAME_EXCHANGE / fastest fresh floor", floor_kept_exchange, floor_fast)
ratio("floor replacing, old versions removed in the background / fastest fresh floor",
      floor_kept_background, floor_fast)
PY
