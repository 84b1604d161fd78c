#!/bin/sh
# sovrita-render --out-dir as a producer meets it: a folder of takes with one
# damaged file renders the good ones, names the bad one and exits 1 with a
# summary row per file; an existing output is left alone without --force;
# Ctrl-C (or SIGTERM) in the middle stops the batch with status 130 (143),
# leaves no partial file and still prints the summary of what finished; the
# JSON report lists every file.
#
# Usage: render_batch_check.sh PATH/TO/sovrita-render PATH/TO/sovrita-voicegen SCRATCH-FOLDER
set -u
. "$(dirname "$0")/render_check_lib.sh"
render=$1
voicegen=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch/takes/verse" "$scratch/out" "$scratch/plots" || exit 2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$voicegen" "$scratch/takes/a.wav" --rate 16000 --seconds 2 --seed 1 >/dev/null || exit 2
"$voicegen" "$scratch/takes/verse/c.wav" --rate 16000 --seconds 2 --seed 2 >/dev/null || exit 2
printf 'RIFF$\000\000\000WAVEfmt junk' >"$scratch/takes/b.wav"
echo "not audio" >"$scratch/takes/notes.txt"

# A damaged file among good ones, a folder as input.
"$render" --key C --scale major --out-dir "$scratch/out" --plot "$scratch/plots" --report-json "$scratch/report.json" \
  "$scratch/takes" >"$scratch/.stdout" 2>"$scratch/.stderr"
status=$?
[ "$status" -eq 1 ] || fail "damaged file: exit $status (want 1)"
[ "$(ls -A "$scratch/out" | tr '\n' ' ')" = "a.wav c.wav " ] || fail "damaged file: outputs $(ls -A "$scratch/out")"
[ "$(ls -A "$scratch/plots" | tr '\n' ' ')" = "a.png c.png " ] || fail "damaged file: pictures $(ls -A "$scratch/plots")"
grep -q "^sovrita-render: $scratch/takes/b.wav: cannot read" "$scratch/.stderr" || fail "damaged file not named on stderr"
grep -q "^$scratch/takes/b.wav  *failed: " "$scratch/.stdout" || fail "no failed row in the summary"
grep -q "^$scratch/takes/verse/c.wav  *2.0 s " "$scratch/.stdout" || fail "no row for the file in the subfolder"
tail -n 1 "$scratch/.stderr" | grep -q "rendered 2 of 3 files into $scratch/out in .*, 1 failed$" ||
  fail "end line: $(tail -n 1 "$scratch/.stderr")"
[ "$(grep -c '"status": ' "$scratch/report.json")" -eq 3 ] || fail "the JSON report does not list three files"
grep -q '"status": "failed"' "$scratch/report.json" || fail "the JSON report misses the failure"

# An existing output is not overwritten without --force.
echo "earlier render" >"$scratch/out/a.wav"
"$render" --key C --out-dir "$scratch/out" "$scratch/takes/a.wav" >/dev/null 2>"$scratch/.stderr"
status=$?
[ "$status" -eq 1 ] || fail "existing output: exit $status (want 1)"
[ "$(cat "$scratch/out/a.wav")" = "earlier render" ] || fail "existing output was overwritten"
grep -q "a.wav: exists (--force overwrites it)" "$scratch/.stderr" || fail "existing output: $(cat "$scratch/.stderr")"
"$render" --key C --out-dir "$scratch/out" --force "$scratch/takes/a.wav" >/dev/null 2>&1 ||
  fail "--force: exit $?"
[ "$(cat "$scratch/out/a.wav")" != "earlier render" ] || fail "--force did not overwrite"

# Ctrl-C in the middle: long takes in one-sample blocks, so the signal
# surely arrives while the first ones render; one worker, so the others
# have not started.
mkdir -p "$scratch/long" "$scratch/stopped" || exit 2
for n in 1 2 3; do
  "$voicegen" "$scratch/long/take$n.wav" --rate 8000 --seconds 60 --seed $n >/dev/null || exit 2
done
stops() {
  signal=$1
  expected=$2
  rm -rf "$scratch/stopped"
  mkdir -p "$scratch/stopped"
  env --default-signal=INT "$render" --out-dir "$scratch/stopped" --jobs 1 --block 1 "$scratch/long" \
    >"$scratch/.stdout" 2>"$scratch/.stderr" &
  pid=$!
  if ! wait_for_partial "$scratch/stopped" 'take1\.wav' "$pid"; then
    fail "$signal: no temporary file appeared while rendering"
    return
  fi
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq "$expected" ] || fail "$signal: exit $status (want $expected)"
  [ -z "$(ls -A "$scratch/stopped")" ] || fail "$signal: left $(ls -A "$scratch/stopped")"
  grep -q "^$scratch/long/take1.wav  *interrupted; nothing written" "$scratch/.stdout" ||
    fail "$signal: summary: $(cat "$scratch/.stdout")"
  grep -q "^$scratch/long/take3.wav  *not started" "$scratch/.stdout" || fail "$signal: take3 not listed as not started"
  tail -n 1 "$scratch/.stderr" | grep -q "rendered 0 of 3 files into .*, interrupted$" ||
    fail "$signal: end line: $(tail -n 1 "$scratch/.stderr")"
}
stops INT 130
stops TERM 143

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "batches render the good files, name the bad ones, keep existing outputs and stop cleanly"
