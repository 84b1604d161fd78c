#!/usr/bin/env bash
# sovrita-render's batch against the same files rendered one by one, and the
# memory --plot costs on a ten-minute take.
#
#   1. Sings FILES takes of SECONDS s at 48 kHz (sovrita-voicegen).
#   2. Renders each alone (--report, as a batch measures pitch too) and adds
#      up their CPU time (user + system) and notes the largest peak RSS.
#   3. Renders them all as one batch with --jobs 1 and with --jobs JOBS and
#      takes their wall time, CPU time and peak RSS. A batch that uses its
#      cores fully takes total CPU / JOBS; the ratio printed is
#      wall / (total CPU / JOBS). On a machine shared with other work the
#      wall time also waits for the others, so the script prints the load
#      and the speed-up of JOBS workers over one under the same load.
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
read -r wall_one user_one sys_one rss_one <<<"$(measure "$render" "${settings[@]}" --out-dir "$scratch/batch" \
  --jobs 1 --force --quiet "$scratch/in")"
read -r wall user sys rss_batch <<<"$(measure "$render" "${settings[@]}" --out-dir "$scratch/batch" --jobs "$jobs" \
  --force --quiet "$scratch/in")"
ideal=$(echo "$cpu_total / $jobs" | bc -l)
printf 'alone: %d files of %d s, total CPU %.2f s, largest peak RSS %.1f MiB\n' "$files" "$seconds" "$cpu_total" \
  "$(echo "$rss_alone / 1024" | bc -l)"
printf 'batch: --jobs 1, wall %.2f s (CPU %.2f s), peak RSS %.1f MiB\n' "$wall_one" \
  "$(echo "$user_one + $sys_one" | bc -l)" "$(echo "$rss_one / 1024" | bc -l)"
printf 'batch: --jobs %d, wall %.2f s (CPU %.2f s), ideal %.2f s, wall/ideal %.3f, speed-up over --jobs 1 %.2fx, peak RSS %.1f MiB\n' \
  "$jobs" "$wall" "$(echo "$user + $sys" | bc -l)" "$ideal" "$(echo "$wall / $ideal" | bc -l)" \
  "$(echo "$wall_one / $wall" | bc -l)" "$(echo "$rss_batch / 1024" | bc -l)"

"$voicegen" "$scratch/long.wav" --rate 48000 --seconds 600 --seed 7 >/dev/null
read -r wall_report user_report sys_report rss_report <<<"$(measure "$render" "$scratch/long.wav" "$scratch/long-out.wav" "${settings[@]}" \
  --report --quiet)"
read -r wall_plot user_plot sys_plot rss_plot <<<"$(measure "$render" "$scratch/long.wav" "$scratch/long-out.wav" "${settings[@]}" \
  --report --plot "$scratch/long.png" --quiet)"
printf 'ten minutes: --report CPU %.2f s (wall %.2f s), peak RSS %.1f MiB; with --plot CPU %.2f s (wall %.2f s), peak RSS %.1f MiB; picture %s bytes\n' \
  "$(echo "$user_report + $sys_report" | bc -l)" "$wall_report" "$(echo "$rss_report / 1024" | bc -l)" \
  "$(echo "$user_plot + $sys_plot" | bc -l)" "$wall_plot" "$(echo "$rss_plot / 1024" | bc -l)" \
  "$(stat -c %s "$scratch/long.png")"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
