#!/bin/sh
# Loudness of the default scene as a listener hears it: the saver offscreen records its mix
# (--audio-out) for 180 s, and ffmpeg's EBU R 128 meter gives the integrated loudness, the
# loudness range and the true peak; sox draws a spectrogram of the first minute. With
# --broadsides two broadsides of ten guns are added at 45 s and 125 s, a gun every 0.4 s
# 60 to 90 units from the cameras, to hear them against the music.
#
# Usage: bench/loudness.sh BUILD_DIR OUT_DIR [--broadsides] [--seconds N]
# Writes OUT_DIR/NAME.wav, NAME.txt (the meter's summary and the loudest moments) and
# NAME-first-minute.png, NAME being "scene" or "broadsides".
set -eu

build=${1:?build directory}
out=${2:?output directory}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
broadsides=0
seconds=180
while [ $# -gt 0 ]; do
  case $1 in
    --broadsides) broadsides=1 ;;
    --seconds) seconds=$2; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

name=scene
set --
if [ $broadsides = 1 ]; then
  name=broadsides
  mkdir -p "$work/data/Data"
  # The default scene with twenty guns and the triggers that fire them.
  guns=""
  for side in 0 1; do
    at=$((45 + 80 * side))
    for k in 0 1 2 3 4 5 6 7 8 9; do
      x=$((k * 4 - 18))
      tenths=$((at * 10 + k * 4))
      file=cannon_$((k % 3 + 1)).ogg
      guns="$guns<Node><Name val=\"gun $side $k\"/><Type val=\"SFX\"/><Properties>
<x val=\"$x\"/><y val=\"2\"/><z val=\"10\"/><SFX val=\"Data\\Sound\\$file\"/>
<Distance val=\"600\"/><DistToFall val=\"60\"/><Volume val=\"1\"/>
<ActiveOnStartUp val=\"0\"/></Properties></Node>
<Node><Name val=\"fire $side $k\"/><Type val=\"Triger\"/><Properties>
<TimeToSend val=\"$((tenths / 10)).$((tenths % 10))\"/><command><Node val=\"gun $side $k\"/>
<command val=\"activate\"/></command></Properties></Node>"
    done
  done
  awk -v guns="$guns" '/<\/SceneObjects>/ { print guns } { print }' \
    "$here/../data/Scene.xml" > "$work/data/Data/Scene.xml"
  set -- --data "$work/data"
fi

frames=$((seconds * 25))
XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
  "$build/src/kelvo-3d-saver" /s --headless --size 320x180 --dt 0.04 --seed 1 \
  --frames "$frames" "$@" --audio-out "$out/$name.wav" > /dev/null 2>&1

{
  echo "$seconds s of the default scene$( [ $broadsides = 1 ] && echo ' with two broadsides')," \
       "recorded with --audio-out, measured with ffmpeg ebur128 (EBU R 128):"
  ffmpeg -hide_banner -nostats -i "$out/$name.wav" -af ebur128=peak=true -f null - 2>&1 |
    sed -n '/Summary:/,$p'
  echo "Loudest momentary (400 ms) and short-term (3 s) loudness:"
  ffmpeg -hide_banner -nostats -i "$out/$name.wav" -af ebur128 -f null - 2>&1 |
    grep -o 'M: *[-0-9.]* *S: *[-0-9.]*' | sed 's/M://; s/S://' |
    awk 'BEGIN { m = -200; s = -200 } { if ($1 + 0 > m) m = $1 + 0; if ($2 + 0 > s) s = $2 + 0 }
         END { printf "  M max %.1f LUFS, S max %.1f LUFS\n", m, s }'
} > "$out/$name.txt"
sox "$out/$name.wav" -n trim 0 60 remix 1,2 spectrogram -x 1600 -y 600 -z 90 \
  -t "Kelvo 3D Saver, default scene: the first minute" -o "$out/$name-first-minute.png"
cat "$out/$name.txt"
