#!/usr/bin/env bash
# Renders every snapshot frame with the native program and with the Windows
# program under Wine, and fails unless both wrote the same files byte for
# byte. The canvas, text, images, mascot and editor are the same code on both
# platforms; any difference (a maths library rounding another way, a compiler
# contracting a float expression) would make a window on Windows disagree
# with the headless frames it is tested against.
#
#   compare-with-windows.sh RUN_UNDER_WINE PREFIX NATIVE_PROGRAM WINDOWS_PROGRAM.exe SCRATCH_DIR
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: compare-with-windows.sh RUN_UNDER_WINE PREFIX NATIVE WINDOWS.exe SCRATCH" >&2; exit 2; }
run_under_wine=$1 prefix=$2 native=$3 windows=$4 scratch=$5

rm -rf "$scratch"
mkdir -p "$scratch/native" "$scratch/windows"
"$native" "$scratch/native" >/dev/null
"$run_under_wine" --prefix "$prefix" "$windows" "$scratch/windows" >/dev/null

status=0
count=0
for file in "$scratch/native"/*.png; do
  name=$(basename "$file")
  count=$((count + 1))
  if [ ! -f "$scratch/windows/$name" ]; then
    echo "missing from the Windows run: $name"
    status=1
  elif ! cmp -s "$file" "$scratch/windows/$name"; then
    echo "differs: $name"
    status=1
  fi
done
extra=$(comm -13 <(ls "$scratch/native") <(ls "$scratch/windows"))
[ -z "$extra" ] || { echo "only in the Windows run: $extra"; status=1; }
[ "$count" -gt 0 ] || { echo "the native program wrote no frames"; status=1; }
[ $status -eq 0 ] && echo "$count frames identical on Linux and Windows"
exit $status
