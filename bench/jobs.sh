#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# What the writer's threads buy: nemivar-cli over 40 copies of Wine's
# shell32.dll (7,360 icons, --name-rule full so that every name is its own),
# --jobs 1 against the default thread count, for the 16-colour save, the
# group export and (on 4 of the copies: every image is encoded) the PNG
# export. The two run in turn (A B A B ...), each
# into a fresh folder, and the median of each and of the pairs' ratios is
# printed: the machine's drift shows in both alike.
#
#   bench/jobs.sh [path/to/nemivar-cli] [rounds]   (default: build/linux/bin/nemivar-cli, 9)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/linux/bin/nemivar-cli}"
rounds="${2:-9}"
dll=/usr/lib/i386-linux-gnu/wine/i386-windows/shell32.dll
. "$here/bench/lib/common.sh"
require python3
[ -x "$cli" ] || { echo "missing: $cli (build the linux preset first)" >&2; exit 1; }

work="$(mktemp -d /tmp/nemivar-jobs-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
for k in $(seq 1 40); do cp "$dll" "$work/in/shell32-$k.dll"; done

# seconds COPIES COMMAND...: the wall time of one run over that many copies,
# into a fresh output folder, in microseconds.
seconds() {
  local copies=$1 start end
  shift
  rm -rf "$work/out" && mkdir "$work/out"
  local files=()
  for k in $(seq 1 "$copies"); do files+=("$work/in/shell32-$k.dll"); done
  start=$(date +%s%N)
  "$@" --output-dir "$work/out" "${files[@]}" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

for format in ico16 group png; do
  one=() many=()
  copies=40
  [ "$format" = png ] && copies=4
  for _ in $(seq 1 "$rounds"); do
    one+=("$(seconds "$copies" "$cli" -q --name-rule full --format "$format" --jobs 1)")
    many+=("$(seconds "$copies" "$cli" -q --name-rule full --format "$format")")
  done
  python3 - "$format" "${one[*]}" "${many[*]}" "$copies" <<'PY'
import statistics, sys
fmt, one, many = sys.argv[1], [int(x) for x in sys.argv[2].split()], [int(x) for x in sys.argv[3].split()]
ratio = statistics.median(a / b for a, b in zip(one, many))
print(f"--format {fmt} ({sys.argv[4]} copies): --jobs 1 {statistics.median(one) / 1000:.0f} ms, default {statistics.median(many) / 1000:.0f} ms, "
      f"--jobs 1 / default {ratio:.2f} (median of {len(one)} pairs)")
PY
done
