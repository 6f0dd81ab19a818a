#!/usr/bin/env bash
# CPU use and frame rate of the saver full screen on a 1920x1080 Xvfb display (or another
# size: a small one shows the cap where this machine draws more than 60 frames) after
# loading: with the shipped settings (a cap of 60), uncapped, with another cap, on battery
# power (a made-up power-supply folder), and with its window unmapped (nothing to see; the
# test window, as full screen ends when it loses the focus). CPU use is (user + system
# time) / wall time of the measured span, as a percentage of one core; the frame rate is
# that of a second run of a fixed number of frames, timed from the end of loading. Run it
# on an idle machine.
# Usage: bench/power_timing.sh [build-dir] [seconds] [cap] [WxH]
set -euo pipefail

build="$(cd "${1:-build}" && pwd)"
seconds="${2:-30}"
cap="${3:-10}"
screen="${4:-1920x1080}"
here="$(cd "$(dirname "$0")" && pwd)"
[[ -x "$build/src/kelvo-3d-saver" ]] || { echo "no saver in $build (build first)" >&2; exit 1; }

inner="$(mktemp)"
trap 'rm -f "$inner"' EXIT
cat > "$inner" <<'INNER'
set -euo pipefail
saver="$1"; seconds="$2"; cap="$3"
scratch="$(mktemp -d)"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch" KELVO_NO_DIALOGS=1
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
power="$scratch/power"
mkdir -p "$power/AC" "$power/BAT0"
echo Mains > "$power/AC/type"; echo 0 > "$power/AC/online"
echo Battery > "$power/BAT0/type"; echo Discharging > "$power/BAT0/status"
loaded() {
  for _ in $(seq 3000); do grep -q "All Data Was Loaded." "$scratch/log" 2> /dev/null && return; sleep 0.01; done
}
# Frames a second over 300 frames drawn after loading.
rate() {
  local mode="$1"; shift
  "$saver" "$mode" --no-sound --log "$scratch/log" --frames 300 "$@" > /dev/null 2>&1 &
  local pid=$!
  loaded
  local t0; t0=$(date +%s.%N)
  wait "$pid" || true
  local t1; t1=$(date +%s.%N)
  rm -f "$scratch/log"
  echo "300 / ($t1 - $t0)" | bc -l | xargs printf '%.1f'
}
measure() {
  local label="$1" hide="$2" mode="$3"; shift 3
  local fps="-"
  [[ "$hide" == 1 ]] || fps="$(rate "$mode" "$@")"
  "$saver" "$mode" --no-sound --log "$scratch/log" "$@" > /dev/null 2>&1 &
  local pid=$!
  loaded
  sleep 2
  if [[ "$hide" == 1 ]]; then
    xdotool search --name "^Kelvo 3D Saver$" | while read -r w; do xdotool windowunmap "$w"; done
    sleep 1
  fi
  local t0 c0 t1 c1
  t0=$(date +%s.%N); c0=$(ticks "$pid")
  sleep "$seconds"
  t1=$(date +%s.%N); c1=$(ticks "$pid")
  kill "$pid"; wait "$pid" || true
  rm -f "$scratch/log"
  echo "$label: $(echo "($c1 - $c0) / $(getconf CLK_TCK) / ($t1 - $t0) * 100" | bc -l | xargs printf '%.0f')% of one core, $fps frames a second"
}
measure "shipped settings (cap 60)" 0 /s
measure "uncapped" 0 /s --max-fps 0
measure "capped at $cap fps" 0 /s --max-fps "$cap"
KELVO_POWER_SUPPLY_DIR="$power" measure "shipped settings on battery (cap 30)" 0 /s
# Full screen ends when it loses the focus; the test window shows what hiding saves.
measure "test window shown" 0 /t
measure "test window hidden" 1 /t
rm -rf "$scratch"
INNER
"$here/../tests/platform/gfx/present/run_under_xvfb.sh" --screen "${screen}x24" \
  bash "$inner" "$build/src/kelvo-3d-saver" "$seconds" "$cap"
