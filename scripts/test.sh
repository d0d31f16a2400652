#!/usr/bin/env bash
# Checks the formatting, then builds everything and runs every test: a normal
# build and its Debian package, then the same suite under AddressSanitizer +
# UndefinedBehaviorSanitizer, then the threaded core tests under
# ThreadSanitizer, then the fuzz harnesses.
# Installs missing packages first. ccache (installed by the set-up) keeps the
# four build folders cheap when little changed; each phase says when it began.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh

jobs=$(nproc)
started=$SECONDS
phase() { echo "== $1 (at $((SECONDS - started)) s)"; }
if command -v ccache >/dev/null 2>&1; then ccache --zero-stats >/dev/null; fi

# Formatting first: it costs seconds and needs no build.
phase "clang-format would change nothing"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
. scripts/moved_build.sh
configure() {
  local dir=$1
  shift
  reset_moved_build_dir "$dir" test
  cmake -S "$root" -B "$dir" -G Ninja -DHLC_WERROR=ON "$@" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; exit 1; }
}
run_ctest() {
  local dir=$1
  shift
  (cd "$dir" && xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j"$jobs" "$@")
}

phase "build"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
run_ctest build

phase "Debian package"
rm -f build/hlc_*.deb
(cd build && cpack -G DEB >cpack.log 2>&1) || { cat build/cpack.log; exit 1; }
tests/package/check_deb.sh build/hlc_*_amd64.deb

phase "AddressSanitizer + UndefinedBehaviorSanitizer"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DHLC_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
  run_ctest build-asan

phase "ThreadSanitizer (threaded core, headless and Qt front-end tests)"
configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DHLC_TSAN=ON
# Only what the threaded suites run is built here.
cmake --build build-tsan -j"$jobs" --target threaded_test_binaries hlc hlc-sim
# Debian's Qt is not built for ThreadSanitizer: reports whose stack holds a
# Qt frame are suppressed (tests/qt/tsan.supp); everything else counts.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/qt/tsan.supp \
  run_ctest build-tsan -L "core|gui"
phase "fuzzing (libFuzzer, clang, AddressSanitizer + UndefinedBehaviorSanitizer)"
# Each harness runs over its seed corpus, then fuzzes for a bounded time
# (HLC_FUZZ_SECONDS, 60 by default), as many at once as there are cores.
# A crash fails the run; its input is kept in build-fuzz/artifacts.
CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHLC_FUZZ=ON
cmake --build build-fuzz -j"$jobs" --target fuzzers
(cd build-fuzz && ctest --output-on-failure -j"$jobs" -L fuzz)
fuzz_seconds=${HLC_FUZZ_SECONDS:-60}
mkdir -p build-fuzz/artifacts build-fuzz/logs
fuzz_one() {
  local name=$1 work
  work=$(mktemp -d)
  if ! build-fuzz/fuzz_"$name" -max_total_time="$2" -timeout=10 -rss_limit_mb=2048 \
      -close_fd_mask=1 -artifact_prefix=build-fuzz/artifacts/"$name"- \
      "$work" tests/fuzz/corpus/"$name" >build-fuzz/logs/"$name".log 2>&1; then
    tail -n 60 build-fuzz/logs/"$name".log
    echo "fuzz_$name found a crash" >&2
    rm -rf "$work"
    return 1
  fi
  grep -E '^Done|DONE' build-fuzz/logs/"$name".log | tail -n 1 | sed "s/^/fuzz_$name: /"
  rm -rf "$work"
}
export -f fuzz_one
# Every harness the fuzz build made (tests/fuzz/CMakeLists.txt lists them).
harnesses=$(find build-fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x -printf '%f\n' | sed 's/^fuzz_//' | sort)
[ -n "$harnesses" ] || { echo "the fuzz build made no harness" >&2; exit 1; }
printf '%s\n' $harnesses |
  xargs -P "$jobs" -I{} bash -c 'fuzz_one {} '"$fuzz_seconds"

if command -v ccache >/dev/null 2>&1; then
  ccache --show-stats 2>/dev/null | grep -E '^ *(Hits|Misses):' | sed 's/^ */ccache: /' || true
fi
echo "== all tests passed in $((SECONDS - started)) s"
