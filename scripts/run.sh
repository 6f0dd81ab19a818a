#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and starts the saver: in its
# test window when a display is there (Space or closing the window ends it), otherwise
# offscreen for a few seconds, writing the frames it shows to a folder it names.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
jobs="${KELVO_JOBS:-$(nproc)}"

bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$jobs"

saver="$build/src/kelvo-3d-saver"
echo
"$saver" --version

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "Starting the test window (Space or closing the window ends it)..."
  exec "$saver" /t
fi

frames="$build/frames"
rm -rf "$frames"
echo "No display: running offscreen for 6 seconds of scene time at 800x600..."
"$saver" /s --headless --size 800x600 --frames 150 --dt 0.04 --capture "$frames" \
  --capture-every 25
echo "Frames written to $frames:"
ls "$frames"
echo "(Run 'kelvo-3d-saver --help' for every option; the program is $saver.)"
