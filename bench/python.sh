#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# The Python module (nemivar, nemivar.icoextract) against Debian's
# icoextract (and icoextract + PIL for PNGs) on every file of Wine's i386
# folder, in Debian's own /usr/bin/python3: interleaved rounds, the medians
# and their ratios, then the resident set over repeated passes
# (bench/python.py says what is measured).
#
#   bench/python.sh [BUILD_DIR] [python.py options]   (default: build/linux,
#                                                      the non-sanitized preset)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/linux}"
[ $# -gt 0 ] && shift
[ -f "$build/python/nemivar/__init__.py" ] || { echo "missing: $build/python/nemivar (build $build first)" >&2; exit 1; }
/usr/bin/python3 -c "import icoextract, PIL" 2>/dev/null ||
  { echo "missing: python3-icoextract or python3-pil (scripts/setup installs them)" >&2; exit 1; }
PYTHONPATH="$build/python" exec /usr/bin/python3 "$here/bench/python.py" "$@"
