#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# What each input file costs in system calls: nemivar-cli --list over every
# file of Wine's folder, counted by strace, less a run that starts and stops
# at the usage check. Each file may be opened once and looked at (fstat)
# once, and closed once; the reads are what its format needs. Then the group
# export of shell32.dll: the images of a group, side by side in the file,
# are read together, so a group costs about one read, not one per image.
#
#   calls_per_file_test.sh NEMIVAR_CLI WINE_FOLDER
set -euo pipefail
cli="$1"
folder="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v strace >/dev/null || fail "strace is missing (scripts/setup installs it)"
work="$(mktemp -d /tmp/nemivar-calls-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mapfile -d '' files < <(find "$folder" -maxdepth 1 -type f -print0 | sort -z)
n=${#files[@]}
[ "$n" -gt 100 ] || fail "only $n files in $folder"
strace -f -c -o "$work/start" "$cli" --list >/dev/null 2>&1 || true
# (--list exits 1 for the files without icons)
strace -f -c -o "$work/all" "$cli" --jobs 1 --list -- "${files[@]}" >/dev/null 2>&1 || true
dll="$folder/shell32.dll"
[ -f "$dll" ] || fail "missing $dll"
groups="$("$cli" --list "$dll" | awk 'NR == 1 {print $2}')"
[ "$groups" -gt 100 ] || fail "only $groups icon groups in $dll"
mkdir "$work/groups"
# (LeakSanitizer cannot run under strace)
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -c -o "$work/groups.calls" "$cli" --jobs 1 --format group --quiet --output-dir "$work/groups" "$dll" ||
  fail "the group export exited with $?"
[ "$(find "$work/groups" -type f | wc -l)" -eq "$groups" ] || fail "the group export wrote the wrong number of files"

PYTHONPATH="$(dirname "$0")/../support" python3 - "$work/start" "$work/all" "$n" "$work/groups.calls" "$groups" <<'PY'
import sys
from strace_counts import OPENS, READS, STATS, beyond_start, counts
start, run, n = counts(sys.argv[1]), counts(sys.argv[2]), int(sys.argv[3])
limits = {
    "opens": (OPENS, 1),
    "stats": (STATS + ("access", "faccessat", "faccessat2"), 1),
    "closes": (("close",), 1),
}
# A few calls for the whole run beside the files' own (AddressSanitizer
# reads /proc/self/maps now and then); its allocator's own mappings leave
# the mappings uncounted here.
slack = 40 / n  # a file opened twice would add one per file
bad = []
for kind, (names, most) in limits.items():
    value = beyond_start(run, start, names) / n
    print(f"{kind} per file: {value:.3f} (at most {most})")
    if value > most + slack:
        bad.append(kind + " per file")
group_run, groups = counts(sys.argv[4]), int(sys.argv[5])
reads = beyond_start(group_run, start, READS)
print(f"reads per icon group: {reads / groups:.2f} (at most 2)")
if reads > 2 * groups:
    bad.append("reads per icon group")
if bad:
    sys.exit("FAIL: too many " + ", ".join(bad))
PY
echo PASS
