#!/bin/sh
# Runs the whole game (default options, the project's art) for a while on
# private Xvfb screens of several sizes and prints pace_run's line for each:
# pass intervals, CPU of one core and memory, to see what the enlarged
# present costs against the unscaled one.
#   bench/scaled_runs.sh [SECONDS] [WxH[:window]...]   (default 10 s;
#   1920x1080 3840x2160 7680x4320). WxH:window switches the game to its
#   default window with F11 during the warm-up, as a player does. LEVEL
#   names a map to play instead of the built-in level, e.g.
#   LEVEL=levels/level2.tmx bench/scaled_runs.sh 60 1920x1080 1920x1080:window
# Needs the bench build (scripts/bench builds it); BENCH_BUILD_DIR
# overrides its folder (default build/bench). Each line also gives the time
# spent inside the present call ("in_present_ms": median and p99), which at
# these sizes is mostly the X server copying, and the X server's own CPU
# over the whole run ("xserver_cpu", of one core).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
secs=${1:-10}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 1920x1080 3840x2160 7680x4320
build=${BENCH_BUILD_DIR:-build/bench}
case $build in /*) ;; *) build=$root/$build ;; esac
level=""
if [ -n "${LEVEL:-}" ]; then
  case $LEVEL in /*) level=$LEVEL ;; *) level=$root/$LEVEL ;; esac
fi
tmp=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM
export SDL_AUDIODRIVER=dummy
for spec in "$@"; do
  size=${spec%:window}
  : >"$tmp/display.txt"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp \
    3>"$tmp/display.txt" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$tmp/display.txt" ] && break
    sleep 0.1
  done
  display=":$(cat "$tmp/display.txt")"
  if [ "$spec" != "$size" ]; then
    (sleep 1 && DISPLAY="$display" xdotool key F11) &
  fi
  x0=$(cut -d' ' -f14,15 "/proc/$xvfb_pid/stat")
  t0=$(date +%s.%N)
  line=$(cd "$build/run" && env DISPLAY="$display" \
    "$build/bench/pace_run" "$build/bench/present_shim.so" \
    "$tmp/presents.log" 2 "$secs" ./quibbo ${level:+"$level"})
  x1=$(cut -d' ' -f14,15 "/proc/$xvfb_pid/stat")
  t1=$(date +%s.%N)
  xcpu=$(echo "$x0 $x1 $t0 $t1 $(getconf CLK_TCK)" | awk '{
    printf "%.3f", ($3 + $4 - $1 - $2) / $7 / ($6 - $5) }')
  inside=$(awk '$1 == "P" { print ($3 - $2) / 1e6 }' "$tmp/presents.log" |
    sort -n | awk '{ v[NR] = $1 } END {
      if (NR > 0) printf "{\"p50\":%.3f,\"p99\":%.3f}", v[int((NR + 1) / 2)],
        v[int(NR * 0.99 + 0.999)]; else printf "null" }')
  echo "{\"size\":\"$spec\",\"xserver_cpu\":$xcpu,\"in_present_ms\":$inside,${line#\{}"
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
