#!/bin/sh
# sovrita-render's messages as a user meets them: for values and names it
# refuses, exit status 1, exactly the expected line(s) on stderr (a notice for
# an old option name, then the one-line error), nothing on stdout and no file
# written; --help prints the usage on stdout and exits 0 whatever else is on
# the line.
#
# Usage: render_refusals_check.sh PATH/TO/sovrita-render SCRATCH-FOLDER
set -u
render=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch" || exit 2
failures=0

# refuses EXPECTED-STDERR ARGS...   (EXPECTED-STDERR may hold several lines)
refuses() {
  expected=$1
  shift
  "$render" "$scratch/in.wav" "$scratch/out.wav" "$@" >"$scratch/.stdout" 2>"$scratch/.stderr"
  status=$?
  got=$(cat "$scratch/.stderr")
  left=$(ls -A "$scratch" | grep -v '^\.std')
  if [ "$status" -ne 1 ] || [ "$got" != "$expected" ] || [ -s "$scratch/.stdout" ] || [ -n "$left" ]; then
    echo "FAIL: $*: exit $status, stderr: $got${left:+, left files: $left}"
    failures=$((failures + 1))
  fi
}

nl='
'
p="sovrita-render:"

# Numbers: only decimal, the whole value.
refuses "$p --detune 0x1B0: not a number" --detune 0x1B0
refuses "$p --tempo 0x78: not a number" --tempo 0x78
refuses "$p --mix inf: not a number" --mix inf
refuses "$p --mix nan: not a number" --mix nan
refuses "$p --speed 100ms: not a number" --speed 100ms
refuses "$p --speed fast: not a number" --speed=fast
refuses "$p --gain 1e999: out of range -24 to 12 dB" --gain 1e999
refuses "$p --detune 1e-400: out of range 415 to 466 Hz" --detune 1e-400
refuses "$p --report takes no value" --report=1

# Misspelt options and names: the nearest valid ones, else the list.
refuses "$p unknown option --sped (did you mean --speed?)" --sped 25
refuses "$p unknown option --Key (did you mean --key?)" --Key=A
refuses "$p unknown option --low_latency (did you mean --low-latency?)" --low_latency
refuses "$p unknown option --volume (see --help)" --volume 3
refuses "$p --preset soft-duat: unknown preset (did you mean \"Soft Duet\"?)" --preset soft-duat
refuses "$p --preset natural_fx: unknown preset (did you mean \"Natural Fix\"?)" --preset natural_fx
refuses "$p --key H: unknown key (valid: C, C#, D, D#, E, F, F#, G, G#, A, A#, B or flats such as Bb)" --key H
refuses "$p --key C#m: unknown key (did you mean \"C#\"?)" --key=C#m
refuses "$p --scale harmonik minor: unknown scale (did you mean \"harmonic minor\"?)" --scale "harmonik minor"
refuses "$p --scale dorain: unknown scale (did you mean \"Dorian\"?)" --scale dorain
refuses "$p --character Dri: unknown character (did you mean \"Drive\"?)" --character Dri

# The key is found with the scale, or given with it.
refuses "$p --scale cannot go with --key auto: the scale is found with the key" --key auto --scale major

# Old option names: a notice, then what they did before.
refuses "$p --output is now --gain$nl$p --output 1e999: out of range -24 to 12 dB" --output 1e999
refuses "$p --rate is now --stutter-rate$nl$p --rate 1/64: unknown stutter rate (did you mean \"1/4\"?)" --rate 1/64
refuses "$p --output x.wav: --output is now --gain, the output level in dB; OUT is the second file name after IN" \
  --output x.wav

# The picture and the JSON report are checked before anything is rendered:
# neither may land in a missing folder, and the report never replaces audio.
refuses "$p $scratch/nowhere/take.png: the folder $scratch/nowhere does not exist (create it first)" \
  --plot "$scratch/nowhere/take.png"
refuses "$p --report-json $scratch/out.wav: is $scratch/out.wav, an audio file of this run" \
  --report-json "$scratch/out.wav"
refuses "$p $scratch/nowhere/r.json: the folder $scratch/nowhere does not exist (create it first)" \
  --report-json "$scratch/nowhere/r.json"

# --help: usage on stdout, exit 0, nothing on stderr, even after a mistake.
for args in "--help" "-h" "--sped 25 --help"; do
  # shellcheck disable=SC2086  # the words of args are separate arguments
  "$render" $args >"$scratch/.stdout" 2>"$scratch/.stderr"
  status=$?
  if [ "$status" -ne 0 ] || [ -s "$scratch/.stderr" ] || ! grep -q '^Usage: sovrita-render IN OUT' "$scratch/.stdout" ||
     ! grep -q 'Chop 1/32' "$scratch/.stdout"; then
    echo "FAIL: $args: exit $status, stderr: $(cat "$scratch/.stderr")"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all refusals exit 1 with their exact messages; --help exits 0"
