#!/usr/bin/env bash
# Builds the program when needed and runs it. By default it runs against the
# simulated controller: hlc-sim serves a pseudo-terminal, and the demo
# configuration folder build/demo names it as port COM1, so the program
# connects at start-up. hlc-sim ends when hlc ends. It keeps the channels'
# powers in build/demo/sim.state, which the simulated spectrometer library
# (build/libSpectrumDll.so) reads, so the demo spectra follow the powers.
#
# Options of this script (everything else goes to hlc, see `scripts/run.sh --help`):
#   --sim-channels N, --sim-product N, --sim-hardware N, --sim-photo-sensor N,
#   --sim-fault MODE, --sim-slow-handshake N, --sim-drop-after N, the stage and
#   sensor's --sim-travel-ms-per-mm X, --sim-beam SHAPE, --sim-beam-centre X,Y,
#   --sim-beam-width MM, --sim-beam-peak N, --sim-beam-noise N, --sim-beam-seed N,
#   --sim-drop-every N, --sim-late-every N, --sim-late-ms N,
#   --sim-replug-after-ms N  passed to hlc-sim as --channels N, --product N, ...
#   --product FILE        start directly on that product panel (e.g.
#                         DINAMIC_LEDS.uir): the demo configuration's Key.
#                         The demo's menu bar (its Menu key) follows it: the
#                         irradiance map (Graph3DUI.uir) gets its own bar from
#                         ScanFile.uir, every other product DefaultMenu.uir
#   --no-sim              no simulator: hlc uses the configuration beside the
#                         executable (build/HLC_Config.ini), e.g. for a real port
# Giving --config-dir also runs without the simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
. scripts/moved_build.sh
reset_moved_build_dir build run
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j"$(nproc)" --target hlc hlc-sim panel_files >/dev/null

use_sim=1
product=""
sim_args=()
hlc_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --no-sim) use_sim=0 ;;
    --product)
      if [ $# -lt 2 ]; then
        echo "run: --product needs a panel file, e.g. DINAMIC_LEDS.uir" >&2
        exit 2
      fi
      product=$2
      if [ ! -f "build/panels/${product%.*}.json" ]; then
        echo "run: no product panel $product (see build/panels)" >&2
        exit 2
      fi
      shift
      ;;
    --sim-channels | --sim-product | --sim-hardware | --sim-photo-sensor | --sim-fault | --sim-drop-after | --sim-slow-handshake | \
      --sim-travel-ms-per-mm | --sim-beam | --sim-beam-centre | --sim-beam-width | --sim-beam-peak | \
      --sim-beam-noise | --sim-beam-seed | --sim-drop-every | --sim-late-every | --sim-late-ms | \
      --sim-replug-after-ms)
      if [ $# -lt 2 ]; then
        echo "run: $1 needs a value" >&2
        exit 2
      fi
      sim_args+=("--${1#--sim-}" "$2")
      shift
      ;;
    --config-dir)
      use_sim=0
      hlc_args+=("$1")
      if [ $# -ge 2 ]; then
        hlc_args+=("$2")
        shift
      fi
      ;;
    *) hlc_args+=("$1") ;;
  esac
  shift
done

if [ "$use_sim" = 1 ]; then
  demo=build/demo
  mkdir -p "$demo"
  rm -f "$demo/sim.pty" "$demo/sim.state"
  # The simulator writes its terminal into the demo configuration ([PORTS]
  # COM1=<terminal>, [Section] COM_Port=1) and then the path file we wait for.
  # Behind a stable name, so a re-plug (--sim-replug-after-ms) comes back
  # where the program waits for it.
  build/hlc-sim "${sim_args[@]}" --trace --link "$PWD/$demo/ttySIM" \
    --config "$demo/HLC_Config.ini" --port 1 \
    --state-file "$demo/sim.state" --pty-file "$demo/sim.pty" --exit-with $$ \
    </dev/null >/dev/null 2>"$demo/sim.log" &
  sim_pid=$!
  # Until hlc takes over this process (exec keeps the process id the
  # simulator watches), a failure here ends the simulator too.
  trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 1 200); do
    [ -s "$demo/sim.pty" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      cat "$demo/sim.log" >&2
      echo "run: the simulated controller did not start" >&2
      exit 1
    fi
    sleep 0.05
  done
  if [ ! -s "$demo/sim.pty" ]; then
    echo "run: the simulated controller did not start" >&2
    exit 1
  fi
  # The simulator has written its port; the product panel and its menu bar
  # go beside it. Without a menu bar a demo would hide every menu command.
  set_demo_key() {
    if grep -qi "^$1=" "$demo/HLC_Config.ini"; then
      sed -i "s|^$1=.*|$1=$2|I" "$demo/HLC_Config.ini"
    else
      sed -i "0,/^\[Section\]/s||[Section]\n$1=$2|" "$demo/HLC_Config.ini"
    fi
  }
  if [ -n "$product" ]; then
    set_demo_key Key "$product"
    if [ "${product%.*}" = Graph3DUI ]; then
      set_demo_key Menu ScanFile.uir
    else
      set_demo_key Menu DefaultMenu.uir
    fi
  elif ! grep -qi '^Menu=' "$demo/HLC_Config.ini"; then
    set_demo_key Menu DefaultMenu.uir
  fi
  echo "run: simulated controller on $(cat "$demo/sim.pty") as COM1;" \
    "its traffic goes to $demo/sim.log" >&2
  hlc_args=(--config-dir "$demo" "${hlc_args[@]}")
  # The simulated spectrometer sees the light of the simulator's channels.
  HLC_SIM_STATE=$(pwd)/$demo/sim.state
  export HLC_SIM_STATE
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [[ " ${hlc_args[*]} " != *" --headless "* ]] &&
   [[ " ${hlc_args[*]} " != *" --script "* ]]; then
  echo "run: no display; starting the headless front-end (automation commands on standard input)" >&2
  hlc_args=(--headless "${hlc_args[@]}")
fi
# hlc replaces this shell, so the simulator (--exit-with $$) ends when hlc
# ends, however it ends.
exec build/hlc "${hlc_args[@]}"
