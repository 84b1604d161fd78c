#!/usr/bin/env bash
# Runs sovrita-setup-check under Wine in the installer's own prefix (installs
# write into Program Files and the registry of the prefix they run in).
#
#   run-setup-checks.sh RUN_UNDER_WINE PREFIX CHECK.exe SETUP.exe MODULE TESTHOST.exe
#
# Before the checks it lays out C:\sovrita-checks in the prefix with the
# symbolic links the uninstall must not follow: one inside a bundle, one that
# is the bundle, each pointing at a folder holding keep.txt.
set -euo pipefail
[ $# -eq 6 ] || { echo "usage: run-setup-checks.sh RUN_UNDER_WINE PREFIX CHECK.exe SETUP.exe MODULE TESTHOST.exe" >&2; exit 2; }
runner=$1 prefix=$2 check=$3 setup=$4 module=$5 testhost=$6

# Creates the prefix on first use.
"$runner" --prefix "$prefix" "$check" --prefix-only

scratch="$prefix/drive_c/sovrita-checks"
rm -rf "$scratch"
mkdir -p "$scratch/outside" "$scratch/outside2" "$scratch/linked/VST3/Sovrita.vst3/Contents/x86_64-win" \
  "$scratch/rootlink/VST3"
printf 'keep\n' >"$scratch/outside/keep.txt"
printf 'keep\n' >"$scratch/outside2/keep.txt"
printf 'module\n' >"$scratch/linked/VST3/Sovrita.vst3/Contents/x86_64-win/Sovrita.vst3"
ln -s "$scratch/outside" "$scratch/linked/VST3/Sovrita.vst3/Contents/outside-link"
ln -s "$scratch/outside2" "$scratch/rootlink/VST3/Sovrita.vst3"

start=$(date +%s)
status=0
"$runner" --prefix "$prefix" "$check" "$setup" "$module" "$testhost" || status=$?
echo "setup checks under Wine took $(( $(date +%s) - start )) s"
exit "$status"
