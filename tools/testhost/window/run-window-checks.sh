#!/usr/bin/env bash
# The window checks end to end: draws the headless frames with the native
# snapshot program, then runs the Windows window test under Wine on its own
# virtual display against the Windows module and those frames.
#
#   run-window-checks.sh SNAPSHOT_PROGRAM RUN_UNDER_WINE PREFIX WINDOWTEST.exe MODULE SCRATCH [--only CHECK]...
#
# SCRATCH receives the expected frames, the plug-in's user folder and, for
# a failed comparison, the screen's picture (SCRATCH/screens).
set -euo pipefail
[ $# -ge 6 ] || { echo "usage: run-window-checks.sh SNAPSHOT RUN_UNDER_WINE PREFIX WINDOWTEST.exe MODULE SCRATCH [--only CHECK]..." >&2; exit 2; }
snapshot=$1 wine_runner=$2 prefix=$3 windowtest=$4 module=$5 scratch=$6
shift 6
rm -rf "$scratch"
mkdir -p "$scratch/expected"
"$snapshot" "$scratch/expected" >/dev/null
exec "$wine_runner" --prefix "$prefix" --display "$windowtest" "$module" "$scratch/expected" "$scratch" "$@"
