#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

"""The MIME types of the installed tree, against the one list they are made from.

    check_mime_types.py --build DIR --app-id ID --wine DIR --lists PATH... -- TYPE...

Installs the Linux build into a fresh prefix (cmake --install) and checks:

- every installed text file that names one of the TYPEs, or has a MimeType
  key, names all of them: a MimeType key holds exactly the TYPEs, each once,
  each followed by ";"; so do the <mediatype> elements of the AppStream
  metadata; another file names each TYPE somewhere. The PATHs of --lists
  (the desktop entry, the thumbnailer entry, the metadata) must be among those
  files, so that the check cannot pass on a tree that lists nothing;
- the types that the desktop itself gives Windows programs, libraries and icon
  files are all in the list: GIO's content type (shared-mime-info, as the file
  managers and the thumbnail services see the file) and libmagic's
  (file --mime-type), for Wine's .exe, .dll, .cpl, .ocx and .scr files, a PE32+
  library, a 16-bit NE file as .exe and .icl, a .mun file, an .ico file, a
  .cur and an .ani file (made here), and the same contents without a name
  ending;
- the installed entries are found for those types as the desktop finds them:
  after update-desktop-database (what the package's trigger runs), GIO names
  the installed desktop entry among the applications for each type, and
  GNOME's thumbnail factory (libgnome-desktop), with only the installed
  thumbnailer entry before it, can make a thumbnail of each.

Exits 0 when every check passed.
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
CORPUS = HERE.parent / "fuzz" / "corpus"

failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}", file=sys.stderr)


def cursor_file():
    """A cursor file of one 16 x 16 monochrome image, hot spot (3, 4)."""
    dib = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 1, 0, 128, 0, 0, 2, 0)
    dib += bytes([0, 0, 0, 0, 255, 255, 255, 0])  # black, white
    dib += bytes([0x55, 0xAA, 0, 0] * 16)  # colour rows
    dib += bytes(4 * 16)  # the AND mask: all opaque
    return struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 3, 4, len(dib), 22) + dib


def chunk(name, data):
    return name + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def animated_cursor_file():
    """An animated cursor of two frames, each the cursor file above."""
    header = struct.pack("<9I", 36, 2, 2, 0, 0, 0, 0, 10, 1)
    frames = b"fram" + chunk(b"icon", cursor_file()) * 2
    return chunk(b"RIFF", b"ACON" + chunk(b"anih", header) + chunk(b"LIST", frames))


def samples(wine, made):
    """(name in the folder, source): one file of each kind the programs take;
    those made here are made in the folder `made`."""
    (made / "arrow.cur").write_bytes(cursor_file())
    (made / "arrow.ani").write_bytes(animated_cursor_file())
    return [
        ("arrow.cur", made / "arrow.cur"),
        ("arrow.ani", made / "arrow.ani"),
        ("notepad.exe", wine / "notepad.exe"),
        ("shell32.dll", wine / "shell32.dll"),
        ("joy.cpl", wine / "joy.cpl"),
        ("comctl32.ocx", wine / "comctl32.dll"),
        ("regedit.scr", wine / "regedit.exe"),
        ("pe32plus-tiny.dll", CORPUS / "pe32plus-tiny.dll"),
        ("tiny.mun", CORPUS / "tiny-mingw.dll"),
        ("ne-small.exe", CORPUS / "ne-small.exe"),
        ("ne-small.icl", CORPUS / "ne-small.exe"),
        ("png32_rgba.ico", CORPUS / "png32_rgba.ico"),
        ("shell32", wine / "shell32.dll"),       # no name ending: the content decides
        ("ne-small", CORPUS / "ne-small.exe"),
        ("icon", CORPUS / "png32_rgba.ico"),
    ]


# --- 1. Every installed file that lists the types lists all of them.

TOKEN = re.compile(r"[A-Za-z0-9][A-Za-z0-9.+-]*/[A-Za-z0-9][A-Za-z0-9.+-]*")
# The AppStream metadata's types: <provides> has one <mediatype> each.
MEDIATYPE = re.compile(r"<mediatype>\s*([^<\s]*)\s*</mediatype>")


def text_of(path):
    data = path.read_bytes()
    if b"\0" in data:
        return None  # a program or an image
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return None  # compressed (the manual pages, the changelog)


def check_listing_files(prefix, types, lists):
    listing = set()
    for path in sorted(p for p in prefix.rglob("*") if p.is_file() and not p.is_symlink()):
        text = text_of(path)
        if text is None:
            continue
        relative = str(path.relative_to(prefix))
        keys = [line.split("=", 1)[1] for line in text.splitlines() if line.startswith("MimeType=")]
        tokens = set(TOKEN.findall(text))
        mediatypes = MEDIATYPE.findall(text)
        if not keys and not mediatypes and not tokens & set(types):
            continue
        listing.add(relative)
        if mediatypes:
            if len(mediatypes) != len(set(mediatypes)):
                fail(f"{relative}: a <mediatype> is there twice: {mediatypes}")
            for missing in [t for t in types if t not in mediatypes]:
                fail(f"{relative}: no <mediatype> for {missing}")
            for extra in [t for t in mediatypes if t not in types]:
                fail(f"{relative}: <mediatype> {extra}, which the list does not have")
        for value in keys:
            if not value.endswith(";"):
                fail(f"{relative}: MimeType does not end with ';': {value}")
            named = [t for t in value.split(";") if t]
            if len(named) != len(set(named)):
                fail(f"{relative}: MimeType names a type twice: {value}")
            for missing in [t for t in types if t not in named]:
                fail(f"{relative}: MimeType lacks {missing}")
            for extra in [t for t in named if t not in types]:
                fail(f"{relative}: MimeType has {extra}, which the list does not")
        if not keys and not mediatypes:
            for missing in [t for t in types if t not in tokens]:
                fail(f"{relative}: names some of the types but not {missing}")
        print(f"ok: {relative} lists the {len(types)} types")
    for path in lists:
        if path not in listing:
            fail(f"{path} is not installed, or lists none of the types")


# --- 2. The desktop's own names for the files are in the list.

def gio_type(path):
    from gi.repository import Gio
    info = Gio.File.new_for_path(str(path)).query_info("standard::content-type", Gio.FileQueryInfoFlags.NONE, None)
    return info.get_content_type()


def magic_type(path):
    return subprocess.run(["file", "-b", "--mime-type", str(path)], check=True, capture_output=True,
                          text=True).stdout.strip()


# --- 3. What the desktop finds for each type, with the installed prefix
# (run in a child with that environment: GIO reads it once).

def lookup(what, app_id, uri_types):
    import gi
    gi.require_version("GnomeDesktop", "3.0")
    from gi.repository import Gio, GnomeDesktop
    if what == "thumbnail":
        factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
        return {f"{uri} {t}": bool(factory.can_thumbnail(uri, t, 0)) for uri, t in uri_types}
    return {f"{uri} {t}": f"{app_id}.desktop" in [a.get_id() for a in Gio.AppInfo.get_all_for_type(t)]
            for uri, t in uri_types}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--wine", type=Path, help="Wine's i386-windows folder")
    parser.add_argument("--lists", nargs="+", default=[])
    parser.add_argument("--lookup", choices=["application", "thumbnail"], help=argparse.SUPPRESS)  # step 3
    parser.add_argument("--pairs", help=argparse.SUPPRESS)
    parser.add_argument("types", nargs="*")
    args = parser.parse_args()
    if args.lookup:
        json.dump(lookup(args.lookup, args.app_id, json.loads(args.pairs)), sys.stdout)
        return 0

    if args.wine is None or not (args.wine / "shell32.dll").is_file():
        fail(f"--wine {args.wine}: not Wine's i386-windows folder")
        return 1
    types = args.types
    if not types:
        fail("no MIME types given")
        return 1
    if len(types) != len(set(types)):
        fail(f"the list names a type twice: {types}")
    for tool in ("file", "update-desktop-database"):
        if shutil.which(tool) is None:
            fail(f"{tool} is not installed")
            return 1

    with tempfile.TemporaryDirectory(prefix="nemivar-mime.") as work_name:
        work = Path(work_name)
        prefix = work / "prefix"
        install = subprocess.run(["cmake", "--install", str(args.build), "--prefix", str(prefix)],
                                 capture_output=True, text=True)
        if install.returncode != 0:
            fail(f"cmake --install: {install.stdout}{install.stderr}")
            return 1

        check_listing_files(prefix, types, args.lists)

        folder = work / "files"
        folder.mkdir()
        uri_types = []
        (work / "made").mkdir()
        for name, source in samples(args.wine, work / "made"):
            path = folder / name
            shutil.copyfile(source, path)
            named = {"GIO": gio_type(path), "libmagic": magic_type(path)}
            for who, content_type in named.items():
                if content_type in types:
                    print(f"ok: {name}: {who} says {content_type}")
                else:
                    fail(f"{name}: {who} says {content_type}, which the list does not name")
                uri_types.append((path.as_uri(), content_type))
        uri_types = sorted(set(uri_types))

        subprocess.run(["update-desktop-database", str(prefix / "share" / "applications")], check=True)
        home = work / "home"
        home.mkdir()
        env = dict(os.environ)
        env.update({
            "HOME": str(home),
            "XDG_DATA_HOME": str(home / "share"),
            "XDG_CONFIG_HOME": str(home / "config"),
            "XDG_CACHE_HOME": str(home / "cache"),
            "XDG_CONFIG_DIRS": str(home / "etc-xdg"),
            "GSETTINGS_SCHEMA_DIR": "/usr/share/glib-2.0/schemas",
            # TryExec of both entries: the programs of the prefix.
            "PATH": f"{prefix / 'bin'}:{os.environ.get('PATH', '/usr/bin:/bin')}",
        })
        share = prefix / "share"
        # GIO needs the system's MIME database beside the prefix (other
        # applications may be offered too); the thumbnail factory is given the
        # prefix alone, so that no other thumbnailer (gdk-pixbuf's takes .ico
        # files) answers for ours.
        for what, data_dirs, problem in (
                ("application", f"{share}:/usr/share", f"GIO does not offer {args.app_id}.desktop for"),
                ("thumbnail", str(share), "GNOME's thumbnail factory has no thumbnailer for")):
            child = subprocess.run([sys.executable, __file__, "--build", str(args.build), "--app-id", args.app_id,
                                    "--lookup", what, "--pairs", json.dumps(uri_types)],
                                   env=dict(env, XDG_DATA_DIRS=data_dirs), capture_output=True, text=True)
            if child.returncode != 0:
                fail(f"the {what} look-up in the prefix failed: {child.stderr}")
                continue
            found = json.loads(child.stdout)
            for key, ok in sorted(found.items()):
                uri, content_type = key.split(" ")
                if not ok:
                    fail(f"{Path(uri).name}: {problem} {content_type}")
            print(f"ok: {what} look-up of {len(found)} (file, type) pairs done")

    if failures:
        print(f"{len(failures)} failure(s)", file=sys.stderr)
        return 1
    print(f"MIME types in order: {' '.join(types)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
