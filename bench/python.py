#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

"""The Python module against Debian's icoextract, in one interpreter.

    python.py [--rounds N] [--folder DIR]

Two workloads over every file of the folder (default: Wine's i386 folder),
each timed as a whole, in interleaved rounds (ours, theirs, ours, ...), so
both sides see the same load; the medians and their ratio:
  groups  every group of every file as .ico bytes: nemivar (File, group_ico)
          and nemivar.icoextract against icoextract (get_icon)
  png256  the launchers' case: the first icon of each file as a 256-pixel PNG:
          nemivar (png(size=256)) against icoextract + PIL (the icon's largest
          image, resized to 256 x 256 if it is not, saved as PNG)
Then memory: the resident set after each of 10 passes of nemivar over the
folder (groups and PNGs), which must stay flat.
"""

import argparse
import io
import logging
import os
import statistics
import time
from pathlib import Path

import icoextract
from PIL import Image

import nemivar
import nemivar.icoextract

logging.getLogger("icoextract").setLevel(logging.CRITICAL)


def groups_nemivar(paths):
    n = 0
    for p in paths:
        with nemivar.open(p) as f:
            for icon in f:
                n += len(icon.group_ico())
    return n


def groups_shim(paths):
    return groups_icoextract(paths, nemivar.icoextract)


def groups_icoextract(paths, module=icoextract):
    n = 0
    for p in paths:
        try:
            extractor = module.IconExtractor(p)
        except module.NoIconsAvailableError:
            continue
        for num in range(len(extractor.list_group_icons())):
            n += len(extractor.get_icon(num).getvalue())
    return n


def png_nemivar(paths):
    n = 0
    for p in paths:
        with nemivar.open(p) as f:
            if len(f):
                n += len(f[0].png(size=256))
    return n


def png_icoextract_pil(paths):
    n = 0
    for p in paths:
        try:
            extractor = icoextract.IconExtractor(p)
        except icoextract.NoIconsAvailableError:
            continue
        with Image.open(extractor.get_icon(0)) as ico:
            image = ico.ico.getimage(max(ico.ico.sizes()))
        if image.size != (256, 256):
            image = image.convert("RGBA").resize((256, 256), Image.LANCZOS)
        out = io.BytesIO()
        image.save(out, "PNG")
        n += len(out.getvalue())
    return n


def timed(work, paths):
    start = time.perf_counter()
    work(paths)
    return time.perf_counter() - start


def race(label, ours, theirs, paths, rounds):
    times = {name: [] for name, _ in ours + theirs}
    for _ in range(rounds):
        for name, work in ours + theirs:
            times[name].append(timed(work, paths))
    base_name = theirs[0][0]
    base = statistics.median(times[base_name])
    print(f"{label}:")
    for name, _ in ours + theirs:
        median = statistics.median(times[name])
        ratio = "" if name == base_name else f"   {base / median:6.1f}x faster than {base_name}"
        print(f"  {name:24s} median {median * 1000:9.1f} ms{ratio}")


def resident_kib():
    for line in Path("/proc/self/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--folder", default="/usr/lib/i386-linux-gnu/wine/i386-windows")
    args = parser.parse_args()
    paths = sorted(str(p) for p in Path(args.folder).iterdir() if p.is_file())
    groups = sum(len(nemivar.open(p)) for p in paths)
    print(f"{args.folder}: {len(paths)} files, {groups} icons; nemivar from {os.path.dirname(nemivar.__file__)}")
    # One pass of each first, so that every file is in the page cache.
    groups_nemivar(paths), groups_icoextract(paths)
    race("every group as .ico bytes (target: at least 30x)",
         [("nemivar", groups_nemivar), ("nemivar.icoextract", groups_shim)],
         [("icoextract", groups_icoextract)], paths, args.rounds)
    race("first icon as a 256-pixel PNG (target: at least 20x)",
         [("nemivar", png_nemivar)], [("icoextract + PIL", png_icoextract_pil)], paths, args.rounds)
    passes = []
    for _ in range(10):
        groups_nemivar(paths)
        png_nemivar(paths)
        passes.append(resident_kib())
    print("resident set after each of 10 nemivar passes (KiB): " + " ".join(map(str, passes)))
    print(f"growth from pass 2 to pass 10: {passes[-1] - passes[1]} KiB")


if __name__ == "__main__":
    main()
