#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# What the writer's threads buy: nemivar-cli over FILES hard links to four
# small Wine programs (notepad, winemine, winefile, regedit; 1, 1, 4 and 16
# icons) given by --files-from, with --name-rule full (every name its own),
# for the 16-colour save and the group export, at each thread count of JOBS
# and at the default one. The counts run in turn (1 2 4 ... 1 2 4 ...), each
# into a fresh folder, so the machine's drift shows in all alike; printed:
# the median wall and CPU time of each, its speed against --jobs 1 (the
# median of the rounds' ratios), and whether it is slower than a smaller
# count. The inputs and outputs go into TMPDIR (a tmpfs, /dev/shm, makes the
# run CPU-bound). With BEFORE set to another build folder, each round runs
# the counts with that build's nemivar-cli too, right before this one's, and
# a table for each is printed, this build's with its speed at each count
# against the other's (the median of the rounds' ratios).
#
#   bench/jobs.sh [BUILD_DIR] [ROUNDS]        (default: build/linux, 5)
#   FILES=100000 JOBS="1 2 4 8 15" FORMATS="ico16 group" TMPDIR=/dev/shm bench/jobs.sh
#   BEFORE=/tmp/main-build bench/jobs.sh build/linux 3
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/linux}"
rounds="${2:-5}"
cli="$build/bin/nemivar-cli"
before="${BEFORE:-}"
files="${FILES:-100000}"
jobs="${JOBS:-1 2 4 8 15}"
formats="${FORMATS:-ico16 group}"
. "$here/bench/lib/common.sh"
require python3
[ -x "$cli" ] || { echo "missing: $cli (build $build first)" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before/bin/nemivar-cli" ] || { echo "missing: $before/bin/nemivar-cli" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "missing: /usr/bin/time (Debian's time)" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/dev/shm}/nemivar-jobs-XXXXXX")"
trap 'rm -rf "$work"' EXIT
make_links "$work/in" "$files" "$work/list"

# run CLI FORMAT JOBS: "wall cpu" in seconds of one run into a fresh folder.
run() {
  local program=$1 format=$2 count=$3 option=()
  [ "$count" = default ] || option=(--jobs "$count")
  rm -rf "$work/out" && mkdir "$work/out"
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$program" -q --name-rule full --format "$format" "${option[@]}" \
    --output-dir "$work/out" --files-from "$work/list" >/dev/null
  awk '{print $1, $2 + $3}' "$work/time"
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "nemivar-cli over $files inputs in ${TMPDIR:-/dev/shm}, --name-rule full, $rounds rounds; $(nproc) processors, load $(load)"
for format in $formats; do
  results="$work/results-$format"
  : >"$results"
  for _ in $(seq 1 "$rounds"); do
    if [ -n "$before" ]; then
      for count in $jobs default; do
        echo "before $count $(run "$before/bin/nemivar-cli" "$format" "$count")" >>"$results"
      done
    fi
    for count in $jobs default; do echo "this $count $(run "$cli" "$format" "$count")" >>"$results"; done
  done
  python3 - "$format" "$results" "$jobs" "$before" <<'PY'
import statistics, sys
fmt, path, counts, before = sys.argv[1], sys.argv[2], sys.argv[3].split(), sys.argv[4]
runs = {}
for line in open(path):
    build, count, wall, cpu = line.split()
    runs.setdefault(build, {}).setdefault(count, []).append((float(wall), float(cpu)))
for build in ["before", "this"] if before else ["this"]:
    mine = runs[build]
    one = mine["1"]
    print(f"--format {fmt}" + (f" ({before})" if build == "before" else " (this build)" if before else ""))
    against = "  vs before" if build == "this" and before else ""
    print(f"{'--jobs':>8} {'wall (s)':>9} {'cpu (s)':>8} {'speed vs 1':>11}{against}  ")
    fastest = None
    for count in counts + ["default"]:
        walls = [w for w, _ in mine[count]]
        speed = statistics.median(a[0] / b[0] for a, b in zip(one, mine[count]))
        note = ""
        if count != "default":
            if fastest is not None and speed < fastest * 0.95:
                note = "slower than a smaller count"
            fastest = speed if fastest is None else max(fastest, speed)
        versus = ""
        if against:
            versus = f" {statistics.median(a[0] / b[0] for a, b in zip(runs['before'][count], mine[count])):>10.2f}x"
        print(f"{count:>8} {statistics.median(walls):>9.2f} {statistics.median(c for _, c in mine[count]):>8.2f} "
              f"{speed:>10.2f}x{versus}  {note}")
PY
  echo "(load $(load))"
done
