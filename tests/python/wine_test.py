#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

"""nemivar.icoextract against Debian's icoextract on Wine's i386 and x86-64 folders.

Every file that icoextract reads has the same number of groups here and the
same get_icon() bytes for every group; a file icoextract finds no icons in
has none here either, unless Nemivar reads icons that icoextract cannot:
those are listed (the file wins). Prints one line per folder.
"""

import logging
import sys

import icoextract

from nemivar import icoextract as ours
from support import CORPUS, WINE_FOLDERS, build_dir, wine_files

logging.getLogger("icoextract").setLevel(logging.CRITICAL)


def compare(paths):
    failures, only_ours = [], []
    files = groups = 0
    for path in paths:
        try:
            theirs = icoextract.IconExtractor(str(path))
            their_count = len(theirs.list_group_icons())
        except Exception as error:  # NoIconsAvailableError, or pefile's PEFormatError
            theirs, their_error = None, error
        try:
            mine = ours.IconExtractor(str(path))
        except ours.NoIconsAvailableError:
            mine = None
        except ours.IconExtractorError as error:
            failures.append(f"{path.name}: ours failed: {error!r}")
            continue
        if theirs is None:
            if mine is not None:
                only_ours.append(f"{path.name}: {len(mine.list_group_icons())} groups "
                                 f"(icoextract: {type(their_error).__name__}: {their_error})")
            elif not isinstance(their_error, icoextract.NoIconsAvailableError):
                failures.append(f"{path.name}: icoextract: {their_error!r}, ours: no icons")
            continue
        if mine is None:
            failures.append(f"{path.name}: icoextract has {their_count} groups, ours none")
            continue
        files += 1
        my_count = len(mine.list_group_icons())
        if my_count != their_count:
            failures.append(f"{path.name}: {my_count} groups, icoextract {their_count}")
            continue
        for num in range(their_count):
            groups += 1
            if mine.get_icon(num).getvalue() != theirs.get_icon(num).getvalue():
                failures.append(f"{path.name}: group {num}: get_icon bytes differ")
    return files, groups, failures, only_ours


def main():
    failed = False
    for folder in WINE_FOLDERS:
        files, groups, failures, only_ours = compare(wine_files(folder))
        print(f"{folder}: {files} files with icons, {groups} groups: "
              f"{len(failures)} differences; {len(only_ours)} files only Nemivar reads")
        for line in only_ours:
            print(f"  only Nemivar reads {line}")
        for line in failures:
            print(f"  FAIL {line}")
        failed |= bool(failures) or files == 0
    # Kinds of file icoextract cannot read (pefile takes only PE files): the
    # fixture 16-bit NE program and icon files.
    others = [build_dir() / "fixtures" / "nemivar-fixture-ne.exe", *sorted(CORPUS.glob("*.ico"))]
    _, _, failures, only_ours = compare(others)
    print(f"fixtures: {len(only_ours)} of {len(others)} files only Nemivar reads")
    for line in only_ours:
        print(f"  only Nemivar reads {line}")
    for line in failures:
        print(f"  FAIL {line}")
    failed |= len(only_ours) != len(others)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
