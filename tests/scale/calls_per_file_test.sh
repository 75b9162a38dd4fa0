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
# Then the 16-colour save of 200 programs on one thread and on four: each
# input is opened and read once whatever the thread count (the threads draw
# from what was read), so the opens, reads and stats of the two are the
# same, and all system calls on four threads at most 1.2 times one thread's.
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

# Fifty hard links to each of four programs with icons (1, 1, 4 and 16 of them
# in Wine's builds), every icon written under a name of its own.
mkdir "$work/links"
saved=()
for name in notepad winemine winefile regedit; do
  for k in $(seq 1 50); do
    ln "$folder/$name.exe" "$work/links/$name-$k.exe" 2>/dev/null || cp "$folder/$name.exe" "$work/links/$name-$k.exe"
    saved+=("$work/links/$name-$k.exe")
  done
done
for jobs in 1 4; do
  mkdir "$work/saved-$jobs"
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -c -o "$work/saved-$jobs.calls" "$cli" \
    --jobs "$jobs" --name-rule full --quiet --output-dir "$work/saved-$jobs" "${saved[@]}" ||
    fail "the save on $jobs threads exited with $?"
done
diff -r "$work/saved-1" "$work/saved-4" >/dev/null || fail "one thread and four wrote different files"
[ "$(find "$work/saved-1" -type f | wc -l)" -ge 400 ] || fail "the save wrote too few files"

PYTHONPATH="$(dirname "$0")/../support" python3 - "$work/start" "$work/all" "$n" "$work/groups.calls" "$groups" \
  "$work/saved-1.calls" "$work/saved-4.calls" "${#saved[@]}" <<'PY'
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
one, four, inputs = counts(sys.argv[6]), counts(sys.argv[7]), int(sys.argv[8])
for kind, names in (("opens", OPENS), ("reads", READS), ("stats", STATS)):
    on_one, on_four = beyond_start(one, start, names) / inputs, beyond_start(four, start, names) / inputs
    print(f"{kind} per input: {on_one:.2f} on one thread, {on_four:.2f} on four")
    # (AddressSanitizer reads /proc/self/maps as threads start: a few calls
    # for the run; a file read again on a thread costs one or more per input)
    if on_four > on_one + 20 / inputs:
        bad.append(kind + " per input on four threads")
all_one, all_four = sum(one.values()) - sum(start.values()), sum(four.values()) - sum(start.values())
print(f"system calls per input: {all_one / inputs:.2f} on one thread, {all_four / inputs:.2f} on four")
if all_four > 1.2 * all_one:
    bad.append("system calls on four threads")
if bad:
    sys.exit("FAIL: too many " + ", ".join(bad))
PY
echo PASS
