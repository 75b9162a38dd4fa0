#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# Installs the Linux build into a fresh prefix and checks what an installed
# copy carries:
#
#   check_install.sh <build dir> <app id> <rsvg-convert> <shell32.dll> [<path> <mode>]...
#
# (the pairs at the end: further files that the tree must hold, such as those
# of programs added later, each with its octal mode)
#
# - exactly the expected files, with the expected modes;
# - the desktop entry and the AppStream metadata pass their validators (the
#   metadata with --pedantic) and name each other and the icon; the metadata
#   has the licence, the bug tracker, the three programs, and a screenshot
#   that the package ships, as large as the metadata says;
# - the manual pages render with man -l without a warning, and the pages of
#   nemivar-cli and nemivar-thumbnailer name every option that their --help names;
# - the application icon is there as SVG and at every hicolor size as PNG
#   with alpha, each PNG the installed SVG as rsvg-convert renders it at that
#   size, and the larger ones drawn at their size, not enlarged from 32 pixels;
# - the installed nemivar-cli runs from the prefix and writes the icons of
#   Wine's shell32.dll;
# - the thumbnailer entry runs nemivar-thumbnailer, which the prefix holds
#   and which makes a thumbnail of shell32.dll.
set -euo pipefail

build=$1
app_id=$2
rsvg_convert=$3
shell32=$4
shift 4
extra=("$@")

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/nemivar-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

# 1. The files, no more and no fewer, and their modes.
expected=$(
  {
    printf '%s 755\n' bin/nemivar bin/nemivar-cli
    printf '%s 644\n' \
      "share/applications/$app_id.desktop" \
      "share/metainfo/$app_id.metainfo.xml" \
      share/man/man1/nemivar.1.gz share/man/man1/nemivar-cli.1.gz \
      share/doc/nemivar/copyright share/doc/nemivar/changelog.gz \
      "share/icons/hicolor/scalable/apps/$app_id.svg" \
      share/nemivar/screenshots/screenshot-linux.png
    for size in 16 24 32 48 64 128 256; do
      printf '%s 644\n' "share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
    if [ "${#extra[@]}" -gt 0 ]; then printf '%s %s\n' "${extra[@]}"; fi
  } | sort
)
actual=$(cd "$prefix" && find . -type f -printf '%P %m\n' | sort)
if [ "$expected" != "$actual" ]; then
  fail "installed files differ from the expected list:"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi
# (Outputs are taken whole before they are searched: under pipefail, a grep -q
# that stops early would fail the pipeline.)
odd_folders=$(find "$prefix" -type d ! -perm 755)
[ -z "$odd_folders" ] || fail "folders not 755: $odd_folders"

# 2. Desktop entry and AppStream metadata.
desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
if ! out=$(desktop-file-validate "$desktop" 2>&1) || grep -qiE '^[^:]*: (error|warning)' <<<"$out"; then
  fail "desktop-file-validate: $out"
fi
if ! out=$(appstreamcli validate --no-net --pedantic --explain "$metainfo" 2>&1); then
  fail "appstreamcli validate: $out"
fi
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Exec)" = "nemivar %f" ] || fail "Exec is '$(entry Exec)', not 'nemivar %f'"
[ "$(entry Icon)" = "$app_id" ] || fail "Icon is '$(entry Icon)', not the app id"
[ -n "$(entry 'Name\[ja\]')$(entry 'GenericName\[ja\]')" ] || fail "no Japanese name"
[ -n "$(entry 'Comment\[ja\]')" ] || fail "no Japanese comment"
[ -n "$(entry Comment)" ] || fail "no English comment"
# (Its MimeType key: check_mime_types.py, against the one list.)
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metadata does not launch $app_id.desktop"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metadata's id is not $app_id"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metadata has no MIT licence"
grep -qE '<url type="bugtracker">https://[^<]+</url>' "$metainfo" || fail "the metadata has no bug tracker"
for program in nemivar nemivar-cli nemivar-thumbnailer; do
  grep -q "<binary>$program</binary>" "$metainfo" || fail "the metadata does not provide $program"
  [ -x "$prefix/bin/$program" ] || fail "the metadata provides $program, which is not installed"
done
# (Its <mediatype> elements: check_mime_types.py, against the one list.)
# The screenshot: the metadata names docs/screenshot-linux.png by its web
# address (AppStream takes no path there); the package ships that image
# under the same name, as large as the metadata says.
shipped=$prefix/share/nemivar/screenshots/screenshot-linux.png
image=$(grep -oE '<image type="source" width="[0-9]+" height="[0-9]+">https://[^<]+/docs/screenshot-linux\.png</image>' \
  "$metainfo" || true)
if [ -z "$image" ]; then
  fail "the metadata has no screenshot docs/screenshot-linux.png"
else
  said=$(sed -E 's/.*width="([0-9]+)" height="([0-9]+)".*/\1 \2/' <<<"$image")
  found=$(identify -format '%w %h' "png:$shipped" 2>&1) || true
  [ "$said" = "$found" ] || fail "the screenshot is '$found', the metadata says '$said'"
fi

# 3. Manual pages.
export MANWIDTH=80 MANPAGER=cat PAGER=cat
for page in nemivar nemivar-cli nemivar-thumbnailer; do
  if ! man --warnings -E UTF-8 -l "$prefix/share/man/man1/$page.1.gz" >"$work/$page.txt" 2>"$work/$page.err" ||
    [ -s "$work/$page.err" ]; then
    fail "man -l $page.1.gz: $(cat "$work/$page.err")"
  fi
  for section in NAME SYNOPSIS DESCRIPTION; do
    grep -q "^$section" "$work/$page.txt" || fail "$page.1 has no $section"
  done
done
grep -qE '^ +nemivar \[FILE\]' "$work/nemivar.txt" || fail "nemivar.1 does not show the FILE argument"
# Each page's SEE ALSO names the other two programs.
for page in nemivar nemivar-cli nemivar-thumbnailer; do
  see_also=$(sed 's/\xe2\x80\x90/-/g' "$work/$page.txt" | awk '/^SEE ALSO/ { on = 1; next } /^[A-Z]/ { on = 0 } on')
  for other in nemivar nemivar-cli nemivar-thumbnailer; do
    [ "$other" = "$page" ] && continue
    grep -qE "(^|[ ,])$other\(1\)" <<<"$see_also" || fail "$page.1 does not name $other(1) under SEE ALSO"
  done
done
# The window program answers --help on the terminal too (no display needed).
for program in nemivar nemivar-cli nemivar-thumbnailer; do
  "$prefix/bin/$program" --help >"$work/help.txt" ||
    fail "the installed $program --help failed"
  options=$(grep -oE -- '(^|[ [])--?[a-z0-9][a-z0-9-]*' "$work/help.txt" | tr -d ' [' | sort -u)
  [ -n "$options" ] || fail "no options found in $program --help"
  # man renders "-" as the hyphen U+2010 where it breaks a word; compare plainly.
  # (Into a file first: grep -q at the end of a pipe ends early, and under
  # pipefail the writer's broken pipe would count as a miss.)
  sed 's/\xe2\x80\x90/-/g' "$work/$program.txt" >"$work/$program.plain.txt"
  for option in $options; do
    grep -q -- "$option" "$work/$program.plain.txt" ||
      fail "$program.1 does not describe $option"
  done
done

# 4. The application icon: the SVG, and each PNG size rendered from it.
icons=$prefix/share/icons/hicolor
svg=$icons/scalable/apps/$app_id.svg
png() { echo "$icons/$1x$1/apps/$app_id.png"; }
grep -q '<svg[^>]* viewBox="0 0 256 256"' "$svg" || fail "$svg is not drawn on a square"
differ() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
for size in 16 24 32 48 64 128 256; do
  geometry=$(identify -format '%w %h %[channels]' "$(png "$size")" 2>&1) ||
    { fail "identify $(png "$size"): $geometry"; continue; }
  case "$geometry" in
    "$size $size srgba"* | "$size $size rgba"*) ;;
    *) fail "${size}x${size} icon is '$geometry', not $size x $size with alpha" ;;
  esac
  # The top left corner is transparent, at every size.
  alpha=$(convert "$(png "$size")" -format '%[fx:p{0,0}.a]' info:)
  [ "$alpha" = 0 ] || fail "${size}x${size} icon: corner alpha $alpha, not transparent"
  "$rsvg_convert" --width="$size" --height="$size" --format=png --output="$work/rendered-$size.png" "$svg" ||
    { fail "rsvg-convert cannot render $svg at $size pixels"; continue; }
  [ "$(differ "$work/rendered-$size.png" "$(png "$size")")" = 0 ] ||
    fail "${size}x${size} icon is not the SVG rendered at $size pixels"
done
# Not a blow-up: taken down to 32 pixels and enlarged again, the large sizes
# lose much of their detail (an enlarged 32-pixel icon would lose none).
for size in 128 256; do
  convert "$(png "$size")" -sample 32x32 -sample "${size}x${size}" "$work/again-$size.png"
  lost=$(differ "$(png "$size")" "$work/again-$size.png")
  [ "$lost" -gt $((size * size / 10)) ] 2>/dev/null ||
    fail "${size}x${size} icon is an enlarged 32-pixel icon ($lost pixels change when it is)"
done

# 5. The installed batch program, from outside the build.
mkdir "$work/out"
(cd "$work" && "$prefix/bin/nemivar-cli" --output-dir out "$shell32" >/dev/null) ||
  fail "the installed nemivar-cli failed on $shell32"
groups=$(wrestool -l --type=14 "$shell32" | wc -l)
count=$(find "$work/out" -name 'shell3*.ico' -size 766c | wc -l)
[ "$groups" -gt 0 ] && [ "$count" = "$groups" ] ||
  fail "the installed nemivar-cli wrote $count icon files for the $groups icon groups of $shell32"

# 6. The installed thumbnailer and its entry, as a thumbnail service runs them.
entry=$prefix/share/thumbnailers/nemivar.thumbnailer
thumbnailer_key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(thumbnailer_key TryExec)" = nemivar-thumbnailer ] ||
  fail "the thumbnailer entry's TryExec is '$(thumbnailer_key TryExec)'"
[ "$(thumbnailer_key Exec)" = "nemivar-thumbnailer -s %s %i %o" ] ||
  fail "the thumbnailer entry's Exec is '$(thumbnailer_key Exec)'"
(cd "$work" && PATH="$prefix/bin:$PATH" nemivar-thumbnailer -s 128 "$shell32" thumb.png) ||
  fail "the installed nemivar-thumbnailer failed on $shell32"
geometry=$(identify -format '%w %h %[channels]' "png:$work/thumb.png" 2>&1) || true
case "$geometry" in
  "128 128 srgba"* | "128 128 rgba"*) ;;
  *) fail "the installed nemivar-thumbnailer wrote '$geometry', not 128 x 128 with alpha" ;;
esac

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "installed tree in order: $(echo "$actual" | wc -l) files"
