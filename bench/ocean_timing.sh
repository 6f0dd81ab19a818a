#!/usr/bin/env bash
# Frame time of the sea with one mirrored model (bench/ocean_scene) at 1024x768, on the
# shader path and on the fixed path.
# Usage: bench/ocean_timing.sh [build-dir] [frames] [runs]
set -euo pipefail

build="${1:-build}"
here="$(cd "$(dirname "$0")" && pwd)"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
cp -r "$here/ocean_scene/Data" "$data/"
mkdir -p "$data/Data/Meshes"
cp "$build/assets/Data/Editor/Meshes/Sphere.EMD" "$data/Data/Meshes/"
for path in "" --no-shaders; do
  echo "ocean scene ${path:-(shaders)}:"
  SIZE=1024x768 "$here/saver_timing.sh" "$build" "${2:-300}" "${3:-3}" --data "$data" $path
done
