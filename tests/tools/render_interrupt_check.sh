#!/bin/sh
# Ctrl-C (SIGINT) or SIGTERM during a render: the hidden temporary file is
# removed, an earlier OUT stays as it was, and the run ends as stopped by the
# signal (status 130 or 143 as a shell reports it). The render is a long
# generated phrase in one-sample blocks, so it is surely still running when
# its temporary file appears and the signal is sent.
#
# Usage: render_interrupt_check.sh PATH/TO/sovrita-render PATH/TO/sovrita-voicegen SCRATCH-FOLDER
set -u
. "$(dirname "$0")/render_check_lib.sh"
render=$1
voicegen=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch" || exit 2
"$voicegen" "$scratch/in.wav" --rate 8000 --seconds 120 >/dev/null || exit 2
failures=0

# stops SIGNAL EXPECTED-STATUS
stops() {
  signal=$1
  expected=$2
  # A shell without job control starts background jobs with SIGINT ignored;
  # env gives the renderer the default disposition, as an interactive shell would.
  env --default-signal=INT "$render" "$scratch/in.wav" "$scratch/out.wav" --block 1 2>"$scratch/.stderr" &
  pid=$!
  if ! wait_for_partial "$scratch" 'out\.wav' "$pid"; then
    echo "FAIL: $signal: no temporary file appeared while rendering"
    failures=$((failures + 1))
    return
  fi
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  left=$(ls -A "$scratch" | grep -v -e '^\.stderr$' -e '^in\.wav$' -e '^out\.wav$')
  last=$(tail -n 1 "$scratch/.stderr")
  if [ "$status" -ne "$expected" ] || [ -n "$left" ] || [ "$last" != "sovrita-render: interrupted; nothing written" ]; then
    echo "FAIL: $signal: exit $status (want $expected), last stderr line: $last${left:+, left files: $left}"
    failures=$((failures + 1))
  fi
}

stops INT 130
stops TERM 143
if [ -e "$scratch/out.wav" ]; then
  echo "FAIL: an interrupted render wrote out.wav"
  failures=$((failures + 1))
fi

# An earlier OUT survives an interrupted render untouched.
echo "earlier render" >"$scratch/out.wav"
stops INT 130
if [ "$(cat "$scratch/out.wav")" != "earlier render" ]; then
  echo "FAIL: an interrupted render changed the earlier out.wav"
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "interrupted renders leave no file behind and exit as stopped by their signal"
