#!/usr/bin/env bash
# Whole-program timing of the saver, offscreen (800x600 unless SIZE says otherwise): the
# time from start to the first presented frame (a run that ends right after the loading
# screen) and the frame time of the scene (the difference between a long and an empty
# run, per frame). Arguments after the first three go to the saver (--data, --no-shaders).
# Usage: [SIZE=WxH] bench/saver_timing.sh [build-dir] [frames] [runs] [saver options...]
set -euo pipefail

build="${1:-build}"
frames="${2:-600}"
runs="${3:-5}"
shift $(($# < 3 ? $# : 3))
extra=("$@")
size="${SIZE:-800x600}"
saver="$build/src/kelvo-3d-saver"
[[ -x "$saver" ]] || { echo "no saver at $saver (build first)" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch"

# Wall-clock seconds of one run.
run_once() {
  local start end
  start=$(date +%s.%N)
  "$saver" /s --headless --size "$size" --dt 0.04 --seed 1 --clock 12:00:00 --frames "$1" \
    ${extra[@]+"${extra[@]}"} > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# The median of the runs.
median() {
  local n=$1
  shift
  local -a times=()
  for _ in $(seq "$runs"); do times+=("$(run_once "$n")"); done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

empty=$(median 0)
full=$(median "$frames")
per_frame=$(echo "($full - $empty) * 1000 / $frames" | bc -l)
printf 'start to first presented frame (and teardown): %.3f s (median of %d)\n' "$empty" "$runs"
printf '%d frames: %.3f s; frame time: %.2f ms (%.0f frames per second)\n' "$frames" "$full" \
  "$per_frame" "$(echo "1000 / $per_frame" | bc -l)"
