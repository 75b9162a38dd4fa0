#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# System calls per input file of nemivar-cli --list over every file of Wine's
# i386 folder (754 files), counted by strace -f -c. The process's own start
# (a run with no file, which stops at the usage check) is counted apart and
# taken off, so the table shows what each input file costs. Then the
# 16-colour save (--name-rule full) of SAVED hard links to four small
# programs (default 2000) on one thread and on four: the calls per input of
# each and their ratio (each input is opened and read once whatever the
# thread count).
#
#   bench/syscalls.sh [BUILD_DIR] [FOLDER]
#     (defaults: build/linux, /usr/lib/i386-linux-gnu/wine/i386-windows)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/linux}"
folder="${2:-/usr/lib/i386-linux-gnu/wine/i386-windows}"
cli="$build/bin/nemivar-cli"
. "$here/bench/lib/common.sh"
require strace python3
[ -x "$cli" ] || { echo "missing: $cli (build $build first)" >&2; exit 1; }

work="$(mktemp -d /tmp/nemivar-syscalls-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mapfile -d '' files < <(find "$folder" -maxdepth 1 -type f -print0 | sort -z)
[ "${#files[@]}" -gt 0 ] || { echo "no files in $folder" >&2; exit 1; }

# --list exits 1 when a file has no icons (most DLLs): that is expected here.
strace -f -c -o "$work/start.txt" "$cli" --list >/dev/null 2>&1 || true
strace -f -c -o "$work/all.txt" "$cli" --list -- "${files[@]}" >/dev/null 2>&1 || true

PYTHONPATH="$here/tests/support" python3 - "$work/start.txt" "$work/all.txt" "${#files[@]}" "$folder" <<'PY'
import sys
from strace_counts import OPENS, READS, STATS, counts
start, run, n, folder = counts(sys.argv[1]), counts(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
per_file = {name: (run.get(name, 0) - start.get(name, 0)) / n for name in run}
kinds = {
    "opens": OPENS,
    "stats": STATS,
    "mappings": ("mmap", "munmap", "mremap"),
    "reads": READS,
    "closes": ("close",),
}
print(f"nemivar-cli --list over {n} files of {folder}")
print(f"{'system call':<18}{'all files':>10}{'start':>8}{'per file':>10}")
for name in sorted(run, key=lambda k: -run[k]):
    print(f"{name:<18}{run[name]:>10}{start.get(name, 0):>8}{per_file[name]:>10.2f}")
total = sum(per_file.values())
print(f"{'total':<18}{sum(run.values()):>10}{sum(start.values()):>8}{total:>10.2f}")
print()
for kind, names in kinds.items():
    print(f"{kind} per file: {sum(per_file.get(k, 0) for k in names):.2f}")
print(f"system calls per file: {total:.2f}")
PY

saved="${SAVED:-2000}"
make_links "$work/links" "$saved" "$work/saved-list"
for jobs in 1 4; do
  rm -rf "$work/out" && mkdir "$work/out"
  strace -f -c -o "$work/saved-$jobs.txt" "$cli" -q --jobs "$jobs" --name-rule full --output-dir "$work/out" \
    --files-from "$work/saved-list" >/dev/null 2>&1
done
echo
PYTHONPATH="$here/tests/support" python3 - "$work/start.txt" "$work/saved-1.txt" "$work/saved-4.txt" "$saved" <<'PY'
import sys
from strace_counts import OPENS, READS, STATS, beyond_start, counts
start, one, four, n = counts(sys.argv[1]), counts(sys.argv[2]), counts(sys.argv[3]), int(sys.argv[4])
print(f"nemivar-cli --name-rule full over {n} inputs (16-colour save), per input")
print(f"{'calls':<18}{'--jobs 1':>10}{'--jobs 4':>10}{'ratio':>8}")
kinds = {"opens": OPENS, "reads": READS, "stats": STATS, "futex": ("futex",), "all": tuple(set(one) | set(four))}
for kind, names in kinds.items():
    a, b = beyond_start(one, start, names) / n, beyond_start(four, start, names) / n
    print(f"{kind:<18}{a:>10.2f}{b:>10.2f}{(b / a if a else float('nan')):>8.2f}")
PY
