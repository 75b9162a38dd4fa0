# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

"""What the Python tests share: the folders they read and a check that says what failed."""

import os
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
CORPUS = SOURCE / "tests" / "fuzz" / "corpus"
CRASHES = SOURCE / "tests" / "fuzz" / "crashes"
WINE_FOLDERS = [
    Path("/usr/lib/i386-linux-gnu/wine/i386-windows"),
    Path("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"),
]
WINE32 = WINE_FOLDERS[0]


def build_dir() -> Path:
    return Path(os.environ["NEMIVAR_BINARY_DIR"])


def wine_files(folder: Path) -> list[Path]:
    if not folder.is_dir():
        sys.exit(f"missing: {folder} (scripts/setup installs wine32 and wine64)")
    return sorted(p for p in folder.iterdir() if p.is_file())


def hostile_files() -> list[Path]:
    return sorted(p for d in (CORPUS, CRASHES) for p in d.iterdir() if p.is_file() and p.name != "README.md")
