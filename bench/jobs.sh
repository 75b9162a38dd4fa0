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
# run CPU-bound).
#
#   bench/jobs.sh [BUILD_DIR] [ROUNDS]        (default: build/linux, 5)
#   FILES=100000 JOBS="1 2 4 8 15" FORMATS="ico16 group" TMPDIR=/dev/shm bench/jobs.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/linux}"
rounds="${2:-5}"
cli="$build/bin/nemivar-cli"
files="${FILES:-100000}"
jobs="${JOBS:-1 2 4 8 15}"
formats="${FORMATS:-ico16 group}"
. "$here/bench/lib/common.sh"
require python3
[ -x "$cli" ] || { echo "missing: $cli (build $build first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "missing: /usr/bin/time (Debian's time)" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/dev/shm}/nemivar-jobs-XXXXXX")"
trap 'rm -rf "$work"' EXIT
make_links "$work/in" "$files" "$work/list"

# run FORMAT JOBS: "wall cpu" in seconds of one run into a fresh folder.
run() {
  local format=$1 count=$2 option=()
  [ "$count" = default ] || option=(--jobs "$count")
  rm -rf "$work/out" && mkdir "$work/out"
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$cli" -q --name-rule full --format "$format" "${option[@]}" \
    --output-dir "$work/out" --files-from "$work/list" >/dev/null
  awk '{print $1, $2 + $3}' "$work/time"
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "nemivar-cli over $files inputs in ${TMPDIR:-/dev/shm}, --name-rule full, $rounds rounds; $(nproc) processors, load $(load)"
for format in $formats; do
  results="$work/results-$format"
  : >"$results"
  for _ in $(seq 1 "$rounds"); do
    for count in $jobs default; do echo "$count $(run "$format" "$count")" >>"$results"; done
  done
  python3 - "$format" "$results" "$jobs" <<'PY'
import statistics, sys
fmt, path, counts = sys.argv[1], sys.argv[2], sys.argv[3].split()
runs = {}
for line in open(path):
    count, wall, cpu = line.split()
    runs.setdefault(count, []).append((float(wall), float(cpu)))
one = runs["1"]
print(f"--format {fmt}")
print(f"{'--jobs':>8} {'wall (s)':>9} {'cpu (s)':>8} {'speed vs 1':>11}  ")
fastest = None
for count in counts + ["default"]:
    walls = [w for w, _ in runs[count]]
    speed = statistics.median(a[0] / b[0] for a, b in zip(one, runs[count]))
    note = ""
    if count != "default":
        if fastest is not None and speed < fastest * 0.95:
            note = "slower than a smaller count"
        fastest = speed if fastest is None else max(fastest, speed)
    print(f"{count:>8} {statistics.median(walls):>9.2f} {statistics.median(c for _, c in runs[count]):>8.2f} "
          f"{speed:>10.2f}x  {note}")
PY
  echo "(load $(load))"
done
