#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

"""nemivar.icoextract used as icoextract is used.

IconExtractor(path).export_icon(out) and get_icon() give icon files that PIL
(python3-pil) reads, with the images the group lists and the pixels
nemivar's own PNG export has; data= gives what the path gives; a file
without resources and one without icons raise NoIconsAvailableError, as
Debian's icoextract does on the same files; the hierarchy of the exceptions
is icoextract's; a damaged group fails alone, with the reader's reason.
"""

import io
import os
import tempfile
import unittest
from pathlib import Path

import icoextract
from PIL import Image

import nemivar
from nemivar import icoextract as ours
from support import CORPUS, WINE32, wine_files


def no_icons_files():
    """A Wine file without resources and one with resources but no icons, as icoextract tells them apart."""
    found = {}
    for path in wine_files(WINE32):
        try:
            icoextract.IconExtractor(str(path))
        except icoextract.NoIconsAvailableError as error:
            found.setdefault(str(error), path)
        if len(found) == 2:
            break
    return found["File has no resources"], found["File has no group icon resources"]


class UsedAsIcoextractIs(unittest.TestCase):
    def test_export_icon_is_read_by_pil(self):
        path = WINE32 / "shell32.dll"
        with tempfile.TemporaryDirectory() as d:
            out = Path(d) / "shell32.ico"
            ours.IconExtractor(str(path)).export_icon(str(out))
            with nemivar.open(path) as f:
                images = f[0].images
                largest_png = f[0].png()
            with Image.open(out) as image:
                self.assertEqual(image.format, "ICO")
                self.assertEqual(sorted(image.ico.sizes()), sorted({(w, h) for w, h, _, _ in images}))
                largest = max(image.ico.sizes())
                ours_pixels = image.ico.getimage(largest).convert("RGBA")
            with Image.open(io.BytesIO(largest_png)) as png:
                self.assertEqual(ours_pixels.size, png.size)
                self.assertEqual(ours_pixels.tobytes(), png.convert("RGBA").tobytes())

    def test_get_icon_by_num_and_resource_id(self):
        path = WINE32 / "shell32.dll"
        extractor = ours.IconExtractor(path)
        groups = extractor.list_group_icons()
        self.assertEqual(len(groups), len(icoextract.IconExtractor(str(path)).list_group_icons()))
        for num in (0, 1, len(groups) - 1):
            data = extractor.get_icon(num=num)
            self.assertIsInstance(data, io.BytesIO)
            with Image.open(data) as image:
                image.load()
                self.assertEqual(image.format, "ICO")
            resource, offset = groups[num]
            self.assertIsNone(offset)
            self.assertEqual(extractor.get_icon(resource_id=resource).getvalue(), data.getvalue())
            if isinstance(resource, str):
                self.assertEqual(extractor.get_icon(resource_id=resource.lower()).getvalue(), data.getvalue())
        with self.assertRaises(IndexError):
            extractor.get_icon(num=len(groups))
        with self.assertRaises(ours.IconExtractorError):
            extractor.get_icon(resource_id=65535)

    def test_data_gives_what_the_path_gives(self):
        for name in ("shell32.dll", "notepad.exe", "user32.dll"):
            with self.subTest(name):
                path = WINE32 / name
                by_path = ours.IconExtractor(filename=str(path))
                by_data = ours.IconExtractor(data=path.read_bytes())
                theirs = icoextract.IconExtractor(data=path.read_bytes())
                self.assertEqual(by_path.list_group_icons(), by_data.list_group_icons())
                for num in range(len(by_path.list_group_icons())):
                    self.assertEqual(by_data.get_icon(num).getvalue(), by_path.get_icon(num).getvalue())
                    self.assertEqual(by_data.get_icon(num).getvalue(), theirs.get_icon(num).getvalue())

    def test_files_without_resources_or_icons(self):
        for path in no_icons_files():
            with self.subTest(path=path.name):
                with self.assertRaises(ours.NoIconsAvailableError) as caught:
                    ours.IconExtractor(str(path))
                self.assertIsInstance(caught.exception.__cause__, nemivar.NoIconsError)
                with self.assertRaises(ours.NoIconsAvailableError):
                    ours.IconExtractor(data=path.read_bytes())

    def test_other_failures(self):
        with tempfile.TemporaryDirectory() as d:
            text = Path(d) / "text.exe"
            text.write_bytes(b"not a program\n" * 20)
            with self.assertRaises(ours.IconExtractorError):
                ours.IconExtractor(str(text))
            with self.assertRaises(FileNotFoundError):
                ours.IconExtractor(str(Path(d) / "missing.exe"))
            with self.assertRaises(IsADirectoryError):
                ours.IconExtractor(d)

    def test_unreadable_file_as_an_unprivileged_user(self):
        # Tests run as root, who may read anything: a child process takes the
        # user and group "nobody" (65534) and reads a file of mode 000, as
        # icoextract's open() would fail on it.
        if os.getuid() != 0:
            self.skipTest("needs root to become another user")  # CI runs as root
        with tempfile.TemporaryDirectory() as d:
            os.chmod(d, 0o755)
            locked = Path(d) / "locked.exe"
            locked.write_bytes((WINE32 / "notepad.exe").read_bytes())
            os.chmod(locked, 0)
            pid = os.fork()
            if pid == 0:
                status = 3
                try:
                    os.setgroups([])
                    os.setgid(65534)
                    os.setuid(65534)
                    try:
                        ours.IconExtractor(str(locked))
                        status = 1
                    except PermissionError as error:
                        status = 0 if isinstance(error.__cause__, nemivar.Error) and \
                            error.__cause__.status == nemivar.Status.UNREADABLE else 2
                finally:
                    os._exit(status)
            _, status = os.waitpid(pid, 0)
            self.assertEqual(os.waitstatus_to_exitcode(status), 0,
                             "1: read, 2: another failure, 3: the child failed")

    def test_damaged_groups(self):
        # tiny-mingw.dll with one field broken (tests/fuzz/corpus/README.md):
        # the first group fails alone, the others are icoextract's bytes.
        for name, reason in (("damaged-group-count.dll", "65535 entries"), ("damaged-icon-size.dll", "2147483632 bytes")):
            with self.subTest(name):
                path = CORPUS / name
                mine, theirs = ours.IconExtractor(str(path)), icoextract.IconExtractor(str(path))
                groups = mine.list_group_icons()
                self.assertEqual(len(groups), len(theirs.list_group_icons()))
                with self.assertRaises(ours.InvalidIconDefinitionError) as caught:
                    mine.get_icon(0)
                self.assertIn(reason, str(caught.exception))
                self.assertIsInstance(caught.exception.__cause__, nemivar.Error)
                for num in range(1, len(groups)):
                    self.assertEqual(mine.get_icon(num).getvalue(), theirs.get_icon(num).getvalue())

    def test_hierarchy(self):
        self.assertTrue(issubclass(ours.NoIconsAvailableError, ours.IconExtractorError))
        self.assertTrue(issubclass(ours.InvalidIconDefinitionError, ours.IconExtractorError))
        self.assertTrue(issubclass(ours.IconExtractorError, Exception))
        for name in ("IconExtractor", "IconExtractorError", "NoIconsAvailableError", "InvalidIconDefinitionError"):
            self.assertTrue(hasattr(icoextract, name), name)  # the names are icoextract's
            self.assertTrue(hasattr(ours, name), name)


if __name__ == "__main__":
    unittest.main()
