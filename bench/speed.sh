#!/usr/bin/env bash
# The saver's speed as a user sees it: full screen on an X display (a private Xvfb of the
# given size), uncapped, side by side with XScreenSaver's glplanet in one run, A B A B.
# Both programs' frame rates come from the same counter, Mesa's HUD dump (one value per
# 0.5 s; it works for any Gallium driver, llvmpipe included). The first seconds of every
# run (context creation, the saver's loading screen, shader compiles) are not counted.
#
# Reported per configuration (size and rasteriser threads): the median frames per second
# of each program, the ratio saver / glplanet, CPU per frame (user + system time of the
# whole process over the counted window, divided by the frames the HUD counted in it) and
# the peak resident memory. Then the start to the first scene frame: the time from exec
# until the saver's log says the scene is loaded, and until the saver ends after drawing
# one scene frame (--frames 1; this includes the teardown, so it is an upper bound).
#
# Usage: bench/speed.sh [options] [-- saver options...]
#   -b DIR      build directory (default: build)
#   -c LIST     configurations WxH:THREADS, comma-separated; THREADS a number or "all"
#               (default: 1920x1080:2,1024x768:2,1920x1080:all)
#   -t SECONDS  counted seconds of every run (default 20)
#   -w SECONDS  seconds not counted at the start of every run (default 5)
#   -r N        runs of each program per configuration (default 3)
#   -g          the saver alone, without glplanet
#   -m SHAPE    glplanet's shape: globe, mercator or equirectangular (default: its own
#               random pick each run, as its users see it, which makes its rate vary
#               between runs: at 1920x1080 on 2 threads about 26 fps as a globe and 63
#               as an equirectangular map)
#   -k DIR      keep every run's HUD dump, log and figures in DIR
#   Saver options after "--" go to every saver run, e.g. -- --no-shortcut smoke-thin.
#   The saver always gets /s --max-fps 0 --seed 1 (the same film every run).
# Needs Xvfb (package xvfb) and glplanet (package xscreensaver-gl-extra) unless -g.
set -euo pipefail

build=build
configs=1920x1080:2,1024x768:2,1920x1080:all
seconds=20
warmup=5
repeats=3
with_planet=1
keep=""
planet_mode=""
usage() { sed -n '/^# Usage:/,/^# Needs/p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while getopts "b:c:t:w:r:gk:m:h" opt; do
  case $opt in
    b) build=$OPTARG ;;
    c) configs=$OPTARG ;;
    t) seconds=$OPTARG ;;
    w) warmup=$OPTARG ;;
    r) repeats=$OPTARG ;;
    g) with_planet=0 ;;
    k) keep=$OPTARG ;;
    m) planet_mode=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[[ ${1:-} == -- ]] && shift
extra=("$@")

positive_int() { [[ $2 =~ ^[1-9][0-9]*$ ]] || { echo "speed.sh: $1 must be a whole number above 0, not '$2'" >&2; exit 2; }; }
positive_int -t "$seconds"
positive_int -r "$repeats"
[[ $warmup =~ ^[0-9]+$ ]] || { echo "speed.sh: -w must be a whole number, not '$warmup'" >&2; exit 2; }
[[ -z $planet_mode || $planet_mode =~ ^(globe|mercator|equirectangular)$ ]] ||
  { echo "speed.sh: -m must be globe, mercator or equirectangular, not '$planet_mode'" >&2; exit 2; }
IFS=, read -r -a config_list <<< "$configs"
for c in "${config_list[@]}"; do
  [[ $c =~ ^[1-9][0-9]*x[1-9][0-9]*:([1-9][0-9]*|all)$ ]] ||
    { echo "speed.sh: '$c' is not WxH:THREADS (e.g. 1920x1080:2 or 1920x1080:all)" >&2; exit 2; }
done

saver="$(cd "$build" 2> /dev/null && pwd)/src/kelvo-3d-saver" || saver=""
planet=/usr/libexec/xscreensaver/glplanet
missing=()
[[ -x $saver ]] || missing+=("the saver (no $build/src/kelvo-3d-saver: build it first)")
command -v Xvfb > /dev/null || missing+=("Xvfb (apt-get install xvfb)")
if [[ $with_planet == 1 && ! -x $planet ]]; then
  missing+=("glplanet (apt-get install xscreensaver-gl-extra, or -g for the saver alone)")
fi
if ((${#missing[@]})); then
  printf 'speed.sh: missing %s\n' "${missing[@]}" >&2
  exit 1
fi

scratch="$(mktemp -d)"
xvfb_pid=""
child=""
stop() {
  local pid=$1
  [[ -n $pid ]] && kill -0 "$pid" 2> /dev/null || return 0
  kill -TERM "$pid" 2> /dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
}
cleanup() {
  stop "$child"
  stop "$xvfb_pid"
  if [[ -n $keep ]]; then mkdir -p "$keep" && cp -r "$scratch"/. "$keep"/; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A private X server of size $1 on a display number it picks itself; sets $display.
xvfb_size=""
start_xvfb() {
  [[ $xvfb_size == "$1" ]] && return 0
  stop "$xvfb_pid"
  xvfb_pid=""
  local fifo="$scratch/displayfd"
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3> "$fifo" \
    > "$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local number=""
  read -r -t 10 number < "$fifo" || true
  [[ $number =~ ^[0-9]+$ ]] ||
    { echo "speed.sh: Xvfb did not start:" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
  display=":$number"
  xvfb_size=$1
}

# The process's user + system time in seconds (fields 14 and 15 of /proc/PID/stat, after
# the command name, which may hold spaces).
cpu_seconds() {
  local stat rest
  stat=$(< "/proc/$1/stat") || return 1
  rest=${stat##*) }
  awk -v ticks="$(getconf CLK_TCK)" '{ printf "%.4f", ($12 + $13) / ticks }' <<< "$rest"
}
peak_mb() { awk '$1 == "VmHWM:" { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }

# One measured run: sets $fps, $cpu_ms (per frame) and $rss_mb. $1 run name, $2 threads,
# then the command.
measure() {
  local name=$1 threads=$2
  shift 2
  local dir="$scratch/$name"
  mkdir -p "$dir/hud" "$dir/config"
  local -a env_args=(DISPLAY="$display" GALLIUM_HUD=fps GALLIUM_HUD_VISIBLE=false
    GALLIUM_HUD_PERIOD=0.5 GALLIUM_HUD_DUMP_DIR="$dir/hud" XDG_CONFIG_HOME="$dir/config"
    XDG_RUNTIME_DIR="$dir")
  if [[ $threads == all ]]; then
    env -u LP_NUM_THREADS "${env_args[@]}" "$@" > "$dir/output.txt" 2>&1 &
  else
    env LP_NUM_THREADS="$threads" "${env_args[@]}" "$@" > "$dir/output.txt" 2>&1 &
  fi
  child=$!
  sleep "$warmup"
  local c1 t1 c2 t2
  c1=$(cpu_seconds "$child") && t1=$(date +%s.%N) && sleep "$seconds" &&
    c2=$(cpu_seconds "$child") && t2=$(date +%s.%N) && rss_mb=$(peak_mb "$child") ||
    { echo "speed.sh: $name ended early:" >&2; tail -n 20 "$dir/output.txt" >&2; exit 1; }
  stop "$child"
  child=""
  [[ -s $dir/hud/fps ]] ||
    { echo "speed.sh: $name: no frame counter in $dir/hud (is the GL driver Gallium?)" >&2; exit 1; }
  # The samples of the counted window: past the warm-up, as many as it lasted.
  fps=$(awk -v from=$((warmup * 2)) -v n=$((seconds * 2)) \
    'NR > from && NR <= from + n { s += $1; k++ } END { if (k) printf "%.2f", s / k }' \
    "$dir/hud/fps")
  [[ -n $fps ]] || { echo "speed.sh: $name: the frame counter stopped in the warm-up" >&2; exit 1; }
  cpu_ms=$(echo "($c2 - $c1) / ($t2 - $t1) / $fps * 1000" | bc -l)
  printf '%s %s %.1f %s\n' "$name" "$fps" "$cpu_ms" "$rss_mb" >> "$scratch/runs.txt"
  printf '  %-28s %7.2f fps  %6.1f ms CPU a frame  %5s MB peak\n' "$name" "$fps" "$cpu_ms" "$rss_mb"
}

median() { sort -g | awk '{ a[NR] = $1 } END { if (NR) print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
# The median of column $2 of the runs whose name starts with $1.
runs_median() { awk -v p="$1" -v c="$2" 'index($1, p) == 1 { print $c }' "$scratch/runs.txt" | median; }
runs_max() { awk -v p="$1" -v c="$2" 'index($1, p) == 1 { print $c }' "$scratch/runs.txt" | sort -g | tail -n 1; }

saver_cmd=("$saver" /s --max-fps 0 --seed 1 ${extra[@]+"${extra[@]}"})
planet_cmd=("$planet" -root -delay 0)
[[ -n $planet_mode ]] && planet_cmd+=(-mode "$planet_mode")
echo "saver: ${saver_cmd[*]}"
[[ $with_planet == 1 ]] && echo "glplanet: ${planet_cmd[*]}"
echo "$repeats runs each, ${warmup} s not counted, ${seconds} s counted; $(nproc) cores"
: > "$scratch/runs.txt"
: > "$scratch/summary.txt"
for c in "${config_list[@]}"; do
  size=${c%%:*}
  threads=${c##*:}
  start_xvfb "$size"
  tag="${size}-t${threads}"
  echo "$size, LP_NUM_THREADS=$threads (Xvfb $display):"
  for r in $(seq "$repeats"); do
    measure "saver-$tag-$r" "$threads" "${saver_cmd[@]}"
    [[ $with_planet == 1 ]] && measure "glplanet-$tag-$r" "$threads" "${planet_cmd[@]}"
  done
  s_fps=$(runs_median "saver-$tag-" 2)
  line=$(printf '%-10s threads %-3s  saver %6.2f fps, %6.1f ms CPU a frame, %4s MB peak' \
    "$size" "$threads" "$s_fps" "$(runs_median "saver-$tag-" 3)" "$(runs_max "saver-$tag-" 4)")
  if [[ $with_planet == 1 ]]; then
    p_fps=$(runs_median "glplanet-$tag-" 2)
    line+=$(printf ';  glplanet %6.2f fps, %6.1f ms CPU a frame;  ratio %.2f' "$p_fps" \
      "$(runs_median "glplanet-$tag-" 3)" "$(echo "$s_fps / $p_fps" | bc -l)")
  fi
  echo "$line" >> "$scratch/summary.txt"
done

# Start to the first scene frame, on the first configuration's display and threads.
size=${config_list[0]%%:*}
threads=${config_list[0]##*:}
start_xvfb "$size"
: > "$scratch/start.txt"
for r in $(seq "$repeats"); do
  dir="$scratch/start-$r"
  mkdir -p "$dir/config"
  lp=(env -u LP_NUM_THREADS)
  [[ $threads != all ]] && lp=(env LP_NUM_THREADS="$threads")
  t0=$(date +%s.%N)
  "${lp[@]}" DISPLAY="$display" XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir" \
    "${saver_cmd[@]}" --frames 1 --log "$dir/log.txt" > "$dir/output.txt" 2>&1 &
  child=$!
  loaded=""
  while kill -0 "$child" 2> /dev/null; do
    if [[ -z $loaded ]] && grep -q "All Data Was Loaded" "$dir/log.txt" 2> /dev/null; then
      loaded=$(date +%s.%N)
    fi
    sleep 0.005
  done
  t1=$(date +%s.%N)
  wait "$child" || { echo "speed.sh: the start run failed:" >&2; tail -n 20 "$dir/output.txt" >&2; exit 1; }
  child=""
  [[ -n $loaded ]] || loaded=$t1
  echo "$(echo "$loaded - $t0" | bc -l) $(echo "$t1 - $t0" | bc -l)" >> "$scratch/start.txt"
done
load_s=$(awk '{ print $1 }' "$scratch/start.txt" | median)
first_s=$(awk '{ print $2 }' "$scratch/start.txt" | median)

echo
echo "medians of $repeats runs:"
cat "$scratch/summary.txt"
printf 'start (%s, threads %s): scene loaded %.2f s; ended after the first scene frame %.2f s\n' \
  "$size" "$threads" "$load_s" "$first_s"
