#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# Spreads files over two "machines" with GNU parallel as the README shows:
# each job gets its files by rsync (--transferfile), runs nemivar-cli on them
# (--files-from -, --json, --name-rule hash), and sends back its JSON Lines
# and a tar of its icons (--return); --cleanup removes all of it on the
# machine. The merged results must equal one run of nemivar-cli over the
# same files on this machine: the same JSON lines in the same order and the
# same icon files, identical icons stored once.
#
#   parallel_test.sh NEMIVAR_CLI WINE_FOLDER
set -euo pipefail
cli="$(realpath "$1")"
wine="$2"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in parallel rsync tar; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d /tmp/nemivar-parallel-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir input machines
# Programs and libraries with icons, a copy whose icons are all stored
# already (notepad-copy.exe), and a name with a space.
for name in shell32.dll notepad.exe cmd.exe regedit.exe winefile.exe; do
  [ -f "$wine/$name" ] || fail "missing $wine/$name"
  cp "$wine/$name" input/
done
cp input/notepad.exe input/notepad-copy.exe
cp input/cmd.exe "input/command prompt.exe"
find input -type f | sort >files.txt
export MACHINES="$work/machines"

# The distributed run: two files a job, one job at a time on each machine.
# The job sees the files it was given under the same relative names.
job="mkdir icons && printf '%s\\n' {} | $(printf '%q' "$cli") --files-from - --json --name-rule hash"
job+=" --output-dir icons >result-{#}.jsonl; status=\$?; tar -cf icons-{#}.tar icons && rm -r icons; exit \$status"
parallel --will-cite -N 2 -S 1/machine-a,1/machine-b --ssh "$here/stand-in-ssh" \
  --transferfile {} --return result-{#}.jsonl --return icons-{#}.tar --cleanup \
  "$job" <files.txt || fail "parallel exited with $?"

# The merge: the JSON lines in job order, every machine's icons into one
# folder (a name that two machines wrote holds the same bytes: kept once).
jobs=$(ls result-*.jsonl | wc -l)
[ "$jobs" -eq 4 ] || fail "expected 4 jobs' results, got $jobs"
for k in $(seq 1 "$jobs"); do cat "result-$k.jsonl"; done >merged.jsonl
mkdir merged
for k in $(seq 1 "$jobs"); do
  mkdir "unpacked-$k"
  tar -xf "icons-$k.tar" -C "unpacked-$k"
  for icon in "unpacked-$k"/icons/*; do
    name="$(basename "$icon")"
    if [ -e "merged/icons/$name" ]; then
      cmp -s "$icon" "merged/icons/$name" || fail "two machines wrote different bytes as $name"
    else
      mkdir -p merged/icons
      cp "$icon" "merged/icons/$name"
    fi
  done
done

# Both machines took part, received files by rsync and sent results back,
# and nothing was left on them.
for host in machine-a machine-b; do
  grep -q "^$host rsync --server -" machines/calls.log || fail "$host received no files"
  grep -q "^$host .*rsync --server --sender .*result-" machines/calls.log || fail "$host sent nothing back"
  left="$(find "machines/$host" -type f | head -1)"
  [ -z "$left" ] || fail "left on $host: $left"
done

# One run here over the same files.
mkdir icons local
"$cli" --files-from files.txt --json --name-rule hash --output-dir icons >local.jsonl ||
  fail "the local run exited with $?"
mv icons local/
cmp merged.jsonl local.jsonl || { diff merged.jsonl local.jsonl | head -4 | cut -c1-300 >&2; fail "merged JSON differs from one local run"; }
diff -r merged/icons local/icons || fail "merged icons differ from one local run"

# What the lines say: every icon of every file, each output named by the
# SHA-256 of its bytes, and the merged folder holding exactly those names.
python3 - merged.jsonl merged/icons <<'PY' || fail "JSON check"
import hashlib, json, os, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
files = {line["file"] for line in lines}
assert len(files) == 7, sorted(files)
icons = [line for line in lines if line.get("sha256")]
assert len(icons) > 184, len(icons)
names = set()
for line in icons:
    path = os.path.join(sys.argv[2], os.path.basename(line["output"]))
    data = open(path, "rb").read()
    assert hashlib.sha256(data).hexdigest() == line["sha256"], line
    assert os.path.basename(line["output"]) == line["sha256"] + ".ico", line
    names.add(os.path.basename(line["output"]))
assert names == set(os.listdir(sys.argv[2])), "the folder holds other files"
copy = [l["sha256"] for l in icons if l["file"] == "input/notepad-copy.exe"]
original = [l["sha256"] for l in icons if l["file"] == "input/notepad.exe"]
assert copy and copy == original
print(f"{len(icons)} icons from {len(files)} files, {len(names)} distinct")
PY
echo "PASS"
