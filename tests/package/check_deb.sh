#!/usr/bin/env bash
# Checks the Debian package the build made: its control fields, its file
# list, its desktop and AppStream files, and the program run from an
# unpacked copy (check_installed.sh).
# Usage: tests/package/check_deb.sh build/hlc_<version>_amd64.deb
set -euo pipefail
deb=$1
fail() { echo "package: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no package at $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = hlc ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
version=$(field Version)
[ "$(basename "$deb")" = "hlc_${version}_amd64.deb" ] || fail "file name $(basename "$deb") for version $version"
depends=$(field Depends)
# One package name a line, versions dropped.
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
# From the linked libraries (dpkg-shlibdeps) and the plug-ins named by hand.
for d in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6datavisualization6 libqcustomplot2.1-qt6 libqt6svg6; do
  grep -qxF "$d" <<<"$names" || fail "Depends lacks $d: $depends"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
outside=$(grep -v -E '^\./(usr/)?$|^\./usr/(bin|share|lib)/' <<<"$files" || true)
[ -z "$outside" ] || fail "files outside /usr/bin, /usr/share, /usr/lib: $outside"
stray=$(grep -E '_tests$|/test_|_incomplete' <<<"$files" || true)
[ -z "$stray" ] || fail "test files packaged: $stray"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/hlc.desktop"
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net "$work/root/usr/share/metainfo/invalid.hlc.hlc.metainfo.xml" >/dev/null ||
    fail "AppStream file does not validate"
fi

"$work/root/usr/bin/hlc" --version | grep -q "$version" || fail "hlc --version does not say $version"
"$(dirname "$0")/../install/check_installed.sh" "$work/root/usr"
echo "package: $(basename "$deb") checked ($(wc -l <<<"$files") entries)"
