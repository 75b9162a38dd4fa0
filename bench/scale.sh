#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# nemivar-cli over many input files: COUNTS (default 10000 100000 1000000)
# hard links to four small Wine programs (notepad, winemine, winefile,
# regedit; 1, 1, 4 and 16 icons), given by --files-from, saved with
# --name-rule hash (every link's icons are the same few files) and with
# --name-rule full into a fresh folder (a name per icon: the set of names
# written grows with the run), listed, and listed as JSON. Prints the elapsed
# time, the time per 1000 files, the peak memory (GNU time) of each run and
# what each file beyond the smaller count cost: the time should grow
# linearly, the memory stay flat (a few bytes a file) apart from the names
# written (full).
#
#   bench/scale.sh [BUILD_DIR]     (default: build/linux)
#   COUNTS="1000 10000" RULES="hash full list json" TMPDIR=/dev/shm bench/scale.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/linux}"
cli="$build/bin/nemivar-cli"
counts="${COUNTS:-10000 100000 1000000}"
rules="${RULES:-hash full list json}"
. "$here/bench/lib/common.sh"
[ -x "$cli" ] || { echo "missing: $cli (build $build first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "missing: /usr/bin/time (Debian's time)" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/nemivar-scale-XXXXXX")"
trap 'rm -rf "$work"' EXIT
most=0
for n in $counts; do [ "$n" -gt "$most" ] && most=$n; done
make_links "$work/in" "$most" "$work/all"
printf '%-8s %8s %10s %14s %12s %10s %14s\n' rule files "time (s)" "ms/1000 files" "peak (KiB)" "status" "bytes/file more"
for rule in $rules; do
  last_n="" last_peak=""
  for n in $counts; do
    awk -v n="$n" 'NR <= n' "$work/all" >"$work/list"
    rm -rf "$work/out" && mkdir "$work/out"
    if [ "$rule" = list ]; then
      options=(--list)
    elif [ "$rule" = json ]; then
      options=(--list --json)
    else
      options=(--name-rule "$rule" --output-dir "$work/out")
    fi
    set +e
    /usr/bin/time -f "%e %M" -o "$work/time" "$cli" -q "${options[@]}" --files-from "$work/list" >/dev/null 2>"$work/err"
    status=$?
    set -e
    read -r seconds peak <"$work/time"
    more=""
    [ -n "$last_n" ] && more=$(python3 -c "print(f'{($peak - $last_peak) * 1024 / ($n - $last_n):.1f}')")
    printf '%-8s %8s %10s %14.1f %12s %10s %14s\n' "$rule" "$n" "$seconds" \
      "$(python3 -c "print($seconds * 1e6 / $n)")" "$peak" "$status" "$more"
    last_n=$n last_peak=$peak
  done
done
