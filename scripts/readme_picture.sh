#!/usr/bin/env bash
# The README's picture: one frame of the built-in scene, rendered offscreen at 1920x1080
# and stored at 960x540 as docs/kelvo-3d-saver.jpg. The run is repeatable (fixed frame
# time, seed and clock), so the same build gives the same picture.
# Usage: scripts/readme_picture.sh [build-dir] [seconds into the film] [seed]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
seconds="${2:-8}"
seed="${3:-7}"
out="$here/../docs/kelvo-3d-saver.jpg"
saver="$build/src/kelvo-3d-saver"
[[ -x "$saver" ]] || { echo "no saver in $build (build first)" >&2; exit 1; }
command -v convert > /dev/null || { echo "ImageMagick's convert is missing (Debian package imagemagick)" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The scene's frame n is presented after the two of the loading screen; keeping every
# (n + 1)th present keeps the first one and that frame.
frames=$(awk -v s="$seconds" 'BEGIN { printf "%d", s / 0.04 }')
env XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch" \
  "$saver" /s --headless --size 1920x1080 --dt 0.04 --seed "$seed" --clock 22:40:00 \
  --frames "$frames" --capture "$scratch/frames" --capture-every $((frames + 1)) > /dev/null
convert "$scratch/frames/frame-000002.png" -resize 960x540 -strip -quality 88 "$out"
echo "$out: frame $frames (${seconds} s) of seed $seed"
