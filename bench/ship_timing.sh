#!/usr/bin/env bash
# What the ship costs a frame: the default scene offscreen with the ship and without it
# (the scene with everything between "ship: begin" and "ship: end" taken out), side by
# side in one farm-bench run, A with, B without, pair by pair. Both fire a broadside at
# 4 s (the trigger finds no ship in B), so the frames include the flashes and the smoke;
# with QUIET=1 neither fires, and the ship only rolls in the swell.
# The frame time is (time of FRAMES frames - time of no frame) / FRAMES, each a median.
# Usage: [SIZE=WxH] [LP_NUM_THREADS=N] [QUIET=1] bench/ship_timing.sh [build-dir] [frames] [runs]
set -euo pipefail

build="${1:-build}"
frames="${2:-500}"
runs="${3:-5}"
size="${SIZE:-1024x768}"
here="$(cd "$(dirname "$0")" && pwd)"
saver="$(cd "$build" && pwd)/src/kelvo-3d-saver"
[[ -x "$saver" ]] || { echo "no saver at $saver (build first)" >&2; exit 1; }
command -v farm-bench > /dev/null || { echo "farm-bench is needed" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fire='<Node><Name val="bench fire"/><TreePath val="logic"/><Type val="Triger"/><Properties><TimeToSend val="4"/><command><Node val="ship"/><command val="Link"/><p1 val="broadside_starboard"/></command></Properties></Node>'
for variant in with without; do
  mkdir -p "$scratch/$variant/Data"
  awk -v variant="$variant" -v fire="$fire" '
    /<!-- ship: begin/ { if (variant == "without") skip = 1 }
    /<\/SceneObjects>/ { if (ENVIRON["QUIET"] != "1") print fire }
    !skip { print }
    /<!-- ship: end/ { skip = 0 }' "$here/../data/Scene.xml" > "$scratch/$variant/Data/Scene.xml"
done

# One saver run as farm-bench starts it: its own settings folder, output thrown away.
cmd() {
  echo "env XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch $saver /s --headless" \
       "--size $size --dt 0.04 --seed 1 --clock 12:00:00 --no-sound --frames $2 --data $scratch/$1"
}

# The median wall seconds of A or B in a farm-bench report.
median_wall() { awk -v who="$2" '$1 == who && $2 == "wall" { print $5 }' "$1"; }

echo "LP_NUM_THREADS=${LP_NUM_THREADS:-(all)}, $size, $frames frames of 0.04 s," \
     "$([[ ${QUIET:-0} == 1 ]] && echo "no broadside" || echo "a broadside at 4 s")"
for n in "$frames" 0; do
  # shellcheck disable=SC2046
  farm-bench -n "$runs" --timeout 3000 --vs "$(cmd without "$n")" -- $(cmd with "$n") \
    | tee "$scratch/bench-$n.txt"
done
for who in A B; do
  full=$(median_wall "$scratch/bench-$frames.txt" "$who")
  empty=$(median_wall "$scratch/bench-0.txt" "$who")
  label=$([[ $who == A ]] && echo "with the ship" || echo "without it   ")
  printf '%s: start %.2f s, %d frames %.2f s; frame time %.1f ms\n' "$label" "$empty" "$frames" \
    "$full" "$(echo "($full - $empty) * 1000 / $frames" | bc -l)"
done
