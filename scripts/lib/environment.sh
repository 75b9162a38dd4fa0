# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

# Shared by the scripts (sourced, not run): the environment that Wine and the
# virtual display need, whatever the caller's environment holds.

# Wine maps file names through the locale's character set: under the C locale
# a name with a full-width letter cannot be opened. When the caller's locale
# is not UTF-8 (none set, C, POSIX, or one that is not installed), use
# C.UTF-8, which every Debian system has.
nemivar_utf8_locale() {
  local charmap
  charmap=$(locale charmap 2>/dev/null || true)
  if [ "$charmap" != "UTF-8" ]; then
    export LC_ALL=C.UTF-8
    unset LANGUAGE
  fi
}

# Wine and the caches need a home folder, also where the caller gave none.
nemivar_home() {
  export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
}

# Starts a private Xvfb on a display number that the server picks itself
# (-displayfd: no race with other servers starting at the same moment) and
# exports DISPLAY. Sets NEMIVAR_XVFB_PID; stop it with nemivar_stop_xvfb.
nemivar_start_xvfb() {
  local work display_file
  work=$(mktemp -d "${TMPDIR:-/tmp}/nemivar-xvfb.XXXXXX")
  display_file="$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>"$work/log" &
  NEMIVAR_XVFB_PID=$!
  local _
  for _ in $(seq 200); do
    [ -s "$display_file" ] && break
    if ! kill -0 "$NEMIVAR_XVFB_PID" 2>/dev/null; then
      cat "$work/log" >&2
      rm -rf "$work"
      echo "Xvfb did not start" >&2
      return 1
    fi
    sleep 0.05
  done
  if [ ! -s "$display_file" ]; then
    rm -rf "$work"
    echo "Xvfb did not report its display" >&2
    return 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
  rm -rf "$work"
}

nemivar_stop_xvfb() {
  if [ -n "${NEMIVAR_XVFB_PID:-}" ]; then
    kill "$NEMIVAR_XVFB_PID" 2>/dev/null || true
    wait "$NEMIVAR_XVFB_PID" 2>/dev/null || true
    NEMIVAR_XVFB_PID=""
  fi
}
