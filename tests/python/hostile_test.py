#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

"""Hostile files through the module: a clean exception, never a crash.

Every file of tests/fuzz/corpus and tests/fuzz/crashes, whole, cut at many
lengths and with bytes overwritten (a fixed seed), goes through nemivar.open
(path and data=), its version information and every call of every icon and
cursor group, and through
nemivar.icoextract. Only nemivar.Error (and IconExtractorError) may come
out; a crash, a sanitizer report or any other exception fails the test.
"""

import random
import sys
import tempfile
from pathlib import Path

import nemivar
from nemivar import icoextract as ours
from support import hostile_files


def variants(data, rng):
    yield "whole", data
    for cut in sorted({*range(0, min(len(data), 64)), *rng.sample(range(len(data) + 1), min(len(data) + 1, 48))}):
        yield f"cut {cut}", data[:cut]
    for k in range(48):
        damaged = bytearray(data)
        for _ in range(rng.randint(1, 8)):
            if damaged:
                damaged[rng.randrange(len(damaged))] = rng.choice((0, 0xFF, 0x7F, 0x80, rng.randrange(256)))
        yield f"damaged {k}", bytes(damaged)


def every_call(f):
    """Every call of every group, and the version information; returns how many gave a result."""
    results = 0
    try:
        f.version_info
        results += 1
    except nemivar.Error:
        pass
    for groups in (lambda: list(f), lambda: f.cursors, lambda: [f[0]]):
        try:
            icons = groups()
        except nemivar.Error:
            continue
        for icon in icons:
            calls = [icon.group_ico, icon.png, lambda: icon.png(size=48), lambda: icon.png(size=1),
                     lambda: icon.png(image=0)]
            if icon.kind == "icon":
                calls.append(icon.ico16)
            for call in calls:
                try:
                    call()
                    results += 1
                except nemivar.Error:
                    pass
    return results


def main():
    rng = random.Random(20261225)
    cases = results = 0
    problems = []
    with tempfile.TemporaryDirectory() as d:
        on_disk = Path(d) / "input"
        for path in hostile_files():
            data = path.read_bytes()
            for label, variant in variants(data, rng):
                cases += 1
                try:
                    with nemivar.open(data=variant) as f:
                        results += every_call(f)
                    on_disk.write_bytes(variant)
                    with nemivar.open(on_disk) as f:
                        results += every_call(f)
                    try:
                        extractor = ours.IconExtractor(data=variant)
                        for num in range(len(extractor.list_group_icons())):
                            try:
                                extractor.get_icon(num)
                            except ours.IconExtractorError:
                                pass
                    except ours.IconExtractorError:
                        pass
                except nemivar.Error:
                    pass
                except Exception as error:  # anything else is a fault of ours
                    problems.append(f"{path.name} ({label}): {error!r}")
    print(f"{cases} hostile inputs, {results} results made, {len(problems)} unclean failures")
    for line in problems:
        print(f"  FAIL {line}")
    sys.exit(1 if problems or results == 0 else 0)


if __name__ == "__main__":
    main()
