#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix: headless, or with
# --display on a virtual X display of its own (Xvfb, 2560 x 1600 at 24 bits)
# for programs that open windows, read the screen back and send input.
#
#   run-under-wine.sh --prefix DIR [--display] PROGRAM.exe [ARG]...
#
# The prefix is created on first use (wineboot, about a minute) and reused.
# Arguments that are absolute Unix paths are handed to the program as paths
# on Wine's Z: drive. The program and every such path (or, for a file the
# program is to write, its folder) must exist; when one is missing the run
# fails and names the command that builds the Windows tree.
# The exit code is the program's.
set -euo pipefail

readonly build_hint="cmake --preset windows && cmake --build --preset windows"

fail() {
  echo "run-under-wine: $*" >&2
  exit 1
}

[ "${1:-}" = "--prefix" ] && [ $# -ge 3 ] || fail "usage: run-under-wine.sh --prefix DIR [--display] PROGRAM.exe [ARG]..."
prefix=$2
shift 2
with_display=0
if [ "$1" = "--display" ]; then
  with_display=1
  shift
fi
[ $# -ge 1 ] || fail "usage: run-under-wine.sh --prefix DIR [--display] PROGRAM.exe [ARG]..."
program=$1
shift

[ -f "$program" ] || fail "$program is missing; build the Windows tree first: $build_hint"
args=()
for arg in "$@"; do
  if [ "${arg#/}" != "$arg" ]; then
    [ -e "$arg" ] || [ -d "$(dirname "$arg")" ] || fail "$arg is missing; build the Windows tree first: $build_hint"
    args+=("Z:${arg//\//\\}")
  else
    args+=("$arg")
  fi
done

# Debian keeps the 64-bit loader off PATH.
wine=$(command -v wine64 || true)
if [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; fi
[ -n "$wine" ] || fail "wine64 is not installed (Debian package wine64; scripts/setup installs it)"
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=$(dirname "$wine")/wineserver

export WINEPREFIX
WINEPREFIX=$(realpath -m "$prefix")
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, and no display: console programs only.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

readonly ready_marker="$WINEPREFIX/.sovrita-prefix-ready"
if [ ! -f "$ready_marker" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Several tests may start at once; one creates the prefix, the others wait.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$ready_marker" ]; then
    echo "run-under-wine: creating the Wine prefix $WINEPREFIX (once)" >&2
    "$wine" wineboot --init >/dev/null 2>&1 || fail "wineboot failed for $WINEPREFIX"
    "$wineserver" -w
    touch "$ready_marker"
  fi
  flock -u 9
fi

if [ "$with_display" -eq 0 ]; then
  exec "$wine" "$program" "${args[@]}"
fi

# A display of our own for this run. Wine's processes that outlive a program
# keep the display they started with, so the prefix's server is stopped
# before and after.
command -v Xvfb >/dev/null || fail "Xvfb is not installed (Debian package xvfb; scripts/setup installs it)"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 200); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
  sleep 0.05
done
[ -s "$display_file" ] || fail "Xvfb did not report its display"
export DISPLAY=":$(head -n1 "$display_file")"
status=0
"$wine" "$program" "${args[@]}" || status=$?
exit "$status"
