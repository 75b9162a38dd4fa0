#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# The installed module: cmake --install into a fresh prefix, then Debian's
# Python imports nemivar from the interpreter's folder under that prefix, and
# the module loads the installed libnemivar (found through its RUNPATH), not
# the build's, and reads a Wine file with it.
#   installed_test.sh BUILD_DIR PYTHON MODULE_DIR_UNDER_PREFIX SHELL32
set -euo pipefail
build="$1" python="$2" module_dir="$3" dll="$4"
prefix="$(mktemp -d /tmp/nemivar-python-install-XXXXXX)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -f "$prefix/$module_dir/nemivar/__init__.py" ] || { echo "FAIL: no $module_dir/nemivar in the install tree" >&2; exit 1; }
PYTHONPATH="$prefix/$module_dir" "$python" - "$prefix" "$dll" <<'PY'
import os, sys
prefix, dll = sys.argv[1], sys.argv[2]
import nemivar
import nemivar.icoextract
assert nemivar.__file__.startswith(prefix), nemivar.__file__
with nemivar.open(dll) as f:
    assert len(f) > 0 and f[0].group_ico()[:4] == b"\0\0\1\0", len(f)
maps = open("/proc/self/maps").read().split("\n")
libraries = {line.split()[-1] for line in maps if "libnemivar.so" in line}
assert libraries and all(os.path.realpath(l).startswith(os.path.realpath(prefix)) for l in libraries), libraries
print(f"installed module {nemivar.__file__} with {', '.join(sorted(libraries))}: {len(nemivar.open(dll))} icons")
PY
