#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# A file manager's thumbnail of Wine's shell32.dll: nemivar-thumbnailer
# against the way shell-script thumbnailers make it with icoutils (wrestool -x
# the icon groups, icotool -x the 256-pixel image), in one hyperfine run.
# Two forms of the peer: every group to standard output, of which icotool
# reads the first (what such scripts do), and only the first group, named in
# advance (the least work wrestool can do). Beside them, the start of a
# process: an empty C program and `nemivar-thumbnailer --version` (what is
# left of a thumbnail once the file's work is taken away). Prints the
# medians, the ratios and the thumbnailer's peak memory.
#
#   bench/thumbnail.sh [PROGRAM]   (default: build/linux/bin/nemivar-thumbnailer)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$here/build/linux/bin/nemivar-thumbnailer}"
dll=/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll
first=IDI_SHELL_OPTIONS  # shell32.dll's first icon group
. "$here/bench/lib/common.sh"
require hyperfine wrestool icotool python3 /usr/bin/time cc
[ -x "$program" ] || { echo "missing: $program (build it first)" >&2; exit 1; }

work="$(mktemp -d /tmp/nemivar-thumbnail-XXXXXX)"
trap 'rm -rf "$work"' EXIT
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
cc -O2 -o "$work/empty" "$work/empty.c"
hyperfine -N --style basic --warmup 3 --min-runs 30 --export-json "$work/times.json" \
  -n "empty C program" "$work/empty" \
  -n "nemivar-thumbnailer --version" "$program --version" \
  -n "nemivar-thumbnailer -s 128" "$program -s 128 $dll $work/ours-128.png" \
  -n "nemivar-thumbnailer -s 256" "$program -s 256 $dll $work/ours-256.png" \
  -n "wrestool -x (all groups) + icotool -x" \
  "sh -c 'wrestool -x -t14 $dll >$work/all.ico && icotool -x -w 256 -o $work/peer.png $work/all.ico'" \
  -n "wrestool -x (first group) + icotool -x" \
  "sh -c 'wrestool -x -t14 --name=$first -o $work/first.ico $dll && icotool -x -w 256 -o $work/peer1.png $work/first.ico'"

python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
for name, value in r.items():
    print(f"median {name}: {value * 1000:.2f} ms")
start = r["nemivar-thumbnailer --version"]
print(f"nemivar-thumbnailer --version / empty C program: {start / r['empty C program']:.2f}")
for ours in ("nemivar-thumbnailer -s 128", "nemivar-thumbnailer -s 256"):
    print(f"process start (--version) / {ours}: {start / r[ours]:.2f}")
for ours in ("nemivar-thumbnailer -s 128", "nemivar-thumbnailer -s 256"):
    for peer in ("wrestool -x (all groups) + icotool -x", "wrestool -x (first group) + icotool -x"):
        print(f"{peer} / {ours}: {r[peer] / r[ours]:.1f}")
PY
echo "peak memory, nemivar-thumbnailer -s 128 on shell32.dll: $(peak "$program" -s 128 "$dll" "$work/peak.png") KiB"
