#!/usr/bin/env bash
# The Linux window checks end to end: draws the headless frames with the
# native snapshot program, then runs the X11 test host twice on a virtual
# display of its own (Xvfb through xvfb-run, 2560 x 1600 at 24 bits): once
# with the server's shared-memory extension, once without it (the view then
# sends plain images in strips).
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
rm -rf "$scratch"
mkdir -p "$scratch/expected"
"$snapshot" "$scratch/expected" >/dev/null
server="-screen 0 2560x1600x24 -nolisten tcp"
status=0
echo "== with shared memory"
xvfb-run -a -s "$server" "$x11test" "$@" "$module" "$scratch/expected" "$scratch/shm" || status=1
echo "== without shared memory"
xvfb-run -a -s "$server -extension MIT-SHM" "$x11test" "$@" "$module" "$scratch/expected" "$scratch/plain" || status=1
exit $status
