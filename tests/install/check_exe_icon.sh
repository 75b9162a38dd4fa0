#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# The icon that nemivar.exe shows in the shell, read back with icoutils and
# ImageMagick:
#
#   check_exe_icon.sh <icon.ico> <window icon .ico> <hicolor dir> <app id>
#
# (the icon as make_exe_icon writes it, or as wrestool takes it out of
# nemivar.exe; the window's own icon file; the rendered application icon)
#
# - exactly six images: the window's 16-colour 32 x 32 image first, its bytes
#   those of the window's icon file, then 16, 24, 32 and 48 pixels as 32-bit
#   images and 256 pixels as a PNG image;
# - each rendered image has the pixels of the application icon's PNG of that
#   size.
set -euo pipefail
ico=$1
window_icon=$2
hicolor=$3
app_id=$4

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/nemivar-exe-icon.XXXXXX")
trap 'rm -rf "$work"' EXIT

expected="--icon --index=1 --width=32 --height=32 --bit-depth=4 --palette-size=16
--icon --index=2 --width=16 --height=16 --bit-depth=32 --palette-size=0
--icon --index=3 --width=24 --height=24 --bit-depth=32 --palette-size=0
--icon --index=4 --width=32 --height=32 --bit-depth=32 --palette-size=0
--icon --index=5 --width=48 --height=48 --bit-depth=32 --palette-size=0
--icon --index=6 --width=256 --height=256 --bit-depth=32 --palette-size=0"
listed=$(icotool -l "$ico" 2>&1) || fail "icotool -l $ico: $listed"
[ "$listed" = "$expected" ] || fail "the images differ (< expected, > found):
$(diff <(echo "$expected") <(echo "$listed") || true)"

# How each image is stored: ImageMagick names a PNG image PNG, a DIB ICO.
stored=$(identify -format '%m %wx%h\n' "ico:$ico" 2>&1) || fail "identify $ico: $stored"
[ "$stored" = "ICO 32x32
ICO 16x16
ICO 24x24
ICO 32x32
ICO 48x48
PNG 256x256" ] || fail "the images are stored as
$stored"

# The window's image, byte for byte: the one image of its 766-byte file
# (from offset 22), at the offset that the first entry gives.
entry() { od -An -tu4 -j $((6 + 16 * $1 + $2)) -N4 "$ico" | tr -d ' '; }
size=$(entry 0 8)
offset=$(entry 0 12)
cmp <(tail -c +23 "$window_icon") <(tail -c +$((offset + 1)) "$ico" | head -c "$size") >/dev/null ||
  fail "the 16-colour 32 x 32 image is not the window's icon image (at $offset, $size bytes)"

mkdir "$work/images"
icotool -x -o "$work/images" "$ico" || fail "icotool -x $ico"
for size in 16 24 32 48 256; do
  image=$(find "$work/images" -name "*_${size}x${size}x32.png" | head -n 1)
  png=$hicolor/${size}x${size}/apps/$app_id.png
  if [ -z "$image" ]; then
    fail "no ${size}x${size} 32-bit image"
    continue
  fi
  differ=$(compare -metric AE "$image" "$png" null: 2>&1 || true)
  [ "$differ" = 0 ] || fail "the ${size}x${size} image differs from $png in $differ pixels"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "icon in order: $ico"
