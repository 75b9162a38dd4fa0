#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

"""Thumbnails of Windows programs made by a real desktop thumbnail service.

    thumbnail_service_test.py --service tumbler|gnome --program PATH --entry FILE

Installs the thumbnailer entry FILE into a private XDG data folder, gives the
service a private home and cache, asks it for the "normal" (128), "large"
(256) and "x-large" (512) thumbnails of a folder of Windows programs,
libraries and icon files (Wine's own i386 and x86-64 builds, and small
fixtures for 16-bit NE files and icons smaller than the thumbnail), and checks
what the service stored in $XDG_CACHE_HOME/thumbnails/<flavour>/<md5 of the
URI>.png, read back by ImageMagick: the size, an alpha channel, the Thumb::URI
and Thumb::MTime keys, and the pixels, which must be the pixels the program
itself writes for that file and size (so the thumbnail is ours, not another
plugin's). A file without icons must give no thumbnail and a failure reported
by the service.

The services:
  tumbler  Xfce's tumblerd, started by D-Bus activation on a private session
           bus (dbus-run-session), asked through org.freedesktop.thumbnails.
           Thumbnailer1.Queue; its desktop-thumbnailer plugin reads the entry.
  gnome    GNOME's thumbnail factory (libgnome-desktop through PyGObject), as
           Nautilus uses it: generate_thumbnail, then save_thumbnail or
           create_failed_thumbnail. It runs the entry's command inside a
           bubblewrap sandbox that shows only /usr of the host.

Both find the command of the entry on PATH. So that the sandbox sees it as it
sees an installed program, the script runs itself again in a private mount
namespace (as root, or as the root of a new user namespace) and puts a copy of
PROGRAM there as /usr/local/bin/nemivar-thumbnailer; nothing outside that
namespace changes.

Exits 0 when every check passed; prints one line per check.
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
CORPUS = HERE.parent / "fuzz" / "corpus"
WINE32 = Path("/usr/lib/i386-linux-gnu/wine/i386-windows")
WINE64 = Path("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows")
INSTALL_DIR = Path("/usr/local/bin")
COMMAND = "nemivar-thumbnailer"
FLAVOURS = {"normal": 128, "large": 256, "x-large": 512}

# (name in the folder, source, expected side of the thumbnail per flavour or
# None where the file has no icon). Wine's icons go up to 256 pixels, the
# fixtures' first groups to 32 pixels or less: a thumbnail is never scaled up
# past the largest image.
ALL = {"normal": 128, "large": 256, "x-large": 256}
SMALL = {"normal": 32, "large": 32, "x-large": 32}
CASES = [
    ("shell32.dll", WINE32 / "shell32.dll", ALL),
    ("メモ帳 notepad.exe", WINE32 / "notepad.exe", ALL),   # a space and Japanese in the URI
    ("joy.cpl", WINE32 / "joy.cpl", ALL),
    ("comctl32.ocx", WINE32 / "comctl32.dll", ALL),
    ("shell32 x86-64.dll", WINE64 / "shell32.dll", ALL),
    ("winemine64.exe", WINE64 / "winemine.exe", ALL),
    ("regedit64.scr", WINE64 / "regedit.exe", ALL),
    ("tiny.mun", CORPUS / "tiny-mingw.dll", SMALL),
    ("ne-small.icl", CORPUS / "ne-small.exe", SMALL),      # a 16-bit NE file
    ("png32_rgba.ico", CORPUS / "png32_rgba.ico", SMALL),
    ("s20.ico", CORPUS / "s20.ico", {"normal": 20, "large": 20, "x-large": 20}),
    ("kernel32.dll", WINE32 / "kernel32.dll", None),       # no icon group
]
# An icon file taken out of shell32.dll by icoutils: 256-pixel PNG image inside.
EXTRACTED_ICO = ("shell32-options.ico", WINE32 / "shell32.dll", "IDI_SHELL_OPTIONS", ALL)

TOOLS = ["unshare", "mount", "dbus-run-session", "bwrap", "identify", "convert", "wrestool"]


def fail(message):
    print(f"thumbnail service test: {message}", file=sys.stderr)
    sys.exit(2)


# ---------------------------------------------------------------- the clients
# Each runs in a process of its own, so that GLib reads the private XDG
# folders of the environment it starts with. Prints one JSON object: for each
# flavour, URI -> "ok" or the service's failure text.

def client_tumbler(uris):
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    name = "org.freedesktop.thumbnails.Thumbnailer1"
    path = "/org/freedesktop/thumbnails/Thumbnailer1"
    mimes = [content_type(u) for u in uris]
    results = {}
    for flavour in FLAVOURS:
        outcome = {}
        loop = GLib.MainLoop()
        handle = None
        finished = set()

        def on_signal(_conn, _sender, _path, _iface, signal, params):
            args = params.unpack()
            if signal == "Ready":
                for uri in args[1]:
                    outcome[uri] = "ok"
            elif signal == "Error":
                for uri in args[1]:
                    outcome[uri] = f"error {args[2]}: {args[3]}"
            elif signal == "Finished":
                finished.add(args[0])
                if args[0] == handle:
                    loop.quit()

        sub = bus.signal_subscribe(name, name, None, path, None, Gio.DBusSignalFlags.NONE,
                                   on_signal)
        reply = bus.call_sync(name, path, name, "Queue",
                              GLib.Variant("(asasssu)", (uris, mimes, flavour, "default", 0)),
                              GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 60000, None)
        handle = reply.unpack()[0]
        timed_out = []

        def on_timeout():
            timed_out.append(True)
            loop.quit()
            return False

        timer = GLib.timeout_add_seconds(300, on_timeout)
        if handle not in finished:
            loop.run()
        if not timed_out:
            GLib.source_remove(timer)
        bus.signal_unsubscribe(sub)
        if timed_out:
            outcome["timeout"] = f"tumbler sent no Finished for request {handle}"
        results[flavour] = outcome
    print(json.dumps(results))


def client_gnome(uris):
    import gi
    gi.require_version("GnomeDesktop", "3.0")
    from gi.repository import GnomeDesktop, Gio, GLib
    sizes = {"normal": GnomeDesktop.DesktopThumbnailSize.NORMAL,
             "large": GnomeDesktop.DesktopThumbnailSize.LARGE,
             "x-large": GnomeDesktop.DesktopThumbnailSize.XLARGE}
    results = {}
    for flavour in FLAVOURS:
        factory = GnomeDesktop.DesktopThumbnailFactory.new(sizes[flavour])
        outcome = {}
        for uri in uris:
            info = Gio.File.new_for_uri(uri).query_info(
                "standard::content-type,time::modified", Gio.FileQueryInfoFlags.NONE, None)
            mime = info.get_content_type()
            mtime = info.get_attribute_uint64("time::modified")
            if not factory.can_thumbnail(uri, mime, mtime):
                outcome[uri] = f"error: refused ({mime}: no thumbnailer, or a failure on record)"
                continue
            try:
                pixbuf = factory.generate_thumbnail(uri, mime, None)
                factory.save_thumbnail(pixbuf, uri, mtime, None)
                outcome[uri] = "ok"
            except GLib.Error as error:
                factory.create_failed_thumbnail(uri, mtime, None)
                outcome[uri] = f"error: {error.message}"
        results[flavour] = outcome
    print(json.dumps(results))


def content_type(uri):
    # What a file manager passes: the type from the name and the first bytes.
    from gi.repository import Gio
    info = Gio.File.new_for_uri(uri).query_info("standard::content-type",
                                                Gio.FileQueryInfoFlags.NONE, None)
    return info.get_content_type()


# ------------------------------------------------------------------ the checks

def run(argv, **kwargs):
    return subprocess.run(argv, check=False, capture_output=True, **kwargs)


def rgba(png):
    """The pixels of a PNG as ImageMagick decodes them, transparent ones as zero."""
    size = run(["identify", "-format", "%w %h", f"png:{png}"])
    pixels = run(["convert", f"png:{png}", "-depth", "8", "rgba:-"])
    if size.returncode or pixels.returncode:
        return None, None
    data = bytearray(pixels.stdout)
    for i in range(0, len(data), 4):
        if data[i + 3] == 0:
            data[i:i + 3] = b"\0\0\0"
    return tuple(int(v) for v in size.stdout.split()), bytes(data)


def png_keys(png):
    out = run(["identify", "-format", "%w\n%h\n%[channels]\n%[Thumb::URI]\n%[Thumb::MTime]",
               f"png:{png}"])
    if out.returncode:
        return None
    width, height, channels, uri, mtime = (out.stdout.decode("utf-8", "replace").split("\n") +
                                           [""] * 5)[:5]
    return int(width), int(height), channels, uri, mtime


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, label, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"ok      {label}")
        else:
            self.failed += 1
            print(f"FAILED  {label}{': ' + detail if detail else ''}")


def prepare(root, program, entry):
    """The private folders, the entry, the program and the folder of files."""
    for sub in ("bin", "home", "cache", "config", "config-dirs/tumbler", "data-home",
                "share/thumbnailers", "programs", "direct"):
        (root / sub).mkdir(parents=True, exist_ok=True)
    shutil.copy(entry, root / "share" / "thumbnailers" / Path(entry).name)
    shutil.copy(program, root / "bin" / COMMAND)
    os.chmod(root / "bin" / COMMAND, 0o755)
    # Xfce gives .ico files to its gdk-pixbuf plugin first (priority 2 against
    # the desktop thumbnailers' 0); a user who wants the file's own icon
    # raises the desktop thumbnailers, as done here.
    (root / "config-dirs" / "tumbler" / "tumbler.rc").write_text(
        "[DesktopThumbnailer]\nDisabled=false\nPriority=9\nLocations=\nExcludes=\nMaxFileSize=0\n")
    folder = root / "programs"
    for name, source, _ in CASES:
        if not source.is_file():
            fail(f"missing input {source}")
        shutil.copy(source, folder / name)
    name, source, group, _ = EXTRACTED_ICO
    out = run(["wrestool", "-x", "-t14", f"--name={group}", "-o", str(folder / name),
               str(source)])
    if out.returncode or not (folder / name).is_file():
        fail(f"wrestool could not take {group} out of {source}: {out.stderr.decode()}")
    return folder


def service_env(root):
    env = {k: v for k, v in os.environ.items()
           if k.startswith(("ASAN_", "UBSAN_", "LSAN_", "LANG", "LC_"))}
    env.update({
        "PATH": f"{INSTALL_DIR}:/usr/bin:/bin",
        "HOME": str(root / "home"),
        "XDG_CACHE_HOME": str(root / "cache"),
        "XDG_CONFIG_HOME": str(root / "config"),
        "XDG_CONFIG_DIRS": str(root / "config-dirs"),
        "XDG_DATA_HOME": str(root / "data-home"),
        "XDG_DATA_DIRS": f"{root / 'share'}:/usr/share",
        "GIO_USE_VFS": "local",
        "NO_AT_BRIDGE": "1",
    })
    return env


def inside(args):
    root = Path(args.root)
    program = Path(args.program)
    folder = prepare(root, program, args.entry)
    mounted = run(["mount", "--bind", str(root / "bin"), str(INSTALL_DIR)])
    if mounted.returncode:
        fail(f"cannot bind {root / 'bin'} onto {INSTALL_DIR}: {mounted.stderr.decode()}")

    from gi.repository import Gio
    cases = [(name, expected) for name, _, expected in CASES] + \
            [(EXTRACTED_ICO[0], EXTRACTED_ICO[3])]
    files = {name: folder / name for name, _ in cases}
    uris = {name: Gio.File.new_for_path(str(path)).get_uri() for name, path in files.items()}

    env = service_env(root)
    client = [sys.executable, __file__, "--client", args.service, *uris.values()]
    if args.service == "tumbler":
        client = ["dbus-run-session", "--", *client]
    else:
        # The factory's sandbox forbids ptrace, which the leak checker of a
        # sanitizer build needs to stop the program's threads at exit.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""),
                                                     "detect_leaks=0"]))
    answer = run(client, env=env, cwd=root, timeout=900)
    sys.stderr.write(answer.stderr.decode("utf-8", "replace"))
    checks = Checks()
    try:
        reported = json.loads(answer.stdout.decode().strip().splitlines()[-1])
    except (ValueError, IndexError):
        checks.check(f"{args.service} answered", False,
                     f"exit {answer.returncode}, output {answer.stdout[-2000:]!r}")
        return checks

    for flavour, side in FLAVOURS.items():
        outcome = reported.get(flavour, {})
        checks.check(f"{flavour}: the service finished the request", "timeout" not in outcome,
                     outcome.get("timeout", ""))
        for name, expected in cases:
            uri = uris[name]
            label = f"{flavour} {name}"
            thumb = root / "cache" / "thumbnails" / flavour / (
                hashlib.md5(uri.encode()).hexdigest() + ".png")
            state = outcome.get(uri, "no answer")
            if expected is None:
                checks.check(f"{label}: failure reported", state.startswith("error"), state)
                checks.check(f"{label}: no thumbnail", not thumb.exists(), str(thumb))
                continue
            checks.check(f"{label}: thumbnail made", state == "ok", state)
            if not thumb.is_file():
                checks.check(f"{label}: {thumb.name} in the cache", False, "missing")
                continue
            keys = png_keys(thumb)
            if keys is None:
                checks.check(f"{label}: the cached PNG decodes", False)
                continue
            width, height, channels, thumb_uri, thumb_mtime = keys
            want = expected[flavour]
            checks.check(f"{label}: {want}x{want}", (width, height) == (want, want),
                         f"{width}x{height}")
            checks.check(f"{label}: alpha channel", channels.endswith("a"), channels)
            checks.check(f"{label}: Thumb::URI", thumb_uri == uri, thumb_uri)
            mtime = int(files[name].stat().st_mtime)
            try:
                mtime_ok = int(float(thumb_mtime)) == mtime
            except ValueError:
                mtime_ok = False
            checks.check(f"{label}: Thumb::MTime", mtime_ok, f"{thumb_mtime} against {mtime}")
            # The same file through the program itself, at the same size.
            direct = root / "direct" / f"{flavour}-{hashlib.md5(name.encode()).hexdigest()}.png"
            made = run([str(INSTALL_DIR / COMMAND), "-s", str(side), str(files[name]),
                        str(direct)], env=env)
            cached_pixels, direct_pixels = rgba(thumb), rgba(direct)
            checks.check(f"{label}: the program's own pixels",
                         made.returncode == 0 and cached_pixels[1] is not None
                         and cached_pixels == direct_pixels,
                         f"program exit {made.returncode}, sizes {cached_pixels[0]} "
                         f"and {direct_pixels[0]}")
    return checks


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--service", choices=["tumbler", "gnome"])
    parser.add_argument("--program", help="the thumbnailer program to install")
    parser.add_argument("--entry", help="the .thumbnailer entry to install")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--root", help=argparse.SUPPRESS)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--client", choices=["tumbler", "gnome"], help=argparse.SUPPRESS)
    parser.add_argument("uris", nargs="*", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.client:
        (client_tumbler if args.client == "tumbler" else client_gnome)(args.uris)
        return 0
    if args.inside:
        checks = inside(args)
        print(f"{checks.passed} checks passed, {checks.failed} failed")
        return 0 if checks.failed == 0 and checks.passed > 0 else 1

    if not (args.service and args.program and args.entry):
        parser.error("--service, --program and --entry are required")
    for path in (args.program, args.entry):
        if not Path(path).is_file():
            fail(f"no such file: {path}")
    if not args.entry.endswith(".thumbnailer"):
        fail(f"{args.entry}: the services read only files named *.thumbnailer")
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        fail(f"missing tools: {' '.join(missing)} (scripts/setup installs them)")
    if not INSTALL_DIR.is_dir():
        fail(f"{INSTALL_DIR} is not a folder")
    namespace = ["unshare", "--mount", "--propagation", "private"]
    if os.geteuid() != 0:
        namespace[1:1] = ["--user", "--map-root-user"]
    probe = run([*namespace, "true"])
    if probe.returncode:
        fail(f"cannot make a private mount namespace ({' '.join(namespace)}): "
             f"{probe.stderr.decode().strip()}")
    root = Path(tempfile.mkdtemp(prefix=f"nemivar-thumbs-{args.service}-"))
    try:
        status = subprocess.run([*namespace, sys.executable, __file__, "--inside",
                                 "--service", args.service,
                                 "--program", str(Path(args.program).resolve()),
                                 "--entry", str(Path(args.entry).resolve()),
                                 "--root", str(root)], check=False).returncode
    finally:
        if args.keep:
            print(f"scratch folder kept: {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
