#!/bin/sh
# sovrita-render refuses option values it cannot read the way a user would
# expect: exit status 1, exactly one line on stderr naming the option, nothing
# on stdout and no file written. Each case below rendered something before
# (hex read as 0, an underflow as the top of the range) or must keep failing.
#
# Usage: render_refusals_check.sh PATH/TO/sovrita-render SCRATCH-FOLDER
set -u
render=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch" || exit 2
failures=0

# refuses EXPECTED-STDERR-LINE ARGS...
refuses() {
  expected=$1
  shift
  "$render" "$scratch/in.wav" "$scratch/out.wav" "$@" >"$scratch/.stdout" 2>"$scratch/.stderr"
  status=$?
  lines=$(wc -l <"$scratch/.stderr")
  got=$(cat "$scratch/.stderr")
  left=$(ls -A "$scratch" | grep -v '^\.std')
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || [ "$got" != "$expected" ] || [ -s "$scratch/.stdout" ] ||
     [ -n "$left" ]; then
    echo "FAIL: $*: exit $status, $lines stderr line(s): $got${left:+, left files: $left}"
    failures=$((failures + 1))
  fi
}

refuses "sovrita-render: --detune 0x1B0: not a number" --detune 0x1B0
refuses "sovrita-render: --tempo 0x78: not a number" --tempo 0x78
refuses "sovrita-render: --mix inf: not a number" --mix inf
refuses "sovrita-render: --mix nan: not a number" --mix nan
refuses "sovrita-render: --speed 100ms: not a number" --speed 100ms
refuses "sovrita-render: --output 1e999: out of range -24 to 12 dB" --output 1e999
refuses "sovrita-render: --detune 1e-400: out of range 415 to 466 Hz" --detune 1e-400

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all refusals exit 1 with one line"
