#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed program
# from there: the panel check on the installed panel files, then a headless
# start that lists the first panel's controls.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/hlc bin/hlc-sim share/hlc/panels/panel.schema.json \
    share/hlc/panels/GetProduct.json share/applications/hlc.desktop \
    share/icons/hicolor/scalable/apps/hlc.svg; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done

# Run from elsewhere, so nothing is found through the working directory.
cd /
check=$("$prefix/bin/hlc" --check-panels)
grep -q "^$prefix/share/hlc/panels: 0 problems$" <<<"$check" ||
  { echo "panel check: $check" >&2; exit 1; }

out=$(printf 'controls main\nquit\n' | "$prefix/bin/hlc" --headless)
grep -q 'SAVE_LOAD command_button' <<<"$out" || { echo "headless start: $out" >&2; exit 1; }
grep -q '^event quit 0$' <<<"$out" || { echo "headless start: $out" >&2; exit 1; }

"$prefix/bin/hlc-sim" --help | grep -q 'simulated LED controller' 
echo "installed program works from $prefix"
