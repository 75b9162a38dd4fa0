#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

"""The nemivar module against nemivar-cli, the batch program over the same engine.

For fixtures and Wine files, every icon's resource and images are what
nemivar-cli --list --json says, and group_ico(), ico16(), png() and the
cursor groups are byte for byte the files nemivar-cli writes; path and data=
give the same (for a cursor file and an animated cursor too); failures are
nemivar.Error with the batch program's number and text; a closed file, bad
indexes and many threads on one file behave.
Environment: NEMIVAR_BINARY_DIR (the build folder), NEMIVAR_CLI.
"""

import concurrent.futures
import json
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

import nemivar
from support import CORPUS, WINE32, build_dir

CLI = os.environ["NEMIVAR_CLI"]


def cli(*args, check=True):
    return subprocess.run([CLI, *map(str, args)], capture_output=True, check=check)


# A cursor file of nemivar-cli's (user32.dll's first cursor group) and an
# animated cursor whose two frames are that cursor and an icon file, made
# once for the run; the folder goes when the interpreter ends.
MADE = tempfile.TemporaryDirectory(prefix="nemivar-module-test-")


def made_cursor_files():
    folder = Path(MADE.name)
    cur, ani = folder / "arrow.cur", folder / "busy.ani"
    if not ani.exists():
        cli("--cursors", "--index", "1", "--output", cur, WINE32 / "user32.dll")

        def chunk(name, data):
            return name + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")

        frames = [cur.read_bytes(), (CORPUS / "png32_rgba.ico").read_bytes()]
        header = struct.pack("<9I", 36, len(frames), len(frames), 0, 0, 0, 0, 10, 1)
        body = b"fram" + b"".join(chunk(b"icon", frame) for frame in frames)
        ani.write_bytes(chunk(b"RIFF", b"ACON" + chunk(b"anih", header) + chunk(b"LIST", body)))
    return [cur, ani]


def files_under_test():
    fixtures = build_dir() / "fixtures"
    return [*made_cursor_files(),
        fixtures / "nemivar-fixture.dll",  # named and numbered groups, PNG images, two languages
        fixtures / "nemivar-fixture-ne.exe",  # a 16-bit NE file
        CORPUS / "pe32plus-tiny.dll",
        CORPUS / "png32_rgba.ico",  # an icon file
        WINE32 / "shell32.dll",
        WINE32 / "user32.dll",  # cursors
    ]


def written(folder: Path, pattern: str) -> dict[str, bytes]:
    return {p.name: p.read_bytes() for p in folder.glob(pattern)}


class AgainstTheBatchProgram(unittest.TestCase):
    def test_list_matches_json(self):
        for path in files_under_test():
            with self.subTest(path=path.name):
                lines = [json.loads(l) for l in cli("--list", "--json", "--name-rule", "full", path).stdout.splitlines()]
                count = next(l["icons"] for l in lines if "icons" in l)
                listed = [l for l in lines if "icon" in l]
                with nemivar.open(path) as f:
                    self.assertEqual(len(f), count)
                    self.assertEqual(len(list(f)), count)
                    for entry, icon in zip(listed, f):
                        self.assertEqual(icon.resource, entry["resource"])
                        self.assertEqual(
                            icon.images,
                            [(i["width"], i["height"], i["bits"], i["png"]) for i in entry["images"]])

    def test_exports_are_the_batch_programs_bytes(self):
        # (what nemivar-cli writes, its file name for icon n, what the module gives)
        exports = [
            (["--format", "group"], "{name}-{n}.group.ico", lambda icon: icon.group_ico()),
            (["--format", "ico16"], "{name}-{n}.ico", lambda icon: icon.ico16()),
            (["--format", "png", "--size", "48"], "{name}-{n}.48.png", lambda icon: icon.png(48)),
            (["--format", "png", "--size", "256"], "{name}-{n}.256.png", lambda icon: icon.png(size=256)),
        ]
        for path in files_under_test():
            for args, name_pattern, export in exports:
                with self.subTest(path=path.name, args=args), tempfile.TemporaryDirectory() as out:
                    cli(*args, "--name-rule", "full", "--quiet", "--output-dir", out, path, check=False)
                    theirs = written(Path(out), "*")
                    with nemivar.open(path) as f:
                        ours = {}
                        for n, icon in enumerate(f, start=1):
                            try:
                                ours[name_pattern.format(name=path.name, n=n)] = export(icon)
                            except nemivar.Error:
                                pass  # the batch program writes nothing for it either
                    self.assertEqual(sorted(ours), sorted(theirs))
                    for name in theirs:
                        self.assertEqual(ours[name], theirs[name], name)

    def test_largest_png_is_the_batch_programs(self):
        path = WINE32 / "shell32.dll"
        with tempfile.TemporaryDirectory() as out:
            cli("--format", "png", "--index", "1-3", "--name-rule", "full", "--quiet", "--output-dir", out, path)
            theirs = written(Path(out), "*.png")
            with nemivar.open(path) as f:
                ours = {}
                for n in range(3):
                    w, h, _, _ = max(f[n].images, key=lambda i: (i[0] * i[1], i[2]))
                    side = f"{w}" if w == h else f"{w}x{h}"
                    ours[f"shell32.dll-{n + 1}.{side}.png"] = f[n].png()
            self.assertEqual(ours, theirs)

    def test_cursors_are_the_batch_programs_cur_files(self):
        path = WINE32 / "user32.dll"
        with tempfile.TemporaryDirectory() as out:
            cli("--cursors", "--name-rule", "full", "--quiet", "--output-dir", out, path)
            theirs = written(Path(out), "*.cur")
            with nemivar.open(path) as f:
                cursors = f.cursors
                self.assertGreater(len(cursors), 0)
                ours = {f"user32.dll-{n}.cur": c.group_ico() for n, c in enumerate(cursors, start=1)}
                self.assertTrue(all(c.kind == "cursor" for c in cursors))
                with self.assertRaises(ValueError):
                    cursors[0].ico16()
            self.assertEqual(ours, theirs)

    def test_data_gives_what_the_path_gives(self):
        for path in files_under_test():
            with self.subTest(path=path.name):
                with nemivar.open(path) as by_path, nemivar.open(data=path.read_bytes()) as by_data:
                    self.assertEqual([(i.resource, i.images, i.group_ico()) for i in by_path],
                                     [(i.resource, i.images, i.group_ico()) for i in by_data])
                with nemivar.open(data=memoryview(bytearray(path.read_bytes()))) as f:
                    self.assertEqual(len(f), len(nemivar.open(path)))

    def test_failures_carry_the_batch_programs_number_and_text(self):
        with tempfile.TemporaryDirectory() as d:
            not_a_program = Path(d) / "text.exe"
            not_a_program.write_bytes(b"not a program at all\n" * 10)
            cases = [
                ("missing", Path(d) / "missing.exe", nemivar.Status.NO_FILE),
                ("folder", Path(d), nemivar.Status.NOT_A_FILE),
                ("not a program", not_a_program, nemivar.Status.FORMAT),
            ]
            for label, path, status in cases:
                with self.subTest(label):
                    with self.assertRaises(nemivar.Error) as caught:
                        with nemivar.open(path) as f:
                            f[0]
                    error = caught.exception
                    self.assertEqual(error.status, status)
                    self.assertEqual(str(error), error.description)
                    self.assertTrue(error.description)
                    stderr = cli(path, check=False).stderr.decode()
                    self.assertIn(error.description, stderr)
                    if error.number:
                        self.assertIn(str(error.number), stderr)

    def test_no_icons_is_its_own_error(self):
        # A Wine DLL with resources but no icon group: it opens, counts 0, and
        # asking for an icon says why.
        with nemivar.open(WINE32 / "kernel32.dll") as f:
            self.assertEqual(len(f), 0)
            self.assertEqual(list(f), [])
            self.assertEqual(len(f.cursors), 0)
            with self.assertRaises(nemivar.NoIconsError) as caught:
                f[0]
            self.assertEqual(caught.exception.status, nemivar.Status.NO_ICONS)
            self.assertIn(caught.exception.description, cli(WINE32 / "kernel32.dll", check=False).stderr.decode())
        self.assertTrue(issubclass(nemivar.NoIconsError, nemivar.Error))

    def test_indexes_and_arguments(self):
        with nemivar.open(WINE32 / "shell32.dll") as f:
            n = len(f)
            self.assertEqual(f[-1].index, n - 1)
            self.assertEqual([i.index for i in f[1:6:2]], [1, 3, 5])
            with self.assertRaises(IndexError):
                f[n]
            with self.assertRaises(IndexError):
                f[-n - 1]
            with self.assertRaises(ValueError):
                f[0].png(size=32, image=0)
            with self.assertRaises(nemivar.Error):
                f[0].png(image=len(f[0].images))
            with self.assertRaises(nemivar.Error):
                f[0].png(size=0)
            self.assertEqual(f[0].png(image=0)[:8], b"\x89PNG\r\n\x1a\n")
        with self.assertRaises(TypeError):
            nemivar.open()
        with self.assertRaises(TypeError):
            nemivar.open(WINE32 / "shell32.dll", data=b"")
        with self.assertRaises(TypeError):
            nemivar.open(data="text is not bytes")
        with self.assertRaises(ValueError):
            nemivar.open("bad\0name")

    def test_a_group_counts_the_images_left_out_of_it(self):
        # An icon file whose second and fourth entries lie past its end: the
        # group is the other three, and its largest PNG is the 48-pixel one.
        whole = (build_dir() / "fixtures" / "g_multi.ico").read_bytes()
        data = bytearray(whole)
        for entry in (1, 3):
            data[6 + 16 * entry + 12:6 + 16 * entry + 16] = b"\xf0\xf0\xf0\x7f"
        with nemivar.open(data=whole) as w, nemivar.open(data=bytes(data)) as f:
            self.assertEqual(w[0].left_out, 0)
            self.assertEqual(f[0].left_out, 2)
            self.assertEqual(f[0].images, [w[0].images[k] for k in (0, 2, 4)])
            self.assertEqual(f[0].png(), w[0].png())

    def test_closed_file(self):
        f = nemivar.open(WINE32 / "shell32.dll")
        icon = f[0]
        f.close()
        f.close()
        self.assertTrue(f.closed)
        for call in (icon.group_ico, icon.ico16, icon.png, lambda: len(f), lambda: f[0]):
            with self.assertRaises(ValueError):
                call()
        self.assertIsInstance(icon.images, list)  # what was read stays

    def test_non_utf8_name(self):
        with tempfile.TemporaryDirectory() as d:
            name = os.path.join(os.fsencode(d), b"\xff\xfe-shell32.dll")
            with open(name, "wb") as out:
                out.write((WINE32 / "shell32.dll").read_bytes())
            with nemivar.open(name) as by_bytes, nemivar.open(os.fsdecode(name)) as by_str:
                self.assertEqual(by_bytes[0].group_ico(), by_str[0].group_ico())

    def test_threads_on_one_file_and_on_many(self):
        paths = [WINE32 / n for n in ("shell32.dll", "comctl32.dll", "user32.dll", "regedit.exe")]
        expected = {}
        for p in paths:
            with nemivar.open(p) as f:
                expected[p] = [(i.group_ico(), i.png(size=64)) for i in f]
        shared = nemivar.open(WINE32 / "shell32.dll")

        def work(k):
            p = paths[k % len(paths)]
            with nemivar.open(p) as f:
                mine = [(i.group_ico(), i.png(size=64)) for i in f]
            theirs = [(i.group_ico(), i.png(size=64)) for i in shared]
            return p, mine, theirs

        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            for p, mine, theirs in pool.map(work, range(32)):
                self.assertEqual(mine, expected[p])
                self.assertEqual(theirs, expected[WINE32 / "shell32.dll"])
        shared.close()

    def test_type_hints_name_what_exists(self):
        # Every class, function and member the .pyi files declare is there at
        # run time, and every public member at run time is declared.
        import ast
        import nemivar.icoextract
        for module in (nemivar, nemivar.icoextract):
            stub = ast.parse(Path(module.__file__).with_suffix(".pyi").read_text())
            for node in stub.body:
                if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
                    self.assertTrue(hasattr(module, node.name), f"{module.__name__}.{node.name}")
                if isinstance(node, ast.ClassDef):
                    runtime = getattr(module, node.name)
                    declared = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
                    declared |= {t.id for n in node.body if isinstance(n, ast.Assign) for t in n.targets}
                    declared |= {n.target.id for n in node.body if isinstance(n, ast.AnnAssign)}
                    # An exception's fields are its instances'.
                    holder = runtime("text") if issubclass(runtime, BaseException) else runtime
                    for name in declared:
                        self.assertTrue(hasattr(holder, name), f"{node.name}.{name}")
                    if runtime.__module__.startswith("nemivar") and not issubclass(runtime, BaseException):
                        public = {n for n in vars(runtime) if not n.startswith("_")}
                        self.assertEqual(public - declared, set(), node.name)
        for cls in (nemivar.File, nemivar.Icon):
            self.assertTrue(cls.__doc__)
            self.assertEqual(cls.__module__, "nemivar")
        self.assertTrue(nemivar.open.__doc__ and nemivar.icoextract.IconExtractor.get_icon.__doc__)

    def test_the_interpreter_runs_other_threads_during_a_call(self):
        # With a switch interval of an hour the interpreter never takes its
        # lock from a running thread: another thread runs only where the
        # lock is given up. A counting thread moves during a library call
        # only if the module releases the lock for it.
        path = WINE32 / "shell32.dll"
        padded = path.read_bytes() + bytes(64 << 20)  # bytes that open(data=) copies
        icon_file = nemivar.open(path)
        calls = {
            "png": lambda: icon_file[0].png(size=256),
            "open(data=)": lambda: nemivar.open(data=padded).close(),
            "open(path)": lambda: nemivar.open(path).close(),
        }
        old_interval = sys.getswitchinterval()
        sys.setswitchinterval(3600)
        try:
            for label, call in calls.items():
                with self.subTest(label):
                    counter, stop = [0], threading.Event()

                    def count():
                        while not stop.is_set():
                            counter[0] += 1
                            time.sleep(0)  # gives the lock back, so the caller can return

                    moved = []

                    # A call that lets go of the interpreter may still end
                    # before the other thread wakes (open(path) takes tens of
                    # microseconds): calls go on until the other thread has
                    # run during one, or 1000 have gone by without it.
                    def caller():
                        for _ in range(1000):
                            before = counter[0]
                            call()
                            moved.append(counter[0] != before)
                            if moved[-1]:
                                break
                        stop.set()

                    threads = [threading.Thread(target=count), threading.Thread(target=caller)]
                    for t in threads:
                        t.start()
                    for t in threads:
                        t.join()
                    self.assertTrue(any(moved), f"{label}: no other thread ran during {len(moved)} calls")
        finally:
            sys.setswitchinterval(old_interval)
            icon_file.close()

    def test_version(self):
        self.assertEqual(nemivar.__version__, "1.0.0")


class WriteTheme(unittest.TestCase):
    """icon.write_theme(dir, name) writes what nemivar-cli --format hicolor writes."""

    def test_same_files_as_the_batch_program(self):
        cases = [
            (WINE32 / "shell32.dll", 3),  # --index 4
            (build_dir() / "fixtures" / "g_s20.ico", 0),  # a size no launcher uses, the others enlarged
            (build_dir() / "fixtures" / "nemivar-fixture.dll", 23),  # several sizes and depths
        ]
        for path, index in cases:
            with self.subTest(path=path.name), tempfile.TemporaryDirectory() as tmp:
                ours, theirs = Path(tmp) / "new" / "hicolor", Path(tmp) / "cli"
                cli("--format", "hicolor", "--index", index + 1, "--icon-name", "app", "--output-dir", theirs, path)
                with nemivar.open(path) as f:
                    paths = f[index].write_theme(ours, "app")
                expected = sorted(p.relative_to(theirs) for p in theirs.rglob("*.png"))
                self.assertEqual(sorted(Path(p).relative_to(ours) for p in paths), expected)
                self.assertEqual([int(Path(p).parts[-3].split("x")[0]) for p in paths],
                                 sorted(int(Path(p).parts[-3].split("x")[0]) for p in paths))
                for relative in expected:
                    self.assertEqual((ours / relative).read_bytes(), (theirs / relative).read_bytes(), relative)
                self.assertEqual(sorted(p.relative_to(ours) for p in ours.rglob("*") if p.is_file()), expected)

    def test_failures(self):
        with tempfile.TemporaryDirectory() as tmp, nemivar.open(WINE32 / "notepad.exe") as f:
            icon = f[0]
            for name in ["a/b", "", ".x", "two words"]:
                with self.subTest(name=name), self.assertRaises(nemivar.Error) as raised:
                    icon.write_theme(tmp, name)
                self.assertEqual(raised.exception.status, nemivar.Status.ARGUMENT)
            self.assertEqual(list(Path(tmp).iterdir()), [])
            # A folder that cannot be made: a file stands where it would be.
            (Path(tmp) / "file").write_bytes(b"x")
            with self.assertRaises(nemivar.Error) as raised:
                icon.write_theme(Path(tmp) / "file", "notepad")
            self.assertEqual(raised.exception.status, nemivar.Status.SAVE)
            self.assertIn("cannot make the folder", str(raised.exception))
        with nemivar.open(WINE32 / "user32.dll") as f, self.assertRaises(ValueError):
            f.cursors[0].write_theme("/nonexistent", "x")
def shortcut_bytes(icon_location: str, index: int) -> bytes:
    """A shortcut with only a Unicode icon location: header, string, end."""
    import struct
    clsid = bytes([0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46])
    header = struct.pack("<I16sII24sIiIHHII", 0x4C, clsid, 0x40 | 0x80, 0, b"", 0, index, 1, 0, 0, 0, 0)
    text = icon_location.encode("utf-16-le")
    return header + struct.pack("<H", len(icon_location)) + text + struct.pack("<I", 0)


class Shortcuts(unittest.TestCase):
    def test_a_shortcut_is_its_one_icon_and_says_where_it_came_from(self):
        with tempfile.TemporaryDirectory() as folder:
            prefix = Path(folder) / "prefix"
            system32 = prefix / "drive_c" / "windows" / "system32"
            system32.mkdir(parents=True)
            (system32 / "shell32.dll").write_bytes((WINE32 / "shell32.dll").read_bytes())
            lnk = prefix / "drive_c" / "a shortcut.lnk"
            lnk.write_bytes(shortcut_bytes("%windir%\\System32\\SHELL32.DLL", 3))
            with nemivar.open(lnk) as f, nemivar.open(system32 / "shell32.dll") as target:
                self.assertEqual(len(f), 1)
                self.assertEqual(f.cursors, [])
                origin = f.origin
                self.assertEqual(Path(origin["target"]).resolve(), (system32 / "shell32.dll").resolve())
                self.assertEqual(origin["written"], "%windir%\\System32\\SHELL32.DLL")
                self.assertEqual((origin["icon"], origin["group"]), (3, 3))
                self.assertEqual(f[0].ico16(), target[3].ico16())
                self.assertEqual(f[0].resource, target[3].resource)
                self.assertIsNone(target.origin)
                # The batch program says the same.
                head = json.loads(cli("--list", "--json", lnk).stdout.decode().splitlines()[0])
                self.assertEqual(head["shortcut"], {**origin, "group": 4})
            lnk.write_bytes(shortcut_bytes("C:\\nowhere\\x.dll", 0))
            with self.assertRaises(nemivar.Error) as failure:
                nemivar.open(lnk)
            self.assertIn("looked for " + str(prefix / "drive_c") + "/nowhere/x.dll", str(failure.exception))


class VersionInfo(unittest.TestCase):
    """f.version_info is what nemivar-cli --info --json says."""

    def files(self):
        fixtures = build_dir() / "fixtures"
        return [
            *sorted((fixtures / "version").glob("*.dll")),  # languages, wrong and no translation, no strings
            fixtures / "nemivar-fixture-ne-version.exe",  # the 16-bit form
            fixtures / "nemivar-fixture.dll",  # none
            WINE32 / "shell32.dll",
            WINE32 / "kernel32.dll",  # stored in many languages, Arabic first
            WINE32 / "notepad.exe",  # none
        ]

    def test_same_as_the_batch_program(self):
        with_strings = 0
        for path in self.files():
            with self.subTest(path=path.name):
                expected = json.loads(cli("--info", "--json", path).stdout)
                del expected["file"]
                with nemivar.open(path) as f:
                    self.assertEqual(f.version_info, expected)
                with_strings += bool(expected["strings"])
        self.assertGreaterEqual(with_strings, 6)

    def test_data_has_no_file_name_to_fall_back_on(self):
        path = build_dir() / "fixtures" / "version" / "nemivar-version-no-strings.dll"
        with nemivar.open(path) as by_path, nemivar.open(data=path.read_bytes()) as by_data:
            self.assertEqual(by_path.version_info["name"], "nemivar-version-no-strings")
            self.assertEqual(by_data.version_info, {**by_path.version_info, "name": ""})

    def test_damaged_is_the_batch_programs_failure(self):
        data = bytearray((build_dir() / "fixtures" / "version" / "nemivar-version-languages.dll").read_bytes())
        at = data.find("VS_VERSION_INFO".encode("utf-16-le")) - 6
        data[at:at + 2] = (0xFFFF).to_bytes(2, "little")  # the root block's length
        with tempfile.TemporaryDirectory() as folder:
            damaged = Path(folder) / "damaged.dll"
            damaged.write_bytes(data)
            run = cli("--info", "--json", damaged, check=False)
            self.assertEqual(run.returncode, 1)
            failure = json.loads(run.stdout)
            with nemivar.open(damaged) as f, self.assertRaises(nemivar.Error) as raised:
                f.version_info
        self.assertEqual(raised.exception.status, nemivar.Status.FORMAT)
        self.assertEqual(raised.exception.description, failure["description"])
        self.assertTrue(failure["description"].startswith("version: block at 0x0 has length 65535"))


if __name__ == "__main__":
    unittest.main()
