#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# The inputs of a run are opened and read ahead of their turn on threads of
# their own: whatever the thread count, the lines, the files written and the
# exit status are those of one thread. About 1,000 inputs in a shuffled
# --files-from list, run as an unprivileged user: hard links to four small
# programs and to two large libraries (whose groups are more than a file is
# read ahead), the same paths more than once, missing files, files the user
# may not read, folders, FIFOs, empty, text and damaged programs (cut at
# every few bytes of their resources), icon and cursor files, and shortcuts
# (their icon read from their target in their turn), for the 16-colour save,
# the group, PNG and cursor exports and --list, at --jobs 1, 4 and 15.
# Then files replaced at random moments while a run on 15 threads reads
# them: each input is read as one version of it, whole.
#
#   jobs_same_output_test.sh NEMIVAR_CLI WINE_FOLDER
set -euo pipefail
cli="$1"
wine="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v setpriv >/dev/null || fail "setpriv is missing (util-linux)"
# (LeakSanitizer cannot run as another user without /proc access; the leak
# checks run in the other tests.)
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work="$(mktemp -d /tmp/nemivar-jobs-same-XXXXXX)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# A copy of the program the unprivileged user can reach.
cp "$cli" "$work/nemivar-cli"
as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

mkdir "$work/in" "$work/made"
for name in notepad winemine winefile regedit shell32.dll comctl32.dll user32.dll; do
  case "$name" in *.dll) cp "$wine/$name" "$work/in/" ;; *) cp "$wine/$name.exe" "$work/in/" ;; esac
done
# Icon and cursor files, made by the program itself.
"$cli" -q --format group --index 1-12 --output-dir "$work/made" "$work/in/shell32.dll"
"$cli" -q --cursors --format cur --output-dir "$work/made" "$work/in/user32.dll"
[ "$(find "$work/made" -name '*.ico' | wc -l)" -ge 10 ] || fail "too few icon files made"
[ "$(find "$work/made" -name '*.cur' | wc -l)" -ge 5 ] || fail "too few cursor files made"

python3 - "$work" <<'PY'
import os, random, stat, struct, sys
work = sys.argv[1]
inp = os.path.join(work, "in")
rng = random.Random(20261225)
names = []
def link(source, name):
    path = os.path.join(inp, name)
    os.link(os.path.join(inp, source), path)
    names.append(path)
def write(name, data, mode=0o644):
    path = os.path.join(inp, name)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)
    names.append(path)
for k in range(700):
    link(["notepad.exe", "winemine.exe", "winefile.exe", "regedit.exe"][k % 4], f"p{k:04d}.exe")
for k in range(6):
    link("shell32.dll", f"s{k}.dll")
    link("comctl32.dll", f"c{k}.dll")
    link("user32.dll", f"u{k}.dll")
names += [os.path.join(inp, f"gone{k}.exe") for k in range(60)]
regedit = open(os.path.join(inp, "regedit.exe"), "rb").read()
for k in range(25):
    write(f"locked{k}.exe", regedit, 0)
# Cut short at lengths across the whole file, the resources included.
for k in range(60):
    write(f"cut{k:02d}.exe", regedit[: (k + 1) * len(regedit) // 61])
for k in range(10):
    damaged = bytearray(regedit)
    for _ in range(40):
        damaged[rng.randrange(len(damaged) // 2, len(damaged))] = rng.randrange(256)
    write(f"noisy{k}.exe", bytes(damaged))
write("empty.exe", b"")
write("text.exe", b"not a program\n")
write("garbage.dll", bytes(rng.randrange(256) for _ in range(5000)))
for k in range(5):
    os.mkdir(os.path.join(inp, f"folder{k}.exe"))
    names.append(os.path.join(inp, f"folder{k}.exe"))
    os.mkfifo(os.path.join(inp, f"fifo{k}.exe"))
    names.append(os.path.join(inp, f"fifo{k}.exe"))
made = os.path.join(work, "made")
for name in sorted(os.listdir(made)):
    os.link(os.path.join(made, name), os.path.join(inp, "m-" + name))
    names += [os.path.join(inp, "m-" + name)] * 2
# Shortcuts: a header, then the icon location (UTF-16), a path from the
# shortcut's folder; the last names a file that is not there.
def shortcut(name, icon, index):
    text = icon.encode("utf-16-le")
    header = struct.pack("<I16sII24sIiI10s", 0x4C,
                         bytes.fromhex("0114020000000000c000000000000046"), 0x40 | 0x80, 0, bytes(24), 0, index, 1,
                         bytes(10))
    write(name, header + struct.pack("<H", len(icon)) + text + struct.pack("<I", 0))
for k in range(10):
    shortcut(f"short{k}.lnk", "regedit.exe" if k < 8 else "gone.exe", k % 5)
names += rng.sample(names, 80)
rng.shuffle(names)
with open(os.path.join(work, "list"), "w") as f:
    f.write("".join(n + "\n" for n in names))
PY
chmod -R a+rX "$work/in" "$work/made"
chmod 000 "$work"/in/locked*.exe
inputs=$(wc -l <"$work/list")

# run NAME JOBS OPTION...: the run's lines, status and files, the output
# folder written as OUT.
run() {
  local name="$1" jobs="$2" out="$work/out-$1-$2"
  shift 2
  mkdir "$out" && chown 65534:65534 "$out"
  local status=0
  as_user "$work/nemivar-cli" --jobs "$jobs" "$@" --output-dir "$out" --files-from "$work/list" \
    >"$out.stdout" 2>"$out.stderr" || status=$?
  sed -i "s|$out|OUT|g" "$out.stdout" "$out.stderr"
  { echo "status $status"; (cd "$out" && find . -type f -print0 | sort -z | xargs -0r sha256sum); } >"$out.files"
}

sets=(
  "ico16|--name-rule full"
  "ico16-json|--json --name-rule full"
  "window-json|--json"
  "group|--format group --json --name-rule full"
  "png|--format png --size 32 --name-rule hash"
  "list|--list --json"
  "cursors|--cursors --format cur --json --name-rule full"
)
for set in "${sets[@]}"; do
  name="${set%%|*}"
  read -r -a options <<<"${set#*|}"
  for jobs in 1 4 15; do run "$name" "$jobs" "${options[@]}"; done
  one="$work/out-$name-1"
  lines=$(wc -l <"$one.stdout")
  failures=$(wc -l <"$one.stderr")
  files=$(($(wc -l <"$one.files") - 1))
  echo "$name: $lines lines, $failures failures, $files files on one thread"
  [ "$lines" -ge 300 ] || fail "$name: only $lines lines"
  [ "$failures" -ge 100 ] || fail "$name: only $failures failures"
  # The unreadable ones are said so: the run is the unprivileged user's.
  grep -q "locked0.exe: cannot be read" "$one.stderr" || fail "$name: a file the user may not read was read"
  grep -q "fifo0.exe: not a file" "$one.stderr" || fail "$name: a FIFO was not said to be no file"
  grep -q "gone0.exe: no such file" "$one.stderr" || fail "$name: a missing file was not said"
  for jobs in 4 15; do
    many="$work/out-$name-$jobs"
    for part in stdout stderr files; do
      cmp -s "$one.$part" "$many.$part" ||
        { diff "$one.$part" "$many.$part" | head -20 >&2; fail "$name: $part on $jobs threads differs from one thread's"; }
    done
  done
done
grep -q "short0.lnk" "$work/out-ico16-json-1.stdout" || fail "no shortcut's icon was written"

# Replaced at random moments: 400 files, each of one of two programs; a
# thread renames a fresh copy of one or the other over a random one of them
# while a run on 15 threads lists them all. Every input's listing must be
# one of the two programs' whole.
mkdir "$work/swap"
python3 - "$work" "$work/nemivar-cli" <<'PY'
import json, os, random, shutil, subprocess, sys, threading
work, cli = sys.argv[1], sys.argv[2]
swap = os.path.join(work, "swap")
versions = [open(os.path.join(work, "in", n), "rb").read() for n in ("regedit.exe", "winefile.exe")]
paths = [os.path.join(swap, f"f{k:03d}.exe") for k in range(400)]
for k, path in enumerate(paths):
    with open(path, "wb") as f:
        f.write(versions[k % 2])

def listing(output):
    by_file = {}
    for line in output.splitlines():
        record = json.loads(line)
        record.pop("output", None)  # named after the file
        by_file.setdefault(record.pop("file"), []).append(json.dumps(record, sort_keys=True))
    return by_file

expected = []
for k in range(2):
    path = os.path.join(work, f"version{k}.exe")
    with open(path, "wb") as f:
        f.write(versions[k])
    out = subprocess.run([cli, "--jobs", "1", "--list", "--json", path], capture_output=True, text=True).stdout
    expected.append(listing(out)[path])
stop = threading.Event()
swaps = 0
def replace():
    global swaps
    rng = random.Random(7)
    while not stop.is_set():
        path = rng.choice(paths)
        with open(path + ".new", "wb") as f:
            f.write(versions[rng.randrange(2)])
        os.rename(path + ".new", path)
        swaps += 1
thread = threading.Thread(target=replace)
thread.start()
try:
    for attempt in range(5):
        run = subprocess.run([cli, "--jobs", "15", "--list", "--json", *paths], capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"FAIL: the run over replaced files exited with {run.returncode}: {run.stderr[:500]}")
        got = listing(run.stdout)
        for path in paths:
            if got.get(path) not in expected:
                sys.exit(f"FAIL: {path} was listed as neither program: {got.get(path)}")
finally:
    stop.set()
    thread.join()
print(f"replaced files: 5 runs over {len(paths)} files, {swaps} replacements meanwhile, each file one program whole")
PY
echo "PASS ($inputs inputs)"
