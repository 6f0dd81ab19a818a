#!/usr/bin/env bash
# Frame time of the sky scene (bench/sky_scene: sky box, sun with flares, lit models, four
# busy smoke emitters, billboards, a point light's flare) at 1024x768.
# Usage: bench/sky_timing.sh [build-dir] [frames] [runs]
set -euo pipefail

build="${1:-build}"
here="$(cd "$(dirname "$0")" && pwd)"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
cp -r "$here/sky_scene/Data" "$data/"
# The sphere that rises in front of the sun.
mkdir -p "$data/Data/Meshes"
cp "$build/assets/Data/Editor/Meshes/Sphere.EMD" "$data/Data/Meshes/hider.EMD"
SIZE=1024x768 "$here/saver_timing.sh" "$build" "${2:-300}" "${3:-3}" --data "$data"
