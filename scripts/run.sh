#!/usr/bin/env bash
# Builds the program when needed and runs it. Arguments go to hlc
# (see `scripts/run.sh --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j"$(nproc)" --target hlc panel_files >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [[ " $* " != *" --headless "* ]] &&
   [[ " $* " != *" --script "* ]]; then
  echo "run: no display; starting the headless front-end (automation commands on standard input)" >&2
  exec build/hlc --headless "$@"
fi
exec build/hlc "$@"
