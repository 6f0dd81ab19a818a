#!/usr/bin/env bash
# CPU use of the saver full screen on a 1920x1080 Xvfb display over a number of seconds
# after loading: uncapped, with a frame-rate cap, and with its window unmapped (nothing to
# see; the test window, as full screen ends when it loses the focus). CPU use is (user + system time) / wall time of the measured span, as a percentage
# of one core. Run it on an idle machine.
# Usage: bench/power_timing.sh [build-dir] [seconds] [cap]
set -euo pipefail

build="$(cd "${1:-build}" && pwd)"
seconds="${2:-30}"
cap="${3:-10}"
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
measure() {
  local label="$1" hide="$2" mode="$3"; shift 3
  "$saver" "$mode" --no-sound --log "$scratch/log" "$@" > /dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 300); do grep -q "All Data Was Loaded." "$scratch/log" 2> /dev/null && break; sleep 0.1; done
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
  echo "$label: $(echo "($c1 - $c0) / $(getconf CLK_TCK) / ($t1 - $t0) * 100" | bc -l | xargs printf '%.0f')% of one core"
}
measure "uncapped" 0 /s
measure "capped at $cap fps" 0 /s --max-fps "$cap"
# Full screen ends when it loses the focus; the test window shows what hiding saves.
measure "test window shown" 0 /t
measure "test window hidden" 1 /t
rm -rf "$scratch"
INNER
"$here/../tests/platform/gfx/present/run_under_xvfb.sh" --screen 1920x1080x24 \
  bash "$inner" "$build/src/kelvo-3d-saver" "$seconds" "$cap"
