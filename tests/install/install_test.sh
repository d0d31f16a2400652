#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed program
# from there (check_installed.sh).
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
"$(dirname "$0")/check_installed.sh" "$prefix"
