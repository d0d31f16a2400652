#!/usr/bin/env bash
# Runs an installed program from its prefix: the files in place, the panel
# check on the installed panel files, a headless start that lists the first
# panel's controls and keeps its settings in the user's folder (not beside
# the executable), and the simulator.
#   check_installed.sh PREFIX
set -euo pipefail
prefix=$1
for f in bin/hlc bin/hlc-sim share/hlc/panels/panel.schema.json \
    share/hlc/panels/GetProduct.json share/applications/hlc.desktop \
    share/icons/hicolor/scalable/apps/hlc.svg share/metainfo/invalid.hlc.hlc.metainfo.xml \
    lib/hlc/simulated/libSpectrumDll.so lib/hlc/simulated/libEFW_filter.so; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# Run from elsewhere, so nothing is found through the working directory.
cd /
check=$("$prefix/bin/hlc" --check-panels)
grep -q "^$prefix/share/hlc/panels: 0 problems$" <<<"$check" ||
  { echo "panel check: $check" >&2; exit 1; }

out=$(printf 'controls main\nquit\n' |
      HOME=$home XDG_CONFIG_HOME= "$prefix/bin/hlc" --headless --no-control-socket)
grep -q 'SAVE_LOAD command_button' <<<"$out" || { echo "headless start: $out" >&2; exit 1; }
grep -q '^event quit 0$' <<<"$out" || { echo "headless start: $out" >&2; exit 1; }
[ -d "$home/.config/hlc" ] || { echo "no configuration folder made in the user's home" >&2; exit 1; }
[ ! -e "$prefix/bin/HLC_Config.ini" ] || { echo "configuration written beside the executable" >&2; exit 1; }

"$prefix/bin/hlc-sim" --help | grep -q 'simulated LED controller'
echo "installed program works from $prefix"
