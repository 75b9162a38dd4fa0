#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# The group export (nemivar-cli --format group) against wrestool -x -t14
# (icoutils) on Wine's shell32.dll, all 184 icon groups, each run into a
# fresh folder, the two interleaved (ROUNDS rounds of one hyperfine session
# each, the order turned round every round: bench/lib/common.sh): the
# medians and their ratio; then peak memory (/usr/bin/time -v) on
# shell32.dll (Wine's largest DLL with icons) and on a copy of it with
# 400 MB appended.
#
#   bench/groups.sh [path/to/nemivar-cli]    (default: build/linux/bin/nemivar-cli,
#                                             the non-sanitized linux preset)
#   ROUNDS=6 RUNS=5 bench/groups.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/linux/bin/nemivar-cli}"
dll=/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll
. "$here/bench/lib/common.sh"
require hyperfine wrestool /usr/bin/time python3
[ -x "$cli" ] || { echo "missing: $cli (build the linux preset first)" >&2; exit 1; }

work="$(mktemp -d /tmp/nemivar-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT

groups=$(wrestool -l -t14 "$dll" | wc -l)
echo "icon groups in shell32.dll: $groups"

interleaved "$work" "${ROUNDS:-6}" "${RUNS:-5}" \
  "nemivar-cli --format group|sh -c 'rm -rf $work/ours && mkdir $work/ours'|$cli --format group --quiet --output-dir $work/ours $dll" \
  "wrestool -x -t14|sh -c 'rm -rf $work/theirs && mkdir $work/theirs'|wrestool -x -t14 -o $work/theirs/ $dll"
ratio "$work" "--format group: wrestool / ours" "wrestool -x -t14" "nemivar-cli --format group" "at least 40"

fresh() { rm -rf "$work/out" && mkdir "$work/out"; }
fresh
echo "peak memory on shell32.dll ($(stat -c %s "$dll") bytes): $(peak "$cli" --format group --output-dir "$work/out" "$dll") KiB, $(ls "$work/out" | wc -l) files"
# The same DLL with 400 MB after it: only the pages its resources live in
# may be read.
big="$work/shell32-big.dll"
cp "$dll" "$big"
head -c $((400 * 1024 * 1024)) /dev/zero >>"$big"
fresh
echo "peak memory on shell32.dll + 400 MB ($(stat -c %s "$big") bytes): $(peak "$cli" --format group --output-dir "$work/out" "$big") KiB, $(ls "$work/out" | wc -l) files"
fresh
echo "peak memory of wrestool -x -t14 on shell32.dll: $(peak wrestool -x -t14 -o "$work/out" "$dll") KiB"
