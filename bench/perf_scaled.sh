#!/bin/sh
# perf profile of the whole game on a private Xvfb screen of size WxH.
#   bench/perf_scaled.sh WxH [SECONDS] [GAME ARGS...]; prints perf's report.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
size=$1
secs=${2:-6}
shift; [ $# -gt 0 ] && shift
build=${BENCH_BUILD_DIR:-build/bench}
case $build in /*) ;; *) build=$root/$build ;; esac
tmp=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM
export SDL_AUDIODRIVER=dummy
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp \
  3>"$tmp/display.txt" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display.txt" ] && break
  sleep 0.1
done
cd "$build/run"
DISPLAY=":$(cat "$tmp/display.txt")" ./quibbo "$@" &
game_pid=$!
sleep 3
perf record -g -p "$game_pid" -o "$tmp/perf.data" -- sleep "$secs" >/dev/null 2>&1
kill "$game_pid"
wait "$game_pid" 2>/dev/null || true
game_pid=""
perf report -i "$tmp/perf.data" --no-children --percent-limit 1 --stdio \
  2>/dev/null | grep -E '^ +[0-9.]+%' | head -40
