#!/usr/bin/env bash
# The whole program at rest: hlc with its Qt window (under Xvfb) connected to
# hlc-sim, nobody touching it, for SECONDS (default 30) after it has settled.
# Prints the processor time of the hlc process as a percentage of one core;
# the simulator's own share is printed apart and not counted.
#   bench/idle_program.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-30}
settle=10
work=$(mktemp -d /tmp/hlc-idle-XXXXXX)
cleanup() {
  [ -n "${hlc_pid:-}" ] && kill "$hlc_pid" 2>/dev/null || true
  [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/hlc-sim" --trace --config "$work/HLC_Config.ini" --port 1 --pty-file "$work/sim.pty" \
  </dev/null >/dev/null 2>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 1 200); do
  [ -s "$work/sim.pty" ] && break
  sleep 0.05
done
[ -s "$work/sim.pty" ] || { echo "idle: the simulator did not start" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x1024x24" "$build/hlc" --config-dir "$work" \
  --panels-dir "$build/panels" >"$work/hlc.log" 2>&1 &
for _ in $(seq 1 200); do
  hlc_pid=$(pgrep -P "$!" -x hlc || true)
  [ -z "$hlc_pid" ] && hlc_pid=$(pgrep -f "^$build/hlc --config-dir $work" || true)
  [ -n "$hlc_pid" ] && break
  sleep 0.05
done
[ -n "$hlc_pid" ] || { echo "idle: hlc did not start" >&2; cat "$work/hlc.log" >&2; exit 1; }

sleep "$settle"
grep -q "< V:0" "$work/sim.log" || { echo "idle: hlc never spoke to the simulator" >&2; exit 1; }

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
h0=$(ticks "$hlc_pid")
s0=$(ticks "$sim_pid")
t0=$(date +%s.%N)
sleep "$seconds"
h1=$(ticks "$hlc_pid")
s1=$(ticks "$sim_pid")
t1=$(date +%s.%N)
lines=$(grep -c "^.*< " "$work/sim.log" || true)
awk -v h=$((h1 - h0)) -v s=$((s1 - s0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" -v lines="$lines" \
  'BEGIN { wall = t1 - t0;
           printf "hlc_cpu_percent_of_a_core=%.3f sim_cpu_percent=%.3f seconds=%.1f lines_received_by_sim=%d\n",
                  100 * h / hz / wall, 100 * s / hz / wall, wall, lines }'
