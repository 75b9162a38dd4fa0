#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# Shortcuts made by the real shell under Wine (IShellLinkW + IPersistFile in
# make-shortcuts.exe), in a private prefix made for this run, then:
# - the icon nemivar-cli takes for each is the one the shell reports for it
#   (SHGetFileInfoW's icon location where the shortcut has an icon
#   location; where it has none, the target the shell reads back from it,
#   index 0), and a missing target is a failure naming the path looked for;
# - Wine's own winemenubuilder, run on each, writes the same sizes into
#   $HOME/.local/share/icons/hicolor as the icon's group has, each with the
#   same pixels, alpha included, as `nemivar-cli --format png --size N`;
# - the Windows build's nemivar-cli.exe takes the same icon (index and
#   group) and writes the same 16-colour icon file, byte for byte.
# Usage: wine_shortcuts_test.sh MAKE-SHORTCUTS.EXE NEMIVAR-CLI NEMIVAR-CLI.EXE SOURCE-FOLDER
set -euo pipefail
make_shortcuts=$1
cli=$2
windows_cli=$3
source_folder=$4
. "$source_folder/scripts/lib/environment.sh"
nemivar_utf8_locale

work=$(mktemp -d "${TMPDIR:-/tmp}/nemivar-shortcuts.XXXXXX")
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME="$work/home"
mkdir -p "$HOME"
finish() {
  wineserver -k >/dev/null 2>&1 || true
  nemivar_stop_xvfb 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
nemivar_start_xvfb
wineboot -i >/dev/null 2>&1
wineserver -w

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The prefix's user and its desktop (winemenubuilder makes entries for
# shortcuts on a desktop or in a start menu only).
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -n 1)
desktop_unix="$WINEPREFIX/drive_c/users/$user/Desktop"
desktop='C:\users\'"$user"'\Desktop'
mkdir -p "$desktop_unix"
# Drive D: of the prefix, a folder elsewhere holding a program with icons
# (the names on disk in another case than the shortcut writes them).
mkdir -p "$work/d-drive/Apps"
cp "$WINEPREFIX/drive_c/windows/system32/notepad.exe" "$work/d-drive/Apps/Tool.exe"
ln -s "$work/d-drive" "$WINEPREFIX/dosdevices/d:"

# name | target | icon location | icon index
cases='icon_index|C:\windows\system32\notepad.exe|C:\windows\system32\shell32.dll|3
negative_index|C:\windows\system32\notepad.exe|C:\windows\system32\shell32.dll|-4
environment|C:\windows\system32\notepad.exe|%SystemRoot%\system32\shell32.dll|5
target_only|C:\windows\system32\notepad.exe||
other_drive|D:\apps\TOOL.exe||
other_drive_icon|C:\windows\system32\notepad.exe|d:\APPS\tool.EXE|0
missing|C:\gone\missing.exe||'

# The pixels of a PNG, 8-bit RGBA, as a hash.
pixels() { convert "$1" -depth 8 rgba:- | sha256sum | cut -d' ' -f1; }
# A field of the shortcut line of nemivar-cli --list --json.
shortcut_field() { python3 -c 'import json,sys; print(json.loads(sys.stdin.readline())["shortcut"][sys.argv[1]])' "$1"; }

while IFS='|' read -r name target icon index; do
  lnk="$desktop\\$name.lnk"
  lnk_unix="$desktop_unix/$name.lnk"
  if [ -n "$icon" ]; then
    wine "$make_shortcuts" make "$lnk" "$target" "$icon" "$index" >/dev/null
  else
    wine "$make_shortcuts" make "$lnk" "$target" >/dev/null
  fi
  [ -f "$lnk_unix" ] || { fail "$name: the shell made no shortcut"; continue; }
  IFS='|' read -r shown shown_index read_path read_icon read_index < <(wine "$make_shortcuts" shell "$lnk" | tr -d '\r')
  echo "$name: the shell shows $shown,$shown_index (path $read_path, icon location '$read_icon',$read_index)"

  if [ "$name" = missing ]; then
    status=0
    message=$("$cli" --list "$lnk_unix" 2>&1) || status=$?
    [ "$status" = 1 ] || fail "$name: exit status $status, not 1"
    expected="looked for $WINEPREFIX/dosdevices/c:/gone/missing.exe"
    case "$message" in *"$expected"*) ;; *) fail "$name: '$message' does not say '$expected'" ;; esac
    # (winemenubuilder -w waits for a missing target to appear: not run.)
    continue
  fi

  json=$("$cli" --list --json "$lnk_unix")
  ours_written=$(shortcut_field written <<<"$json")
  ours_index=$(shortcut_field icon <<<"$json")
  if [ -n "$read_icon" ]; then
    # An icon location: the shell shows it, and so do we.
    [ "$ours_written" = "$shown" ] && [ "$ours_index" = "$shown_index" ] ||
      fail "$name: ours $ours_written,$ours_index, the shell's $shown,$shown_index"
  else
    # None: the first icon of the target the shell reads back. (Wine's
    # SHGetFileInfoW then names shell32's generic icon instead, where
    # Windows and winemenubuilder show the target's.)
    [ "$ours_written" = "$read_path" ] && [ "$ours_index" = 0 ] ||
      fail "$name: ours $ours_written,$ours_index, the shell's target $read_path"
  fi

  # The Windows build, on the same shortcut.
  windows_json=$(wine "$windows_cli" --list --json "$lnk" | tr -d '\r')
  for field in written icon group; do
    [ "$(shortcut_field "$field" <<<"$windows_json")" = "$(shortcut_field "$field" <<<"$json")" ] ||
      fail "$name: the Windows build's $field differs: $windows_json"
  done
  rm -f "$WINEPREFIX/drive_c/ours.ico" "$work/ours.ico"
  wine "$windows_cli" -o 'C:\ours.ico' "$lnk" >/dev/null
  "$cli" -o "$work/ours.ico" "$lnk_unix" >/dev/null
  cmp -s "$WINEPREFIX/drive_c/ours.ico" "$work/ours.ico" || fail "$name: the two builds' icon files differ"

  rm -rf "$HOME/.local/share/icons"
  timeout 60 wine winemenubuilder -w "$lnk" >/dev/null 2>&1 || fail "$name: winemenubuilder failed"
  theirs=$(cd "$HOME/.local/share/icons/hicolor" 2>/dev/null && ls -d */apps/*.png | sort -t x -k1,1n || true)
  [ -n "$theirs" ] || { fail "$name: winemenubuilder wrote no icon"; continue; }
  their_sizes=$(sed 's|x.*||' <<<"$theirs" | sort -n | uniq | tr '\n' ' ')
  our_sizes=$(python3 -c '
import json, sys
lines = [json.loads(l) for l in sys.stdin]
print(" ".join(str(s) for s in sorted({i["width"] for l in lines if "images" in l for i in l["images"]})) + " ")' <<<"$json")
  [ "$their_sizes" = "$our_sizes" ] || fail "$name: winemenubuilder sizes $their_sizes, ours $our_sizes"
  while read -r png; do
    side=${png%%x*}
    "$cli" --format png --size "$side" -o "$work/ours.png" "$lnk_unix" >/dev/null
    [ "$(pixels "$work/ours.png")" = "$(pixels "$HOME/.local/share/icons/hicolor/$png")" ] ||
      fail "$name: ${side}x$side pixels differ from winemenubuilder's $png"
  done <<<"$theirs"
  echo "$name: sizes $their_sizes the same as winemenubuilder's, and their pixels"
done <<<"$cases"

[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "every shortcut as the shell and winemenubuilder take it"
