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
