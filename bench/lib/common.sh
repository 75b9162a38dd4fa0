# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# What the bench scripts share; sourced, not run.

# require TOOL...: stops the script, naming the first tool that is missing.
require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
  done
}

# peak COMMAND [ARG]...: the peak resident set of one run of the command, in KiB.
peak() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

# make_links FOLDER COUNT LIST: FOLDER gets four small Wine programs
# (notepad, winemine, winefile, regedit: 1, 1, 4 and 16 icons) and COUNT hard
# links to them taken in turn (l000000.exe, ...); LIST names the links, one a
# line.
make_links() {
  local folder=$1 count=$2 list=$3 name
  mkdir -p "$folder"
  for name in notepad winemine winefile regedit; do
    cp "/usr/lib/i386-linux-gnu/wine/i386-windows/$name.exe" "$folder/"
  done
  python3 - "$folder" "$count" "$list" <<'PY'
import os, sys
folder, count, listed = sys.argv[1], int(sys.argv[2]), sys.argv[3]
programs = ["notepad.exe", "winemine.exe", "winefile.exe", "regedit.exe"]
with open(listed, "w") as names:
    for k in range(count):
        link = os.path.join(folder, f"l{k:06d}.exe")
        os.link(os.path.join(folder, programs[k % 4]), link)
        names.write(link + "\n")
PY
}

# interleaved WORK ROUNDS RUNS "NAME|PREPARE|COMMAND"...: ROUNDS rounds of one
# hyperfine session each (no shell between it and the command), RUNS runs of
# every command a round, the order of the commands turned round every round,
# so that a busy spell of the machine falls on all of them alike. Writes
# WORK/medians.json ({name: median seconds over every run}) and prints the
# medians. A command with a shell in it says so (sh -c '...').
interleaved() {
  local work=$1 rounds=$2 runs=$3
  shift 3
  local benchmarks=("$@") count=$# round k name prepare command
  : >"$work/names"
  for entry in "${benchmarks[@]}"; do echo "${entry%%|*}" >>"$work/names"; done
  rm -f "$work"/round-*.json
  for round in $(seq 1 "$rounds"); do
    local args=()
    for k in $(seq 0 $((count - 1))); do
      IFS='|' read -r name prepare command <<<"${benchmarks[$(((k + round) % count))]}"
      args+=(-n "$name" --prepare "$prepare" "$command")
    done
    hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/round-$round.json" \
      "${args[@]}" >/dev/null 2>>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; return 1; }
  done
  python3 - "$work/names" "$work/medians.json" "$work"/round-*.json <<'PY'
import json, statistics, sys
names = open(sys.argv[1]).read().splitlines()
times = {name: [] for name in names}
for path in sys.argv[3:]:
    for result in json.load(open(path))["results"]:
        times[result["command"]].extend(result["times"])
median = {name: statistics.median(times[name]) for name in names}
json.dump(median, open(sys.argv[2], "w"))
width = max(map(len, median))
for name, value in median.items():
    print(f"  median {name:<{width}}  {value * 1000:8.2f} ms  ({len(times[name])} runs)")
PY
}

# ratio WORK LABEL A B [GOAL]: median of A / median of B from WORK/medians.json,
# printed with the goal it is held against.
ratio() {
  python3 - "$1/medians.json" "$2" "$3" "$4" "${5:-}" <<'PY'
import json, sys
m = json.load(open(sys.argv[1]))
label, a, b, goal = sys.argv[2:6]
print(f"RATIO {label}: {m[a] / m[b]:.2f}" + (f"   (goal: {goal})" if goal else ""))
PY
}
