#!/usr/bin/env bash
# Renders every panel file with the Qt front-end under Xvfb and writes the
# gallery in docs/panels (one PNG per panel and an index page).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j"$(nproc)" --target hlc-panel-shots panel_files >/dev/null
out=docs/panels
rm -f "$out"/*.png
mkdir -p "$out"
xvfb-run -a -s "-screen 0 2400x1400x24" build/hlc-panel-shots "$out" >/dev/null

{
  echo "# Panel gallery"
  echo
  echo "Every panel file rendered by the Qt front-end (\`scripts/panel-gallery.sh\` makes this page)."
  echo "Controls hidden at run time (scripts, command texts) are not drawn; placeholders show as"
  echo "empty frames that the modules fill when the program runs."
  echo
  for png in "$out"/*.png; do
    name=$(basename "$png" .png)
    file=${name%_2}.uir
    title=$file
    [ "$name" != "${name%_2}" ] && title="$file, panel 2"
    echo "## $title"
    echo
    echo "![$title]($(basename "$png"))"
    echo
  done
} >"$out/index.md"
echo "gallery: $(ls "$out"/*.png | wc -l) panels in $out"
