#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# The resources that the Windows programs carry, read back with wrestool:
#
#   check_windows_resources.sh <version> <window icon .ico> <hicolor dir> <app id> <program.exe>...
#
# (the window's own icon file and the rendered application icon, which
# nemivar.exe carries)
#
# - the version information and the manifest of each program are Japanese
#   resources (language 0x0411), and so is the icon where there is one;
# - the version information names the program, has the project's version and
#   declares the translation Japanese / UTF-16 (0x0411, 1200); read whole by
#   version_info.py, it is exactly the fixed part and the strings below, one
#   template (packaging/windows/version_info.rc.in) filled in per program with
#   its own description and names;
# - the manifest runs the program as the user and declares Windows 7, 8, 8.1
#   and 10/11 as supported;
# - nemivar.exe has two icon groups, in this order in its resource directory:
#   NEMIVAR, the icon that the shell shows (it takes the first group), with
#   every size (check_exe_icon.sh), and 1, the one the window loads, which is
#   the window's 16-colour 32 x 32 image alone, byte for byte; the other
#   programs have none.
set -euo pipefail
version=$1
window_icon=$2
hicolor=$3
app_id=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)

# Each program's own values of the version information.
description() {
  case "$1" in
    nemivar.exe) echo "アイコン抽出＆保存ソフト Nemivar" ;;
    nemivar-cli.exe) echo "アイコン一括保存 Nemivar (コマンドライン版)" ;;
    *) return 1 ;;
  esac
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/nemivar-resources.XXXXXX")
trap 'rm -rf "$work"' EXIT

for exe in "$@"; do
  name=$(basename "$exe")
  wrestool -l "$exe" >"$work/list" || { fail "$name: wrestool cannot read it"; continue; }
  for type in 16 24; do
    grep -q -- "--type=$type --name=1 --language=1041" "$work/list" ||
      fail "$name: no resource of type $type, name 1, language 0x0411"
  done
  if grep -- "--type=14 " "$work/list" | grep -v -- "--language=1041" >"$work/odd"; then
    fail "$name: an icon group that is not Japanese"
  fi
  if grep -- "--type=3 " "$work/list" | grep -v -- "--language=1041" >"$work/odd"; then
    fail "$name: an icon image that is not Japanese"
  fi

  groups=$({ grep -- "--type=14 " "$work/list" || true; } | sed -E "s/.*--name=('?[^' ]*'?) .*/\1/" | tr '\n' ' ')
  if [ "$name" = nemivar.exe ]; then
    [ "$groups" = "'NEMIVAR' 1 " ] || fail "$name: the icon groups are '$groups', not 'NEMIVAR' and 1"
    wrestool -x --type=14 --name=NEMIVAR "$exe" >"$work/shell.ico"
    bash "$here/check_exe_icon.sh" "$work/shell.ico" "$window_icon" "$hicolor" "$app_id" >/dev/null ||
      fail "$name: the icon group NEMIVAR is not the icon of every size"
    wrestool -x --type=14 --name=1 "$exe" >"$work/window.ico"
    listed=$(icotool -l "$work/window.ico" 2>&1) || true
    [ "$listed" = "--icon --index=1 --width=32 --height=32 --bit-depth=4 --palette-size=16" ] ||
      fail "$name: the icon group 1 is '$listed', not the one 16-colour 32 x 32 image"
    # (wrestool lays a group out as an icon file, and may leave bytes after
    # the images: each image is where its entry says, as long as it says.)
    size=$(od -An -tu4 -j 14 -N4 "$work/window.ico" | tr -d ' ')
    offset=$(od -An -tu4 -j 18 -N4 "$work/window.ico" | tr -d ' ')
    cmp <(tail -c +$((offset + 1)) "$work/window.ico" | head -c "$size") <(tail -c +23 "$window_icon") >/dev/null ||
      fail "$name: the image of the icon group 1 is not the window's icon image"
  else
    [ -z "$groups" ] || fail "$name: icon groups $groups"
  fi

  wrestool -x --raw --type=16 "$exe" >"$work/version.bin"
  # The keys and values of the string table, one a line (UTF-16 text, ASCII here).
  strings -el -n 3 "$work/version.bin" >"$work/version.txt"
  value() { grep -A1 -x -- "$1" "$work/version.txt" | sed -n 2p; }
  [ "$(value OriginalFilename)" = "$name" ] || fail "$name: OriginalFilename is '$(value OriginalFilename)'"
  [ "$(value FileVersion)" = "$version.0.0" ] || fail "$name: FileVersion is '$(value FileVersion)', not $version.0.0"
  [ "$(value ProductVersion)" = "$version" ] || fail "$name: ProductVersion is '$(value ProductVersion)'"
  grep -qx 041104B0 "$work/version.txt" || fail "$name: no string table for 041104B0"
  [ "$(tail -c 4 "$work/version.bin" | od -An -tx1 | tr -d ' \n')" = 1104b004 ] ||
    fail "$name: the translation is not 0x0411, 1200"

  # The whole of it: the fixed part (FILEOS VOS_NT_WINDOWS32, FILETYPE VFT_APP)
  # and every string, nothing more.
  if ! desc=$(description "$name"); then
    fail "$name: no description known for this program"
  elif ! python3 "$here/version_info.py" "$work/version.bin" >"$work/version.dump"; then
    fail "$name: version_info.py cannot read the version information"
  else
    cat >"$work/version.expected" <<EOF
fixed StrucVersion 0x10000
fixed FileVersion $version.0.0
fixed ProductVersion $version.0.0
fixed FileFlagsMask 0x3f
fixed FileFlags 0x0
fixed FileOS 0x40004
fixed FileType 0x1
fixed FileSubtype 0x0
fixed FileDateMS 0x0
fixed FileDateLS 0x0
string 041104B0 CompanyName Nemivar developers
string 041104B0 FileDescription $desc
string 041104B0 FileVersion $version.0.0
string 041104B0 InternalName ${name%.exe}
string 041104B0 LegalCopyright Copyright 2026 Nemivar developers
string 041104B0 OriginalFilename $name
string 041104B0 ProductName Nemivar
string 041104B0 ProductVersion $version
var Translation 0x0411 1200
EOF
    diff "$work/version.expected" "$work/version.dump" >"$work/version.diff" ||
      fail "$name: the version information differs (< expected, > found):
$(cat "$work/version.diff")"
  fi

  wrestool -x --raw --type=24 --name=1 "$exe" >"$work/manifest.xml"
  grep -q 'requestedExecutionLevel level="asInvoker"' "$work/manifest.xml" ||
    fail "$name: the manifest does not run it as the user"
  for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
    1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    grep -q "<supportedOS Id=\"{$os}\"/>" "$work/manifest.xml" || fail "$name: the manifest lacks supportedOS {$os}"
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "resources in order: $*"
