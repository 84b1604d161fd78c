#!/usr/bin/env bash
# Runs a Windows console program under Wine, headless, in a private prefix.
#
#   run-under-wine.sh --prefix DIR PROGRAM.exe [ARG]...
#
# The prefix is created on first use (wineboot, about a minute) and reused.
# Arguments that are absolute Unix paths are handed to the program as paths
# on Wine's Z: drive. The program and every such path must exist; when one
# is missing the run fails and names the command that builds the Windows tree.
# The exit code is the program's.
set -euo pipefail

readonly build_hint="cmake --preset windows && cmake --build --preset windows"

fail() {
  echo "run-under-wine: $*" >&2
  exit 1
}

[ "${1:-}" = "--prefix" ] && [ $# -ge 3 ] || fail "usage: run-under-wine.sh --prefix DIR PROGRAM.exe [ARG]..."
prefix=$2
program=$3
shift 3

[ -f "$program" ] || fail "$program is missing; build the Windows tree first: $build_hint"
args=()
for arg in "$@"; do
  if [ "${arg#/}" != "$arg" ]; then
    [ -e "$arg" ] || fail "$arg is missing; build the Windows tree first: $build_hint"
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

exec "$wine" "$program" "${args[@]}"
