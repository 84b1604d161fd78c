#!/usr/bin/env bash
# sovrita-render's batch against the same files rendered one by one, and the
# memory --plot costs on a ten-minute take.
#
#   1. Sings FILES takes of SECONDS s at 48 kHz (sovrita-voicegen).
#   2. Renders each alone (--report, as a batch measures pitch too) and adds
#      up their CPU time (user + system) and notes the largest peak RSS.
#   3. Renders them all as one batch with --jobs JOBS and takes its wall time
#      and peak RSS. A batch that uses its cores fully takes
#      total CPU / JOBS; the ratio printed is wall / (total CPU / JOBS).
#   4. Renders a ten-minute take with --report, then with --report --plot,
#      and prints both peak RSS figures and the picture's size.
#
# Usage: bench/render_batch_bench.sh [BUILD_DIR] [SCRATCH] [FILES] [SECONDS] [JOBS]
#        (defaults: build/native, /tmp/sovrita-batch-bench, 16, 60, 2)
# Needs sovrita-render and sovrita-voicegen built in BUILD_DIR, and GNU time.
set -euo pipefail

build=${1:-build/native}
scratch=${2:-/tmp/sovrita-batch-bench}
files=${3:-16}
seconds=${4:-60}
jobs=${5:-2}
render="$build/tools/render/sovrita-render"
voicegen="$build/tools/voicegen-cli/sovrita-voicegen"
settings=(--key C --scale major --speed 25)

rm -rf "$scratch"
mkdir -p "$scratch/in" "$scratch/alone" "$scratch/batch"
for n in $(seq 1 "$files"); do
  "$voicegen" "$(printf '%s/in/take%02d.wav' "$scratch" "$n")" --rate 48000 --seconds "$seconds" --seed "$n" >/dev/null
done
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"

# GNU time: elapsed, user, system, peak RSS in KiB.
measure() { /usr/bin/time -f '%e %U %S %M' -o "$scratch/.time" "$@" >/dev/null 2>&1; cat "$scratch/.time"; }

cpu_total=0
rss_alone=0
for f in "$scratch"/in/*.wav; do
  read -r _ user sys rss <<<"$(measure "$render" "$f" "$scratch/alone/$(basename "$f")" "${settings[@]}" --report --quiet)"
  cpu_total=$(echo "$cpu_total + $user + $sys" | bc -l)
  [ "$rss" -gt "$rss_alone" ] && rss_alone=$rss
done
read -r wall user sys rss_batch <<<"$(measure "$render" "${settings[@]}" --out-dir "$scratch/batch" --jobs "$jobs" \
  --quiet "$scratch/in")"
ideal=$(echo "$cpu_total / $jobs" | bc -l)
printf 'alone: %d files of %d s, total CPU %.2f s, largest peak RSS %.1f MiB\n' "$files" "$seconds" "$cpu_total" \
  "$(echo "$rss_alone / 1024" | bc -l)"
printf 'batch: --jobs %d, wall %.2f s (CPU %.2f s), ideal %.2f s, wall/ideal %.3f, peak RSS %.1f MiB\n' "$jobs" \
  "$wall" "$(echo "$user + $sys" | bc -l)" "$ideal" "$(echo "$wall / $ideal" | bc -l)" \
  "$(echo "$rss_batch / 1024" | bc -l)"

"$voicegen" "$scratch/long.wav" --rate 48000 --seconds 600 --seed 7 >/dev/null
read -r wall_report _ _ rss_report <<<"$(measure "$render" "$scratch/long.wav" "$scratch/long-out.wav" "${settings[@]}" \
  --report --quiet)"
read -r wall_plot _ _ rss_plot <<<"$(measure "$render" "$scratch/long.wav" "$scratch/long-out.wav" "${settings[@]}" \
  --report --plot "$scratch/long.png" --quiet)"
printf 'ten minutes: --report %.2f s, peak RSS %.1f MiB; with --plot %.2f s, peak RSS %.1f MiB; picture %s bytes\n' \
  "$wall_report" "$(echo "$rss_report / 1024" | bc -l)" "$wall_plot" "$(echo "$rss_plot / 1024" | bc -l)" \
  "$(stat -c %s "$scratch/long.png")"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
