#!/bin/sh

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# Gathers the fuzzing seeds into SEEDS (made anew each time):
#   SEEDS/files    for the targets that read a file: tests/fuzz/corpus (the
#                  committed seeds) and tests/fuzz/crashes, NE files of many layouts written by the
#                  fixtures' own NE writer (WRITER --ne-seeds), a few of
#                  Wine's PE32 and PE32+ programs (those of at most 1 MiB,
#                  the longest input the fuzzing takes) where Wine is
#                  installed, and the fixtures of a Linux or Windows build
#                  of this tree where there is one (the icon files and the
#                  MinGW fixture DLL, the version fixtures, and the
#                  fixtures' own files written anew, the damaged ones and
#                  the NE file with a version resource among them), and
#                  shortcuts and animated cursors written by FORMAT_WRITER;
#   SEEDS/options  argument lists for fuzz_options, NUL between arguments
#                  (and tests/fuzz/crashes/options-*);
#   SEEDS/writer   runs for fuzz_writer, see its header for the bytes (and
#                  tests/fuzz/crashes/writer-*).
#
# usage: gather_seeds.sh SOURCE_DIR WRITER SEEDS FORMAT_WRITER
set -eu
source_dir=$1
writer=$2
seeds=$3
format_writer=$4
rm -rf "$seeds"
mkdir -p "$seeds/files" "$seeds/options" "$seeds/writer"

for seed in "$source_dir"/tests/fuzz/corpus/*; do
  case $seed in *.md) continue ;; esac
  [ -f "$seed" ] && cp "$seed" "$seeds/files/"
done
# The inputs that once broke a target: writer-* are runs for fuzz_writer,
# options-* argument lists, the others files.
for crash in "$source_dir"/tests/fuzz/crashes/*; do
  [ -f "$crash" ] || continue
  case $(basename "$crash") in
    *.md) ;;
    writer-*) cp "$crash" "$seeds/writer/" ;;
    options-*) cp "$crash" "$seeds/options/" ;;
    *) cp "$crash" "$seeds/files/crash-$(basename "$crash")" ;;
  esac
done
"$writer" --ne-seeds "$seeds/files"
"$format_writer" "$seeds/files"
fixtures=$(mktemp -d)
"$writer" "$fixtures"
for fixture in "$fixtures"/*; do
  cp "$fixture" "$seeds/files/written-$(basename "$fixture")"
done
rm -rf "$fixtures"

for wine in /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/x86_64-linux-gnu/wine/x86_64-windows; do
  arch=$(basename "$wine")
  for program in winemine.exe notepad.exe write.exe hh.exe progman.exe; do
    if [ -f "$wine/$program" ] && [ "$(stat -c %s "$wine/$program")" -le 1048576 ]; then
      cp "$wine/$program" "$seeds/files/wine-$arch-$program"
    fi
  done
done

for build in linux-asan linux windows; do
  fixtures=$source_dir/build/$build/fixtures
  [ -d "$fixtures" ] || continue
  for fixture in "$fixtures"/*.ico "$fixtures"/*.dll "$fixtures"/*.exe; do
    [ -f "$fixture" ] && cp "$fixture" "$seeds/files/fixture-$(basename "$fixture")"
  done
  for fixture in "$fixtures"/version/*.dll; do
    [ -f "$fixture" ] && cp "$fixture" "$seeds/files/fixture-$(basename "$fixture")"
  done
  break
done

# Argument lists: one of each kind of option and value, and lists that
# must be refused.
n=0
option_seed() {
  n=$((n + 1))
  printf -- "$1" >"$seeds/options/seed-$n"
}
option_seed 'a.dll'
option_seed '-rq0\0--files-from=list\0dir'
option_seed '--format=png\0--size=all\0--name-rule\0hash\0a\0b'
option_seed '--format\0png\0--size\00032\0-o\0x.png\0a.dll'
option_seed '--cursors\0--format=png\0--index\0003-7\0--index=9\0--jobs=4\0--json\0a'
option_seed '--output-dir\0--list\0--sandbox\0--\0-q\0--json'
option_seed '-oicon.ico\0a\0--version\0--help'
option_seed '--formt=png\0a'
option_seed '--size=0\0--format=group\0a'
option_seed '-o\0-\0--json\0a'
option_seed '--list\0--index=32767\0--format=cur\0\377\376.exe'

# Runs: a head byte (rule and threads), then per result: its kind and the
# length of its bytes, the file, the icon, the kind of output, the bytes,
# and its flags (fails, renamed, in a missing folder, heavy).
w=0
writer_seed() {
  w=$((w + 1))
  printf -- "$1" >"$seeds/writer/seed-$w"
}
writer_seed '\010\040\000\001\000\000\000\040\001\001\000\000\000'
writer_seed '\011\050\000\001\002\001\000\050\001\001\002\001\000\007\050\002\003\003\002\002'
writer_seed '\016\030\000\002\021\001\001\030\000\002\021\001\004\030\001\002\021\001\010\030\002\003\377\000\002'
writer_seed '\002\100\003\004\105\003\000\100\004\004\105\003\000\007\100\005\001\000\003\011'
