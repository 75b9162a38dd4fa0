#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# One licence, said the same way everywhere it is said: every file of the
# tree carries its licence (reuse lint: an SPDX header, or .reuse/dep5 for
# the files that cannot carry one), and LICENSE, the Debian copyright file,
# the AppStream metadata, the Windows installer and the README name MIT
# (Expat) and the same holder.
#
#   check_licence.sh <source folder>
set -euo pipefail
source_dir=$1
cd "$source_dir"
fail() { echo "check_licence: $*" >&2; exit 1; }

reuse lint >/tmp/nemivar-reuse-lint.$$ 2>&1 || { cat /tmp/nemivar-reuse-lint.$$; rm -f /tmp/nemivar-reuse-lint.$$; fail "reuse lint"; }
rm -f /tmp/nemivar-reuse-lint.$$
holder="The Nemivar developers"
head -1 LICENSE | grep -qx "MIT License" || fail "LICENSE is not the MIT licence"
grep -q "^Copyright (c) 2026 $holder\$" LICENSE || fail "LICENSE does not name $holder"
cmp -s <(sed -n '/^Permission/,$p' LICENSE | tr -s ' \n' '  ') \
       <(sed -n '/^Permission/,$p' LICENSES/MIT.txt | tr -s ' \n' '  ') || fail "LICENSE and LICENSES/MIT.txt differ"
# debian/copyright (DEP-5): the whole tree under Expat, by the same holder.
awk '/^Files: \*$/ {in_all = 1} in_all && /^Copyright:/ {print; exit}' debian/copyright | grep -qF "$holder" ||
  fail "debian/copyright does not give the tree to $holder"
awk '/^Files: \*$/ {in_all = 1} in_all && /^License:/ {print $2; exit}' debian/copyright | grep -qx Expat ||
  fail "debian/copyright does not give the tree the Expat licence"
grep -q '<project_license>MIT</project_license>' packaging/linux/nemivar.metainfo.xml.in ||
  fail "the AppStream metadata names another licence"
grep -q '^!insertmacro MUI_PAGE_LICENSE "${STAGE}\\LICENSE.txt"' packaging/windows/nemivar.nsi ||
  fail "the Windows installer shows no licence page"
grep -q 'MIT licence' README.md || fail "the README does not say the licence"
echo "the licence is MIT throughout"
