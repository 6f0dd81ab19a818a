#!/usr/bin/env bash
# Builds everything into build/ and shows what the saver carries. Until the saver can play
# its scene, that is its version, its embedded media archive and an integrity test of it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
jobs="${KELVO_JOBS:-2}"

bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$jobs"

saver="$build/src/kelvo-3d-saver"
packer="$build/tools/kelvo-archive"
archive="$build/media.rar"

echo
"$saver" --version
"$saver"
echo
echo "== kelvo-archive list media.rar"
"$packer" list "$archive"
echo
echo "== kelvo-archive test media.rar"
"$packer" test "$archive"
