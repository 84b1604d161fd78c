#!/usr/bin/env bash
# Runs sovrita-setup-check under Wine in the installer's own prefix (installs
# write into Program Files and the registry of the prefix they run in).
#
#   run-setup-checks.sh RUN_UNDER_WINE PREFIX CHECK.exe SETUP.exe MODULE TESTHOST.exe
#
# It empties C:\sovrita-checks in the prefix first: the scratch folder of
# the checks, where they also lay out the links the uninstall must not follow.
# Links an interrupted run left where the setup program installs (which no
# Windows call can remove under Wine without their targets) go too.
set -euo pipefail
[ $# -eq 6 ] || { echo "usage: run-setup-checks.sh RUN_UNDER_WINE PREFIX CHECK.exe SETUP.exe MODULE TESTHOST.exe" >&2; exit 2; }
runner=$1 prefix=$2 check=$3 setup=$4 module=$5 testhost=$6

# Creates the prefix on first use.
"$runner" --prefix "$prefix" "$check" --prefix-only

# rm does not follow the links an earlier run left there.
drive_c="$prefix/drive_c"
scratch="$drive_c/sovrita-checks"
rm -rf "$scratch" "$drive_c/Program Files/Yarbo" "$drive_c/Program Files/Common Files/VST3/Sovrita.vst3" \
  "$drive_c"/users/*/AppData/Roaming/Sovrita
mkdir -p "$scratch"

start=$(date +%s)
status=0
"$runner" --prefix "$prefix" "$check" "$setup" "$module" "$testhost" || status=$?
echo "setup checks under Wine took $(( $(date +%s) - start )) s"
exit "$status"
