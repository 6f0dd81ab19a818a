#!/usr/bin/env bash
# CPU cost of the sound: the saver offscreen on bench/sound_scene (the sea as music and
# four looping effects, nothing drawn) for a number of seconds, recording the mix with
# --audio-out, against the same run with --no-sound. Prints the medians of user+system
# CPU seconds and the difference per second of sound.
# Usage: bench/sound_timing.sh [build-dir] [seconds] [runs]
set -euo pipefail

build="${1:-build}"
seconds="${2:-30}"
runs="${3:-5}"
here="$(cd "$(dirname "$0")" && pwd)"
saver="$build/src/kelvo-3d-saver"
[[ -x "$saver" ]] || { echo "no saver at $saver (build first)" >&2; exit 1; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch"
frames=$((seconds * 25))

# User plus system CPU seconds of one run.
cpu_once() {
  local TIMEFORMAT='%U %S'
  { time "$saver" /s --headless --size 64x48 --dt 0.04 --seed 1 --frames "$frames" \
      --data "$here/sound_scene" "$@" > /dev/null 2>&1; } 2>&1 | awk '{print $1 + $2}'
}

median() {
  local -a t=()
  for _ in $(seq "$runs"); do t+=("$(cpu_once "$@")"); done
  printf '%s\n' "${t[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

with=$(median --audio-out "$scratch/out.wav")
without=$(median --no-sound)
echo "cpu with sound: ${with} s, without: ${without} s for ${seconds} s of sound"
echo "sound: $(echo "($with - $without) * 1000 / $seconds" | bc -l | xargs printf '%.2f') ms of CPU per second of output"
