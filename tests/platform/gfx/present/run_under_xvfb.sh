#!/usr/bin/env bash
# Runs a command on a private Xvfb screen (1024x768, 24 bits, or what --screen WxHxD says)
# with SDL on its X11 driver.
# Xvfb picks a free display number itself, so parallel runs do not collide. A machine
# without Xvfb fails with the reason: window tests never skip. D-Bus is switched off: SDL
# would otherwise connect to (or autolaunch) a session bus, and libdbus keeps a buffer
# from that connection that LeakSanitizer reports.
set -uo pipefail

if ! command -v Xvfb > /dev/null; then
  echo "Xvfb is not installed (Debian package xvfb); window tests need it" >&2
  exit 1
fi

screen="1024x768x24"
if [[ "${1:-}" == "--screen" ]]; then
  screen="$2"
  shift 2
fi

number_file="$(mktemp)"
log_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3> "$number_file" > "$log_file" 2>&1 &
xvfb_pid=$!
child_pid=""
cleanup() {
  [[ -n "$child_pid" ]] && kill "$child_pid" 2> /dev/null
  kill "$xvfb_pid" 2> /dev/null
  wait "$xvfb_pid" 2> /dev/null
  rm -f "$number_file" "$log_file"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Xvfb writes its display number once it accepts connections.
for _ in $(seq 1 100); do
  [[ -s "$number_file" ]] && break
  if ! kill -0 "$xvfb_pid" 2> /dev/null; then
    echo "Xvfb exited before it was ready:" >&2
    cat "$log_file" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ ! -s "$number_file" ]]; then
  echo "Xvfb did not report a display within 10 s" >&2
  exit 1
fi

# In the background so that a timeout's TERM reaches the traps at once.
DISPLAY=":$(tr -d '[:space:]' < "$number_file")" SDL_VIDEODRIVER=x11 \
  DBUS_SESSION_BUS_ADDRESS=disabled: DBUS_SYSTEM_BUS_ADDRESS=disabled: "$@" &
child_pid=$!
wait "$child_pid"
status=$?
child_pid=""
exit "$status"
