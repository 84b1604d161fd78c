#!/usr/bin/env bash
# The Linux window checks end to end: draws the headless frames with the
# native snapshot program, then runs the X11 test host on virtual displays of
# its own (Xvfb through xvfb-run, 2560 x 1600 at 24 bits): once with the
# server's shared-memory extension, once without it (the windows then send
# plain images in strips), both without a window manager and as a host that
# ignores XEmbed; the editor's checks once more with shared memory as a strict
# XEmbed embedder (the dancer is a top-level window: nothing embeds her); and
# the dancer window's checks once more under a window manager (openbox),
# which then moves, resizes and keeps her window above on request.
#
#   run-x11-checks.sh SNAPSHOT_PROGRAM X11TEST MODULE SCRATCH [--only CHECK]...
#
# SCRATCH receives the expected frames, the plug-in's user folder and, for
# a failed comparison, the window's picture (SCRATCH/screens).
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: run-x11-checks.sh SNAPSHOT X11TEST MODULE SCRATCH [--only CHECK]..." >&2; exit 2; }
snapshot=$1 x11test=$2 module=$3 scratch=$4
shift 4
command -v xvfb-run >/dev/null || { echo "run-x11-checks.sh: xvfb-run not found (package xvfb)" >&2; exit 2; }
command -v openbox >/dev/null || { echo "run-x11-checks.sh: openbox not found (package openbox)" >&2; exit 2; }
rm -rf "$scratch"
mkdir -p "$scratch/expected"
"$snapshot" "$scratch/expected" >/dev/null
server="-screen 0 2560x1600x24 -nolisten tcp"
status=0
echo "== with shared memory"
xvfb-run -a -s "$server" "$x11test" "$@" "$module" "$scratch/expected" "$scratch/shm" || status=1
echo "== without shared memory"
xvfb-run -a -s "$server -extension MIT-SHM" "$x11test" "$@" "$module" "$scratch/expected" "$scratch/plain" || status=1
echo "== as a strict XEmbed embedder"
not_embedded=(--skip dancer-opening --skip dancer-window --skip dancer-window-manager-close
  --skip controller-destroyed-with-dancer-open --skip dancer-pixels)
[ $# -gt 0 ] && not_embedded=()
xvfb-run -a -s "$server" "$x11test" --xembed strict "${not_embedded[@]}" "$@" "$module" "$scratch/expected" \
  "$scratch/xembed" || status=1
echo "== under a window manager"
dancer_checks=(--only dancer-opening --only dancer-window --only dancer-window-manager-close)
[ $# -gt 0 ] && dancer_checks=("$@")
# The window manager runs for as long as the checks do; the test host waits
# for it to announce itself.
xvfb-run -a -s "$server" sh -c 'openbox --sm-disable >/dev/null 2>&1 & wm=$!; "$@"; s=$?; kill $wm; exit $s' \
  run-under-openbox "$x11test" --window-manager "${dancer_checks[@]}" "$module" "$scratch/expected" "$scratch/wm" ||
  status=1
exit $status
