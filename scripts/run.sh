#!/usr/bin/env bash
# Builds SKIM (if needed) and runs it with the arguments given. The binary it
# builds and runs is build/release/skim.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/release
say() { echo "run.sh: $*" >&2; }
# Before the first build, whatever of the build's packages is missing is
# installed (the compiler and CMake, and utf8proc's library and header); later
# runs only check for the tools, so that starting skim stays quick.
if [ ! -x "$build/skim" ] || ! command -v cmake >/dev/null || ! command -v ninja >/dev/null ||
  ! command -v g++ >/dev/null; then
  "$top/scripts/install-deps.sh" build >&2
fi
[ -x "$build/skim" ] || say "building SKIM into build/release/skim for the first time: 3 seconds on 15 cores, 8 on 2, 16 on 1 as measured"
# Quiet when all goes well; the build's own words when it fails.
log=$(mktemp)
# Neither the tests nor the benchmarks: skim alone needs only a compiler and CMake.
if ! { cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKIM_BENCH=OFF \
  -DBUILD_TESTING=OFF && cmake --build "$build" --target skim; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  say "the build failed (is everything installed? scripts/install-deps.sh build installs it)"
  exit 1
fi
rm -f "$log"
exec "$build/skim" "$@"
