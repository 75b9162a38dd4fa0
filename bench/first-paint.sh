#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# The window's start against a trivial Qt 6 window: the time from starting
# each program to its window being mapped and to its first drawing, measured
# from outside by bench/firstpaint's first-paint tool on one private Xvfb
# display, in ROUNDS interleaved pairs (nemivar, trivial-window) after a warm-up.
# Prints the medians and the ratio of the times to first paint.
#
#   bench/first-paint.sh [BUILD_DIR]     (default: build/linux)
#   ROUNDS=30 FOLDER=... SESSION_BUS=1 bench/first-paint.sh
# The programs start in FOLDER (default: an empty folder), whose files the
# window lists. Qt connects to the session bus before the first frame (its
# screen reader bridge): SESSION_BUS=1 gives both programs a session bus of
# their own, as a desktop does; without it they use the caller's, if any
# (libdbus tries to start one when there is none, which takes milliseconds).
set -euo pipefail
if [ "${SESSION_BUS:-0}" = 1 ] && [ -z "${NEMIVAR_FIRST_PAINT_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "missing: dbus-run-session" >&2; exit 1; }
  NEMIVAR_FIRST_PAINT_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/linux}"
rounds="${ROUNDS:-30}"
tool="$build/bin/first-paint"
window="$build/bin/nemivar"
trivial="$build/bin/trivial-window"
for program in "$tool" "$window" "$trivial"; do
  [ -x "$program" ] || { echo "missing: $program (build $build first)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "missing: Xvfb" >&2; exit 1; }

work="$(mktemp -d /tmp/nemivar-first-paint-XXXXXX)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# A display number of its own, well above those that desktops and tests
# take (an X server in another mount namespace shares the abstract socket
# names, not the lock files); Xvfb writes the number once it takes clients,
# and does not start over (refusing clients a moment) when the last leaves.
for n in $(seq 150 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  : >"$work/display"
  Xvfb ":$n" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    grep -q . "$work/display" && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if grep -q . "$work/display"; then export DISPLAY=":$n"; break; fi
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[ -n "$xvfb_pid" ] || { echo "Xvfb did not start on a free display" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
folder="${FOLDER:-$work/empty}"
mkdir -p "$folder"
cd "$folder"

measure() {  # name program: appends "map paint" to $work/name
  "$tool" -- "$2" >>"$work/$1" 2>>"$work/log" || { cat "$work/log" >&2; exit 1; }
}
for _ in 1 2 3; do measure warmup "$window"; measure warmup "$trivial"; done
for _ in $(seq "$rounds"); do
  measure nemivar "$window"
  measure trivial "$trivial"
done

if [ -n "${NEMIVAR_FIRST_PAINT_BUS:-}" ]; then bus="their own"
elif [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then bus="the caller's"
else bus="none"; fi
python3 - "$work/nemivar" "$work/trivial" "$rounds" "$bus" <<'PY'
import statistics, sys
def load(path):
    rows = [tuple(map(float, line.split())) for line in open(path)]
    return statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows)
window, trivial = load(sys.argv[1]), load(sys.argv[2])
print(f"{sys.argv[3]} interleaved runs each, session bus: {sys.argv[4]}; medians in ms from the start")
print(f"{'':<16}{'mapped':>8}{'first paint':>13}")
print(f"{'nemivar':<16}{window[0]:>8.2f}{window[1]:>13.2f}")
print(f"{'trivial window':<16}{trivial[0]:>8.2f}{trivial[1]:>13.2f}")
print(f"ratio of the times to first paint: {window[1] / trivial[1]:.2f}")
PY
