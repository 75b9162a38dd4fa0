#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# Peak memory of nemivar-cli over 2,000 and over 20,000 input files (hard
# links to four small Wine programs, given by --files-from, read as they
# come): saving with --name-rule hash (the same few icon files whatever the
# count), listing, and listing as JSON keep nothing of a file once it is
# done, so the 18,000 more files may cost at most 40 bytes each (keeping
# just each file's name would cost about 200). Saving with --name-rule full
# keeps the names written (five or six per file, and the file's path): at
# most 1,500 bytes a file.
#
#   many_files_memory_test.sh NEMIVAR_CLI WINE_FOLDER
set -euo pipefail
cli="$1"
wine="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
# Under AddressSanitizer, freed memory waits in a quarantine (of up to 256
# MiB, and one per thread) before it is reused: that is the checker's memory,
# not the program's, and it grows with the run.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
[ -x /usr/bin/time ] || fail "/usr/bin/time is missing (scripts/setup installs Debian's time)"
work="$(mktemp -d /tmp/nemivar-many-files-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
for name in notepad winemine winefile regedit; do cp "$wine/$name.exe" "$work/in/"; done
python3 - "$work" 20000 <<'PY'
import os, sys
work, most = sys.argv[1], int(sys.argv[2])
programs = ["notepad.exe", "winemine.exe", "winefile.exe", "regedit.exe"]
with open(os.path.join(work, "all"), "w") as names:
    for k in range(most):
        link = os.path.join(work, "in", f"l{k:06d}.exe")
        os.link(os.path.join(work, "in", programs[k % 4]), link)
        names.write(link + "\n")
PY

mkdir "$work/once"
"$cli" -q --name-rule hash --output-dir "$work/once" "$work"/in/{notepad,winemine,winefile,regedit}.exe ||
  fail "nemivar-cli over the four programs exited with $?"

# The peak resident set in KiB of a run over the first COUNT files: the
# lowest of three runs, as the threads' timing moves a single run's peak by
# a megabyte or so either way.
peak() {  # COUNT OPTION...
  local count="$1" lowest="" run
  shift
  head -n "$count" "$work/all" >"$work/list" || true
  for run in 1 2 3; do
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f %M -o "$work/time" "$cli" -q "$@" --files-from "$work/list" >/dev/null 2>"$work/err" ||
      { cat "$work/err" >&2; fail "nemivar-cli $* over $count files exited with $?"; }
    read -r run <"$work/time"
    if [ -z "$lowest" ] || [ "$run" -lt "$lowest" ]; then lowest=$run; fi
  done
  echo "$lowest"
}

for mode in save list json full; do
  most=40  # bytes per file
  case "$mode" in
    save) options=(--name-rule hash --output-dir "$work/out") ;;
    list) options=(--list) ;;
    json) options=(--list --json) ;;
    full) options=(--name-rule full --output-dir "$work/out"); most=1500 ;;
  esac
  small=$(peak 2000 "${options[@]}")
  large=$(peak 20000 "${options[@]}")
  if [ "$mode" = save ]; then
    # The run wrote what one run over the four programs writes, once.
    [ "$(ls "$work/out")" = "$(ls "$work/once")" ] || fail "the icons written differ from one run's"
  fi
  echo "$mode: peak $small KiB over 2000 files, $large KiB over 20000: $(((large - small) * 1024 / 18000)) bytes a file"
  [ $(((large - small) * 1024)) -le $((most * 18000)) ] ||
    fail "$mode: $((large - small)) KiB more for 18000 more files (at most $most bytes each)"
done
echo PASS
